// The kit's X11 window in this process, its window read back from a private Xvfb.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "Intrf5tr.h"
#include "child_process.h"
#include "graphics.h"
#include "picture.h"
#include "png_read.h"
#include "stderr_capture.h"
#include "x11_screen.h"

namespace {

const bool xvfb = (use_private_xvfb(), true);

constexpr const char* title = "Windows BGI";

// One window serves every test: the kit opens it once per process.
class x11_kit_window : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // White where the window opens: a window that does not clear itself shows it.
        X11Screen      screen;
        const WindowId under  = screen.cover({0, 0, picture::width, picture::height});
        int            driver = DETECT;
        int            mode   = 0;
        initgraph(&driver, &mode, "");
        start_outcome = graphresult();
        start_driver  = driver;
        start_mode    = mode;
        // Looked at once, with no wait: initgraph returns with the window on screen.
        const WindowId w = screen.find_window(title, 0);
        start_pixels     = w != 0 ? screen.pixels(w, picture::width, picture::height)
                                  : std::vector<std::uint32_t>{};
        screen.uncover(under);
    }
    void SetUp() override {
        ASSERT_EQ(start_outcome, grOk);
        window = screen.find_window(title);
        ASSERT_NE(window, 0u);
    }

    // Sets pixel (x, y) to `color`, which must then show as `shown`.
    static void paint(int x, int y, int color, int shown) {
        putpixel(x, y, color);
        expected[static_cast<size_t>(y * picture::width + x)] = shown;
    }
    static void paint(int x, int y, int color) { paint(x, y, color, color); }

    // Paints the whole surface one colour: from here on, every pixel's colour is known.
    static void fill(int color) {
        for (int y = 0; y < picture::height; ++y) {
            for (int x = 0; x < picture::width; ++x) paint(x, y, color);
        }
    }

    // Waits for the window to show all of `expected`; the last difference seen, empty on success.
    std::string shown_difference() { return wait_for_picture(screen, window, expected, {}, 5); }

    static int                        start_outcome, start_driver, start_mode;
    static std::vector<std::uint32_t> start_pixels;  // the window as initgraph left it
    static picture::Surface           expected;      // what the whole window must show
    X11Screen                         screen;
    WindowId                          window = 0;
};

int x11_kit_window::start_outcome = -1, x11_kit_window::start_driver = -1,
    x11_kit_window::start_mode = -1;
std::vector<std::uint32_t> x11_kit_window::start_pixels;
picture::Surface           x11_kit_window::expected = picture::filled(BLACK);

TEST_F(x11_kit_window, start_returns_with_the_window_black_on_screen) {
    EXPECT_EQ(first_difference(start_pixels, picture::filled(BLACK)), "");
}

TEST_F(x11_kit_window, start_resolves_to_vga_hi_and_resets_the_outcome) {
    EXPECT_EQ(start_driver, VGA);
    EXPECT_EQ(start_mode, VGAHI);
    EXPECT_EQ(graphresult(), grOk);
}

TEST_F(x11_kit_window, colours_show_the_palette_by_their_low_four_bits) {
    const struct {
        int color;
        int shown;
    } cases[] = {
        {BLACK, BLACK},
        {BLUE, BLUE},
        {GREEN, GREEN},
        {CYAN, CYAN},
        {RED, RED},
        {MAGENTA, MAGENTA},
        {BROWN, BROWN},
        {LIGHTGRAY, LIGHTGRAY},
        {DARKGRAY, DARKGRAY},
        {LIGHTBLUE, LIGHTBLUE},
        {LIGHTGREEN, LIGHTGREEN},
        {LIGHTCYAN, LIGHTCYAN},
        {LIGHTRED, LIGHTRED},
        {LIGHTMAGENTA, LIGHTMAGENTA},
        {YELLOW, YELLOW},
        {WHITE, WHITE},
        {16, BLACK},
        {17, BLUE},
        {-1, WHITE},
        {-5, LIGHTCYAN},
        {0x7FFFFFFF, WHITE},
    };
    // Each case on a pixel of its own, first set to another colour, so a stale pixel cannot pass.
    fill(LIGHTGRAY);
    int x = 400;
    for (const auto& c : cases) {
        putpixel(x, 300, c.shown == WHITE ? BLACK : WHITE);
        paint(x, 300, c.color, c.shown);
        ++x;
    }
    EXPECT_EQ(shown_difference(), "");
}

TEST_F(x11_kit_window, pixels_off_the_surface_are_ignored) {
    fill(BLUE);
    const int off[][2] = {{-1, 0},        {0, -1},    {640, 0},   {0, 480},
                          {640, 480},     {639, 480}, {640, 479}, {-2147483647 - 1, 5},
                          {5, 2147483647}};
    for (const auto& p : off) putpixel(p[0], p[1], YELLOW);
    // The surface's own corners still take pixels, and nothing else changed.
    paint(639, 479, YELLOW);
    paint(0, 0, YELLOW);
    EXPECT_EQ(shown_difference(), "");
}

