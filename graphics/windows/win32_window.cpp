// The kit's window on Win32 and GDI, for Windows: an 8-bit DIB section shown by BitBlt (each
// pixel a block of whole device pixels on a dense screen), served by the desktop window loop's
// thread, with the Save dialog and the print entries in its system menu. Every call is the
// wide-character one: the kit's UTF-8 names and words become UTF-16 here.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h, which it needs.
#include <commdlg.h>
#include <objbase.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "backend.h"
#include "print_widths.h"
#include "save_files.h"
#include "win32_clipboard.h"
#include "win32_keys.h"
#include "win32_layout.h"
#include "win32_picture.h"
#include "win32_text.h"

namespace {

// The kit's entries of the system menu, in order: what each does, with the width of a print in
// hundredths of an inch, and its command (Windows keeps a command's low four bits for itself;
// 0 for a separator). An entry that does what a key does shows the key after a tab, as Windows'
// menus do; "..." opens a dialog first. Each has an access key of its own, none of the system's
// entries' (Restore, Move, Minimize, Close, and Wine's About Wine; Size and Maximize are taken
// out).
enum class Act { separator, save, save_as, copy, print, print_chosen };
constexpr struct {
    Act            act;
    int            hundredths;
    UINT_PTR       command;
    const wchar_t* text;
} menu_entries[] = {
    {Act::separator, 0, 0, nullptr},
    {Act::save, 0, 0x0060, L"&Save image\tCtrl+S"},
    {Act::save_as, 0, 0x0010, L"Sa&ve image as..."},
    {Act::copy, 0, 0x0050, L"C&opy image\tCtrl+C"},
    {Act::separator, 0, 0, nullptr},
    {Act::print, print_widths[0].hundredths, 0x0070, L"Print &2 inches wide\tCtrl+2"},
    {Act::print, print_widths[1].hundredths, 0x0080, L"Print &4.5 inches wide\tCtrl+4"},
    {Act::print, print_widths[2].hundredths, 0x0090, L"Print &7 inches wide\tCtrl+7"},
    {Act::print_chosen, print_widths[0].hundredths, 0x0020, L"&Print 2 inches wide..."},
    {Act::print_chosen, print_widths[1].hundredths, 0x0030, L"Pr&int 4.5 inches wide..."},
    {Act::print_chosen, print_widths[2].hundredths, 0x0040, L"Prin&t 7 inches wide..."},
};
// The core's wake-up and a failure to show: posted to the window, so that no modal loop (a
// drag, the Save dialog) drops them as it would a thread message.
constexpr UINT    wake_message  = WM_APP;
constexpr UINT    alert_message = WM_APP + 1;
constexpr wchar_t class_name[]  = L"intrf5tr BGI window";
// The program's icon among the executable's resources (resources/intrf5tr.rc.in).
constexpr WORD icon_resource = 1;
// Windows 10 (1703) asks a per-monitor window for its size at a new density with this.
constexpr UINT get_dpi_scaled_size = 0x02E4;
// The DPI at which Windows draws at 100 %.
constexpr int   base_dpi     = 96;
constexpr DWORD window_style = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

std::atomic<HWND> window{nullptr};
HDC               memory_dc   = nullptr;
HBITMAP           dib         = nullptr;
HGDIOBJ           old_bitmap  = nullptr;
std::uint8_t*     dib_bits    = nullptr;  // 640 x 480 indices, top row first
bool              registered  = false;
int               scale       = 1;  // device pixels across each picture pixel, on the window thread
bool              com_started = false;  // on the window thread, by the first Save dialog
bool              greeted     = false;  // a console of the program's own told what ends it
// backend_program_name's, made in backend_prepare and never freed: a print thread that outlives
// the exit handlers still reads it while the C runtime destroys what it made.
const std::string* program_name = nullptr;

// A call newer than the oldest Windows the program runs on; nullptr where it is missing.
template <typename Call>
Call newer_call(const wchar_t* dll, const char* name) {
    HMODULE module = GetModuleHandleW(dll);
    // Through void (*)(), which converts to any function type without a warning.
    return module == nullptr
               ? nullptr
               : reinterpret_cast<Call>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// Windows 10 (1607): the DPI of the window's monitor, and a frame's size at a given DPI.
using DpiForWindow = UINT(WINAPI*)(HWND);
using AdjustForDpi = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);

const DpiForWindow dpi_for_window = newer_call<DpiForWindow>(L"user32.dll", "GetDpiForWindow");
const AdjustForDpi adjust_for_dpi =
    newer_call<AdjustForDpi>(L"user32.dll", "AdjustWindowRectExForDpi");

// The DPI the window is drawn at: its monitor's, or before Windows 10 the system's.
int window_dpi(HWND w) {
    if (dpi_for_window != nullptr) {
        if (const UINT dpi = dpi_for_window(w)) return static_cast<int>(dpi);
    }
    HDC       screen = GetDC(nullptr);
    const int dpi    = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : base_dpi;
    if (screen != nullptr) ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : base_dpi;
}

// The frame's width and height around the client area at `dpi`, false if Windows cannot say.
bool frame_at(int dpi, SIZE& frame) {
    RECT       r    = {0, 0, KIT_WIDTH, KIT_HEIGHT};
    const BOOL done = adjust_for_dpi != nullptr
                          ? adjust_for_dpi(&r, window_style, FALSE, 0, static_cast<UINT>(dpi))
                          : AdjustWindowRectEx(&r, window_style, FALSE, 0);
    frame           = {r.right - r.left - KIT_WIDTH, r.bottom - r.top - KIT_HEIGHT};
    return done != FALSE;
}

// The window's scale and outer size at `dpi` on `monitor` (nullptr: no limit): the density's
// whole number, or the largest below it whose window fits the monitor's work area, in whole
// device pixels only so that every picture pixel is a block of its one colour. False if Windows
// cannot say.
bool frame_size(int dpi, HMONITOR monitor, SIZE& size, int& s) {
    SIZE frame{};
    if (!frame_at(dpi, frame)) return false;
    MONITORINFO info{};
    info.cbSize     = sizeof info;
    const bool room = monitor != nullptr && GetMonitorInfoW(monitor, &info);
    s               = window_scale(dpi, frame, room ? &info : nullptr);
    size            = {KIT_WIDTH * s + frame.cx, KIT_HEIGHT * s + frame.cy};
    return true;
}

// Sizes the window for `dpi` on `monitor` with its frame's top-left at (x, y).
bool fit_window(HWND w, int dpi, HMONITOR monitor, int x, int y) {
    SIZE size{};
    if (!frame_size(dpi, monitor, size, scale)) return false;
    InvalidateRect(w, nullptr, FALSE);
    constexpr UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
    if (!SetWindowPos(w, nullptr, x, y, size.cx, size.cy, flags)) return false;
    // Whatever the frame came to be (a theme's, one not yet at the new density), the client area
    // is the picture's at its scale.
    RECT client{};
    if (!GetClientRect(w, &client)) return false;
    const int wider = KIT_WIDTH * scale - client.right, taller = KIT_HEIGHT * scale - client.bottom;
    return (wider == 0 && taller == 0) ||
           SetWindowPos(w, nullptr, 0, 0, size.cx + wider, size.cy + taller, flags | SWP_NOMOVE);
}

// Draws the part `r` of the client area from the picture, each pixel as a scale x scale block
// (never smoothed).
BOOL show(HDC dc, const RECT& r) {
    const int s = scale;
    if (s == 1) {
        return BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, memory_dc, r.left,
                      r.top, SRCCOPY);
    }
    const int left   = std::max(0, static_cast<int>(r.left) / s);
    const int top    = std::max(0, static_cast<int>(r.top) / s);
    const int right  = std::min<int>(KIT_WIDTH, (r.right + s - 1) / s);
    const int bottom = std::min<int>(KIT_HEIGHT, (r.bottom + s - 1) / s);
    if (right <= left || bottom <= top) return TRUE;
    SetStretchBltMode(dc, COLORONCOLOR);
    return StretchBlt(dc, left * s, top * s, (right - left) * s, (bottom - top) * s, memory_dc,
                      left, top, right - left, bottom - top, SRCCOPY);
}

