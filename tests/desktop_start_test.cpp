// A start of the desktops' window loop that fails in the backend, over the stand-in backend: a
// process of its own, for the kit opens its window once per process.
#include <gtest/gtest.h>

#include <string>

#include "backend.h"
#include "graphics.h"
#include "stand_in_backend.h"
#include "stderr_capture.h"

namespace {

TEST(desktop_start, a_failed_start_says_why_and_reports_grNotDetected_once_with_nothing_left_open) {
    if (stand_in::seen().opens > 0) GTEST_SKIP() << "this process has opened the window already";
    EXPECT_EQ(graphresult(), grOk) << "before any call";
    stand_in::fail_next_open("no screen here");
    StderrCapture err;
    int           driver = -7, mode = 99;
    initgraph(&driver, &mode, "ignored");
    EXPECT_EQ(driver, VGA);
    EXPECT_EQ(mode, VGAHI);
    EXPECT_EQ(err.said(1),
              std::string(stand_in::program_name) + ": cannot start graphics: no screen here\n");
    EXPECT_EQ(graphresult(), grNotDetected);
    EXPECT_EQ(graphresult(), grOk);
    // With no window the other calls reach nothing.
    putpixel(1, 1, WHITE);
    restorecrtmode();
    const stand_in::Seen s = stand_in::seen();
    EXPECT_EQ(s.opens, 1);
    EXPECT_EQ(s.closes, 1) << "what was opened is released";
    EXPECT_EQ(s.wakes, 0);
    EXPECT_EQ(s.presents, 0);
    EXPECT_EQ(s.broken_rule, "");
}

}  // namespace
