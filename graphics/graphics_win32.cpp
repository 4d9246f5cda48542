// The kit's window on Win32 and GDI, for Windows: an 8-bit DIB section shown by BitBlt (each
// pixel a block of whole device pixels on a dense screen), served by the core's thread; prints go
// through the standard Print dialog to a printer's GDI context. Every call is the wide-character
// one: the kit's UTF-8 names and words become UTF-16 here.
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

#include "graphics_backend.h"
#include "save_files.h"
#include "win32_text.h"

namespace {

// The system menu's own entries; Windows keeps the low four bits of a command for itself.
constexpr UINT_PTR save_as_command = 0x0010;
// The print entries, with the width each prints in hundredths of an inch.
constexpr struct {
    UINT_PTR       command;
    int            hundredths;
    const wchar_t* text;
} print_entries[] = {
    {0x0020, 200, L"Print 2 inches wide..."},
    {0x0030, 450, L"Print 4.5 inches wide..."},
    {0x0040, 700, L"Print 7 inches wide..."},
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
HDC               memory_dc  = nullptr;
HBITMAP           dib        = nullptr;
HGDIOBJ           old_bitmap = nullptr;
std::uint8_t*     dib_bits   = nullptr;  // 640 x 480 indices, top row first
bool              registered = false;
int               scale      = 1;  // device pixels across each picture pixel, on the window thread

// The picture's layout and palette as GDI reads them.
struct PictureInfo {
    BITMAPINFOHEADER header;
    RGBQUAD          colours[16];
};

PictureInfo picture_info() {
    PictureInfo info{};
    info.header.biSize     = sizeof info.header;
    info.header.biWidth    = KIT_WIDTH;
    info.header.biHeight   = -KIT_HEIGHT;  // top row first, as the core keeps it
    info.header.biPlanes   = 1;
    info.header.biBitCount = 8;
    info.header.biClrUsed  = 16;
    for (int i = 0; i < 16; ++i) {
        info.colours[i] = {kit_palette[i][2], kit_palette[i][1], kit_palette[i][0], 0};
    }
    return info;
}

bool fail(char* reason, size_t size, const char* what) {
    const DWORD code = GetLastError();
    std::snprintf(reason, size, "%s: %s", what, system_reason(code).c_str());
    return false;
}

// A user32 call newer than the oldest Windows the program runs on; nullptr where it is missing.
template <typename Call>
Call newer_call(const char* name) {
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    // Through void (*)(), which converts to any function type without a warning.
    return user32 == nullptr
               ? nullptr
               : reinterpret_cast<Call>(reinterpret_cast<void (*)()>(GetProcAddress(user32, name)));
}

// Windows 10 (1607): the DPI of the window's monitor, and a frame's size at a given DPI.
using DpiForWindow = UINT(WINAPI*)(HWND);
using AdjustForDpi = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);

const DpiForWindow dpi_for_window = newer_call<DpiForWindow>("GetDpiForWindow");
const AdjustForDpi adjust_for_dpi = newer_call<AdjustForDpi>("AdjustWindowRectExForDpi");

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

// Whole device pixels only, so that every picture pixel is a block of its one colour.
int scale_at(int dpi) { return std::max(1, dpi / base_dpi); }

// The window's outer size for a client area of the picture at `dpi`, false if it cannot say.
bool frame_size(int dpi, SIZE& size) {
    const int  s     = scale_at(dpi);
    RECT       frame = {0, 0, KIT_WIDTH * s, KIT_HEIGHT * s};
    const BOOL done  = adjust_for_dpi != nullptr
                           ? adjust_for_dpi(&frame, window_style, FALSE, 0, static_cast<UINT>(dpi))
                           : AdjustWindowRectEx(&frame, window_style, FALSE, 0);
    size             = {frame.right - frame.left, frame.bottom - frame.top};
    return done != FALSE;
}

// Sizes the window for `dpi` with its frame's top-left at (x, y).
bool fit_window(HWND w, int dpi, int x, int y) {
    SIZE size{};
    if (!frame_size(dpi, size)) return false;
    scale = scale_at(dpi);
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
    kit_modal(true);
    MessageBoxW(w, text.data(), wide_text(backend_program_name()).data(), MB_OK | MB_ICONERROR);
    kit_modal(false);
}

// "Save image as...": the standard Save dialog, proposing the name Ctrl+S would take.
void save_as(HWND w) {
    // The dialog shows the shell's folders, whose code expects COM on the calling thread; set up
    // on first use only, so that a run that never saves never starts COM.
    [[maybe_unused]] static const HRESULT com =
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    // In full: the dialog then opens on the current folder, not on one it used before.
    std::string folder = current_folder();
    // A drive's root already ends in a backslash.
    if (!folder.empty() && folder.back() != '\\') folder += '\\';
    WideText name = wide_text(folder + kit_free_name());
    // Room for the longest path Windows has.
    name.resize(std::max<size_t>(name.size(), 32768), L'\0');
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner   = w;
    ofn.lpstrFilter = L"PNG picture (*.png)\0*.png\0BMP picture (*.bmp)\0*.bmp\0";
    ofn.lpstrFile   = name.data();
    ofn.nMaxFile    = static_cast<DWORD>(name.size());
    ofn.lpstrDefExt = L"png";
    // The current folder stays where Ctrl+S saves.
    ofn.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY;
    kit_modal(true);
    const BOOL  chosen = GetSaveFileNameW(&ofn);
    const DWORD error  = chosen ? 0 : CommDlgExtendedError();
    kit_modal(false);
    if (chosen) {
        kit_save_as(utf8_text(name.data()).c_str());
        return;
    }
    // Zero: the user cancelled.
    if (error != 0) {
        char text[64];
        std::snprintf(text, sizeof text, "cannot open the Save dialog: error 0x%lX",
                      static_cast<unsigned long>(error));
        kit_tell(text);
        backend_alert(text);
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
            kit_user_closed();
        case WM_SYSCOMMAND:
            if ((wp & 0xFFF0) == SC_CLOSE) kit_user_closed();
            if ((wp & 0xFFF0) == save_as_command) {
                save_as(w);
                return 0;
            }
            for (const auto& entry : print_entries) {
                if ((wp & 0xFFF0) == entry.command) {
                    kit_print(entry.hundredths, true);
                    return 0;
                }
            }
            break;
        case WM_ENTERMENULOOP:
        case WM_ENTERSIZEMOVE:
            kit_modal(true);
            return 0;
        case WM_EXITMENULOOP:
        case WM_EXITSIZEMOVE:
            kit_modal(false);
            return 0;
        case WM_DPICHANGED: {
            // Moved to a monitor of another density: Windows suggests where the frame goes.
            const auto* suggested = reinterpret_cast<const RECT*>(lp);
            fit_window(w, LOWORD(wp), suggested->left, suggested->top);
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
            if (!frame_size(static_cast<int>(wp), size)) return FALSE;
            *reinterpret_cast<SIZE*>(lp) = size;
            return TRUE;
        }
        case WM_KEYDOWN:
            // Bit 30: the key was already down, an auto-repeat.
            if (GetKeyState(VK_CONTROL) < 0 && (lp & (1L << 30)) == 0) {
                if (wp == 'S') kit_save();
                // Ctrl+2, Ctrl+4 (and Ctrl+P), Ctrl+7: the default printer, no dialog.
                if (wp == '2') kit_print(200, false);
                if (wp == '4' || wp == 'P') kit_print(450, false);
                if (wp == '7') kit_print(700, false);
            }
            return 0;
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
    if (menu == nullptr) return fail(reason, size, "no system menu");
    bool added = AppendMenuW(menu, MF_SEPARATOR, 0, nullptr) &&
                 AppendMenuW(menu, MF_STRING, save_as_command, L"Save image as...");
    for (const auto& entry : print_entries) {
        added = added && AppendMenuW(menu, MF_STRING, entry.command, entry.text);
    }
    if (!added || !AppendMenuW(menu, MF_SEPARATOR, 0, nullptr)) {
        return fail(reason, size, "cannot extend the system menu");
    }
    return true;
}

// Why PrintDlg failed, from its extended error.
std::string print_dialog_error(DWORD error) {
    switch (error) {
        case 0:
            return "Windows gives no reason";
        case PDERR_NODEFAULTPRN:
            return "no default printer";
        case PDERR_NODEVICES:
            return "no printer is installed";
        case PDERR_PRINTERNOTFOUND:
            return "the printer is not found";
        case PDERR_CREATEICFAILURE:
            return "cannot open the printer";
        default:
            break;
    }
    char text[64];
    std::snprintf(text, sizeof text, "the Print dialog failed: error 0x%lX",
                  static_cast<unsigned long>(error));
    return text;
}

// Prints the picture as one page of a job on `dc`, `hundredths` of an inch wide at the
// printer's own resolution, centred on the printable area. Returns a backend_print_outcome, with
// the reason in `why` when it failed.
int print_page(HDC dc, const uint8_t* picture, int hundredths, int* job, std::string& why) {
    const int across = GetDeviceCaps(dc, LOGPIXELSX), down = GetDeviceCaps(dc, LOGPIXELSY);
    const int room_x = GetDeviceCaps(dc, HORZRES), room_y = GetDeviceCaps(dc, VERTRES);
    if (across <= 0 || down <= 0 || room_x <= 0 || room_y <= 0) {
        why = "the printer gives no resolution or page size";
        return BACKEND_FAILED;
    }
    // In proportion: the height is three quarters of the width, in inches.
    const int wide = MulDiv(hundredths, across, 100), high = MulDiv(hundredths * 3, down, 400);
    // Cut off at the page's edge, the picture would be printed wrong and nobody told.
    if (wide > room_x || high > room_y) {
        char text[128];
        std::snprintf(text, sizeof text, "its page has room for %.2f x %.2f in only",
                      static_cast<double>(room_x) / across, static_cast<double>(room_y) / down);
        why = text;
        return BACKEND_FAILED;
    }
    const WideText name = wide_text(backend_program_name());
    DOCINFOW       doc{};
    doc.cbSize      = sizeof doc;
    doc.lpszDocName = name.data();
    const int id    = StartDocW(dc, &doc);
    if (id <= 0) {
        const DWORD error = GetLastError();
        // Printing to a file, the user may cancel the prompt for its name.
        if (error == ERROR_CANCELLED) return BACKEND_CANCELLED;
        why = "the printer refused the job: " + system_reason(error);
        return BACKEND_FAILED;
    }
    const PictureInfo info = picture_info();
    if (StartPage(dc) <= 0) {
        why = "cannot start a page: " + system_reason(GetLastError());
    } else {
        // Each picture pixel becomes a block of printer pixels: no smoothing between them.
        SetStretchBltMode(dc, COLORONCOLOR);
        const int rows = StretchDIBits(
            dc, (room_x - wide) / 2, (room_y - high) / 2, wide, high, 0, 0, KIT_WIDTH, KIT_HEIGHT,
            picture, reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, SRCCOPY);
        if (rows == 0 || rows == static_cast<int>(GDI_ERROR)) {
            why = "cannot draw the picture: " + system_reason(GetLastError());
        }
        if (EndPage(dc) <= 0 && why.empty()) {
            why = "cannot end the page: " + system_reason(GetLastError());
        }
    }
    if (!why.empty()) {
        AbortDoc(dc);
        return BACKEND_FAILED;
    }
    if (EndDoc(dc) <= 0) {
        why = "cannot end the job: " + system_reason(GetLastError());
        return BACKEND_FAILED;
    }
    *job = id;
    return BACKEND_PRINTED;
}

// The program's icon at the size the system metrics `x` and `y` give; the system's own where
// the executable has none.
HICON program_icon(HINSTANCE instance, int x, int y) {
    auto* icon =
        static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(icon_resource), IMAGE_ICON,
                                      GetSystemMetrics(x), GetSystemMetrics(y), LR_DEFAULTCOLOR));
    return icon != nullptr ? icon : LoadIconW(nullptr, IDI_APPLICATION);
}

}  // namespace

