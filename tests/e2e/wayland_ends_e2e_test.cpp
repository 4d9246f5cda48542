// How the real program ends on its own Wayland window, run after run: the line at once (the
// program's thread waking the window's while it closes, which ThreadSanitizer's build watches),
// a compositor stopped under it, and one killed right after the status line.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "child_process.h"
#include "weston.h"
#include "x11_screen.h"

namespace {

const bool xvfb = (use_private_xvfb(), true);

constexpr int runs = 12;

// `echo | intrf5tr`: the end comes while the window is still painting, its wake-up written as
// the window's thread closes.
TEST(wayland_ends_e2e, a_line_at_once_ends_quietly_run_after_run) {
    Weston weston(std::getenv("DISPLAY"));
    ASSERT_EQ(weston.failure(), "");
    for (int run = 1; run <= runs; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        ChildProcess program(INTRF5TR_PATH, weston.client());
        program.write("\n");
        expect_normal_end(program, "status = 0\n", 20);
        ASSERT_EQ(program.err, "");
    }
}

// The compositor stops answering once the picture is shown: Enter still ends the program, its
// status line out.
TEST(wayland_ends_e2e, enter_ends_the_program_under_a_stopped_compositor) {
    Weston weston(std::getenv("DISPLAY"));
    ASSERT_EQ(weston.failure(), "");
    X11Screen screen;
    weston.rest_pointer(screen);
    ChildProcess program(INTRF5TR_PATH, weston.client());
    Geometry     where{};
    ASSERT_EQ(weston.wait_for_picture(where, picture_due(program)), "");
    weston.pause(true);
    program.write("\n");
    expect_normal_end(program, "status = 0\n", 20);
    weston.pause(false);
    EXPECT_EQ(program.err, "");
}

// Once the status line is out, the compositor's loss changes neither the status nor the words.
TEST(wayland_ends_e2e, a_compositor_killed_after_the_status_line_changes_nothing) {
    for (int run = 1; run <= runs; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        Weston weston(std::getenv("DISPLAY"));
        ASSERT_EQ(weston.failure(), "");
        ChildProcess program(INTRF5TR_PATH, weston.client());
        ASSERT_TRUE(waits_for_input(program) || [&] {
            program.gather(0.05);
            for (int i = 0; i < 400 && !waits_for_input(program); ++i) program.gather(0.05);
            return waits_for_input(program);
        }());
        program.write("\n");
        // Right after the line: the compositor goes as the program ends.
        for (int i = 0; i < 200 && program.out.empty(); ++i) program.gather(0.01);
        weston.kill_now();
        const int status = program.wait(20);
        EXPECT_EQ(program.out, "status = 0\n");
        EXPECT_EQ(program.err, "");
        EXPECT_TRUE(exited_with(status, 0)) << status;
    }
}

}  // namespace
