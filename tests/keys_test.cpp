// What a key means for the kit's shortcuts, from its symbols in each keyboard layout, and what
// the one shortcut table does with it: the core alone, the host's calls faked and recorded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backend.h"
#include "core_fakes.h"
#include "print_widths.h"

namespace {

// The X keysyms of the cases, as X11/keysymdef.h has them: the core is built where X11 is not.
enum : uint32_t {
    // Keysyms of the Latin-1 characters equal their character codes, so XK_s is 's' (0x73) and a
    // capital lies 0x20 below its small letter.
    XK_2               = 0x32,
    XK_A               = 0x41,
    XK_O               = 0x4f,
    XK_P               = 0x50,
    XK_S               = 0x53,
    XK_a               = 0x61,
    XK_o               = 0x6f,
    XK_p               = 0x70,
    XK_s               = 0x73,
    XK_at              = 0x40,
    XK_quotedbl        = 0x22,
    XK_eacute          = 0xe9,
    // Cyrillic keysyms lie outside the Latin-1 range and run the other way in case: the capital is
    // 0x20 above the small letter, as 0x6d9 and 0x6f9 show.
    XK_Cyrillic_shorti = 0x6ca,
    XK_Cyrillic_yeru   = 0x6d9,
    XK_Cyrillic_ze     = 0x6da,
    XK_Cyrillic_SHORTI = 0x6ea,
    XK_Cyrillic_YERU   = 0x6f9,
    XK_Cyrillic_ZE     = 0x6fa,
    XK_Escape          = 0xff1b,
    // The keypad has one symbol for a key's movement and another for its digit. The digits run
    // without a gap from 0xffb0 to 0xffb9, so 0xffb4 less 0xffb0 is 4.
    XK_KP_Home         = 0xff95,
    XK_KP_Left         = 0xff96,
    XK_KP_4            = 0xffb4,
    XK_KP_7            = 0xffb7,
    XK_KP_0            = 0xffb0,
    XK_KP_9            = 0xffb9,
    XK_KP_Prior        = 0xff9a,
    XK_KP_Insert       = 0xff9e,
};

using core_fakes::asked;

// Each case feeds one key's symbols to core_key_meaning. With us,ru and index 1 in force, the S
// key gives Cyrillic yeru, which is no Latin letter, so the us pair decides and the answer is 's'.
TEST(keys, meaning_follows_the_layout_in_force_or_else_the_first_latin_one) {
    const struct {
        const char* what;
        // One pair of symbols per layout, plain then shifted; next the number of layouts, then the
        // index from 0 of the one in force. A count of 0 gives no meaning even where symbols are
        // filled in.
        core_key    key;
        // A small letter, a digit, or 0 for none. A digit counts from either place in the pair, a
        // letter only from the plain one: {eacute, 2} means '2', while {yeru, S} means 0.
        char        means;
    } cases[] = {
        {"S on us", {{{XK_s, XK_S}}, 1, 0}, 's'},
        {"S on us,ru with ru in force",
         {{{XK_s, XK_S}, {XK_Cyrillic_yeru, XK_Cyrillic_YERU}}, 2, 1},
         's'},
        {"P on us,ru with ru in force",
         {{{XK_p, XK_P}, {XK_Cyrillic_ze, XK_Cyrillic_ZE}}, 2, 1},
         'p'},
        {"S on ru,us, ru in force",
         {{{XK_Cyrillic_yeru, XK_Cyrillic_YERU}, {XK_s, XK_S}}, 2, 0},
         's'},
        {"Q on fr,ru with ru in force",
         {{{XK_a, XK_A}, {XK_Cyrillic_shorti, XK_Cyrillic_SHORTI}}, 2, 1},
         'a'},
        {"2 on us,ru with ru in force", {{{XK_2, XK_at}, {XK_2, XK_quotedbl}}, 2, 1}, '2'},
        {"2 on a French top row", {{{XK_eacute, XK_2}}, 1, 0}, '2'},
        {"keypad 4 without Num Lock", {{{XK_KP_Left, XK_KP_4}}, 1, 0}, '4'},
        {"keypad 7 with Num Lock", {{{XK_KP_7, XK_KP_Home}}, 1, 0}, '7'},
        {"keypad 0 and 9, the ends of its digits", {{{XK_KP_0, XK_KP_Insert}}, 1, 0}, '0'},
        {"keypad 9 without Num Lock", {{{XK_KP_Prior, XK_KP_9}}, 1, 0}, '9'},
        {"the key of qwerty's S on Dvorak", {{{XK_o, XK_O}}, 1, 0}, 'o'},
        {"a layout that gives capitals", {{{XK_S, XK_S}}, 1, 0}, 's'},
        {"a letter that needs Shift is no letter", {{{XK_Cyrillic_yeru, XK_S}}, 1, 0}, 0},
        {"no Latin layout at all", {{{XK_Cyrillic_yeru, XK_Cyrillic_YERU}}, 1, 0}, 0},
        {"Escape", {{{XK_Escape, XK_Escape}}, 1, 0}, 0},
        {"no layout", {{{XK_s, XK_S}}, 0, 0}, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(core_key_meaning(&c.key), c.means) << c.what;
}

// Both the return value and the recorded host calls are checked, since they can differ: the repeat
// of a held shortcut is still taken but asks the host for nothing.
TEST(keys, shortcuts_take_ctrl_or_command_without_alt_or_altgr_and_act_once_when_held) {
    constexpr unsigned ctrl = CORE_CTRL, shift = CORE_SHIFT, alt = CORE_ALT, altgr = CORE_ALTGR,
                       cmd = CORE_CMD;
    const struct {
        const char* what;
        char        meaning;
        // A set of CORE_ bits joined by or. Shift beside Ctrl changes nothing, while Alt or AltGr
        // beside Ctrl or Command stops the shortcut.
        unsigned    modifiers;
        bool        repeat;
        bool        taken;
        const char* does;  // "" for nothing
    } cases[] = {
        {"Ctrl+S", 's', ctrl, false, true, "save"},
        {"Ctrl+2", '2', ctrl, false, true, "print 200"},
        {"Ctrl+4", '4', ctrl, false, true, "print 450"},
        {"Ctrl+P", 'p', ctrl, false, true, "print 450"},
        {"Ctrl+7", '7', ctrl, false, true, "print 700"},
        {"Ctrl+C", 'c', ctrl, false, true, "copy"},
        {"Command+C", 'c', cmd, false, true, "copy"},
        {"Ctrl+C held down, its repeat", 'c', ctrl, true, true, ""},
        {"Ctrl+Shift+S", 's', ctrl | shift, false, true, "save"},
        {"Command+S", 's', cmd, false, true, "save"},
        {"Command+P", 'p', cmd, false, true, "print 450"},
        {"S alone", 's', 0, false, false, ""},
        {"Shift+S", 's', shift, false, false, ""},
        {"AltGr+S, a letter of the text", 's', altgr, false, false, ""},
        {"Ctrl+AltGr+S", 's', ctrl | altgr, false, false, ""},
        {"Ctrl+Alt+S, AltGr on Windows", 's', ctrl | alt, false, false, ""},
        {"Command+Option+S", 's', cmd | alt, false, false, ""},
        {"Ctrl+S held down, its repeat", 's', ctrl, true, true, ""},
        {"Ctrl+4 held down, its repeat", '4', ctrl, true, true, ""},
        {"Ctrl+D, no shortcut", 'd', ctrl, false, false, ""},
        {"Ctrl+3, no shortcut", '3', ctrl, false, false, ""},
        {"Ctrl with a key of no meaning", 0, ctrl, false, false, ""},
    };
    for (const auto& c : cases) {
        // The record is shared by all cases, so calls left from the previous one would spoil the
        // comparison below.
        asked.clear();
        EXPECT_EQ(core_shortcut(c.meaning, c.modifiers, c.repeat), c.taken) << c.what;
        // The whole record is compared, so a second call fails as surely as a missing one. An
        // empty text must become an empty list, not a list of one empty string.
        const std::vector<std::string> does =
            c.does[0] != '\0' ? std::vector<std::string>{c.does} : std::vector<std::string>{};
        EXPECT_EQ(asked, does) << c.what;
    }
}

// The cases come from the print_widths table itself, so a width added there is tested without a
// change here.
TEST(keys, each_print_width_is_printed_by_its_keys_and_named_by_its_words) {
    for (const auto& w : print_widths) {
        SCOPED_TRACE(w.words);
        const std::string wanted = "print " + std::to_string(w.hundredths);
        for (const char key : {w.key, w.other_key}) {
            // A 0 marks an absent key; Ctrl with meaning 0 is not taken, so trying it would fail.
            if (key == 0) continue;
            asked.clear();
            EXPECT_TRUE(core_shortcut(key, CORE_CTRL, false)) << key;
            EXPECT_EQ(asked, std::vector<std::string>{wanted}) << key;
        }
        // Holds the words, the five characters of " wide" and the closing null, so words of up to
        // 26 characters fit.
        char text[32];
        core_width_text(w.hundredths, text, sizeof text);
        EXPECT_EQ(std::string(text), std::string(w.words) + " wide");
    }
}

}  // namespace
