// What a key means for the kit's shortcuts, whichever keyboard layout is in force, and the one
// table of what each shortcut does: every platform's keys end here.
#include "backend.h"
#include "print_widths.h"

namespace {

// X keysyms (also xkbcommon's): Latin letters and digits are their ASCII codes.
constexpr uint32_t keypad_0 = 0xFFB0, keypad_9 = 0xFFB9;

// A letter (in lower case) or a digit, the keypad's digits as the row's; 0 for anything else.
char latin(uint32_t sym) {
    if ((sym >= 'a' && sym <= 'z') || (sym >= '0' && sym <= '9')) return static_cast<char>(sym);
    if (sym >= 'A' && sym <= 'Z') return static_cast<char>(sym - 'A' + 'a');
    if (sym >= keypad_0 && sym <= keypad_9) return static_cast<char>('0' + (sym - keypad_0));
    return 0;
}

char digit(uint32_t sym) {
    const char c = latin(sym);
    return c >= '0' && c <= '9' ? c : 0;
}

void save(int) { host_save(); }
void print(int hundredths) { host_print(hundredths, false); }
void copy(int) { host_copy(); }

// Every shortcut of every platform, each row a key's meaning, what it does and with what; the
// README's table of keys says the same.
constexpr struct {
    char meaning;
    void (*act)(int);
    int argument;
} shortcuts[] = {
    {'s', save, 0},
    {print_widths[0].key, print, print_widths[0].hundredths},
    {print_widths[1].key, print, print_widths[1].hundredths},
    {print_widths[1].other_key, print, print_widths[1].hundredths},
    {print_widths[2].key, print, print_widths[2].hundredths},
    {'c', copy, 0},
};

}  // namespace

extern "C" char core_key_meaning(const core_key* key) {
    const int groups = key->groups < 0                 ? 0
                       : key->groups > CORE_KEY_GROUPS ? CORE_KEY_GROUPS
                                                       : key->groups;
    if (key->active >= 0 && key->active < groups) {
        const uint32_t* in_force = key->syms[key->active];
        if (const char c = latin(in_force[0])) return c;
        // Digits that need Shift: a French keyboard's top row, the keypad without Num Lock.
        if (const char c = digit(in_force[1])) return c;
    }
    // A layout with no Latin letters (Russian, Greek...): as browsers and toolkits do, the key
    // means what it gives in the first layout that has one.
    for (int g = 0; g < groups; ++g) {
        if (const char c = latin(key->syms[g][0])) return c;
    }
    return 0;
}

extern "C" bool core_shortcut(char meaning, unsigned modifiers, bool repeat) {
    // Ctrl+Alt is AltGr on Windows, and AltGr+S types a letter (ś on a Polish layout): a key of
    // the text, not a command.
    if ((modifiers & (CORE_CTRL | CORE_CMD)) == 0 || (modifiers & (CORE_ALT | CORE_ALTGR)) != 0) {
        return false;
    }
    for (const auto& s : shortcuts) {
        if (s.meaning != meaning) continue;
        if (!repeat) s.act(s.argument);
        return true;
    }
    return false;
}
