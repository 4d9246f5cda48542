// Printing on Windows: the standard Print dialog, or the default printer, and the picture drawn
// on the printer's own GDI context, each picture pixel a block of the printer's dots.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h, which it needs.
#include <commdlg.h>

#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <string>

#include "backend.h"
#include "win32_layout.h"
#include "win32_picture.h"
#include "win32_text.h"

namespace {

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

// The system's own DLL `name`, from its folder alone: never one of that name beside the program,
// where a download may have put it.
HMODULE system_library(const wchar_t* name) {
    wchar_t    path[MAX_PATH];
    const UINT n = GetSystemDirectoryW(path, MAX_PATH);
    if (n == 0 || n + 1 + wcslen(name) >= MAX_PATH) return nullptr;
    path[n] = L'\\';
    wcscpy(path + n + 1, name);
    return LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

// Whether Windows knows of no printer at all. Looked up when needed: a run that prints, or never
// does, loads nothing more for it.
bool no_printer_installed() {
    HMODULE spooler = system_library(L"winspool.drv");
    if (spooler == nullptr) return false;
    using EnumPrinters = BOOL(WINAPI*)(DWORD, LPWSTR, DWORD, LPBYTE, DWORD, LPDWORD, LPDWORD);
    // Through void (*)(), which converts to any function type without a warning.
    const auto list = reinterpret_cast<EnumPrinters>(
        reinterpret_cast<void (*)()>(GetProcAddress(spooler, "EnumPrintersW")));
    DWORD needed = 0, count = 0;
    // With a printer there, asking with no room fails for want of it.
    const bool none = list != nullptr &&
                      list(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 4, nullptr, 0,
                           &needed, &count) &&
                      needed == 0;
    FreeLibrary(spooler);
    return none;
}

// A queue that refuses jobs, or was removed since it was listed, fails at any step of the job
// with whatever the spooler makes of it ("Invalid handle."): said as what it is, with that after.
std::string refused(DWORD error) {
    return "the printer refused the job" + (error != 0 ? ": " + system_reason(error) : "");
}

// `dots` at `per_inch` as inches with two decimals, rounded down. In whole numbers: a float
// printed with MinGW's printf makes its number conversion's locks on first use, and the first
// may come on the print thread while the process ends, under the exit lock those wait for.
std::string inches(int dots, int per_inch) {
    const long long hundredths = static_cast<long long>(dots) * 100 / per_inch;
    char            text[32];
    std::snprintf(text, sizeof text, "%lld.%02lld", hundredths / 100, hundredths % 100);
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
    const PrintPlace place = print_place(hundredths, across, down, room_x, room_y);
    // Cut off at the page's edge, the picture would be printed wrong and nobody told.
    if (!place.fits) {
        why = "its page has room for " + inches(room_x, across) + " x " + inches(room_y, down) +
              " in only";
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
        why = refused(error);
        return BACKEND_FAILED;
    }
    const PictureInfo info = picture_info();
    if (StartPage(dc) <= 0) {
        why = refused(GetLastError());
    } else {
        // Each picture pixel becomes a block of printer pixels: no smoothing between them.
        SetStretchBltMode(dc, COLORONCOLOR);
        const int rows = StretchDIBits(
            dc, place.x, place.y, place.wide, place.high, 0, 0, KIT_WIDTH, KIT_HEIGHT, picture,
            reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, SRCCOPY);
        if (rows == 0 || rows == static_cast<int>(GDI_ERROR)) {
            why = "cannot draw the picture: " + system_reason(GetLastError());
        }
        if (EndPage(dc) <= 0 && why.empty()) {
            why = refused(GetLastError());
        }
    }
    if (!why.empty()) {
        AbortDoc(dc);
        return BACKEND_FAILED;
    }
    if (EndDoc(dc) <= 0) {
        why = refused(GetLastError());
        return BACKEND_FAILED;
    }
    *job = id;
    return BACKEND_PRINTED;
}

}  // namespace

extern "C" int backend_print(const uint8_t* picture, int hundredths, bool choose, char* where,
                             size_t size, int* job) {
    *job = 0;
    // No owner: an owner on the window thread would be disabled while the dialog is up and share
    // its input queue with this thread; the window goes on answering and painting instead.
    PRINTDLGW pd{};
    pd.lStructSize = sizeof pd;
    pd.Flags       = PD_RETURNDC | PD_NOSELECTION | PD_NOPAGENUMS | PD_USEDEVMODECOPIESANDCOLLATE |
               (choose ? 0 : PD_RETURNDEFAULT);
    // With no printer the dialog would show only a box saying so, then take seconds to return as
    // if cancelled (4.5 s under Wine): the kit's own failure, and its box, say it at once.
    if (choose && no_printer_installed()) {
        std::snprintf(where, size, "%s", print_dialog_error(PDERR_NODEVICES).c_str());
        return BACKEND_FAILED;
    }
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
