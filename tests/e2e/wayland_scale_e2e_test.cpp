// The real program at each Wayland output scale: the window's size, each picture pixel a uniform
// block read back from the compositor's screenshots, and the title bar.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "picture.h"
#include "weston.h"
#include "x11_screen.h"

namespace {

// Big enough for weston's output, 1024x768 of its own units, at scale 3.
constexpr const char* big_screen = "3200x2400x24";

// libdecor 0.1's colours of the title bar: its window's with the keyboard focus, and without.
constexpr std::uint32_t active_bar = 0x080706, inactive_bar = 0x303030;

// Where the title bar in `shot` (`w` pixels wide) falls short of a window whose drawing area is
// at `where`, at `scale`: libdecor's bar is 24 units high, `colour` from edge to edge above its
// title and buttons, with the title in its middle and the close button at its right end. Empty
// when it does not.
std::string title_bar_difference(const std::vector<std::uint32_t>& shot, int w,
                                 const Geometry& where, int scale, std::uint32_t colour) {
    auto                at   = [&](int x, int y) { return shot[static_cast<size_t>(y * w + x)]; };
    const int           top  = where.y - 24 * scale;
    const int           edge = top + 2 * scale;  // above the title's letters and the buttons
    const std::uint32_t bar  = colour;
    for (int x = where.x; x < where.x + where.width; ++x) {
        if (at(x, edge) != bar) {
            std::ostringstream s;
            s << "the title bar's colour 0x" << std::hex << bar << " stops at device column "
              << std::dec << x - where.x << " of " << where.width << " (0x" << std::hex
              << at(x, edge) << ")";
            return s.str();
        }
    }
    // Something drawn on the bar within `from` to `to` window units from its left.
    auto drawn = [&](int from, int to) {
        for (int y = top; y < where.y; ++y) {
            for (int x = where.x + from * scale; x < where.x + to * scale; ++x) {
                if (at(x, y) != bar) return true;
            }
        }
        return false;
    };
    if (!drawn(200, 440)) return "no title in the middle of the title bar";
    if (!drawn(640 - 32, 640)) return "no close button at the title bar's right end";
    return {};
}

// The title bar's pixels in `shot`, row by row.
std::vector<std::uint32_t> title_bar(const std::vector<std::uint32_t>& shot, int w,
                                     const Geometry& where, int scale) {
    std::vector<std::uint32_t> bar;
    for (int y = where.y - 24 * scale; y < where.y; ++y) {
        const auto row = shot.begin() + y * w + where.x;
        bar.insert(bar.end(), row, row + where.width);
    }
    return bar;
}

struct WaylandCase {
    bool sdl;       // on SDL's own Wayland road (SDL_VIDEODRIVER=wayland), else the kit's window
    int  scale;     // the output's
    int  starts;    // of the program, one after the other
    bool xwayland;  // DISPLAY set too, on weston's XWayland, as in a terminal of a Wayland session
};

std::ostream& operator<<(std::ostream& out, const WaylandCase& c) {
    return out << (c.sdl ? "SDL's window" : "the kit's window") << ", scale " << c.scale << ", "
               << c.starts << " start(s)" << (c.xwayland ? ", DISPLAY on XWayland" : "");
}

// How to start a client of `weston` on the case's road.
ChildOptions on_road(const Weston& weston, const WaylandCase& c) {
    ChildOptions options = weston.client();
    if (c.sdl) options.unset_env = {"DISPLAY"};
    if (c.sdl) options.set_env.push_back({"SDL_VIDEODRIVER", "wayland"});
    if (c.xwayland) options.unset_env = {"SDL_VIDEODRIVER"};
    if (c.xwayland) options.set_env.push_back({"DISPLAY", weston.xwayland_display()});
    return options;
}

// Whether the title bar that libdecor 0.1 draws reaches the screen whole depends on how the
// compositor's first frames fall between the program's: without the kit's help it arrives in
// part in most starts at scale 2, not in all, so that row starts the program twice.
class wayland_scale_e2e : public ::testing::TestWithParam<WaylandCase> {};

TEST_P(wayland_scale_e2e, picture_in_uniform_blocks_under_a_whole_title_bar_as_wide_as_the_window) {
    const WaylandCase& c     = GetParam();
    const int          scale = c.scale;
    Xvfb               xvfb(big_screen);
    ASSERT_NE(xvfb.display(), "");
    X11Screen screen(xvfb.display());
    Weston    weston(xvfb.display(), scale, c.xwayland);
    ASSERT_EQ(weston.failure(), "");
    weston.rest_pointer(screen);
    for (int start = 1; start <= c.starts; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        ChildProcess program(INTRF5TR_PATH, on_road(weston, c));
        Geometry     where{};
        // GL under a sanitizer on a loaded machine may take several seconds to start.
        const std::string diff = weston.wait_for_picture(where, picture_due(program), 30);
        program.gather(0.1);
        ASSERT_EQ(diff, "") << program.err;
        EXPECT_EQ(where.width, 640 * scale);
        EXPECT_EQ(where.height, 480 * scale);
        // With both displays set the window is a Wayland one: none on XWayland, which the
        // compositor would smooth.
        if (c.xwayland) {
            X11Screen xwayland(weston.xwayland_display());
            EXPECT_EQ(xwayland.find_window("Windows BGI", 0), 0u);
        }

        // A whole bar of `colour` within 5 s: its pixels, or empty with what was wrong in `bar`.
        std::string bar;
        int         wide = 0, high = 0;
        auto        whole_bar = [&](std::uint32_t colour) {
            bar            = "no screenshot";
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            do {
                const auto shot = weston.screenshot(wide, high);
                if (!shot.empty()) bar = title_bar_difference(shot, wide, where, scale, colour);
                if (bar.empty()) return title_bar(shot, wide, where, scale);
            } while (std::chrono::steady_clock::now() < end);
            return std::vector<std::uint32_t>{};
        };
        // Whether the bar shows `pixels` again within 5 s.
        auto shows_again = [&](const std::vector<std::uint32_t>& pixels) {
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (!pixels.empty() && std::chrono::steady_clock::now() < end) {
                const auto shot = weston.screenshot(wide, high);
                if (!shot.empty() && title_bar(shot, wide, where, scale) == pixels) return true;
            }
            return false;
        };
        // Whether, within 5 s, the bar's edge row shows `colour` and no longer the other one.
        auto bar_turns = [&](std::uint32_t colour) {
            const std::uint32_t other = colour == active_bar ? inactive_bar : active_bar;
            const int           edge  = where.y - 22 * scale;
            const auto          end   = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            do {
                const auto shot = weston.screenshot(wide, high);
                if (shot.empty()) continue;
                const auto row = shot.begin() + edge * wide + where.x;
                if (std::find(row, row + where.width, colour) != row + where.width &&
                    std::find(row, row + where.width, other) == row + where.width) {
                    return true;
                }
            } while (std::chrono::steady_clock::now() < end);
            return false;
        };
        // The window has the focus: the bar of an active window, which may be drawn again a
        // moment after the picture shows.
        const auto shown = whole_bar(active_bar);
        EXPECT_EQ(bar, "");
        // Drawn again (the pointer over its minimise button, then away), a whole bar looks the
        // same; one that reached the screen in part shows what it lacked.
        screen.point(where.x + (640 - 80) * scale, where.y - 12 * scale);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        weston.rest_pointer(screen);
        EXPECT_TRUE(shows_again(shown)) << "the title bar changed once drawn again";
        // Another window takes the focus: the bar follows (the other window may cover part of
        // it), while the program, done painting, has no picture of its own to show.
        ChildProcess other("/usr/bin/weston-flower", weston.client());
        EXPECT_TRUE(bar_turns(inactive_bar)) << "the title bar stayed active";
        program.write("\n");
        expect_normal_end(program, "status = 0\n");
        // The compositor fades the window out: the next start must not find it.
        Geometry   gone{};
        const auto faded = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (weston.wait_for_picture(gone, {}, 0).empty() &&
               std::chrono::steady_clock::now() < faded) {
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    , wayland_scale_e2e,
    ::testing::Values(WaylandCase{false, 1, 1, false}, WaylandCase{false, 2, 2, false},
                      WaylandCase{false, 3, 1, false}, WaylandCase{false, 2, 1, true}),
    [](const ::testing::TestParamInfo<WaylandCase>& row) {
        return std::string(row.param.sdl ? "sdl_window" : "kit_window") + "_scale_" +
               std::to_string(row.param.scale) + (row.param.xwayland ? "_beside_xwayland" : "");
    });

}  // namespace
