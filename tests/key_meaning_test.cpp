// What a key means for the kit's shortcuts, from its symbols in each keyboard layout.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include "graphics_backend.h"

namespace {

// Hands hand-built keys to kit_key_meaning and compares the character it returns, 0 standing for
// no meaning. A key lists an unshifted and a shifted keysym for each layout, then the number of
// layouts and the index of the one in force. With fr,ru and index 1, the Cyrillic pair gives
// nothing, so layout 0 supplies 'a'. Digits count from either position, as on the French top row,
// but letters from the unshifted one alone, and capitals come back in lower case.
TEST(key_meaning, follows_the_layout_in_force_or_else_the_first_latin_one) {
    const struct {
        const char* what;
        kit_key     key;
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
        {"the key of qwerty's S on Dvorak", {{{XK_o, XK_O}}, 1, 0}, 'o'},
        {"a layout that gives capitals", {{{XK_S, XK_S}}, 1, 0}, 's'},
        {"a letter that needs Shift is no letter", {{{XK_Cyrillic_yeru, XK_S}}, 1, 0}, 0},
        {"no Latin layout at all", {{{XK_Cyrillic_yeru, XK_Cyrillic_YERU}}, 1, 0}, 0},
        {"Escape", {{{XK_Escape, XK_Escape}}, 1, 0}, 0},
        {"no layout", {{{XK_s, XK_S}}, 0, 0}, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(kit_key_meaning(&c.key), c.means) << c.what;
}

}  // namespace
