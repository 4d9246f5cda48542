// The Windows backend's arithmetic of places and sizes, given what no Wine set-up has: printers
// whose two resolutions differ, a monitor whose taskbar takes room, a small screen.
#include "win32_layout.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A print is in proportion in inches, each direction counted in its own dots.
TEST(win32_layout, a_print_is_in_proportion_at_unequal_resolutions_and_centred) {
    const struct {
        int  hundredths, per_inch_x, per_inch_y, room_x, room_y;
        int  x, y, wide, high;
        bool fits;
    } cases[] = {
        {450, 300, 300, 2400, 3300, 525, 1143, 1350, 1013, true},
        {450, 600, 300, 4800, 3300, 1050, 1143, 2700, 1013, true},
        {200, 300, 600, 2400, 6600, 900, 2850, 600, 900, true},
        {700, 720, 360, 5760, 3780, 360, 945, 5040, 1890, true},
        // No room across, then none down (7 in wide is 5.25 in high).
        {700, 300, 300, 2000, 3300, -50, 862, 2100, 1575, false},
        {700, 300, 600, 2400, 3000, 150, -75, 2100, 3150, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.hundredths) + " at " + std::to_string(c.per_inch_x) + " x " +
                     std::to_string(c.per_inch_y));
        const PrintPlace p =
            print_place(c.hundredths, c.per_inch_x, c.per_inch_y, c.room_x, c.room_y);
        EXPECT_EQ(p.wide, c.wide);
        EXPECT_EQ(p.high, c.high);
        EXPECT_EQ(p.x, c.x);
        EXPECT_EQ(p.y, c.y);
        EXPECT_EQ(p.fits, c.fits);
    }
}

MONITORINFO monitor(RECT whole, RECT work) {
    MONITORINFO info{};
    info.cbSize    = sizeof info;
    info.rcMonitor = whole;
    info.rcWork    = work;
    return info;
}

// The window fits what the taskbar leaves, not the whole monitor.
TEST(win32_layout, the_window_s_scale_fits_the_monitor_s_work_area) {
    const SIZE frame = {16, 39};
    const struct {
        const char* what;
        int         dpi;
        RECT        whole, work;
        int         scale;
    } cases[] = {
        {"2048 x 1536 at 300 %", 288, {0, 0, 2048, 1536}, {0, 0, 2048, 1536}, 3},
        {"a taskbar of 100 px", 288, {0, 0, 2048, 1536}, {0, 0, 2048, 1436}, 2},
        {"a taskbar on the left", 288, {0, 0, 1960, 1536}, {40, 0, 1960, 1536}, 2},
        {"1366 x 768 at 200 %", 192, {0, 0, 1366, 768}, {0, 0, 1366, 728}, 1},
        {"3840 x 2160 at 200 %", 192, {0, 0, 3840, 2160}, {0, 0, 3840, 2100}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const MONITORINFO info = monitor(c.whole, c.work);
        EXPECT_EQ(window_scale(c.dpi, frame, &info), c.scale);
    }
    EXPECT_EQ(window_scale(288, frame, nullptr), 3) << "no monitor known: no limit";
}

// The window and its console both seen whole: the window beside the console, or below it, on the
// console's work area; where neither leaves room, the window at the top-left and the console moved
// beside it.
TEST(win32_layout, the_window_goes_where_it_leaves_its_console_uncovered) {
    const SIZE window = {656, 519};
    const struct {
        const char* what;
        RECT        console, work;
        POINT       window_at, console_at;
    } cases[] = {
        {"1366 x 768, the console at the top-left",
         {0, 0, 660, 340},
         {0, 0, 1366, 728},
         {660, 0},
         {0, 0}},
        {"1366 x 768, the console lower down",
         {100, 300, 760, 640},
         {0, 0, 1366, 728},
         {0, 0},
         {656, 0}},
        {"a narrow screen: below", {0, 0, 660, 200}, {0, 0, 1024, 768}, {0, 200}, {0, 0}},
        {"room on the left only", {700, 100, 1360, 440}, {0, 0, 1366, 728}, {44, 100}, {700, 100}},
        {"a taskbar on the left", {60, 0, 700, 340}, {60, 0, 1366, 768}, {700, 0}, {60, 0}},
        {"a console too big to go beside", {0, 0, 1000, 700}, {0, 0, 1366, 728}, {0, 0}, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ConsolePlace at = beside_console(c.console, window, c.work);
        EXPECT_EQ(at.window.x, c.window_at.x);
        EXPECT_EQ(at.window.y, c.window_at.y);
        EXPECT_EQ(at.console.x, c.console_at.x);
        EXPECT_EQ(at.console.y, c.console_at.y);
        const RECT placed  = {at.window.x, at.window.y, at.window.x + window.cx,
                              at.window.y + window.cy};
        const RECT console = {at.console.x, at.console.y,
                              at.console.x + c.console.right - c.console.left,
                              at.console.y + c.console.bottom - c.console.top};
        RECT       both{};
        if (c.console.right - c.console.left < 1000) {
            EXPECT_FALSE(IntersectRect(&both, &placed, &console));
        }
        EXPECT_GE(placed.left, c.work.left);
        EXPECT_GE(placed.top, c.work.top);
        EXPECT_LE(placed.right, c.work.right);
        EXPECT_LE(placed.bottom, c.work.bottom);
    }
}

}  // namespace
