// The window's whole-number scale: from what desktops report, then to fit the screen's room.
#include <gtest/gtest.h>

#include <limits>

#include "backend.h"

namespace {

TEST(scale, whole_number_not_above_the_desktops_between_1_and_the_largest) {
    const double infinity = std::numeric_limits<double>::infinity();
    const struct {
        double factor;
        int    scale;
    } cases[] = {
        {1, 1},
        {1.5, 1},
        {1.999, 1},
        {2, 2},
        {2.25, 2},
        {3, 3},
        {0.5, 1},
        {0, 1},
        {-2, 1},
        {KIT_MAX_SCALE, KIT_MAX_SCALE},
        {1e300, KIT_MAX_SCALE},
        {infinity, 1},
        {-infinity, 1},
        {std::numeric_limits<double>::quiet_NaN(), 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(core_scale_from_factor(c.factor), c.scale) << "factor " << c.factor;
    }
}

TEST(scale, dpi_over_96) {
    const struct {
        double dpi;
        int    scale;
    } cases[] = {{96, 1}, {120, 1}, {144, 1}, {191.9, 1}, {192, 2}, {288, 3}, {72, 1}, {0, 1}};
    for (const auto& c : cases) EXPECT_EQ(core_scale_from_dpi(c.dpi), c.scale) << "dpi " << c.dpi;
}

TEST(scale, as_large_as_fits_the_room_with_its_frame_at_least_1) {
    const struct {
        int scale, room_width, room_height, frame_width, frame_height, fits;
    } cases[] = {
        {2, 0, 0, 0, 0, 2},         // no room known: no limit
        {3, 1920, 1440, 0, 0, 3},   // exactly
        {3, 1920, 1440, 0, 1, 2},   // a frame one pixel too tall
        {2, 1366, 768, 16, 39, 1},  // 200 % on a laptop: 960 + 39 is too tall
        {2, 1366, 1040, 16, 39, 2},
        {3, 1280, -1, 0, 0, 2},           // only the width known
        {2, 600, 400, 0, 0, 1},           // smaller than the picture: still 1
        {0, 1920, 1080, 0, 0, 1},         // never below 1
        {99, 0, 0, 0, 0, KIT_MAX_SCALE},  // never above the largest
        {8, 2147483647, 2147483647, 2147483647, 0, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(
            core_scale_to_fit(c.scale, c.room_width, c.room_height, c.frame_width, c.frame_height),
            c.fits)
            << "scale " << c.scale << " in " << c.room_width << " x " << c.room_height
            << " with a frame of " << c.frame_width << " x " << c.frame_height;
    }
}

}  // namespace
