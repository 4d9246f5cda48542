// The real program on native Wayland: a private weston drawing into the test's private Xvfb,
// the program with no X display, the picture read back from the compositor's screenshots.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "child_process.h"
#include "weston.h"
#include "x11_screen.h"

namespace {

const bool xvfb = (use_private_xvfb(), true);

bool exited_with(int status, int code) { return WIFEXITED(status) && WEXITSTATUS(status) == code; }

// The program started on a compositor of its own, its picture found on the compositor's output.
class wayland_e2e : public ::testing::Test {
  protected:
    // Starts the compositor, then the program on it in folder `cwd` (the test's own if empty).
    void start(const std::string& cwd = "") {
        weston = std::make_unique<Weston>(std::getenv("DISPLAY"));
        ASSERT_EQ(weston->failure(), "");
        // The pointer rests on the compositor's panel, where it covers no part of the window.
        screen.point(0, 0);
        ChildOptions options = weston->client();
        options.cwd          = cwd;
        program              = std::make_unique<ChildProcess>(INTRF5TR_PATH, options);
        // GL under a sanitizer on a loaded machine may take several seconds to start.
        const std::string diff = weston->wait_for_picture(where, picture_due(*program), 30);
        program->gather(0.1);
        ASSERT_EQ(diff, "") << program->err;
    }

    X11Screen                     screen;
    std::unique_ptr<Weston>       weston;
    std::unique_ptr<ChildProcess> program;
    Geometry                      where{};
};

TEST_F(wayland_e2e, shows_the_picture_quietly_and_a_line_gives_status_0) {
    start();
    program->write("\n");
    const int status = program->wait(10);
    EXPECT_EQ(program->out, "status = 0\n");
    EXPECT_EQ(program->err, "");
    EXPECT_TRUE(exited_with(status, 0)) << status;
}

TEST_F(wayland_e2e, closing_the_window_ends_with_status_0_and_no_report) {
    start();
    // The close button of the title bar that SDL draws through libdecor, at its right end.
    screen.point(where.x + 624, where.y - 12, true);
    const int status = program->wait(10);
    EXPECT_EQ(program->out, "");
    EXPECT_EQ(program->err, "");
    EXPECT_TRUE(exited_with(status, 0)) << status;
}

TEST_F(wayland_e2e, compositor_gone_ends_with_status_1_and_one_line) {
    start();
    weston->kill_now();
    const int status = program->wait(10);
    EXPECT_EQ(program->out, "");
    EXPECT_EQ(program->err,
              "intrf5tr: the display went away: the wayland display closed its connection\n");
    EXPECT_TRUE(exited_with(status, 1)) << status;
}

// SDL names keys after the layout in force, on Wayland too: Ctrl+S saves with Russian in force.
TEST_F(wayland_e2e, ctrl_s_saves_with_a_russian_layout_in_force) {
    // Weston takes the X server's layouts, and the one in force, as its own.
    ASSERT_EQ(screen.set_layouts({"-layout", "us,ru"}), "");
    screen.lock_group(1);
    TempFolder folder("intrf5tr-wayland-");
    start(folder.path());
    // Weston's window on the X display takes the keys; a click in the program's window gives it
    // weston's keyboard.
    const WindowId output = screen.window_at(where.x + 400, where.y + 300);
    ASSERT_NE(output, 0u);
    screen.focus(output);
    screen.point(where.x + 400, where.y + 300, true);
    const std::string saved = "intrf5tr: saved " + folder.path() + "/intrf5tr-1.png\n";
    screen.type_ctrl(output, screen.keycode("s"));
    EXPECT_EQ(program->err_since(0, 10), saved);
    program->write("\n");
    expect_normal_end(*program, "status = 0\n");
    EXPECT_EQ(program->err, saved);
}

TEST_F(wayland_e2e, waiting_program_does_not_wake) {
    start();
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer's own thread wakes every 100 ms";
#endif
    // The first shot may still see the last frame on its way out.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const long before = context_switches(program->pid());
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_EQ(context_switches(program->pid()) - before, 0);
    program->write("\n");
    EXPECT_TRUE(exited_with(program->wait(10), 0));
}

}  // namespace
