// The Win32 kit's window as Windows sees it from inside the process: its frame, its place and
// its system menu. Runs under Wine with a display (scripts/test-windows.sh gives it one).
#include <windows.h>
// After windows.h, which defines what it uses.
#include <gtest/gtest.h>

#include <cctype>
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

TEST(win32_window, frame_has_caption_system_menu_and_minimise_box_only) {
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

TEST(win32_window, client_area_is_640x480_with_the_frame_at_the_screen_top_left) {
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

// The kit's entries follow the system's own; the keys beside them after a tab, as Windows shows
// them; nothing after the last one; an access key each, none shared.
TEST(win32_window, system_menu_ends_with_the_kit_s_entries_and_their_keys) {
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
    const std::vector<std::string> kit = {
        "-",
        "&Save image\tCtrl+S",
        "Sa&ve image as...",
        "C&opy image\tCtrl+C",
        "-",
        "Print &2 inches wide\tCtrl+2",
        "Print &4.5 inches wide\tCtrl+4",
        "Print &7 inches wide\tCtrl+7",
        "&Print 2 inches wide...",
        "Pr&int 4.5 inches wide...",
        "Prin&t 7 inches wide...",
    };
    std::string seen;
    for (const auto& e : entries) seen += "[" + e + "]";
    ASSERT_GT(entries.size(), kit.size()) << seen;
    EXPECT_EQ(
        std::vector<std::string>(entries.end() - static_cast<long>(kit.size()), entries.end()), kit)
        << seen;
    EXPECT_EQ(entries.front() == "-" || entries.back() == "-", false) << seen;
    for (size_t i = 1; i < entries.size(); ++i) {
        EXPECT_FALSE(entries[i] == "-" && entries[i - 1] == "-") << "two separators: " << seen;
    }
    // An access key that two entries share only moves between them: each is the menu's only one.
    std::string keys;
    for (const auto& e : entries) {
        const size_t at = e.find('&');
        if (at == std::string::npos || at + 1 >= e.size()) continue;
        const char key = static_cast<char>(std::tolower(static_cast<unsigned char>(e[at + 1])));
        EXPECT_EQ(keys.find(key), std::string::npos) << "two entries take " << key << ": " << seen;
        keys += key;
    }
}

// The colour of client pixel (x, y) as the window shows it, 0xRRGGBB; -1 if it cannot be read.
long shown_at(HWND w, int x, int y) {
    HDC            dc = GetDC(w);
    const COLORREF c  = GetPixel(dc, x, y);
    ReleaseDC(w, dc);
    if (c == CLR_INVALID) return -1;
    return static_cast<long>(GetRValue(c)) << 16 | GetGValue(c) << 8 | GetBValue(c);
}

// Windows tells a per-monitor aware window of a move to a monitor of another density, with
// where it suggests the frame go; the window keeps whole blocks of device pixels, as large as its
// monitor (2048 x 1536, scripts/test-windows.sh's screen) has room for.
TEST(win32_window, a_move_to_a_monitor_of_another_density_sizes_the_window_to_its_whole_scale) {
    HWND w = kit_window();
    ASSERT_NE(w, nullptr);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(w, MONITOR_DEFAULTTONEAREST), &monitor));
    ASSERT_EQ(monitor.rcWork.right - monitor.rcWork.left, 2048);
    ASSERT_EQ(monitor.rcWork.bottom - monitor.rcWork.top, 1536);
    putpixel(3, 2, YELLOW);
    const struct {
        int dpi;
        int scale;
    } cases[] = {{192, 2}, {288, 3}, {384, 3}, {144, 1}, {96, 1}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.dpi);
        RECT suggested = {40, 30, 40 + 700, 30 + 500};
        SendMessageW(w, WM_DPICHANGED, MAKEWPARAM(row.dpi, row.dpi),
                     reinterpret_cast<LPARAM>(&suggested));
        RECT client{}, frame{};
        ASSERT_TRUE(GetClientRect(w, &client));
        ASSERT_TRUE(GetWindowRect(w, &frame));
        EXPECT_EQ(client.right - client.left, 640 * row.scale);
        EXPECT_EQ(client.bottom - client.top, 480 * row.scale);
        EXPECT_EQ(frame.left, 40);
        EXPECT_EQ(frame.top, 30);
        UpdateWindow(w);
        // The yellow pixel is a block of scale x scale device pixels, black around it.
        const int s = row.scale;
        for (int i = 0; i < 100 && shown_at(w, 3 * s, 2 * s) != 0xFFFF00; ++i) Sleep(20);
        for (int y = 2 * s - 1; y <= 3 * s; ++y) {
            for (int x = 3 * s - 1; x <= 4 * s; ++x) {
                const bool inside = x >= 3 * s && x < 4 * s && y >= 2 * s && y < 3 * s;
                EXPECT_EQ(shown_at(w, x, y), inside ? 0xFFFF00 : 0) << x << ", " << y;
            }
        }
    }
}

// Waits a few seconds for the window's pixels at `at` to show the palette colours of `colours`;
// returns the first pixel that does not, or "".
std::string shown_difference(HWND w, const std::vector<POINT>& at,
                             const std::vector<int>& colours) {
    // The 16 colours, written out again here so that a wrong entry in the kit shows.
    constexpr long rgb[16] = {
        0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0xC0C0C0,
        0x808080, 0x8080FF, 0x80FF80, 0x80FFFF, 0xFF8080, 0xFF80FF, 0xFFFF00, 0xFFFFFF,
    };
    std::string diff;
    const auto  end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    do {
        diff = "";
        for (size_t i = 0; i < at.size() && diff.empty(); ++i) {
            if (shown_at(w, at[i].x, at[i].y) != rgb[colours[i]]) {
                diff = "pixel (" + std::to_string(at[i].x) + ", " + std::to_string(at[i].y) +
                       ") is not colour " + std::to_string(colours[i]);
            }
        }
        if (diff.empty()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < end);
    return diff;
}

TEST(win32_window, window_shows_each_colour_and_a_single_pixel_set_at_rest) {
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