void paint(HWND w) {
    PAINTSTRUCT ps;
    HDC         dc = BeginPaint(w, &ps);
    if (dc != nullptr) show(dc, ps.rcPaint);
    EndPaint(w, &ps);
}

// A failure the user is to see: a message box owned by the window, which answers meanwhile.
void show_alert(HWND w, const WideText& text) {
    desktop_modal(true);
    MessageBoxW(w, text.data(), wide_text(backend_program_name()).data(), MB_OK | MB_ICONERROR);
    desktop_modal(false);
}

// `path` as Windows makes the file: dots and spaces at the end of its last part are dropped
// ("name." makes "name"), so that the kit names the file it wrote.
std::string name_as_made(std::string path) {
    while (!path.empty() && (path.back() == '.' || path.back() == ' ')) path.pop_back();
    return path;
}

// The Save dialog's answer, on the window thread: whether the user pressed Save and the end
// waits for the file since, and whether the end had gone on without the thread by then.
struct SaveAnswer {
    bool answered = false;
    bool refused  = false;
};
SaveAnswer save_answer;

// The dialog's Save, once its name is settled and before the dialog is taken down (2 s under
// Wine): from here the normal end waits for the file, or, when it has gone on already, the
// name is refused and said so, the process's end being under way.
UINT_PTR CALLBACK save_dialog_hook(HWND dialog, UINT message, WPARAM, LPARAM lp) {
    if (message != WM_NOTIFY || reinterpret_cast<const NMHDR*>(lp)->code != CDN_FILEOK) return 0;
    if (save_answer.answered || save_answer.refused) return 0;
    if (desktop_modal(false)) {
        save_answer.answered = true;
        return 0;
    }
    save_answer.refused = true;
    const auto* ofn     = reinterpret_cast<const OFNOTIFYW*>(lp)->lpOFN;
    core_tell(("cannot save " + name_as_made(utf8_text(ofn->lpstrFile)) + ": the program is ending")
                  .c_str());
    // Kept open: the process's end takes it.
    SetWindowLongPtrW(dialog, DWLP_MSGRESULT, 1);
    return 1;
}

