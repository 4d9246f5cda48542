// Which Wayland road the real program takes, and what it takes there: the kit's own window
// wherever WAYLAND_DISPLAY names a compositor that answers, X11 through SDL where none does; the
// compositor's clipboard only once the picture is copied.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>

#include "child_process.h"
#include "weston.h"
#include "x11_screen.h"

namespace {

const bool xvfb = (use_private_xvfb(), true);

// The kit's window takes the compositor's clipboard only when the picture is first copied: its
// requests, as libwayland traces them, bind no data device manager in a run that never copies.
TEST(wayland_roads_e2e, a_run_that_never_copies_takes_no_clipboard) {
    Weston weston(std::getenv("DISPLAY"));
    ASSERT_EQ(weston.failure(), "");
    X11Screen screen;
    weston.rest_pointer(screen);
    ChildOptions options = weston.client();
    options.set_env.push_back({"WAYLAND_DEBUG", "1"});
    ChildProcess program(INTRF5TR_PATH, options);
    Geometry     where{};
    EXPECT_EQ(weston.wait_for_picture(where, picture_due(program)), "");
    program.write("\n");
    expect_normal_end(program, "status = 0\n");
    std::istringstream trace(program.err);
    std::string        line;
    bool               offered = false, bound = false;
    while (std::getline(trace, line)) {
        if (line.find("\"wl_data_device_manager\"") == std::string::npos) continue;
        offered = offered || line.find(".global(") != std::string::npos;
        bound   = bound || line.find(".bind(") != std::string::npos;
    }
    EXPECT_TRUE(offered) << "weston offers no clipboard, or the trace is not what it was";
    EXPECT_FALSE(bound);
}

// A fixed size, which the compositor reads from the toplevel's minimum and maximum size: where
// libdecor frames the window (weston), it asks them through libdecor, in the desktop's units
// whatever the output's scale, and before its first picture reaches the compositor.
TEST(wayland_roads_e2e, the_window_asks_its_own_size_as_minimum_and_maximum) {
    for (const int scale : {1, 2}) {
        SCOPED_TRACE("weston at scale " + std::to_string(scale));
        Weston weston(std::getenv("DISPLAY"), scale);
        ASSERT_EQ(weston.failure(), "");
        ChildOptions options = weston.client();
        options.set_env.push_back({"WAYLAND_DEBUG", "1"});
        ChildProcess program(INTRF5TR_PATH, options);
        // Its window made and configured once it waits for its line.
        for (int i = 0; i < 600 && !waits_for_input(program); ++i) program.gather(0.05);
        program.write("\n");
        expect_normal_end(program, "status = 0\n");
        // The last of each that the window asked, libdecor asking them anew as it learns its
        // frame, and whether each was asked before the window's first buffer was attached.
        std::istringstream trace(program.err);
        std::string        line, window, min_size, max_size;
        bool               attached = false, min_first = false, max_first = false;
        while (std::getline(trace, line)) {
            if (line.find(" -> ") == std::string::npos) continue;
            const size_t made = line.find(".get_xdg_surface(");
            if (made != std::string::npos) {
                window = line.substr(line.rfind("wl_surface@"));
                window = window.substr(0, window.find(')'));
            }
            if (!window.empty() &&
                line.find(" -> " + window + ".attach(wl_buffer@") != std::string::npos) {
                attached = true;
            }
            for (auto [request, asked, first] :
                 {std::tuple{".set_min_size(", &min_size, &min_first},
                  std::tuple{".set_max_size(", &max_size, &max_first}}) {
                const size_t at = line.find(request);
                if (at == std::string::npos) continue;
                *asked = line.substr(at + std::strlen(request));
                *first = *first || !attached;
            }
        }
        EXPECT_TRUE(attached) << "no buffer attached to " << window;
        // libdecor adds its title bar, 24 units high, to the picture's 640 x 480.
        EXPECT_EQ(min_size, "640, 504)");
        EXPECT_EQ(max_size, "640, 504)");
        EXPECT_TRUE(min_first && max_first) << "the window's first picture came before its size";
    }
}

// Which display the program takes when the environment names more than one, some stale or
// refusing: the kit's own Wayland window where the compositor answers, X11 through SDL where it
// does not; quiet as long as one works; one line naming each tried and why when none does.
TEST(wayland_roads_e2e, a_working_display_is_taken_quietly_and_none_says_why_each_failed) {
    Weston weston(std::getenv("DISPLAY"));
    ASSERT_EQ(weston.failure(), "");
    X11Screen screen;
    weston.rest_pointer(screen);
    const std::string x_display = std::getenv("DISPLAY");
    // An X server that refuses a client without its cookie, as a desktop's does.
    TempFolder        keys("intrf5tr-xauth-");
    const std::string cookie_file = keys.path() + "/cookie";
    {
        // An Xauthority file of one MIT-MAGIC-COOKIE-1 entry, as xauth writes it.
        std::ofstream     out(cookie_file, std::ios::binary);
        const std::string family("\x01\x00", 2), address = "nowhere", number = "0",
                                                 kind = "MIT-MAGIC-COOKIE-1", key(16, 'k');
        auto counted                                  = [&](const std::string& s) {
            out.put(static_cast<char>(s.size() >> 8)).put(static_cast<char>(s.size() & 255)) << s;
        };
        out << family;
        for (const auto& s : {address, number, kind, key}) counted(s);
    }
    Xvfb refusing("640x480x24", {"-auth", cookie_file});
    ASSERT_NE(refusing.display(), "");
    const std::string stale_x = ":4093", stale_wayland = "wayland-nobody-listens";
    const std::string no_compositor =
        "no Wayland compositor answers at " + stale_wayland + " (No such file or directory)";
    const struct {
        const char* what;
        std::string wayland, x;
        bool        on_wayland;  // where the picture must show; none: the line after "graphics: "
        std::string says;
    } cases[] = {
        {"both working, as in a Wayland session", "wayland-test", x_display, true, ""},
        {"a working compositor, a stale DISPLAY", "wayland-test", stale_x, true, ""},
        {"a working compositor, a refusing X server", "wayland-test", refusing.display(), true, ""},
        {"a stale WAYLAND_DISPLAY, a working X server", stale_wayland, x_display, false, ""},
        {"a stale WAYLAND_DISPLAY, a refusing X server", stale_wayland, refusing.display(), false,
         no_compositor + "; the X server at " + refusing.display() +
             " refused the connection: Authorization required, but no authorization protocol "
             "specified"},
        {"both stale", stale_wayland, stale_x, false,
         no_compositor + "; no X server answers at " + stale_x},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ChildOptions options = weston.client();
        options.unset_env    = {"SDL_VIDEODRIVER"};
        options.set_env.push_back({"WAYLAND_DISPLAY", c.wayland});
        options.set_env.push_back({"DISPLAY", c.x});
        options.set_env.push_back({"XAUTHORITY", keys.path() + "/none"});
        ChildProcess program(INTRF5TR_PATH, options);
        if (c.says.empty()) {
            Geometry where{};
            if (c.on_wayland) {
                EXPECT_EQ(weston.wait_for_picture(where, picture_due(program)), "");
            } else {
                X11Screen      x_screen(c.x);
                const WindowId w = x_screen.find_window("Windows BGI");
                ASSERT_NE(w, 0u) << program.err;
                EXPECT_EQ(wait_for_picture(x_screen, w, picture_due(program)), "");
            }
            program.write("\n");
            expect_normal_end(program, "status = 0\n");
            EXPECT_EQ(program.err, "");
            // The compositor fades the window out: the next case must not find it.
            const auto faded = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (c.on_wayland && weston.wait_for_picture(where, {}, 0).empty() &&
                   std::chrono::steady_clock::now() < faded) {
            }
            continue;
        }
        EXPECT_TRUE(exited_with(program.wait(10), 1));
        EXPECT_EQ(program.out, "Erreur initgraph -2 0xFFFFFFFE\n");
        EXPECT_EQ(program.err, "intrf5tr: cannot start graphics: " + c.says + "\n");
    }
}

}  // namespace
