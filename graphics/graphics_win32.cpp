// The kit's window on Win32 and GDI, for Windows: an 8-bit DIB section shown by BitBlt, served
// by the core's thread; prints go through the standard Print dialog to a printer's GDI context.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h, which it needs.
#include <commdlg.h>
#include <objbase.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "graphics_backend.h"

namespace {

// The system menu's own entries; Windows keeps the low four bits of a command for itself.
constexpr UINT_PTR save_as_command = 0x0010;
// The print entries, with the width each prints in hundredths of an inch.
constexpr struct {
    UINT_PTR    command;
    int         hundredths;
    const char* text;
} print_entries[] = {
    {0x0020, 200, "Print 2 inches wide..."},
    {0x0030, 450, "Print 4.5 inches wide..."},
    {0x0040, 700, "Print 7 inches wide..."},
};
// The core's wake-up: posted to the window, so that no modal loop (a drag, the Save dialog)
// drops it as it would a thread message.
constexpr UINT wake_message = WM_APP;
constexpr char class_name[] = "intrf5tr BGI window";

std::atomic<HWND> window{nullptr};
HDC               memory_dc  = nullptr;
HBITMAP           dib        = nullptr;
HGDIOBJ           old_bitmap = nullptr;
std::uint8_t*     dib_bits   = nullptr;  // 640 x 480 indices, top row first
bool              registered = false;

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

// The system's description of error `code`, without its trailing line end.
std::string system_message(DWORD code) {
    char        text[512] = "";
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, text, sizeof text, nullptr);
    std::string s(text, n);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
    // Some calls fail without setting an error code; "success" would mislead.
    if (code == 0) return "Windows gives no reason";
    if (s.empty()) s = "error " + std::to_string(code);
    return s;
}

bool fail(char* reason, size_t size, const char* what) {
    const DWORD code = GetLastError();
    std::snprintf(reason, size, "%s: %s", what, system_message(code).c_str());
    return false;
}

void paint(HWND w) {
    PAINTSTRUCT ps;
    HDC         dc = BeginPaint(w, &ps);
    if (dc != nullptr) {
        const RECT& r = ps.rcPaint;
        BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, memory_dc, r.left, r.top,
               SRCCOPY);
    }
    EndPaint(w, &ps);
}

// "Save image as...": the standard Save dialog, proposing the name Ctrl+S would take.
void save_as(HWND w) {
    // The dialog shows the shell's folders, whose code expects COM on the calling thread; set up
    // on first use only, so that a run that never saves never starts COM.
    [[maybe_unused]] static const HRESULT com =
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    // In full: the dialog then opens on the current folder, not on one it used before.
    char        folder[MAX_PATH] = "";
    const DWORD n                = GetCurrentDirectoryA(sizeof folder, folder);
    if (n == 0 || n >= sizeof folder) folder[0] = '\0';
    // A drive's root already ends in a backslash.
    const size_t length         = std::strlen(folder);
    const char*  separator      = length > 0 && folder[length - 1] != '\\' ? "\\" : "";
    char         name[MAX_PATH] = "";
    std::snprintf(name, sizeof name, "%s%s%s", folder, separator, kit_free_name());
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner   = w;
    ofn.lpstrFilter = "PNG picture (*.png)\0*.png\0BMP picture (*.bmp)\0*.bmp\0";
    ofn.lpstrFile   = name;
    ofn.nMaxFile    = sizeof name;
    ofn.lpstrDefExt = "png";
    // The current folder stays where Ctrl+S saves.
    ofn.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY;
    if (GetSaveFileNameA(&ofn)) {
        kit_save_as(name);
        return;
    }
    const DWORD error = CommDlgExtendedError();
    // Zero: the user cancelled.
    if (error != 0) {
        std::fprintf(stderr, "%s: cannot open the Save dialog: error 0x%lX\n",
                     backend_program_name(), static_cast<unsigned long>(error));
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
        default:
            break;
    }
    return DefWindowProcA(w, message, wp, lp);
}

