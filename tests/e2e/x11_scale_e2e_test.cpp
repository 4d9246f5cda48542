// The real program at each X11 desktop scale: the window's size as far as it fits its screen, each
// picture pixel a uniform block read back from the screen, and the saved and copied picture, which
// stays 640x480.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "child_process.h"
#include "picture.h"
#include "png_read.h"
#include "x11_screen.h"

namespace {
constexpr const char* title = "Windows BGI";

// Big enough for the largest window.
constexpr const char* big_screen = "2560x1600x24";

// The program on X display `display` alone, in `cwd`, with GDK_SCALE set or (nullptr) not.
ChildOptions x11_client(const std::string& display, const std::string& cwd, const char* gdk_scale) {
    ChildOptions options{{{"DISPLAY", display}}, {"WAYLAND_DISPLAY"}, cwd, ChildOptions::as_is};
    if (gdk_scale != nullptr) {
        options.set_env.emplace_back("GDK_SCALE", gdk_scale);
    } else {
        options.unset_env.emplace_back("GDK_SCALE");
    }
    return options;
}

// The screen the window opens on: its size, and what the window manager says of its room.
struct Room {
    const char*       screen;     // WIDTHxHEIGHT
    std::vector<long> work_area;  // _NET_WORKAREA, x, y, width, height a desktop; empty: none
    long              desktop;    // _NET_CURRENT_DESKTOP; -1: none
    bool              openbox;    // under openbox, which draws a title bar and says how high
};

struct X11Case {
    const char* name;
    const char* resources;  // the screen's resource database
    const char* gdk_scale;  // nullptr: not set
    Room        room;
    int         scale;  // what the window must show
};

// Big enough for the largest window of the table, with no window manager.
X11Case roomy(const char* name, const char* resources, const char* gdk_scale, int scale) {
    return {name, resources, gdk_scale, {"2560x1600", {}, -1, false}, scale};
}

// At Xft.dpi 192, in `room`.
X11Case at_192(const char* name, Room room, int scale) {
    return {name, "Xft.dpi: 192\n", nullptr, std::move(room), scale};
}

std::ostream& operator<<(std::ostream& out, const X11Case& c) {
    return out << '"' << c.resources << "\" GDK_SCALE=" << (c.gdk_scale ? c.gdk_scale : "(unset)")
               << " on " << c.room.screen << (c.room.openbox ? " under openbox" : "");
}

class x11_scale_e2e : public ::testing::TestWithParam<X11Case> {};

TEST_P(x11_scale_e2e,
       window_fits_its_room_each_pixel_a_uniform_block_and_saves_and_copies_640x480) {
    const X11Case& c = GetParam();
    Xvfb           xvfb(std::string(c.room.screen) + "x24");
    ASSERT_NE(xvfb.display(), "");
    X11Screen screen(xvfb.display());
    screen.set_resources(c.resources);
    if (!c.room.work_area.empty()) {
        screen.set_cardinals(screen.root(), "_NET_WORKAREA", c.room.work_area);
    }
    if (c.room.desktop >= 0) {
        screen.set_cardinals(screen.root(), "_NET_CURRENT_DESKTOP", {c.room.desktop});
    }
    const ChildOptions            on_this_display{{{"DISPLAY", xvfb.display()}}, {}, "", {}};
    std::unique_ptr<ChildProcess> manager;
    if (c.room.openbox) {
        manager = std::make_unique<ChildProcess>("/usr/bin/openbox", on_this_display,
                                                 std::vector<std::string>{"--sm-disable"});
        ASSERT_TRUE(screen.window_manager_ready()) << (manager->gather(0.1), manager->err);
    }
    TempFolder     folder("intrf5tr-scale-");
    ChildProcess   program(INTRF5TR_PATH, x11_client(xvfb.display(), folder.path(), c.gdk_scale));
    const WindowId window = screen.find_window(title);
    ASSERT_NE(window, 0u);
    const Geometry g = screen.geometry(window);
    EXPECT_EQ(g.width, 640 * c.scale);
    EXPECT_EQ(g.height, 480 * c.scale);
    EXPECT_TRUE(screen.fixed_size(window));
    if (c.room.openbox) {
        // The title bar on the screen, and the frame's other sides.
        const auto frame = screen.property(window, "_NET_FRAME_EXTENTS");
        ASSERT_EQ(frame.size(), 4u);
        const std::string size = c.room.screen;
        EXPECT_GE(g.y - static_cast<int>(frame[2]), 0);
        EXPECT_LE(g.y + g.height + static_cast<int>(frame[3]),
                  std::stoi(size.substr(size.find('x') + 1)));
    }
    EXPECT_EQ(wait_for_picture_at_scale(screen, window, c.scale, picture_due(program)), "");

    screen.press_ctrl(window, 's');
    const std::string path = folder.path() + "/intrf5tr-1.png";
    EXPECT_EQ(program.err_since(0, 5), "intrf5tr: saved " + path + "\n");
    int        width = 0, height = 0;
    const auto saved = read_png(path, width, height);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    EXPECT_EQ(first_difference_from_picture(saved), "");

    // The clipboard's picture is the saved one, whatever the scale.
    screen.press_ctrl(window, 'c');
    EXPECT_EQ(program.err_since(program.err.size(), 5),
              "intrf5tr: copied the picture to the clipboard\n");
    ChildProcess xclip("/usr/bin/xclip", on_this_display,
                       {"-selection", "clipboard", "-t", "image/png", "-o"});
    xclip.wait(10);
    std::ifstream file(path, std::ios::binary);
    EXPECT_TRUE(xclip.out == std::string(std::istreambuf_iterator<char>(file), {}))
        << "the clipboard's picture is not the saved one";
    program.write("\n");
    expect_normal_end(program, "status = 0\n");
}

// GNOME and KDE at 100, 150 and 200 % set Xft.dpi to 96, 144 and 192; GDK_SCALE wins over it.
// Then the largest scale not above the desktop's whose window, with its frame, fits the work area
// of the desktop in view, or the screen; at Xft.dpi 192 openbox's title bar is 32 pixels high and
// its frame's other sides 1.
INSTANTIATE_TEST_SUITE_P(
    , x11_scale_e2e,
    ::testing::Values(
        roomy("xft_dpi_96", "Xft.dpi: 96\n", nullptr, 1),
        roomy("xft_dpi_144", "Xft.dpi: 144\n", nullptr, 1),
        roomy("xft_dpi_192", "Xft.dpi: 192\n", nullptr, 2),
        roomy("gdk_scale_2", "Xft.dpi: 96\n", "2", 2),
        at_192("on_960x600", {"960x600", {}, -1, false}, 1),
        at_192("on_1280x960", {"1280x960", {}, -1, false}, 2),
        X11Case{
            "xft_dpi_288_on_1920x1200", "Xft.dpi: 288\n", nullptr, {"1920x1200", {}, -1, false}, 2},
        at_192("work_area_of_the_desktop_in_view_too_low",
               {"1400x1100", {0, 0, 1400, 1100, 0, 0, 1400, 950}, 1, false}, 1),
        at_192("work_area_of_another_desktop_too_low",
               {"1400x1100", {0, 0, 1400, 1100, 0, 0, 1400, 950}, 0, false}, 2),
        at_192("openbox_s_title_bar_would_push_it_off", {"1300x985", {}, -1, true}, 1),
        at_192("openbox_s_title_bar_fits", {"1300x1000", {}, -1, true}, 2)),
    [](const ::testing::TestParamInfo<X11Case>& row) { return std::string(row.param.name); });

// The program on a big screen whose desktop says Xft.dpi 192, its picture shown at scale 2.
struct At192 {
    Xvfb                          xvfb{big_screen};
    std::unique_ptr<X11Screen>    screen;
    std::unique_ptr<ChildProcess> program;
    WindowId                      window = 0;

