// The SDL kit in this process, its window read back from a private Xvfb.
#include "graphics.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <thread>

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

    // Waits for pixel (x, y) to show `rgb`; returns what it shows last.
    std::uint32_t wait_for(int x, int y, std::uint32_t rgb) {
        const auto    end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        std::uint32_t got = 0;
        do {
            got = screen.pixels(window, 640, 480).at(static_cast<size_t>(y * 640 + x));
            if (got == rgb) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        } while (std::chrono::steady_clock::now() < end);
        return got;
    }

    static int start_outcome, start_driver, start_mode;
    X11Screen  screen;
    WindowId   window = 0;
};

int Kit::start_outcome = -1, Kit::start_driver = -1, Kit::start_mode = -1;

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
    // Each case on a white-then-coloured pixel of its own, so a stale pixel cannot pass.
    int x = 400;
    for (const auto& c : cases) {
        putpixel(x, 300, WHITE);
        putpixel(x, 300, c.color);
        EXPECT_EQ(wait_for(x, 300, palette_rgb[c.shown]), palette_rgb[c.shown])
            << "colour " << c.color;
        ++x;
    }
}

TEST_F(Kit, pixels_off_the_surface_are_ignored) {
    const int off[][2] = {
        {-1, 0}, {0, -1}, {640, 0}, {0, 480}, {640, 480}, {-2147483647 - 1, 5}, {5, 2147483647}};
    for (const auto& p : off) putpixel(p[0], p[1], YELLOW);
    // The surface's own corners still take pixels, and nothing else changed.
    putpixel(639, 479, YELLOW);
    putpixel(0, 0, YELLOW);
    EXPECT_EQ(wait_for(639, 479, palette_rgb[YELLOW]), palette_rgb[YELLOW]);
    EXPECT_EQ(wait_for(0, 0, palette_rgb[YELLOW]), palette_rgb[YELLOW]);
    const auto shown = screen.pixels(window, 640, 480);
    EXPECT_EQ(shown.at(638 + 479 * 640), palette_rgb[BLACK]);
    EXPECT_EQ(shown.at(1), palette_rgb[BLACK]);
}

TEST_F(Kit, starting_again_keeps_the_open_window_and_its_picture) {
    putpixel(500, 400, LIGHTRED);
    ASSERT_EQ(wait_for(500, 400, palette_rgb[LIGHTRED]), palette_rgb[LIGHTRED]);
    int driver = DETECT;
    int mode   = VGAHI;
    initgraph(&driver, &mode, "");
    EXPECT_EQ(graphresult(), grOk);
    EXPECT_EQ(screen.find_window("Windows BGI"), window);
    EXPECT_EQ(wait_for(500, 400, palette_rgb[LIGHTRED]), palette_rgb[LIGHTRED]);
}

TEST_F(Kit, picture_stays_on_screen_after_leaving_graphics_mode) {
    putpixel(501, 400, LIGHTGREEN);
    restorecrtmode();
    EXPECT_EQ(wait_for(501, 400, palette_rgb[LIGHTGREEN]), palette_rgb[LIGHTGREEN]);
    EXPECT_EQ(screen.find_window("Windows BGI"), window);
}

}  // namespace
