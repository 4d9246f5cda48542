// The shortcut cases of every Linux window, and how one is typed.
#include "key_cases.h"

#include <chrono>
#include <thread>

const std::vector<KeyCase> key_cases = {
    {"ctrl_s", {"-layout", "us"}, 0, false, {"Control_L"}, "s", 0, "saved"},
    {"ctrl_s_held", {"-layout", "us"}, 0, false, {"Control_L"}, "s", 1.5, "saved"},
    {"ctrl_shift_s", {"-layout", "us"}, 0, false, {"Control_L", "Shift_L"}, "s", 0, "saved"},
    {"ctrl_alt_s", {"-layout", "us"}, 0, false, {"Control_L", "Alt_L"}, "s", 0, ""},
    {"s_alone", {"-layout", "us"}, 0, false, {}, "s", 0, ""},
    {"ctrl_altgr_s_on_polish_types_s_acute",
     {"-layout", "pl"},
     0,
     false,
     {"Control_L", "ISO_Level3_Shift"},
     "s",
     0,
     ""},
    {"ctrl_with_dvorak_s",
     {"-layout", "us", "-variant", "dvorak"},
     0,
     false,
     {"Control_L"},
     "s",
     0,
     "saved"},
    // The layout in force decides between two Latin ones: QWERTY's S is Dvorak's O.
    {"ctrl_with_qwerty_s_on_us_and_dvorak_with_dvorak_in_force",
     {"-layout", "us,us", "-variant", ",dvorak"},
     1,
     false,
     {"Control_L"},
     "s",
     0,
     "",
     "semicolon"},
    {"ctrl_with_dvorak_o_where_qwerty_has_s",
     {"-layout", "us", "-variant", "dvorak"},
     0,
     false,
     {"Control_L"},
     "o",
     0,
     ""},
    {"ctrl_yeru_on_russian_alone",
     {"-layout", "ru"},
     0,
     false,
     {"Control_L"},
     "Cyrillic_yeru",
     0,
     "saved"},
    {"ctrl_ze_on_us_ru_with_russian_in_force",
     {"-layout", "us,ru"},
     1,
     false,
     {"Control_L"},
     "p",
     0,
     "printed on q, 4.5 in wide, job 1"},
    {"ctrl_with_the_french_top_row_2",
     {"-layout", "fr"},
     0,
     false,
     {"Control_L"},
     "eacute",
     0,
     "printed on q, 2 in wide, job 1"},
    {"ctrl_keypad_4_num_lock_on",
     {"-layout", "us"},
     0,
     true,
     {"Control_L"},
     "KP_4",
     0,
     "printed on q, 4.5 in wide, job 1"},
    {"ctrl_keypad_7_num_lock_off",
     {"-layout", "us"},
     0,
     false,
     {"Control_L"},
     "KP_7",
     0,
     "printed on q, 7 in wide, job 1"},
    {"ctrl_4_held",
     {"-layout", "us"},
     0,
     false,
     {"Control_L"},
     "4",
     1.5,
     "printed on q, 4.5 in wide, job 1"},
    {"ctrl_c_held",
     {"-layout", "us"},
     0,
     false,
     {"Control_L"},
     "c",
     1.5,
     "copied the picture to the clipboard"},
};

std::string type_key_case(const KeyCase& c, X11Screen& screen, WindowId w, ChildProcess& program,
                          const std::string& dir, std::string& expected) {
    std::string says = c.says;
    if (says == "saved") says = "saved " + dir + "/intrf5tr-1.png";
    const size_t before = program.err.size();
    screen.type(w, c.held, screen.keycode(c.key), c.hold);
    // A print is said from the print thread: its line first, where one is due.
    std::string said = says.empty() ? "" : program.err_since(before, 10);
    // Not in the same millisecond as the case's last key: SDL takes a key's release and press
    // then for the repeat of a held key.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const int   n       = says.rfind("saved", 0) == 0 ? 2 : 1;
    const auto  marker  = "intrf5tr: saved " + dir + "/intrf5tr-" + std::to_string(n) + ".png\n";
    const bool  russian = c.layouts[1] == "ru";
    const char* s_key   = c.marker != nullptr ? c.marker : russian ? "Cyrillic_yeru" : "s";
    screen.type(w, {"Control_L"}, screen.keycode(s_key));
    said += program.err_since(before + said.size(), 10);
    expected = (says.empty() ? "" : "intrf5tr: " + says + "\n") + marker;
    return said;
}
