// The pixel store and the picture shown: the core alone, its backend and host faked, the window
// loop's part played by the test itself.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "backend.h"
#include "core_fakes.h"
#include "graphics.h"

namespace {

class pixels : public ::testing::Test {
  protected:
    void SetUp() override {
        int driver = DETECT, mode = VGAHI;
        initgraph(&driver, &mode, "");
        ASSERT_EQ(graphresult(), grOk);
    }
};

TEST_F(pixels, a_pixel_set_while_the_picture_is_copied_is_in_that_refresh_or_in_the_next) {
    // The painter sets its pixel at a spread of moments into the refresh: before its copy, in the
    // middle of it (the copy reads the top-left pixel first), after it. Wherever it lands, the
    // refresh has taken it, or the store is still dirty so that the next one does.
    for (int round = 0; round < 120; ++round) {
        const int         color = 1 + round % 15;
        const auto        delay = std::chrono::microseconds(round % 60 * 5);
        std::atomic<bool> go{false};
        std::thread       painter([&] {
            while (!go.load()) std::this_thread::yield();
            const auto at = std::chrono::steady_clock::now() + delay;
            while (std::chrono::steady_clock::now() < at) {
            }
            putpixel(0, 0, color);
        });
        go = true;
        core_refresh();
        painter.join();
        const bool taken = core_picture()[0] == color;
        ASSERT_TRUE(taken || core_dirty())
            << "round " << round << ": the pixel set " << delay.count()
            << " us into the refresh is neither shown nor waiting for the next one";
        core_refresh();
        ASSERT_EQ(core_picture()[0], color);
        ASSERT_EQ(core_fakes::presented()[0], color);
    }
}

TEST_F(pixels, the_program_has_left_graphics_from_restorecrtmode_to_its_next_initgraph) {
    EXPECT_FALSE(core_graphics_left());
    restorecrtmode();
    EXPECT_TRUE(core_graphics_left());
    int driver = DETECT, mode = VGAHI;
    initgraph(&driver, &mode, "");
    EXPECT_FALSE(core_graphics_left());
}

}  // namespace
