// The window: its size and place, the picture in it at each density, its icon, the ways it
// ends, and a start with no screen.
#include "wine_fixture.h"

namespace {

class wine_window : public WineProgram {};

TEST_F(wine_window, window_is_640x480_below_its_caption_at_the_top_left_and_fixed_in_size) {
    start();
    // The first run in a new prefix shows the whole frame's size for a moment, then settles.
    Geometry g = screen.geometry(window);
    for (int i = 0; i < 200 && (g.width != 640 || g.height != 480); ++i) {
        usleep(10000);
        g = screen.geometry(window);
    }
    EXPECT_EQ(g.width, 640);
    EXPECT_EQ(g.height, 480);
    // With no window manager Wine shows the client area alone, where the frame puts it.
    EXPECT_TRUE(g.x >= 0 && g.x <= 8 && g.y > g.x && g.y <= 48) << g.x << ", " << g.y;
    EXPECT_TRUE(screen.fixed_size(window));
}

TEST_F(wine_window, shows_the_picture_then_a_line_prints_status_0_with_the_console_line_end) {
    start();
    EXPECT_EQ(wait_for_picture(screen, window, picture_due(*program), 20), "");
    program->gather(0.3);
    EXPECT_EQ(program->out, "") << "printed before a line was entered";
    program->write("\n");
    expect_normal_end("status = 0\r\n");
}

TEST_F(wine_window, end_of_input_prints_status_0_after_painting) {
    start();
    program->close_input();
    expect_normal_end("status = 0\r\n");
}

TEST_F(wine_window, close_request_while_waiting_ends_with_status_0_and_no_status_line) {
    start();
    ASSERT_EQ(wait_for_picture(screen, window, picture_due(*program), 20), "");
    screen.request_close(window);
    expect_normal_end("");
}

TEST_F(wine_window, close_request_as_soon_as_the_window_appears_ends_with_status_0) {
    start();
    screen.request_close(window);
    expect_normal_end("");
}

TEST_F(wine_window, close_in_the_system_menu_ends_with_status_0_and_no_status_line) {
    start();
    ASSERT_EQ(wait_for_picture(screen, window, picture_due(*program), 20), "");
    // The command that Close in the menu, Alt+F4 and the close button all send.
    ChildProcess driver(WINE_PATH, ChildOptions{}, {MENU_DRIVER_EXE, "close"});
    EXPECT_TRUE(exited_with(driver.wait(90), 0)) << driver.err;
    expect_normal_end("");
}

// Wine gives the window the class's icons as the X window's _NET_WM_ICON: width, height, then
// 0xAARRGGBB pixels, for each size.
TEST_F(wine_window, window_shows_the_program_s_own_icon_at_16_and_32_pixels) {
    // From the build's own icon maker: 16, 32 and 48 pixels in that layout.
    static const std::uint32_t made[] = {
#include "icon_argb.inc"
    };
    start();
    // Set once Wine has the window's icons, soon after the window appears.
    std::vector<unsigned long> property;
    for (int i = 0; i < 500 && property.empty(); ++i) {
        property = screen.property(window, "_NET_WM_ICON");
        if (property.empty()) usleep(10000);
    }
    const auto  shown = icon_images(property);
    const auto  ours  = icon_images(std::vector<unsigned long>(std::begin(made), std::end(made)));
    std::string sizes;
    for (const auto& image : shown) sizes += " " + std::to_string(image[0]);
    for (const auto& image : ours) {
        if (image[0] != 16 && image[0] != 32) continue;
        EXPECT_NE(std::find(shown.begin(), shown.end(), image), shown.end())
            << "no " << image[0] << " x " << image[0]
            << " icon of the program's; sizes shown:" << sizes;
    }
    program->write("\n");
    expect_normal_end("status = 0\r\n");
}

// Wine's screen density for the programs started meanwhile, as Windows gives it a monitor: 96 DPI
// at 100 %, 192 at 200 %. Back to 96 after.
class WineDpi {
  public:
    explicit WineDpi(int dpi) { set(dpi); }
    ~WineDpi() { set(96); }
    WineDpi(const WineDpi&)            = delete;
    WineDpi& operator=(const WineDpi&) = delete;

  private:
    static void set(int dpi) {
        ChildProcess reg(WINE_PATH, ChildOptions{},
                         {"reg", "add", "HKCU\\Control Panel\\Desktop", "/v", "LogPixels", "/t",
                          "REG_DWORD", "/d", std::to_string(dpi), "/f"});
        EXPECT_TRUE(exited_with(reg.wait(90), 0)) << reg.err;
    }
};

// Where `pixels` (the window, 640 x 480 at `scale`) differ from the picture with each pixel an
// exact scale x scale block of its colour; empty when they do not.
std::string block_difference(const std::vector<std::uint32_t>& pixels, int scale) {
    const size_t s = static_cast<size_t>(scale), across = 640 * s;
    if (pixels.size() != across * 480 * s) return "the window is not 640 x 480 at its scale";
    std::vector<std::uint32_t> picture(640 * 480);
    for (size_t y = 0; y < 480; ++y) {
        for (size_t x = 0; x < 640; ++x) {
            const std::uint32_t colour = pixels[y * s * across + x * s];
            for (size_t i = 0; i < s * s; ++i) {
                if (pixels[(y * s + i / s) * across + x * s + i % s] != colour) {
                    return "the block of pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                           ") is not of one colour";
                }
            }
            picture[y * 640 + x] = colour;
        }
    }
    return first_difference_from_picture(picture);
}

