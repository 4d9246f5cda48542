// How the real program starts where WAYLAND_DISPLAY names something other than a compositor that
// answers at once: one that accepts the connection and says nothing (a stand-in socket; weston
// stopped), one that closes it at once, a name too long for a socket, and a weston without
// libdecor's plugin. Each is said in one line of the kit's own, within a few seconds, and the
// program goes on as it does where no compositor answers.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

#include "child_process.h"
#include "weston.h"
#include "x11_screen.h"

namespace {

const bool xvfb = (use_private_xvfb(), true);

// A socket in a runtime folder of its own where a compositor's would be, which takes every
// connection and says nothing, or closes each at once.
class StandIn {
  public:
    enum Kind { silent, closes };
    explicit StandIn(Kind kind) : folder_("intrf5tr-stand-in-") {
        fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family     = AF_UNIX;
        const std::string path = folder_.path() + "/wayland-stand-in";
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        EXPECT_EQ(bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(listen(fd_, 16), 0);
        // The kernel takes a silent socket's connections itself: nothing is ever read.
        if (kind == closes) {
            accepting_ = std::thread([this] {
                while (!done_) {
                    const int c = accept(fd_, nullptr, nullptr);
                    if (c >= 0) close(c);
                }
            });
        }
    }
    ~StandIn() {
        done_ = true;
        shutdown(fd_, SHUT_RDWR);
        if (accepting_.joinable()) accepting_.join();
        close(fd_);
    }
    ChildOptions client() const {
        return {{{"WAYLAND_DISPLAY", "wayland-stand-in"}, {"XDG_RUNTIME_DIR", folder_.path()}},
                {"SDL_VIDEODRIVER"},
                "",
                ChildOptions::as_is};
    }

  private:
    TempFolder        folder_;
    int               fd_ = -1;
    std::atomic<bool> done_{false};
    std::thread       accepting_;
};

// A compositor that accepts and never answers, beside a working X server: one line naming it
// within the bound, then the window on X11 as where no compositor is; Enter ends it.
TEST(wayland_starts_e2e, a_silent_compositor_is_said_and_the_window_goes_to_x11) {
    StandIn      silent(StandIn::silent);
    ChildOptions options = silent.client();
    options.set_env.push_back({"DISPLAY", std::getenv("DISPLAY")});
    ChildProcess      program(INTRF5TR_PATH, options);
    const std::string said =
        "intrf5tr: the Wayland compositor at wayland-stand-in does not answer (4 s without a "
        "word)\n";
    EXPECT_EQ(program.err_since(0, 15), said);
    X11Screen      screen;
    const WindowId w = screen.find_window("Windows BGI");
    ASSERT_NE(w, 0u) << program.err;
    EXPECT_EQ(wait_for_picture(screen, w, picture_due(program)), "");
    program.write("\n");
    expect_normal_end(program, "status = 0\n");
    EXPECT_EQ(program.err, said);
}

// Where no X server answers either, the program's own failure road, the silent compositor said
// first; weston stopped before the start is such a compositor.
TEST(wayland_starts_e2e, a_silent_compositor_and_no_x_server_end_in_the_failure_road) {
    Weston weston(std::getenv("DISPLAY"));
    ASSERT_EQ(weston.failure(), "");
    weston.pause(true);
    StandIn silent(StandIn::silent);
    const struct {
        const char*  what;
        ChildOptions options;
        std::string  name;
    } cases[] = {
        {"a socket that accepts and says nothing", silent.client(), "wayland-stand-in"},
        {"weston stopped", weston.client(), "wayland-test"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ChildOptions options = c.options;
        auto&        unset   = options.unset_env;
        unset.erase(std::remove(unset.begin(), unset.end(), "DISPLAY"), unset.end());
        options.set_env.push_back({"DISPLAY", ":4093"});
        ChildProcess      program(INTRF5TR_PATH, options);
        const std::string said = "intrf5tr: the Wayland compositor at " + c.name +
                                 " does not answer (4 s without a word)\n";
        EXPECT_EQ(program.err_since(0, 15).substr(0, said.size()), said);
        EXPECT_TRUE(exited_with(program.wait(10), 1));
        EXPECT_EQ(program.out, "Erreur initgraph -2 0xFFFFFFFE\n");
        EXPECT_EQ(program.err,
                  said + "intrf5tr: cannot start graphics: no X server answers at :4093\n");
    }
    weston.pause(false);
}

// A compositor gone in its first milliseconds, and a name no socket can have: said whole, in the
// kit's words (libwayland's own are kept off stderr), beside the X server that did not answer.
TEST(wayland_starts_e2e, a_compositor_that_closes_at_once_or_a_name_too_long_is_said_whole) {
    StandIn           closes(StandIn::closes);
    TempFolder        runtime("intrf5tr-runtime-");
    const std::string long_name(100, 'w');
    const std::string path_length = std::to_string(runtime.path().size() + 1 + long_name.size());
    const struct {
        const char*  what;
        ChildOptions options;
        std::string  says;
    } cases[] = {
        {"a name too long for a socket",
         {{{"WAYLAND_DISPLAY", long_name}, {"XDG_RUNTIME_DIR", runtime.path()}},
          {"SDL_VIDEODRIVER"},
          "",
          ChildOptions::as_is},
         "no Wayland compositor answers at " + long_name +
             " (a socket's path has 107 bytes at most, this one " + path_length + ")"},
        {"a compositor that closes the connection at once", closes.client(),
         "the Wayland compositor at wayland-stand-in closed the connection unanswered"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ChildOptions options = c.options;
        options.set_env.push_back({"DISPLAY", ":4093"});
        ChildProcess program(INTRF5TR_PATH, options);
        EXPECT_TRUE(exited_with(program.wait(20), 1));
        EXPECT_EQ(program.out, "Erreur initgraph -2 0xFFFFFFFE\n");
        EXPECT_EQ(program.err, "intrf5tr: cannot start graphics: " + c.says +
                                   "; no X server answers at :4093\n");
    }
}

// libdecor without its plugin frames no window: one line of the kit's says what to install, and
// libdecor's own line stays off stderr.
TEST(wayland_starts_e2e, libdecor_without_its_plugin_is_said_in_the_kits_own_words) {
    Weston weston(std::getenv("DISPLAY"));
    ASSERT_EQ(weston.failure(), "");
    X11Screen screen;
    weston.rest_pointer(screen);
    TempFolder   no_plugins("intrf5tr-no-plugins-");
    ChildOptions options = weston.client();
    options.set_env.push_back({"LIBDECOR_PLUGIN_DIR", no_plugins.path()});
    ChildProcess program(INTRF5TR_PATH, options);
    Geometry     where{};
    EXPECT_EQ(weston.wait_for_picture(where, picture_due(program)), "");
    program.write("\n");
    expect_normal_end(program, "status = 0\n");
    EXPECT_EQ(program.err,
              "intrf5tr: the window has no title bar: libdecor finds no plugin to draw one "
              "(install libdecor-0-plugin-1-cairo)\n");
}

}  // namespace
