// The real program's shortcuts on the kit's own Wayland window under each keyboard layout: weston
// takes the private Xvfb's layouts, and the one in force, as its own when it starts; keys typed
// through XTest reach the program through weston as Wayland key events with xkbcommon's keymap.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "child_process.h"
#include "key_cases.h"
#include "private_cups.h"
#include "weston.h"
#include "x11_screen.h"

namespace {

const bool xvfb = (use_private_xvfb(), true);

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

    std::string expected;
    EXPECT_EQ(type_key_case(c, screen, output, program, dir, expected), expected);
    program.write("\n");
    expect_normal_end(program, "status = 0\n");
    // All of it: a case that saved where it should not would make its own line look like the
    // closing save's, and the closing save one more.
    EXPECT_EQ(program.err, expected);
}

INSTANTIATE_TEST_SUITE_P(, wayland_keyboard_e2e, ::testing::ValuesIn(key_cases),
                         [](const ::testing::TestParamInfo<KeyCase>& row) {
                             return std::string(row.param.what);
                         });

}  // namespace