// "Save image as...": the standard Save dialog, proposing the name Ctrl+S would take.
void save_as(HWND w) {
    // The dialog shows the shell's folders, whose code expects COM on the calling thread; set up
    // on first use only, so that a run that never saves never starts COM.
    if (!com_started) {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
        com_started = true;
    }
    // In full: the dialog then opens on the current folder, not on one it used before.
    std::string folder = current_folder();
    // A drive's root already ends in a backslash.
    if (!folder.empty() && folder.back() != '\\') folder += '\\';
    WideText name = wide_text(folder + desktop_free_name());
    // Room for the longest path Windows has.
    name.resize(std::max<size_t>(name.size(), 32768), L'\0');
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner   = w;
    ofn.lpstrFilter = L"PNG picture (*.png)\0*.png\0BMP picture (*.bmp)\0*.bmp\0";
    ofn.lpstrFile   = name.data();
    ofn.nMaxFile    = static_cast<DWORD>(name.size());
    ofn.lpstrDefExt = L"png";
    // The current folder stays where Ctrl+S saves. The hook hears the Save pressed (the Explorer
    // kind of dialog, which a hook otherwise turns into the old one).
    ofn.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY |
                OFN_EXPLORER | OFN_ENABLEHOOK | OFN_ENABLESIZING;
    ofn.lpfnHook = save_dialog_hook;
    save_answer  = {};
    desktop_modal(true);
    const BOOL  chosen = GetSaveFileNameW(&ofn);
    const DWORD error  = chosen ? 0 : CommDlgExtendedError();
    if (!save_answer.answered) desktop_modal(false);
    if (chosen) {
        desktop_save_as(name_as_made(utf8_text(name.data())).c_str());
        return;
    }
    // Zero: the user cancelled.
    if (error != 0) {
        char text[64];
        std::snprintf(text, sizeof text, "cannot open the Save dialog: error 0x%lX",
                      static_cast<unsigned long>(error));
        core_tell(text);
        backend_alert(text);
    }
}

// A key's state for the key messages: down now, as the thread's messages have it.
bool key_held(int vk) { return GetKeyState(vk) < 0; }

void run_entry(HWND w, Act act, int hundredths) {
    switch (act) {
        case Act::save:
            host_save();
            break;
        case Act::save_as:
            save_as(w);
            break;
        case Act::copy:
            host_copy();
            break;
        case Act::print:
        case Act::print_chosen:
            host_print(hundredths, act == Act::print_chosen);
            break;
        case Act::separator:
            break;
    }
}