bool add_menu_entries(HWND w, char* reason, size_t size) {
    HMENU menu = GetSystemMenu(w, FALSE);
    if (menu == nullptr) return fail(reason, size, "no system menu");
    bool added = AppendMenuA(menu, MF_SEPARATOR, 0, nullptr) &&
                 AppendMenuA(menu, MF_STRING, save_as_command, "Save image as...");
    for (const auto& entry : print_entries) {
        added = added && AppendMenuA(menu, MF_STRING, entry.command, entry.text);
    }
    if (!added || !AppendMenuA(menu, MF_SEPARATOR, 0, nullptr)) {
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
    DOCINFOA doc{};
    doc.cbSize      = sizeof doc;
    doc.lpszDocName = backend_program_name();
    const int id    = StartDocA(dc, &doc);
    if (id <= 0) {
        const DWORD error = GetLastError();
        // Printing to a file, the user may cancel the prompt for its name.
        if (error == ERROR_CANCELLED) return BACKEND_CANCELLED;
        why = "the printer refused the job: " + system_message(error);
        return BACKEND_FAILED;
    }
    const PictureInfo info = picture_info();
    if (StartPage(dc) <= 0) {
        why = "cannot start a page: " + system_message(GetLastError());
    } else {
        // Each picture pixel becomes a block of printer pixels: no smoothing between them.
        SetStretchBltMode(dc, COLORONCOLOR);
        const int rows = StretchDIBits(
            dc, (room_x - wide) / 2, (room_y - high) / 2, wide, high, 0, 0, KIT_WIDTH, KIT_HEIGHT,
            picture, reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, SRCCOPY);
        if (rows == 0 || rows == static_cast<int>(GDI_ERROR)) {
            why = "cannot draw the picture: " + system_message(GetLastError());
        }
        if (EndPage(dc) <= 0 && why.empty()) {
            why = "cannot end the page: " + system_message(GetLastError());
        }
    }
    if (!why.empty()) {
        AbortDoc(dc);
        return BACKEND_FAILED;
    }
    if (EndDoc(dc) <= 0) {
        why = "cannot end the job: " + system_message(GetLastError());
        return BACKEND_FAILED;
    }
    *job = id;
    return BACKEND_PRINTED;
}

}  // namespace

extern "C" const char* backend_program_name(void) {
    static const std::string name = [] {
        char        path[MAX_PATH] = "";
        const DWORD n              = GetModuleFileNameA(nullptr, path, MAX_PATH);
        std::string s(path, n < MAX_PATH ? n : 0);
        const auto  slash = s.find_last_of("\\/");
        if (slash != std::string::npos) s.erase(0, slash + 1);
        if (s.size() > 4 && _stricmp(s.c_str() + s.size() - 4, ".exe") == 0) s.resize(s.size() - 4);
        return s.empty() ? std::string("intrf5tr") : s;
    }();
    return name.c_str();
}

extern "C" void backend_prepare(void) {
    // One picture pixel is one screen pixel, even where Windows would scale a window up.
    SetProcessDPIAware();
}

extern "C" bool backend_open(char* reason, size_t size) {
    HINSTANCE   instance = GetModuleHandleA(nullptr);
    WNDCLASSEXA wc{};
    wc.cbSize        = sizeof wc;
    wc.lpfnWndProc   = window_proc;
    wc.hInstance     = instance;
    wc.hIcon         = LoadIconA(nullptr, IDI_APPLICATION);
    wc.hCursor       = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = class_name;
    // A second start after a normal close finds the class already there.
    if (!registered && RegisterClassExA(&wc) == 0) {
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

    const DWORD style = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    RECT        frame = {0, 0, KIT_WIDTH, KIT_HEIGHT};
    if (!AdjustWindowRectEx(&frame, style, FALSE, 0)) {
        return fail(reason, size, "cannot size the window");
    }
    HWND w = CreateWindowExA(0, class_name, kit_title, style, 0, 0, frame.right - frame.left,
                             frame.bottom - frame.top, nullptr, nullptr, instance, nullptr);
    if (w == nullptr) return fail(reason, size, "cannot open the window");
    window.store(w);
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
    const BOOL drawn = BitBlt(dc, 0, 0, KIT_WIDTH, KIT_HEIGHT, memory_dc, 0, 0, SRCCOPY);
    if (!drawn) fail(reason, size, "cannot show the picture");
    ReleaseDC(w, dc);
    return drawn != FALSE;
}

extern "C" void backend_wait(int timeout_ms) {
    const DWORD timeout = timeout_ms < 0 ? INFINITE : static_cast<DWORD>(timeout_ms);
    MsgWaitForMultipleObjectsEx(0, nullptr, timeout, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
}

extern "C" void backend_wake(void) {
    HWND w = window.load();
    if (w != nullptr) PostMessageA(w, wake_message, 0, 0);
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
    PRINTDLGA pd{};
    pd.lStructSize = sizeof pd;
    pd.Flags       = PD_RETURNDC | PD_NOSELECTION | PD_NOPAGENUMS | PD_USEDEVMODECOPIESANDCOLLATE |
               (choose ? 0 : PD_RETURNDEFAULT);
    if (!PrintDlgA(&pd)) {
        const DWORD error = CommDlgExtendedError();
        if (error == 0 && choose) return BACKEND_CANCELLED;
        std::snprintf(where, size, "%s", print_dialog_error(error).c_str());
        return BACKEND_FAILED;
    }
    std::string printer = "the printer";
    if (pd.hDevNames != nullptr) {
        if (const auto* names = static_cast<const DEVNAMES*>(GlobalLock(pd.hDevNames))) {
            printer = reinterpret_cast<const char*>(names) + names->wDeviceOffset;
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
