// The real program on X screens of each depth, each case on an Xvfb of its own, and what
// becomes of it when its X server goes away or leaves it waiting.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "x11_screen.h"

// Last: its macros (None, Bool) clash with GoogleTest's names.
#include <X11/Xlib.h>

namespace {

constexpr const char* title = "Windows BGI";

ChildOptions on_display(const std::string& display) {
    return {{{"DISPLAY", display}}, {"WAYLAND_DISPLAY"}, "", ChildOptions::as_is};
}

TEST(screens_e2e, picture_within_each_depths_rounding_black_exact) {
    const struct {
        const char* screen;
        int         tolerance;  // per channel: half a step of the shallowest (nearest rounding)
        std::vector<std::string> options;
    } cases[] = {
        {"1024x768x24", 0, {}},
        {"1024x768x30", 1, {}},
        {"1024x768x16", 4, {}},
        {"1024x768x15", 4, {}},
        // PseudoColor: the 16 colours allocated in the screen's colour map.
        {"1024x768x8", 0, {}},
        // There with black in a cell other than 0, which zeroed memory is not.
        {"1024x768x8", 0, {"-blackpixel", "1", "-whitepixel", "0"}},
        // A server without shared memory, as one on another machine is: through XPutImage.
        {"1024x768x24", 0, {"-extension", "MIT-SHM"}},
        {"1024x768x16", 4, {"-extension", "MIT-SHM"}},
    };
    for (const auto& c : cases) {
        std::string label = c.screen;
        for (const auto& o : c.options) label += " " + o;
        Xvfb xvfb(c.screen, c.options);
        ASSERT_NE(xvfb.display(), "") << label;
        X11Screen      screen(xvfb.display());
        ChildProcess   program(INTRF5TR_PATH, on_display(xvfb.display()));
        const WindowId window = screen.find_window(title);
        EXPECT_NE(window, 0u) << label;
        EXPECT_EQ(wait_for_picture(screen, window, picture_due(program), 10, c.tolerance), "")
            << label;
        // And again where a window covered it, from the window's own copy of the picture.
        screen.uncover(screen.cover({0, 0, 640, 480}));
        EXPECT_EQ(wait_for_picture(screen, window, picture_due(program), 10, c.tolerance), "")
            << label << ", uncovered";
        program.write("\n");
        const int status = program.wait(10);
        EXPECT_EQ(program.out, "status = 0\n") << label;
        EXPECT_EQ(program.err, "") << label;
        EXPECT_TRUE(exited_with(status, 0)) << label << ": " << status;
    }
}

TEST(screens_e2e, eight_bit_screen_with_a_full_colour_map_fails_to_start_saying_so) {
    Xvfb xvfb("1024x768x8");
    ASSERT_NE(xvfb.display(), "");
    // Another client takes every free cell of the screen's colour map.
    Display* other = XOpenDisplay(xvfb.display().c_str());
    ASSERT_NE(other, nullptr);
    unsigned long cell  = 0;
    int           taken = 0;
    while (XAllocColorCells(other, DefaultColormap(other, DefaultScreen(other)), False, nullptr, 0,
                            &cell, 1) != 0) {
        ++taken;
    }
    XSync(other, False);
    ASSERT_GT(taken, 100);
    ChildProcess program(INTRF5TR_PATH, on_display(xvfb.display()));
    const int    status = program.wait(10);
    EXPECT_EQ(program.out, "Erreur initgraph -2 0xFFFFFFFE\n");
    EXPECT_EQ(program.err,
              "intrf5tr: cannot start graphics: the X screen's colour map is full: it has no room "
              "for the picture's 16 colours; close programs that fill it\n");
    EXPECT_TRUE(exited_with(status, 1)) << status;
    XCloseDisplay(other);
}

TEST(screens_e2e, x_server_gone_ends_with_status_1_and_one_line) {
    auto xvfb = std::make_unique<Xvfb>("1024x768x24");
    ASSERT_NE(xvfb->display(), "");
    const std::string display = xvfb->display();
    ChildProcess      program(INTRF5TR_PATH, on_display(display));
    {
        X11Screen      screen(display);
        const WindowId window = screen.find_window(title);
        ASSERT_NE(window, 0u);
        ASSERT_EQ(wait_for_picture(screen, window, picture_due(program)), "");
    }
    xvfb.reset();
    const int status = program.wait(10);
    EXPECT_EQ(program.out, "");
    EXPECT_EQ(program.err, "intrf5tr: the display went away: lost the connection to the X server " +
                               display + "\n");
    EXPECT_TRUE(exited_with(status, 1)) << status;
}

// An X server that takes the connection and never says a word: a listener on 127.0.0.1 at the
// first free port of 6000 + N, the TCP port of display 127.0.0.1:N.
class SilentXServer {
  public:
    SilentXServer() {
        for (int n = 50; n < 200 && number_ < 0; ++n) {
            fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in at{};
            at.sin_family      = AF_INET;
            at.sin_port        = htons(static_cast<std::uint16_t>(6000 + n));
            at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (bind(fd_, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 &&
                listen(fd_, 4) == 0) {
                number_ = n;
            } else {
                close(fd_);
                fd_ = -1;
            }
        }
    }
    ~SilentXServer() {
        if (fd_ >= 0) close(fd_);
    }
    SilentXServer(const SilentXServer&)            = delete;
    SilentXServer& operator=(const SilentXServer&) = delete;

    // Empty where no port was free.
    std::string display() const {
        return number_ < 0 ? "" : "127.0.0.1:" + std::to_string(number_);
    }

  private:
    int fd_ = -1, number_ = -1;
};

TEST(screens_e2e, x_server_that_never_answers_the_connection_fails_the_start_saying_so) {
    SilentXServer silent;
    ASSERT_NE(silent.display(), "");
    ChildProcess program(INTRF5TR_PATH, on_display(silent.display()));
    const int    status = program.wait(20);
    EXPECT_EQ(program.out, "Erreur initgraph -2 0xFFFFFFFE\n");
    EXPECT_EQ(program.err, "intrf5tr: cannot start graphics: the X server at " + silent.display() +
                               " does not answer (4 s without a word)\n");
    EXPECT_TRUE(exited_with(status, 1)) << status;
}

// A server that stops answering holds neither the window nor the end: no wake-up of the kit's
// travels through it, and every wait for its answer is bounded.
TEST(screens_e2e, x_server_that_stops_answering_does_not_hold_the_end) {
    Xvfb xvfb("1024x768x24");
    ASSERT_NE(xvfb.display(), "");
    ChildProcess program(INTRF5TR_PATH, on_display(xvfb.display()));
    {
        X11Screen      screen(xvfb.display());
        const WindowId window = screen.find_window(title);
        ASSERT_NE(window, 0u);
        ASSERT_EQ(wait_for_picture(screen, window, picture_due(program)), "");
    }
    xvfb.freeze(true);
    program.write("\n");
    const int status = program.wait(20);
    xvfb.freeze(false);
    EXPECT_EQ(program.out, "status = 0\n");
    EXPECT_EQ(program.err, "");
    EXPECT_TRUE(exited_with(status, 0)) << status;
}

TEST(screens_e2e, waiting_program_does_not_wake) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer's own thread wakes every 100 ms";
#endif
    Xvfb xvfb("1024x768x24");
    ASSERT_NE(xvfb.display(), "");
    X11Screen      screen(xvfb.display());
    ChildProcess   program(INTRF5TR_PATH, on_display(xvfb.display()));
    const WindowId window = screen.find_window(title);
    ASSERT_NE(window, 0u);
    ASSERT_EQ(wait_for_picture(screen, window, picture_due(program)), "");
    // The last frame may still be on its way out when the picture is first read whole.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const long before = context_switches(program.pid());
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_EQ(context_switches(program.pid()) - before, 0);
    program.write("\n");
    EXPECT_TRUE(exited_with(program.wait(10), 0));
}

}  // namespace