    // "" once the picture shows, else why not.
    std::string start() {
        if (xvfb.display().empty()) return "no X server";
        screen = std::make_unique<X11Screen>(xvfb.display());
        screen->set_resources("Xft.dpi: 192\n");
        program =
            std::make_unique<ChildProcess>(INTRF5TR_PATH, x11_client(xvfb.display(), "", nullptr));
        window = screen->find_window(title);
        if (window == 0) return "no window";
        return wait_for_picture_at_scale(*screen, window, 2, picture_due(*program));
    }
};

// An area uncovered at odd device pixels cuts picture pixels in half: each one it touches is
// drawn again whole, the field's last column and row among them.
TEST_F(x11_scale_e2e, picture_comes_back_at_scale_where_a_window_covered_it_at_odd_pixels) {
    At192 run;
    ASSERT_EQ(run.start(), "");
    X11Screen&     screen  = *run.screen;
    ChildProcess&  program = *run.program;
    const WindowId window  = run.window;
    const Geometry g       = screen.geometry(window);
    for (const Geometry& where : {Geometry{101, 101, 200, 150}, Geometry{3, 301, 596, 98}}) {
        screen.uncover(screen.cover({g.x + where.x, g.y + where.y, where.width, where.height}));
        EXPECT_EQ(wait_for_picture_at_scale(screen, window, 2, picture_due(program)), "")
            << "uncovered from (" << where.x << ", " << where.y << "), " << where.width << " x "
            << where.height;
    }
    program.write("\n");
    expect_normal_end(program, "status = 0\n");
}

TEST_F(x11_scale_e2e, window_made_larger_keeps_the_picture_at_scale_top_left_on_black) {
    At192 run;
    ASSERT_EQ(run.start(), "");
    X11Screen&     screen  = *run.screen;
    ChildProcess&  program = *run.program;
    const WindowId window  = run.window;
    // Painted over first, the window shows what the program draws after the resize.
    constexpr int wide = 1500, high = 1100;
    screen.paint_over(window, 0xFFFFFF);
    screen.resize(window, wide, high);
    std::string diff = "not resized";
    const auto  end  = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!diff.empty() && std::chrono::steady_clock::now() < end) {
        const auto                 shown = screen.pixels(window, wide, high);
        std::vector<std::uint32_t> corner;
        for (int y = 0; y < 960 && !shown.empty(); ++y) {
            corner.insert(corner.end(), shown.begin() + y * wide, shown.begin() + y * wide + 1280);
        }
        diff = first_difference_at_scale(corner, picture::painted(), 2);
        for (int y = 0; y < high && diff.empty(); ++y) {
            for (int x = y < 960 ? 1280 : 0; x < wide && diff.empty(); ++x) {
                if (shown[static_cast<size_t>(y * wide + x)] != 0) {
                    diff = "(" + std::to_string(x) + ", " + std::to_string(y) + ") is not black";
                }
            }
        }
    }
    EXPECT_EQ(diff, "");
    program.write("\n");
    expect_normal_end(program, "status = 0\n");
}

}  // namespace
