// The real program on native Wayland, on each of its roads there: the kit's own window (the
// default) and SDL's (SDL_VIDEODRIVER=wayland). A private weston draws into the test's private
// Xvfb, the program runs with no X display, the picture is read back from weston's screenshots.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <thread>

#include "child_process.h"
#include "picture.h"
#include "png_read.h"
#include "weston.h"
#include "x11_screen.h"

namespace {

const bool xvfb = (use_private_xvfb(), true);

enum class Road { kit, sdl };

// As the test's name and its trace say it.
std::ostream& operator<<(std::ostream& out, Road road) {
    return out << (road == Road::kit ? "kit_window" : "sdl_window");
}

std::string road_name(const ::testing::TestParamInfo<Road>& road) {
    return road.param == Road::kit ? "kit_window" : "sdl_window";
}

// How to start a client of `weston` on `road`.
ChildOptions on_road(const Weston& weston, Road road) {
    ChildOptions options = weston.client();
    if (road == Road::sdl) {
        auto& unset = options.unset_env;
        unset.erase(std::remove(unset.begin(), unset.end(), "SDL_VIDEODRIVER"), unset.end());
        options.set_env.push_back({"SDL_VIDEODRIVER", "wayland"});
    }
    return options;
}

// The program started on a compositor of its own, its picture found on the compositor's output.
class wayland_e2e : public ::testing::TestWithParam<Road> {
  protected:
    // Starts the compositor, then the program on it in folder `cwd` (the test's own if empty).
    void start(const std::string& cwd = "") {
        weston = std::make_unique<Weston>(std::getenv("DISPLAY"));
        ASSERT_EQ(weston->failure(), "");
        weston->rest_pointer(screen);
        ChildOptions options = on_road(*weston, GetParam());
        options.cwd          = cwd;
        program              = std::make_unique<ChildProcess>(INTRF5TR_PATH, options);
        // GL under a sanitizer on a loaded machine may take several seconds to start.
        const std::string diff = weston->wait_for_picture(where, picture_due(*program), 30);
        program->gather(0.1);
        ASSERT_EQ(diff, "") << program->err;
    }

    // Gives the program's window weston's keyboard, then types Ctrl with `keysym` in it and
    // waits for the line the program says.
    std::string type_ctrl(const std::string& keysym) {
        // Weston's window on the X display takes the keys; a click in the program's window gives
        // it weston's keyboard.
        const WindowId output = screen.window_at(where.x + 400, where.y + 300);
        EXPECT_NE(output, 0u);
        screen.focus(output);
        screen.point(where.x + 400, where.y + 300, true);
        const size_t before = program->err.size();
        screen.type_ctrl(output, screen.keycode(keysym));
        return program->err_since(before, 10);
    }

    X11Screen                     screen;
    std::unique_ptr<Weston>       weston;
    std::unique_ptr<ChildProcess> program;
    Geometry                      where{};
};

TEST_P(wayland_e2e, shows_the_picture_quietly_and_a_line_gives_status_0) {
    ASSERT_NO_FATAL_FAILURE(start());
    // SDL 2.26 shows a picture on Wayland through GL alone; the kit's window needs none.
    EXPECT_EQ(has_loaded(program->pid(), "libEGL"), GetParam() == Road::sdl);
    program->write("\n");
    const int status = program->wait(10);
    EXPECT_EQ(program->out, "status = 0\n");
    EXPECT_EQ(program->err, "");
    EXPECT_TRUE(exited_with(status, 0)) << status;
}

TEST_P(wayland_e2e, closing_the_window_ends_with_status_0_and_no_report) {
    ASSERT_NO_FATAL_FAILURE(start());
    // The close button of libdecor's title bar, at its right end.
    screen.point(where.x + 624, where.y - 12, true);
    const int status = program->wait(10);
    EXPECT_EQ(program->out, "");
    EXPECT_EQ(program->err, "");
    EXPECT_TRUE(exited_with(status, 0)) << status;
}

TEST_P(wayland_e2e, compositor_gone_ends_with_status_1_and_one_line) {
    ASSERT_NO_FATAL_FAILURE(start());
    weston->kill_now();
    const int status = program->wait(10);
    EXPECT_EQ(program->out, "");
    EXPECT_EQ(program->err,
              GetParam() == Road::kit
                  ? "intrf5tr: the display went away: the Wayland compositor at wayland-test "
                    "closed the window's connection\n"
                  : "intrf5tr: the display went away: the wayland display closed its connection\n");
    EXPECT_TRUE(exited_with(status, 1)) << status;
}

// Both roads name keys after the layouts themselves: Ctrl+S saves with Russian in force.
TEST_P(wayland_e2e, ctrl_s_saves_with_a_russian_layout_in_force) {
    // Weston takes the X server's layouts, and the one in force, as its own.
    ASSERT_EQ(screen.set_layouts({"-layout", "us,ru"}), "");
    screen.lock_group(1);
    TempFolder folder("intrf5tr-wayland-");
    ASSERT_NO_FATAL_FAILURE(start(folder.path()));
    const std::string saved = "intrf5tr: saved " + folder.path() + "/intrf5tr-1.png\n";
    EXPECT_EQ(type_ctrl("s"), saved);
    program->write("\n");
    expect_normal_end(*program, "status = 0\n");
    EXPECT_EQ(program->err, saved);
    screen.lock_group(0);
}

TEST_P(wayland_e2e, waiting_program_does_not_wake) {
    ASSERT_NO_FATAL_FAILURE(start());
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

// What another program pastes: the kit's window offers the picture as image/png; SDL 2.26's own
// Wayland driver can put text alone on the clipboard, and the kit says so.
TEST_P(wayland_e2e, ctrl_c_puts_the_exact_picture_on_the_clipboard_or_says_why_not) {
    ASSERT_NO_FATAL_FAILURE(start());
    if (GetParam() == Road::sdl) {
        const std::string refused =
            "intrf5tr: cannot copy the picture: SDL's own Wayland driver (SDL_VIDEODRIVER=wayland) "
            "copies text only; without SDL_VIDEODRIVER the kit's own Wayland window copies the "
            "picture\n";
        EXPECT_EQ(type_ctrl("c"), refused);
        program->write("\n");
        expect_normal_end(*program, "status = 0\n");
        EXPECT_EQ(program->err, refused);
        return;
    }
    const std::string copied = "intrf5tr: copied the picture to the clipboard\n";
    EXPECT_EQ(type_ctrl("c"), copied);
    ChildProcess types("/usr/bin/wl-paste", weston->client(), {"--list-types"});
    EXPECT_TRUE(exited_with(types.wait(10), 0)) << types.err;
    EXPECT_EQ(types.out, "image/png\n");
    // Pasted twice: each paste gets the whole picture.
    for (int paste = 1; paste <= 2; ++paste) {
        SCOPED_TRACE("paste " + std::to_string(paste));
        TempFolder        folder("intrf5tr-paste-");
        const std::string file = folder.path() + "/pasted.png";
        ChildProcess paster("/usr/bin/wl-paste", weston->client(), {"-t", "image/png"}, {-1, file});
        EXPECT_TRUE(exited_with(paster.wait(10), 0)) << paster.err;
        EXPECT_EQ(png_difference_from_picture(file), "");
    }
    program->write("\n");
    expect_normal_end(*program, "status = 0\n");
    EXPECT_EQ(program->err, copied);
}

// SDL is out of the build: its road is no more.
INSTANTIATE_TEST_SUITE_P(, wayland_e2e, ::testing::Values(Road::kit), road_name);

}  // namespace
