// The Win32 kit's window as Windows sees it from inside the process: its frame, its place and
// its system menu. Runs under Wine with a display (scripts/test-windows.sh gives it one).
#include <windows.h>
// After windows.h, which defines what it uses.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "graphics.h"

namespace {

// This process's window titled "Windows BGI": other tests' processes share the Wine desktop.
BOOL CALLBACK find_own(HWND w, LPARAM lp) {
    DWORD process   = 0;
    char  title[32] = "";
    GetWindowThreadProcessId(w, &process);
    GetWindowTextA(w, title, sizeof title);
    if (process != GetCurrentProcessId() || std::string(title) != "Windows BGI") return TRUE;
    *reinterpret_cast<HWND*>(lp) = w;
    return FALSE;
}

// Starts graphics once for the test process and finds the kit's window.
HWND kit_window() {
    static const HWND w = [] {
        int driver = DETECT, mode = VGAHI;
        initgraph(&driver, &mode, "");
        HWND found = nullptr;
        if (graphresult() == grOk) EnumWindows(find_own, reinterpret_cast<LPARAM>(&found));
        return found;
    }();
    return w;
}

TEST(Win32Kit, frame_has_caption_system_menu_and_minimise_box_only) {
    HWND w = kit_window();
    ASSERT_NE(w, nullptr);
    const auto style = static_cast<DWORD>(GetWindowLongPtrA(w, GWL_STYLE));
    EXPECT_EQ(style & WS_CAPTION, static_cast<DWORD>(WS_CAPTION));
    EXPECT_NE(style & WS_SYSMENU, 0u);
    EXPECT_NE(style & WS_MINIMIZEBOX, 0u);
    EXPECT_EQ(style & WS_MAXIMIZEBOX, 0u);
    EXPECT_EQ(style & WS_THICKFRAME, 0u) << "a sizing border";
    EXPECT_TRUE(IsWindowVisible(w));
}

TEST(Win32Kit, client_area_is_640x480_with_the_frame_at_the_screen_top_left) {
    HWND w = kit_window();
    ASSERT_NE(w, nullptr);
    RECT client{}, frame{};
    ASSERT_TRUE(GetClientRect(w, &client));
    ASSERT_TRUE(GetWindowRect(w, &frame));
    EXPECT_EQ(client.right - client.left, 640);
    EXPECT_EQ(client.bottom - client.top, 480);
    EXPECT_EQ(frame.left, 0);
    EXPECT_EQ(frame.top, 0);
}

TEST(Win32Kit, system_menu_has_save_image_as_and_the_print_entries_between_two_separators) {
    HWND w = kit_window();
    ASSERT_NE(w, nullptr);
    HMENU menu = GetSystemMenu(w, FALSE);
    ASSERT_NE(menu, nullptr);
    // Each entry as its text, "-" for a separator.
    std::vector<std::string> entries;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        char          text[128] = "";
        MENUITEMINFOA info{};
        info.cbSize     = sizeof info;
        info.fMask      = MIIM_FTYPE | MIIM_STRING;
        info.dwTypeData = text;
        info.cch        = sizeof text;
        ASSERT_TRUE(GetMenuItemInfoA(menu, static_cast<UINT>(i), TRUE, &info));
        entries.push_back((info.fType & MFT_SEPARATOR) != 0 ? "-" : text);
    }
    std::string seen;
    for (const auto& e : entries) seen += "[" + e + "]";
    size_t i = 0;
    while (i < entries.size() && entries[i] != "Save image as...") ++i;
    ASSERT_LT(i, entries.size()) << seen;
    ASSERT_GT(i, 0u) << seen;
    ASSERT_LT(i + 4, entries.size()) << seen;
    EXPECT_EQ(entries[i - 1], "-") << seen;
    EXPECT_EQ(entries[i + 1], "Print 2 inches wide...") << seen;
    EXPECT_EQ(entries[i + 2], "Print 4.5 inches wide...") << seen;
    EXPECT_EQ(entries[i + 3], "Print 7 inches wide...") << seen;
    EXPECT_EQ(entries[i + 4], "-") << seen;
}

// Waits a few seconds for the window's pixels at `at` to show the palette colours of `colours`;
// returns the first pixel that does not, or "".
std::string shown_difference(HWND w, const std::vector<POINT>& at,
                             const std::vector<int>& colours) {
    // The 16 colours as COLORREF, written out again here so that a wrong entry in the kit shows.
    constexpr COLORREF rgb[16] = {
        RGB(0, 0, 0),       RGB(0, 0, 128),     RGB(0, 128, 0),     RGB(0, 128, 128),
        RGB(128, 0, 0),     RGB(128, 0, 128),   RGB(128, 128, 0),   RGB(192, 192, 192),
        RGB(128, 128, 128), RGB(128, 128, 255), RGB(128, 255, 128), RGB(128, 255, 255),
        RGB(255, 128, 128), RGB(255, 128, 255), RGB(255, 255, 0),   RGB(255, 255, 255),
    };
    std::string diff;
    const auto  end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    do {
        diff   = "";
        HDC dc = GetDC(w);
        for (size_t i = 0; i < at.size() && diff.empty(); ++i) {
            const COLORREF got = GetPixel(dc, at[i].x, at[i].y);
            if (got != rgb[colours[i]]) {
                diff = "pixel (" + std::to_string(at[i].x) + ", " + std::to_string(at[i].y) +
                       ") is not colour " + std::to_string(colours[i]);
            }
        }
        ReleaseDC(w, dc);
        if (diff.empty()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < end);
    return diff;
}

TEST(Win32Kit, window_shows_each_colour_and_a_single_pixel_set_at_rest) {
    HWND w = kit_window();
    ASSERT_NE(w, nullptr);
    std::vector<POINT> at;
    std::vector<int>   colours;
    for (int c = 0; c < 16; ++c) {
        at.push_back({10 + c, 10});
        colours.push_back(c);
        putpixel(10 + c, 10, c);
    }
    ASSERT_EQ(shown_difference(w, at, colours), "");
    // The window is at rest now: this pixel alone has to wake it.
    putpixel(300, 200, LIGHTRED);
    EXPECT_EQ(shown_difference(w, {{300, 200}}, {LIGHTRED}), "") << "a pixel set at rest";
}

}  // namespace
