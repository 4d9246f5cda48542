// The SDL kit in this process, its window read back from a private Xvfb.
#include "graphics.h"

#include <gtest/gtest.h>

#include <string>

#include "Intrf5tr.h"
#include "picture.h"
#include "x11_screen.h"

namespace {

const bool xvfb = (use_private_xvfb(), true);

// One window serves every test: the kit opens it once per process.
class Kit : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        int driver = DETECT;
        int mode   = 0;
        initgraph(&driver, &mode, "");
        start_outcome = graphresult();
        start_driver  = driver;
        start_mode    = mode;
    }
    void SetUp() override {
        ASSERT_EQ(start_outcome, grOk);
        window = screen.find_window("Windows BGI");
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
    std::string shown_difference() { return wait_for_picture(screen, window, expected, 5); }

    static int              start_outcome, start_driver, start_mode;
    static picture::Surface expected;  // what the whole window must show
    X11Screen               screen;
    WindowId                window = 0;
};

int              Kit::start_outcome = -1, Kit::start_driver = -1, Kit::start_mode = -1;
picture::Surface Kit::expected = picture::filled(BLACK);

TEST_F(Kit, start_resolves_to_vga_hi_and_resets_the_outcome) {
    EXPECT_EQ(start_driver, VGA);
    EXPECT_EQ(start_mode, VGAHI);
    EXPECT_EQ(graphresult(), grOk);
}

TEST_F(Kit, colours_show_the_palette_by_their_low_four_bits) {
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

TEST_F(Kit, pixels_off_the_surface_are_ignored) {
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

TEST_F(Kit, shows_the_program_picture_exactly) {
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

TEST_F(Kit, starting_again_keeps_the_open_window_and_its_picture) {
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

TEST_F(Kit, picture_stays_on_screen_after_leaving_graphics_mode) {
    fill(MAGENTA);
    paint(501, 400, LIGHTGREEN);
    restorecrtmode();
    EXPECT_EQ(shown_difference(), "");
    EXPECT_EQ(screen.find_window("Windows BGI"), window);
}

}  // namespace