LRESULT CALLBACK window_proc(HWND w, UINT message, WPARAM wp, LPARAM lp) {
    switch (message) {
        case WM_PAINT:
            paint(w);
            return 0;
        case WM_ERASEBKGND:
            // The picture covers the whole client area.
            return 1;
        case WM_CLOSE:
            // Ends the process: no fall through to the next case.
            desktop_user_closed();
        case WM_SYSCOMMAND:
            if ((wp & 0xFFF0) == SC_CLOSE) desktop_user_closed();
            for (const auto& entry : menu_entries) {
                if (entry.act == Act::separator || (wp & 0xFFF0) != entry.command) continue;
                run_entry(w, entry.act, entry.hundredths);
                return 0;
            }
            break;
        case WM_ENTERMENULOOP:
        case WM_ENTERSIZEMOVE:
            desktop_modal(true);
            return 0;
        case WM_EXITMENULOOP:
        case WM_EXITSIZEMOVE:
            desktop_modal(false);
            return 0;
        case WM_DPICHANGED: {
            // Moved to a monitor of another density: Windows suggests where the frame goes.
            const auto* suggested = reinterpret_cast<const RECT*>(lp);
            fit_window(w, LOWORD(wp), MonitorFromRect(suggested, MONITOR_DEFAULTTONEAREST),
                       suggested->left, suggested->top);
            return 0;
        }
        case WM_GETMINMAXINFO: {
            // The whole picture at its scale, even on a screen too small for it.
            RECT frame{}, client{};
            if (GetWindowRect(w, &frame) && GetClientRect(w, &client)) {
                auto&      most = reinterpret_cast<MINMAXINFO*>(lp)->ptMaxTrackSize;
                const LONG x    = KIT_WIDTH * scale + (frame.right - frame.left) - client.right;
                const LONG y    = KIT_HEIGHT * scale + (frame.bottom - frame.top) - client.bottom;
                most            = {std::max(most.x, x), std::max(most.y, y)};
            }
            return 0;
        }
        case get_dpi_scaled_size: {
            // The size at the new density is the picture's at its own scale, not Windows' guess.
            SIZE size{};
            int  s = 1;
            if (!frame_size(static_cast<int>(wp), MonitorFromWindow(w, MONITOR_DEFAULTTONEAREST),
                            size, s)) {
                return FALSE;
            }
            *reinterpret_cast<SIZE*>(lp) = size;
            return TRUE;
        }
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
        case WM_KEYUP:
        case WM_SYSKEYUP:
        case WM_KILLFOCUS:
            if (take_key_message(message, wp, lp, key_held)) return 0;
            break;
        case wake_message:
            return 0;
        case alert_message: {
            const std::unique_ptr<WideText> text(reinterpret_cast<WideText*>(lp));
            show_alert(w, *text);
            return 0;
        }
        default:
            break;
    }
    return DefWindowProcW(w, message, wp, lp);
}

bool add_menu_entries(HWND w, char* reason, size_t size) {
    HMENU menu = GetSystemMenu(w, FALSE);
    if (menu == nullptr) return system_failure(reason, size, "no system menu", GetLastError());
    // Never enabled for a window of one size, they would only take S and X from the kit's entries.
    DeleteMenu(menu, SC_SIZE, MF_BYCOMMAND);
    DeleteMenu(menu, SC_MAXIMIZE, MF_BYCOMMAND);
    for (const auto& entry : menu_entries) {
        const bool added = entry.act == Act::separator
                               ? AppendMenuW(menu, MF_SEPARATOR, 0, nullptr)
                               : AppendMenuW(menu, MF_STRING, entry.command, entry.text);
        if (!added)
            return system_failure(reason, size, "cannot extend the system menu", GetLastError());
    }
    return true;
}

// The program's icon at the size the system metrics `x` and `y` give; the system's own where
// the executable has none.
HICON program_icon(HINSTANCE instance, int x, int y) {
    auto* icon =
        static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(icon_resource), IMAGE_ICON,
                                      GetSystemMetrics(x), GetSystemMetrics(y), LR_DEFAULTCOLOR));
    return icon != nullptr ? icon : LoadIconW(nullptr, IDI_APPLICATION);
}

