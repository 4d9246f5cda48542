// What the Linux backend reads of an X11 desktop by itself: the scale from its settings' texts.
#include "x11_window.h"

#include <gtest/gtest.h>

namespace {

TEST(x11_window, scale_is_gdk_scale_where_set_else_xft_dpi_else_1) {
    const struct {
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
        EXPECT_EQ(x11_scale_from_texts(c.xft_dpi, c.gdk_scale), c.scale)
            << "Xft.dpi " << (c.xft_dpi ? c.xft_dpi : "(none)") << ", GDK_SCALE "
            << (c.gdk_scale ? c.gdk_scale : "(unset)");
    }
}

}  // namespace
