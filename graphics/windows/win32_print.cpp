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
#include <string>

#include "backend.h"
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
