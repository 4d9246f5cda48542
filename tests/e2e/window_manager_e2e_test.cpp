// The real program under real window managers on a private Xvfb: what its window lets them do,
// and its picture staying exact whatever they do with it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "x11_screen.h"

namespace {

const bool xvfb = (use_private_xvfb(), true);

constexpr const char* title = "Windows BGI";

bool has(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Polls `done` for up to `seconds`; returns whether it came true.
template <typename Check>
bool eventually(Check done, double seconds = 10) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Where the window (of any size) differs from the picture at its top-left with black around it.
std::string difference_with_black_around(X11Screen& screen, WindowId w) {
    const Geometry g = screen.geometry(w);
    if (g.width < 640 || g.height < 480)
        return "the window is " + std::to_string(g.width) + "x" + std::to_string(g.height);
    const auto all = screen.pixels(w, g.width, g.height);
    if (all.empty()) return "no picture to read";
    std::vector<std::uint32_t> top_left;
    for (int y = 0; y < 480; ++y) {
        const auto row = all.begin() + static_cast<long>(y) * g.width;
        top_left.insert(top_left.end(), row, row + 640);
    }
    const std::string diff = first_difference_from_picture(top_left);
    if (!diff.empty()) return diff;
    for (int y = 0; y < g.height; ++y) {
        for (int x = y < 480 ? 640 : 0; x < g.width; ++x) {
            if (all[static_cast<size_t>(y) * static_cast<size_t>(g.width) +
                    static_cast<size_t>(x)] != 0) {
                return "pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                       ") beside the picture is not black";
            }
        }
    }
    return "";
}

// Motif's bits, as window managers read them from _MOTIF_WM_HINTS.
enum : unsigned long {
    motif_functions      = 1 << 0,
    motif_function_all   = 1 << 0,
    motif_resize         = 1 << 1,
    motif_move           = 1 << 2,
    motif_minimise       = 1 << 3,
    motif_maximise       = 1 << 4,
    motif_close          = 1 << 5,
    motif_decorations    = 1 << 1,
    motif_decoration_all = 1 << 0,
    motif_resize_handles = 1 << 2,
    motif_title          = 1 << 3,
    motif_maximise_box   = 1 << 6,
};

TEST(window_manager_e2e, offer_no_maximise_nor_resize_and_keep_the_picture_exact_whatever_they_do) {
    const struct {
        const char*              path;
        std::vector<std::string> args;
    } managers[] = {
        {"/usr/bin/openbox", {"--sm-disable"}},
        {"/usr/bin/icewm", {}},
    };
    X11Screen screen;
    for (const auto& m : managers) {
        SCOPED_TRACE(m.path);
        ChildProcess manager(m.path, {}, m.args);
        ASSERT_TRUE(screen.window_manager_ready())
            << "the window manager did not start: " << (manager.gather(0.1), manager.err);

        ChildProcess   program(INTRF5TR_PATH);
        const WindowId window = screen.find_window(title);
        ASSERT_NE(window, 0u);
        ASSERT_TRUE(eventually([&] {
            return !screen.atoms(window, "_NET_WM_ALLOWED_ACTIONS").empty();
        })) << "the window manager did not take the window";
        ASSERT_EQ(wait_for_picture(screen, window, picture_due(program)), "");

        // What the window asks for, and what the window manager offers in its frame and menu.
        const auto motif = screen.property(window, "_MOTIF_WM_HINTS");
        ASSERT_GE(motif.size(), 3u);
        EXPECT_NE(motif[0] & motif_functions, 0u);
        EXPECT_EQ(motif[1] & (motif_function_all | motif_resize | motif_maximise), 0u);
        EXPECT_EQ(motif[1] & (motif_move | motif_minimise | motif_close),
                  motif_move | motif_minimise | motif_close);
        EXPECT_NE(motif[0] & motif_decorations, 0u);
        EXPECT_EQ(motif[2] & (motif_decoration_all | motif_resize_handles | motif_maximise_box),
                  0u);
        EXPECT_NE(motif[2] & motif_title, 0u);
        const auto allowed = screen.atoms(window, "_NET_WM_ALLOWED_ACTIONS");
        for (const char* action : {"_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT",
                                   "_NET_WM_ACTION_RESIZE"}) {
            EXPECT_FALSE(has(allowed, action)) << action << " is offered";
        }
        for (const char* action :
             {"_NET_WM_ACTION_MOVE", "_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_CLOSE"}) {
            EXPECT_TRUE(has(allowed, action)) << action << " is not offered";
        }

        // The window manager answers requests in turn: once it has answered one that puts the
        // window above the others (or back), it has answered the one before.
        const auto answer_next = [&](bool above) {
            screen.request_state(window, above, "_NET_WM_STATE_ABOVE");
            return eventually([&] {
                return has(screen.atoms(window, "_NET_WM_STATE"), "_NET_WM_STATE_ABOVE") == above;
            });
        };
        const auto at_its_place = [&, placed = screen.geometry(window)] {
            const Geometry g = screen.geometry(window);
            return g.x == placed.x && g.y == placed.y && g.width == 640 && g.height == 480;
        };
        const auto picture_with_black_around = [&] {
            std::string diff;
            eventually(
                [&] { return (diff = difference_with_black_around(screen, window)).empty(); });
            return diff;
        };

        // A maximise request changes nothing.
        screen.request_state(window, true, "_NET_WM_STATE_MAXIMIZED_VERT",
                             "_NET_WM_STATE_MAXIMIZED_HORZ");
        ASSERT_TRUE(answer_next(true));
        const auto state = screen.atoms(window, "_NET_WM_STATE");
        EXPECT_FALSE(has(state, "_NET_WM_STATE_MAXIMIZED_VERT"));
        EXPECT_FALSE(has(state, "_NET_WM_STATE_MAXIMIZED_HORZ"));
        EXPECT_TRUE(at_its_place());
        EXPECT_EQ(wait_for_picture(screen, window, picture_due(program)), "");

        // Full screen, where the window manager still grants it, leaves the picture at the
        // top-left, black around it; leaving full screen puts the window back as it was.
        screen.request_state(window, true, "_NET_WM_STATE_FULLSCREEN");
        ASSERT_TRUE(answer_next(false));
        const Geometry full = screen.geometry(window);
        EXPECT_EQ(picture_with_black_around(), "") << "at " << full.width << "x" << full.height;
        screen.request_state(window, false, "_NET_WM_STATE_FULLSCREEN");
        ASSERT_TRUE(answer_next(true));
        EXPECT_TRUE(at_its_place());
        EXPECT_EQ(wait_for_picture(screen, window, picture_due(program)), "");

        program.write("\n");
        expect_normal_end(program, "status = 0\n");
        EXPECT_EQ(program.err, "");
    }
}

}  // namespace