extern "C" const char* backend_program_name(void) {
    static const std::string name = [] {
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
    }();
    return name.c_str();
}

extern "C" void backend_prepare(void) {
    // The DPI awareness comes from the executable's manifest; the console takes UTF-16.
    kit_error_output = write_error_line;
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
            return fail(reason, size, "cannot register the window class");
        }
    }
    registered = true;

    const PictureInfo info = picture_info();
    memory_dc              = CreateCompatibleDC(nullptr);
    if (memory_dc == nullptr) return fail(reason, size, "cannot make a drawing context");
    void* bits = nullptr;
    dib = CreateDIBSection(memory_dc, reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS,
                           &bits, nullptr, 0);
    if (dib == nullptr) return fail(reason, size, "cannot make the picture");
    dib_bits   = static_cast<std::uint8_t*>(bits);
    old_bitmap = SelectObject(memory_dc, dib);

    // Made at 100 %, then sized for the density of the monitor it opened on.
    SIZE frame{};
    if (!frame_size(base_dpi, frame)) return fail(reason, size, "cannot size the window");
    HWND w = CreateWindowExW(0, class_name, wide_text(kit_title).data(), window_style, 0, 0,
                             frame.cx, frame.cy, nullptr, nullptr, instance, nullptr);
    if (w == nullptr) return fail(reason, size, "cannot open the window");
    window.store(w);
    if (!fit_window(w, window_dpi(w), 0, 0)) return fail(reason, size, "cannot size the window");
    if (!add_menu_entries(w, reason, size)) return false;
    if (!backend_present(kit_picture(), reason, size)) return false;
    ShowWindow(w, SW_SHOWNORMAL);
    if (!UpdateWindow(w)) return fail(reason, size, "cannot show the window");
    return true;
}

