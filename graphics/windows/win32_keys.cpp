// The Windows window's keys: what a key means whatever the layout, and which modifiers are held,
// Windows' AltGr and Wine's alike, for the core's one shortcut table.
#include "win32_keys.h"

#include <cstdint>

#include "backend.h"

namespace {

// Where a key is on a US keyboard, from its scan code: a Latin letter or digit, or the keypad's
// digit as its X keysym (the keypad's keys, arrows without Num Lock, are not extended ones).
uint32_t us_key(LPARAM lp) {
    // Scan codes 0x00 to 0x32: the top row, then the three rows of letters.
    static constexpr char rows[] =
        "\0\0"
        "1234567890"
        "\0\0\0\0"
        "qwertyuiop"
        "\0\0\0\0"
        "asdfghjkl"
        "\0\0\0\0\0"
        "zxcvbnm";
    // Scan codes 0x47 to 0x52: 7 8 9 - 4 5 6 + 1 2 3 0.
    static constexpr char keypad[] =
        "789\0"
        "456\0"
        "1230";
    const auto scan     = static_cast<unsigned>((lp >> 16) & 0xFF);
    const bool extended = ((lp >> 24) & 1) != 0;
    if (scan < sizeof rows - 1) return static_cast<unsigned char>(rows[scan]);
    if (!extended && scan >= 0x47 && scan < 0x47 + sizeof keypad - 1 && keypad[scan - 0x47] != 0) {
        return 0xFFB0 + static_cast<uint32_t>(keypad[scan - 0x47] - '0');
    }
    return 0;
}

// Wine's AltGr: virtual key 0xE4 from the right Alt's scan code (0x38, extended or not, as
// Wine's layouts give it).
constexpr WPARAM wine_altgr = 0xE4;
bool             altgr_down = false;  // on the window thread

bool is_wine_altgr(WPARAM vk, LPARAM lp) { return vk == wine_altgr && ((lp >> 16) & 0xFF) == 0x38; }

// A key goes to the one shortcut table: its meaning from its virtual-key code, which follows the
// layout in force, or, where that is no Latin letter or digit (Wine gives Cyrillic and Greek codes
// for a layout without Latin letters), from where it is on a US keyboard.
void key_down(WPARAM vk, LPARAM lp, bool (*held)(int)) {
    core_key key{};
    key.groups = 2;
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) {
        key.syms[0][0] = static_cast<uint32_t>(vk);
    } else if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) {
        key.syms[0][0] = 0xFFB0 + static_cast<uint32_t>(vk - VK_NUMPAD0);
    }
    key.syms[1][0] = us_key(lp);
    // Either Alt is VK_MENU; AltGr comes as Ctrl with the right Alt (Windows), or under Wine as
    // the right Alt's own key 0xE4 with neither.
    const struct {
        int      key;
        unsigned modifier;
    } modifiers_of[]   = {{VK_CONTROL, CORE_CTRL},
                          {VK_SHIFT, CORE_SHIFT},
                          {VK_MENU, CORE_ALT},
                          {VK_RMENU, CORE_ALTGR}};
    unsigned modifiers = altgr_down ? CORE_ALTGR : 0;
    for (const auto& m : modifiers_of) {
        if (held(m.key)) modifiers |= m.modifier;
    }
    // Bit 30: the key was already down, an auto-repeat.
    core_shortcut(core_key_meaning(&key), modifiers, (lp & (1L << 30)) != 0);
}

}  // namespace

bool take_key_message(UINT message, WPARAM vk, LPARAM lp, bool (*held)(int)) {
    switch (message) {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            if (is_wine_altgr(vk, lp)) {
                altgr_down = true;
                return false;
            }
            // With Alt alone a key is the system menu's.
            if (message != WM_KEYDOWN) return false;
            key_down(vk, lp, held);
            return true;
        case WM_KEYUP:
        case WM_SYSKEYUP:
            if (is_wine_altgr(vk, lp)) altgr_down = false;
            return false;
        case WM_KILLFOCUS:
            // Released elsewhere, it would never come up here.
            altgr_down = false;
            return false;
        default:
            return false;
    }
}