TEST_F(x11_kit_window, shows_the_program_picture_exactly) {
    // White is no colour of the field, so a pixel the raster misses shows.
    fill(WHITE);
    interf();
    for (int y = 1; y <= 199; ++y) {
        for (int x = 1; x <= 299; ++x) {
            expected[static_cast<size_t>(y * picture::width + x)] = picture::field(x, y);
        }
    }
    EXPECT_EQ(shown_difference(), "");
}

TEST_F(x11_kit_window, starting_again_keeps_the_open_window_and_its_picture) {
    fill(CYAN);
    paint(500, 400, LIGHTRED);
    ASSERT_EQ(shown_difference(), "");
    int driver = DETECT;
    int mode   = VGAHI;
    initgraph(&driver, &mode, "");
    EXPECT_EQ(graphresult(), grOk);
    EXPECT_EQ(screen.find_window("Windows BGI"), window);
    EXPECT_EQ(shown_difference(), "");
}

TEST_F(x11_kit_window, picture_stays_on_screen_after_leaving_graphics_mode) {
    fill(MAGENTA);
    paint(501, 400, LIGHTGREEN);
    restorecrtmode();
    EXPECT_EQ(shown_difference(), "");
    EXPECT_EQ(screen.find_window("Windows BGI"), window);
}

TEST_F(x11_kit_window, a_single_pixel_set_at_rest_shows_and_so_does_one_set_just_after_it) {
    fill(GREEN);
    ASSERT_EQ(shown_difference(), "");
    // The window loop is at rest: this pixel alone has to wake it.
    paint(320, 240, YELLOW);
    EXPECT_EQ(shown_difference(), "") << "a pixel set at rest";
    // Most likely within the frame that showed the last one: it comes with the next.
    paint(321, 240, LIGHTRED);
    EXPECT_EQ(shown_difference(), "") << "a pixel set just after a frame";
}

TEST_F(x11_kit_window, picture_comes_back_where_another_window_covered_it) {
    fill(BROWN);
    paint(150, 150, LIGHTBLUE);
    ASSERT_EQ(shown_difference(), "");
    screen.uncover(screen.cover({100, 100, 200, 150}));
    EXPECT_EQ(shown_difference(), "");
}

// Keys reach the window from the X server as a user's do; saves land in the current folder and
// prints go to a stand-in lp first on PATH, which keeps what it is given.
TEST_F(x11_kit_window,
       ctrl_s_and_print_keys_take_every_pixel_set_before_them_and_plain_keys_do_nothing) {
    TempFolder        folder("x11_kit_window_test-keys-");
    const std::string dir = folder.path();
    mkdir((dir + "/bin").c_str(), 0755);
    std::ofstream(dir + "/bin/lp")
        << "#!/bin/sh\nn=$(cat '" << dir << "/jobs' 2>/dev/null || echo 0); n=$((n + 1))\n"
        << "echo $n > '" << dir << "/jobs'; cat > '" << dir
        << "'/printed-$n.png\n"
        // A queue's name may itself hold dashes.
        << "echo \"request id is my-queue-$n (1 file(s))\"\n";
    chmod((dir + "/bin/lp").c_str(), 0755);
    const std::string path = std::getenv("PATH");
    setenv("PATH", (dir + "/bin:" + path).c_str(), 1);
    char* const before = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    // Every colour, white included, set just before the keys come.
    for (int y = 0; y < picture::height; ++y) {
        for (int x = 0; x < picture::width; ++x) paint(x, y, (x / 8 + y) % 16);
    }
    const StderrCapture err;
    for (const char key : {'s', '2', '4', '7', 'p'}) screen.press(window, key);
    screen.press_ctrl(window, 's');
    screen.press_ctrl(window, '4');
    // Prints are said in the order they were asked for: once the last one's line is there,
    // any that a plain key asked for would have come before it.
    screen.press_ctrl(window, '2');
    EXPECT_EQ(err.said(3), "x11_kit_window_test: saved " + dir + "/x11_kit_window_test-1.png\n" +
                               "x11_kit_window_test: printed on my-queue, 4.5 in wide, job 1\n" +
                               "x11_kit_window_test: printed on my-queue, 2 in wide, job 2\n");
    for (const char* file : {"x11_kit_window_test-1.png", "printed-1.png", "printed-2.png"}) {
        int        width = 0, height = 0;
        const auto pixels = read_png(dir + "/" + file, width, height);
        EXPECT_EQ(first_difference(pixels, expected), "") << file;
    }
    EXPECT_EQ(shown_difference(), "");
    EXPECT_EQ(chdir(before), 0);
    std::free(before);
    setenv("PATH", path.c_str(), 1);
}

// A window manager's ping comes back to the root window while the program waits, or the manager
// offers to end a program that is not hung.
TEST_F(x11_kit_window, answers_the_window_managers_ping) {
    EXPECT_TRUE(screen.answers_ping(window, 5));
}

}  // namespace