// Moves the window where it leaves the program's console window uncovered, on the console's
// monitor: the one line there says what ends the program.
void place_beside_console(HWND w) {
    HWND        console = GetConsoleWindow();
    RECT        at{}, frame{};
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (console == nullptr || !GetWindowRect(console, &at) || !GetWindowRect(w, &frame) ||
        !GetMonitorInfoW(MonitorFromWindow(console, MONITOR_DEFAULTTOPRIMARY), &monitor)) {
        return;
    }
    const ConsolePlace to =
        beside_console(at, {frame.right - frame.left, frame.bottom - frame.top}, monitor.rcWork);
    constexpr UINT keep = SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE;
    if (to.console.x != at.left || to.console.y != at.top) {
        SetWindowPos(console, nullptr, to.console.x, to.console.y, 0, 0, keep);
    }
    SetWindowPos(w, nullptr, to.window.x, to.window.y, 0, 0, keep);
}

// The running program's name: the executable's, without its folder or ".exe".
std::string name_of_program() {
    // A path longer than the buffer is cut to its size: the buffer grows until it fits.
    std::vector<wchar_t> path(MAX_PATH);
    DWORD                n = 0;
    while ((n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()))) ==
               path.size() &&
           path.size() < 32768) {
        path.resize(path.size() * 2);
    }
    std::string s     = utf8_text(path.data(), n < path.size() ? n : 0);
    const auto  slash = s.find_last_of("\\/");
    if (slash != std::string::npos) s.erase(0, slash + 1);
    if (s.size() > 4 && _stricmp(s.c_str() + s.size() - 4, ".exe") == 0) s.resize(s.size() - 4);
    return s.empty() ? std::string("intrf5tr") : s;
}

// Every DLL loaded from now on, and each that those load, from the system's folder alone: never
// one of a system DLL's name beside the program, where a download may have put it. Windows 7
// has the call only with its update KB2533623: without it, the current folder at least is left
// out, and the kit loads its own DLLs by their full path anyway.
void load_from_system_only() {
    using SetDirectories = BOOL(WINAPI*)(DWORD);
    // LOAD_LIBRARY_SEARCH_SYSTEM32, which the headers for Windows 7 do not name.
    constexpr DWORD system32 = 0x00000800;
    const auto      set = newer_call<SetDirectories>(L"kernel32.dll", "SetDefaultDllDirectories");
    if (set == nullptr || !set(system32)) SetDllDirectoryW(L"");
}

}  // namespace

extern "C" const char* backend_program_name(void) {
    // Settled in backend_prepare, before any thread of the kit's: a name first made during the
    // process's end would register its destructor then, under the C runtime's exit lock.
    if (program_name == nullptr) program_name = new std::string(name_of_program());
    return program_name->c_str();
}

extern "C" void backend_prepare(void) {
    if (program_name == nullptr) program_name = new std::string(name_of_program());
    load_from_system_only();
    // The DPI awareness comes from the executable's manifest; the console takes UTF-16.
    core_error_output = write_error_line;
}