// The window's scale is the whole part of its DPI / 96 (one below 200 %), or the largest below it
// whose window fits the monitor: Wine's, the screen of scripts/test-windows.sh, 2048 x 1536, has
// room for 1920 x 1440 below a caption, not 2560 x 1920.
TEST_F(wine_window, window_shows_each_pixel_as_a_block_of_the_largest_whole_scale_that_fits) {
    // The window drawn on a screen of the monitor's size.
    const Xvfb large("2048x1536x24");
    ASSERT_FALSE(large.display().empty());
    X11Screen on(large.display());
    const struct {
        int dpi;
        int scale;
    } cases[] = {{96, 1}, {144, 1}, {192, 2}, {384, 3}};
    for (const auto& row : cases) {
        SCOPED_TRACE(std::to_string(row.dpi) + " DPI");
        const WineDpi dpi(row.dpi);
        start_in(dir, INTRF5TR_EXE, {{"DISPLAY", large.display()}}, &on);
        const int width = 640 * row.scale, height = 480 * row.scale;
        Geometry  g = on.geometry(window);
        for (int i = 0; i < 200 && (g.width != width || g.height != height); ++i) {
            usleep(10000);
            g = on.geometry(window);
        }
        EXPECT_EQ(g.width, width);
        EXPECT_EQ(g.height, height);
        std::string difference = "not read";
        GiveUp      give_up(picture_due(*program));
        for (int i = 0; i < 200 && !difference.empty(); ++i) {
            const auto shown = on.pixels(window, width, height);
            difference       = block_difference(shown, row.scale);
            if (difference.empty() || give_up.now(shown)) break;
            usleep(50000);
        }
        EXPECT_EQ(difference, "");
        // The picture saved is the program's, 640 x 480, whatever the window's scale.
        const size_t before = program->err.size();
        on.press_ctrl(window, 's');
        const std::string saved = dir + "/intrf5tr-1.png";
        EXPECT_EQ(said_since(before), "intrf5tr: saved " + dos_path(saved) + "\r\n");
        EXPECT_EQ(file_difference(saved), "");
        std::filesystem::remove(saved);
        // And so is the picture copied.
        on.press_ctrl(window, 'c');
        EXPECT_EQ(said_since(before + 18 + dos_path(saved).size()),
                  "intrf5tr: copied the picture to the clipboard\r\n");
        drive({"clipboard", dos_path(dir + "/pasted")});
        EXPECT_EQ(file_difference(dir + "/pasted.bmp"), "");
        EXPECT_EQ(file_difference(dir + "/pasted.png"), "");
        program->write("\n");
        expect_normal_end("status = 0\r\n");
    }
}

TEST_F(wine_window, with_no_screen_reports_graphics_error_2_with_a_reason_and_exits_with_1) {
    ChildProcess child(WINE_PATH,
                       ChildOptions{{}, {"DISPLAY", "WAYLAND_DISPLAY"}, "", ChildOptions::as_is},
                       {INTRF5TR_EXE});
    const int    status = child.wait(20);
    EXPECT_EQ(child.out, "Erreur initgraph -2 0xFFFFFFFE\r\n");
    EXPECT_NE(child.err.find("intrf5tr: cannot start graphics: "), std::string::npos) << child.err;
    EXPECT_TRUE(exited_with(status, 1)) << status << "\n" << child.err;
}

// Windows' C library takes every character device for a terminal and writes its lines at once,
// so the line is lost in printf itself, not in the flush at the end.
TEST_F(wine_window, a_line_lost_on_a_full_device_is_said_as_such_on_stderr_with_status_1) {
    const struct {
        const char*  what;
        ChildOptions options;
    } cases[] = {
        {"the status line", {}},
        {"the error line", {{}, {"DISPLAY", "WAYLAND_DISPLAY"}, "", ChildOptions::as_is}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ChildProcess child(WINE_PATH, c.options, {INTRF5TR_EXE}, {-1, "/dev/full"});
        child.close_input();
        const int         status = child.wait(30);
        const std::string said =
            "intrf5tr: cannot write to standard output: No space left on device\r\n";
        const std::string lines = kit_lines(child.err);
        EXPECT_EQ(lines.substr(lines.size() - std::min(lines.size(), said.size())), said)
            << child.err;
        EXPECT_TRUE(exited_with(status, 1)) << status << "\n" << child.err;
    }
}

}  // namespace
