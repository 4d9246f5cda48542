// The real program's shortcuts on the kit's own Wayland window under each keyboard layout: weston
// takes the private Xvfb's layouts, and the one in force, as its own when it starts; keys typed
// through XTest reach the program through weston as Wayland key events with xkbcommon's keymap.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "private_cups.h"
#include "weston.h"
#include "x11_screen.h"

namespace {

const bool xvfb = (use_private_xvfb(), true);

struct KeyCase {
    const char*              what;
    std::vector<std::string> layouts;   // setxkbmap's arguments
    int                      in_force;  // the layout locked in force
    bool                     num_lock;
    std::vector<std::string> held;  // modifiers' keysyms
    const char*              key;   // the keysym of the key typed, in the first layout
    double                   hold;  // seconds held down: the X server repeats it
    const char*              says;  // after "intrf5tr: "; "" for nothing
};

std::ostream& operator<<(std::ostream& out, const KeyCase& c) { return out << c.what; }

const KeyCase cases[] = {
    {"ctrl_s", {"-layout", "us"}, 0, false, {"Control_L"}, "s", 0, "saved"},
    {"ctrl_s_held", {"-layout", "us"}, 0, false, {"Control_L"}, "s", 1.5, "saved"},
    {"ctrl_shift_s", {"-layout", "us"}, 0, false, {"Control_L", "Shift_L"}, "s", 0, "saved"},
    {"ctrl_alt_s", {"-layout", "us"}, 0, false, {"Control_L", "Alt_L"}, "s", 0, ""},
    {"s_alone", {"-layout", "us"}, 0, false, {}, "s", 0, ""},
    {"ctrl_altgr_s_on_polish",
     {"-layout", "pl"},
     0,
     false,
     {"Control_L", "ISO_Level3_Shift"},
     "s",
     0,
     ""},
    {"dvorak_s", {"-layout", "us", "-variant", "dvorak"}, 0, false, {"Control_L"}, "s", 0, "saved"},
    {"dvorak_o_where_qwerty_has_s",
     {"-layout", "us", "-variant", "dvorak"},
     0,
     false,
     {"Control_L"},
     "o",
     0,
     ""},
    {"russian_alone_yeru", {"-layout", "ru"}, 0, false, {"Control_L"}, "Cyrillic_yeru", 0, "saved"},
    {"russian_in_force_p",
     {"-layout", "us,ru"},
     1,
     false,
     {"Control_L"},
     "p",
     0,
     "printed on q, 4.5 in wide, job 1"},
    {"french_top_row_2",
     {"-layout", "fr"},
     0,
     false,
     {"Control_L"},
     "eacute",
     0,
     "printed on q, 2 in wide, job 1"},
    {"keypad_4_num_lock_on",
     {"-layout", "us"},
     0,
     true,
     {"Control_L"},
     "KP_4",
     0,
     "printed on q, 4.5 in wide, job 1"},
    {"keypad_7_num_lock_off",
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

// One rule on every layout, as on X11: Ctrl with neither Alt nor AltGr, the key's meaning from
// the layout in force or else the first Latin one, the keypad's digits with Num Lock on or off,
// a held key once. Each row starts its own weston, which reads the layouts as it starts.
class wayland_keyboard_e2e : public ::testing::TestWithParam<KeyCase> {
  protected:
    void TearDown() override {
        screen.set_num_lock(false);
        screen.lock_group(0);
    }

    TempFolder        folder{"intrf5tr-wayland-keys-"};
    const std::string dir = folder.path();
    X11Screen         screen;
};

TEST_P(wayland_keyboard_e2e, shortcuts_follow_one_rule_on_every_layout) {
    const KeyCase& c = GetParam();
    ASSERT_EQ(screen.set_layouts(c.layouts), "");
    screen.lock_group(c.in_force);
    screen.set_num_lock(c.num_lock);
    Weston weston(std::getenv("DISPLAY"));
    ASSERT_EQ(weston.failure(), "");
    weston.rest_pointer(screen);
    ChildOptions options = with_stand_in_lp(dir);
    for (const auto& set : weston.client().set_env) options.set_env.push_back(set);
    options.unset_env = weston.client().unset_env;
    ChildProcess program(INTRF5TR_PATH, options);
    Geometry     where{};
    ASSERT_EQ(weston.wait_for_picture(where, picture_due(program)), "") << program.err;
    // A click in the program's window gives it weston's keyboard, which weston's window on the
    // X display takes.
    const WindowId output = screen.window_at(where.x + 400, where.y + 300);
    ASSERT_NE(output, 0u);
    screen.focus(output);
    screen.point(where.x + 400, where.y + 300, true);

    std::string says = c.says;
    if (says == "saved") says = "saved " + dir + "/intrf5tr-1.png";
    const size_t before = program.err.size();
    screen.type(output, c.held, screen.keycode(c.key), c.hold);
    // A print is said from the print thread: its line first, where one is due.
    std::string said = says.empty() ? "" : program.err_since(before, 10);
    // Then Ctrl with the key that means S in this layout: once its line has come, anything the
    // case's keys did has been said before it.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const int  n       = says.rfind("saved", 0) == 0 ? 2 : 1;
    const auto marker  = "intrf5tr: saved " + dir + "/intrf5tr-" + std::to_string(n) + ".png\n";
    const bool russian = c.layouts[1] == "ru";
    screen.type(output, {"Control_L"}, screen.keycode(russian ? "Cyrillic_yeru" : "s"));
    said += program.err_since(before + said.size(), 10);
    EXPECT_EQ(said, (says.empty() ? "" : "intrf5tr: " + says + "\n") + marker);
    program.write("\n");
    expect_normal_end(program, "status = 0\n");
}

INSTANTIATE_TEST_SUITE_P(, wayland_keyboard_e2e, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<KeyCase>& row) {
                             return std::string(row.param.what);
                         });

}  // namespace