extern "C" bool backend_open(char* reason, size_t size) {
    HINSTANCE   instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize        = sizeof wc;
    wc.lpfnWndProc   = window_proc;
    wc.hInstance     = instance;
    wc.hIcon         = program_icon(instance, SM_CXICON, SM_CYICON);
    wc.hIconSm       = program_icon(instance, SM_CXSMICON, SM_CYSMICON);
    wc.hCursor       = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = class_name;
    // A second start after a normal close finds the class already there.
    if (!registered && RegisterClassExW(&wc) == 0) {
        if (GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
            return system_failure(reason, size, "cannot register the window class", GetLastError());
        }
    }
    registered = true;

    const PictureInfo info = picture_info();
    memory_dc              = CreateCompatibleDC(nullptr);
    if (memory_dc == nullptr)
        return system_failure(reason, size, "cannot make a drawing context", GetLastError());
    void* bits = nullptr;
    dib = CreateDIBSection(memory_dc, reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS,
                           &bits, nullptr, 0);
    if (dib == nullptr)
        return system_failure(reason, size, "cannot make the picture", GetLastError());
    dib_bits   = static_cast<std::uint8_t*>(bits);
    old_bitmap = SelectObject(memory_dc, dib);

    // Made at 100 %, then sized for the density of the monitor it opened on.
    SIZE frame{};
    int  made_at = 1;
    if (!frame_size(base_dpi, nullptr, frame, made_at)) {
        return system_failure(reason, size, "cannot size the window", GetLastError());
    }
    HWND w = CreateWindowExW(0, class_name, wide_text(core_title).data(), window_style, 0, 0,
                             frame.cx, frame.cy, nullptr, nullptr, instance, nullptr);
    if (w == nullptr) return system_failure(reason, size, "cannot open the window", GetLastError());
    window.store(w);
    if (!fit_window(w, window_dpi(w), MonitorFromWindow(w, MONITOR_DEFAULTTOPRIMARY), 0, 0)) {
        return system_failure(reason, size, "cannot size the window", GetLastError());
    }
    if (!add_menu_entries(w, reason, size)) return false;
    if (!backend_present(core_picture(), reason, size)) return false;
    // Once all that could fail has not, so that a start that fails says only why. A console of
    // the program's own shows as it is first told: the window goes beside it, not over it.
    if (!greeted && greet_own_console(*program_name)) place_beside_console(w);
    greeted = true;
    ShowWindow(w, SW_SHOWNORMAL);
    if (!UpdateWindow(w))
        return system_failure(reason, size, "cannot show the window", GetLastError());
    return true;
}

extern "C" bool backend_present(const uint8_t* indices, char* reason, size_t size) {
    // Rows of 640 bytes need no padding to the DIB's 4-byte rows.
    std::memcpy(dib_bits, indices, static_cast<size_t>(KIT_WIDTH) * KIT_HEIGHT);
    HWND w = window.load();
    if (!IsWindowVisible(w)) return true;
    HDC dc = GetDC(w);
    if (dc == nullptr)
        return system_failure(reason, size, "no drawing context for the window", GetLastError());
    const BOOL drawn = show(dc, {0, 0, KIT_WIDTH * scale, KIT_HEIGHT * scale});
    if (!drawn) system_failure(reason, size, "cannot show the picture", GetLastError());
    ReleaseDC(w, dc);
    return drawn != FALSE;
}

extern "C" void backend_wait(int timeout_us) {
    // Whole milliseconds, rounded up: the wait never ends before it is due.
    const DWORD timeout = timeout_us < 0 ? INFINITE : static_cast<DWORD>((timeout_us + 999) / 1000);
    MsgWaitForMultipleObjectsEx(0, nullptr, timeout, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
}

extern "C" void backend_wake(void) {
    HWND w = window.load();
    if (w != nullptr) PostMessageW(w, wake_message, 0, 0);
}

extern "C" void backend_alert(const char* text) {
    HWND w = window.load();
    if (w == nullptr) return;
    try {
        std::string said(text);
        // A sentence of its own in the box.
        if (!said.empty() && said[0] >= 'a' && said[0] <= 'z') {
            said[0] = static_cast<char>(said[0] - 'a' + 'A');
        }
        auto message = std::make_unique<WideText>(wide_text(said));
        // The window's procedure takes it over.
        if (PostMessageW(w, alert_message, 0, reinterpret_cast<LPARAM>(message.get()))) {
            message.release();
        }
    } catch (const std::bad_alloc&) {
        // Short of memory, the line on stderr is all the user gets.
    }
}

extern "C" void backend_close(void) {
    // The window itself is left to the end of the process, which takes it at once: destroying
    // it here would make Wine, with no window manager, wait about 2 s for its unmapping.
    window.store(nullptr);
    if (memory_dc != nullptr) {
        SelectObject(memory_dc, old_bitmap);
        DeleteDC(memory_dc);
    }
    if (dib != nullptr) DeleteObject(dib);
    memory_dc = nullptr;
    dib       = nullptr;
    dib_bits  = nullptr;
}

extern "C" void backend_exit(int status) {
    // At once: no DLL is told, so no lock a stopped thread held (the console's) is waited for.
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
    // Not reached; TerminateProcess of the own process does not return.
    ExitProcess(static_cast<UINT>(status));
}

extern "C" bool backend_copy(const uint8_t* picture, char* why, size_t size) {
    return put_on_clipboard(window.load(), picture, why, size);
}