extern "C" bool backend_present(const uint8_t* indices, char* reason, size_t size) {
    // Rows of 640 bytes need no padding to the DIB's 4-byte rows.
    std::memcpy(dib_bits, indices, static_cast<size_t>(KIT_WIDTH) * KIT_HEIGHT);
    HWND w = window.load();
    if (!IsWindowVisible(w)) return true;
    HDC dc = GetDC(w);
    if (dc == nullptr) return fail(reason, size, "no drawing context for the window");
    const BOOL drawn = show(dc, {0, 0, KIT_WIDTH * scale, KIT_HEIGHT * scale});
    if (!drawn) fail(reason, size, "cannot show the picture");
    ReleaseDC(w, dc);
    return drawn != FALSE;
}

extern "C" void backend_wait(int timeout_ms) {
    const DWORD timeout = timeout_ms < 0 ? INFINITE : static_cast<DWORD>(timeout_ms);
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

extern "C" int backend_print(const uint8_t* picture, int hundredths, bool choose, char* where,
                             size_t size, int* job) {
    *job = 0;
    // No owner: an owner on the window thread would be disabled while the dialog is up and share
    // its input queue with this thread; the window goes on answering and painting instead.
    PRINTDLGW pd{};
    pd.lStructSize = sizeof pd;
    pd.Flags       = PD_RETURNDC | PD_NOSELECTION | PD_NOPAGENUMS | PD_USEDEVMODECOPIESANDCOLLATE |
               (choose ? 0 : PD_RETURNDEFAULT);
    if (!PrintDlgW(&pd)) {
        const DWORD error = CommDlgExtendedError();
        if (error == 0 && choose) return BACKEND_CANCELLED;
        std::snprintf(where, size, "%s", print_dialog_error(error).c_str());
        return BACKEND_FAILED;
    }
    std::string printer = "the printer";
    if (pd.hDevNames != nullptr) {
        if (const auto* names = static_cast<const DEVNAMES*>(GlobalLock(pd.hDevNames))) {
            const auto* chars = reinterpret_cast<const wchar_t*>(names);
            printer           = utf8_text(chars + names->wDeviceOffset);
            GlobalUnlock(pd.hDevNames);
        }
        GlobalFree(pd.hDevNames);
    }
    if (pd.hDevMode != nullptr) GlobalFree(pd.hDevMode);
    HDC dc = pd.hDC;
    if (dc == nullptr) {
        std::snprintf(where, size, "no drawing context for %s", printer.c_str());
        return BACKEND_FAILED;
    }
    std::string why;
    const int   got = print_page(dc, picture, hundredths, job, why);
    DeleteDC(dc);
    if (got == BACKEND_FAILED) {
        std::snprintf(where, size, "%s: %s", printer.c_str(), why.c_str());
    } else {
        std::snprintf(where, size, "%s", printer.c_str());
    }
    return got;
}
