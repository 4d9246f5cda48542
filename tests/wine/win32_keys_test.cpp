// The Windows window's key messages, as Windows and Wine each send them, through the core's one
// shortcut table: AltGr however it comes, other layouts' keys, the keypad, a key held down.
#include "win32_keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core_fakes.h"

namespace {

std::vector<int> down;  // the virtual keys held, as GetKeyState would say

bool held(int vk) { return std::find(down.begin(), down.end(), vk) != down.end(); }

// Wine's AltGr on French, German and Polish layouts.
constexpr WPARAM wine_altgr = 0xE4;

struct Message {
    UINT     message;
    WPARAM   vk;
    unsigned scan;
    bool     extended = false;
    bool     repeat   = false;  // already down: an auto-repeat
};

LPARAM key_lp(const Message& m) {
    const bool up = m.message == WM_KEYUP || m.message == WM_SYSKEYUP;
    return static_cast<LPARAM>(1 | m.scan << 16 | (m.extended ? 1u : 0u) << 24 |
                               (m.repeat || up ? 1u : 0u) << 30 | (up ? 1u : 0u) << 31);
}

TEST(win32_keys, shortcuts_take_ctrl_with_neither_alt_nor_altgr_however_windows_or_wine_sends_it) {
    const Message s = {WM_KEYDOWN, 'S', 0x1F};
    const struct {
        const char*          what;
        std::vector<int>     held;
        std::vector<Message> messages;
        const char*          does;  // what the core was asked, "" for nothing
    } cases[] = {
        {"Ctrl+S", {VK_CONTROL}, {s}, "save"},
        {"Ctrl+Shift+S", {VK_CONTROL, VK_SHIFT}, {s}, "save"},
        {"S alone", {}, {s}, ""},
        {"Ctrl+Alt+S", {VK_CONTROL, VK_MENU}, {s}, ""},
        {"Alt+S, the system menu's", {VK_MENU}, {{WM_SYSKEYDOWN, 'S', 0x1F}}, ""},
        {"Ctrl+AltGr+S, Windows' AltGr: Ctrl with the right Alt",
         {VK_CONTROL, VK_MENU, VK_RMENU},
         {s},
         ""},
        {"Ctrl+AltGr+S, Wine's AltGr: 0xE4 with the right Alt's extended scan code",
         {VK_CONTROL},
         {{WM_KEYDOWN, wine_altgr, 0x38, true}, s},
         ""},
        {"Ctrl+AltGr+S, Wine's AltGr with the plain scan code",
         {VK_CONTROL},
         {{WM_KEYDOWN, wine_altgr, 0x38}, s},
         ""},
        {"Ctrl+AltGr+S, Wine's AltGr as a system key",
         {VK_CONTROL},
         {{WM_SYSKEYDOWN, wine_altgr, 0x38, true}, s},
         ""},
        {"Ctrl+AltGr+S, Wine's AltGr repeating while held",
         {VK_CONTROL},
         {{WM_KEYDOWN, wine_altgr, 0x38, true}, {WM_KEYDOWN, wine_altgr, 0x38, true, true}, s},
         ""},
        {"Ctrl+S once Wine's AltGr is released",
         {VK_CONTROL},
         {{WM_KEYDOWN, wine_altgr, 0x38, true}, {WM_KEYUP, wine_altgr, 0x38, true}, s},
         "save"},
        {"Ctrl+S once the focus went away with Wine's AltGr down",
         {VK_CONTROL},
         {{WM_KEYDOWN, wine_altgr, 0x38, true}, {WM_KILLFOCUS, 0, 0}, s},
         "save"},
        {"Ctrl+S after 0xE4 from another key, no AltGr",
         {VK_CONTROL},
         {{WM_KEYDOWN, wine_altgr, 0x56}, s},
         "save"},
        {"Ctrl+S held down", {VK_CONTROL}, {s, {WM_KEYDOWN, 'S', 0x1F, false, true}}, "save"},
        {"Ctrl+C", {VK_CONTROL}, {{WM_KEYDOWN, 'C', 0x2E}}, "copy"},
        // The key's code follows the layout in force: Dvorak's S is where QWERTY has the
        // semicolon, its O where QWERTY has S.
        {"Ctrl with Dvorak's S", {VK_CONTROL}, {{WM_KEYDOWN, 'S', 0x27}}, "save"},
        {"Ctrl with Dvorak's O", {VK_CONTROL}, {{WM_KEYDOWN, 'O', 0x1F}}, ""},
        // A code that is no Latin letter (a Cyrillic layout's under Wine): the key's US place.
        {"Ctrl with the key of P on a US keyboard, of no Latin code",
         {VK_CONTROL},
         {{WM_KEYDOWN, VK_OEM_4, 0x19}},
         "print 450"},
        {"Ctrl with the French top row's 2", {VK_CONTROL}, {{WM_KEYDOWN, '2', 0x03}}, "print 200"},
        {"Ctrl+keypad 4, Num Lock on", {VK_CONTROL}, {{WM_KEYDOWN, VK_NUMPAD4, 0x4B}}, "print 450"},
        {"Ctrl+keypad 7, Num Lock off", {VK_CONTROL}, {{WM_KEYDOWN, VK_HOME, 0x47}}, "print 700"},
        {"Ctrl+Home", {VK_CONTROL}, {{WM_KEYDOWN, VK_HOME, 0x47, true}}, ""},
        {"Ctrl+Down", {VK_CONTROL}, {{WM_KEYDOWN, VK_DOWN, 0x50, true}}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // As a window newly given the keys: no AltGr held from the row before.
        take_key_message(WM_KILLFOCUS, 0, 0, held);
        down = c.held;
        core_fakes::asked.clear();
        for (const auto& m : c.messages) take_key_message(m.message, m.vk, key_lp(m), held);
        const std::vector<std::string> does =
            c.does[0] != '\0' ? std::vector<std::string>{c.does} : std::vector<std::string>{};
        EXPECT_EQ(core_fakes::asked, does);
    }
}

// A key pressed is the window's to take; Alt's keys and Wine's AltGr are left to Windows.
TEST(win32_keys, keys_pressed_are_taken_and_alt_s_and_wine_s_altgr_left_to_the_window) {
    const struct {
        Message message;
        bool    taken;
    } cases[] = {
        {{WM_KEYDOWN, 'S', 0x1F}, true},     {{WM_KEYDOWN, 'D', 0x20}, true},
        {{WM_SYSKEYDOWN, 'S', 0x1F}, false}, {{WM_KEYDOWN, wine_altgr, 0x38, true}, false},
        {{WM_KEYUP, 'S', 0x1F}, false},
    };
    down = {};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.message.message) + " " + std::to_string(c.message.vk));
        EXPECT_EQ(take_key_message(c.message.message, c.message.vk, key_lp(c.message), held),
                  c.taken);
    }
    take_key_message(WM_KILLFOCUS, 0, 0, held);
}

}  // namespace
