// The window's whole-number scale from what desktops report: ratios, DPIs and X11's texts.
#include <gtest/gtest.h>

#include <limits>

#include "graphics_backend.h"

namespace {

// The expected scale is the factor cut down, not rounded, then held between 1 and KIT_MAX_SCALE:
// 1.999 gives 1 and 2.25 gives 2. A huge finite factor such as 1e300 gets the largest scale, but
// an infinite one or a NaN counts as no factor and gives 1.
TEST(window_scale, whole_number_not_above_the_desktops_between_1_and_the_largest) {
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
        // EXPECT rather than ASSERT lets the remaining rows run after a mismatch; the factor in
        // the message tells which row failed.
        EXPECT_EQ(kit_scale_from_factor(c.factor), c.scale) << "factor " << c.factor;
    }
}

// 191.9 / 96 is just under 2 and so stays at 1, while 72 / 96 = 0.75 is raised to 1.
TEST(window_scale, dpi_over_96) {
    const struct {
        double dpi;
        int    scale;
    } cases[] = {{96, 1}, {120, 1}, {144, 1}, {191.9, 1}, {192, 2}, {288, 3}, {72, 1}, {0, 1}};
    for (const auto& c : cases) EXPECT_EQ(kit_scale_from_dpi(c.dpi), c.scale) << "dpi " << c.dpi;
}

TEST(window_scale, x11_gdk_scale_where_set_else_xft_dpi_else_1) {
    const struct {
        // A null text means not set, as distinct from "", which is set but holds no number.
        const char* xft_dpi;
        const char* gdk_scale;
        int         scale;
    } cases[] = {
        {nullptr, nullptr, 1},
        {"96", nullptr, 1},
        {"144", nullptr, 1},
        {"192", nullptr, 2},
        {"192.0", nullptr, 2},
        {" 288 ", nullptr, 3},
        {"191.5", nullptr, 1},
        // What no desktop writes is no scale at all.
        {"", nullptr, 1},
        {"192dpi", nullptr, 1},
        {"high", nullptr, 1},
        {"-192", nullptr, 1},
        {"nan", nullptr, 1},
        {"inf", nullptr, 1},
        {"1e999", nullptr, 1},
        {"1e9", nullptr, KIT_MAX_SCALE},
        // GDK_SCALE wins over Xft.dpi, either way.
        {"96", "2", 2},
        {"192", "1", 1},
        {nullptr, "3", 3},
        {nullptr, "2.5", 2},
        // GDK_SCALE set to no number from 1 leaves Xft.dpi to decide.
        {"192", "", 2},
        {"192", "0", 2},
        {"192", "two", 2},
        {"96", "-2", 1},
    };
    for (const auto& c : cases) {
        // Null texts are spelled out so that a failure tells them from empty ones.
        EXPECT_EQ(kit_scale_from_x11_texts(c.xft_dpi, c.gdk_scale), c.scale)
            << "Xft.dpi " << (c.xft_dpi ? c.xft_dpi : "(none)") << ", GDK_SCALE "
            << (c.gdk_scale ? c.gdk_scale : "(unset)");
    }
}

}  // namespace
