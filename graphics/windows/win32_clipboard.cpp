// Copying the picture on Windows: a bottom-up 8-bit DIB of the 16 colours and the kit's own PNG
// bytes, both exact, put on the clipboard by the window's thread.
#include "win32_clipboard.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "backend.h"
#include "picture_file.h"
#include "win32_picture.h"
#include "win32_text.h"

namespace {

// Moveable memory holding `bytes`, as the clipboard takes it; nullptr if there is none.
HGLOBAL global_copy(const void* bytes, size_t count) {
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, count);
    void*   at     = memory != nullptr ? GlobalLock(memory) : nullptr;
    if (at == nullptr) {
        if (memory != nullptr) GlobalFree(memory);
        return nullptr;
    }
    std::memcpy(at, bytes, count);
    GlobalUnlock(memory);
    return memory;
}

// The picture as CF_DIB holds it: the header, the 16 colours, then the rows bottom first, the
// order every program reads (the top-down kind, a negative height, many do not).
std::string dib_bytes(const std::uint8_t* picture) {
    PictureInfo info        = picture_info();
    info.header.biHeight    = KIT_HEIGHT;
    info.header.biSizeImage = KIT_WIDTH * KIT_HEIGHT;
    std::string bytes(reinterpret_cast<const char*>(&info), sizeof info);
    // Rows of 640 bytes need no padding to the DIB's 4-byte rows.
    for (int y = KIT_HEIGHT - 1; y >= 0; --y) {
        bytes.append(reinterpret_cast<const char*>(picture) + static_cast<size_t>(y) * KIT_WIDTH,
                     KIT_WIDTH);
    }
    return bytes;
}

}  // namespace

bool put_on_clipboard(HWND owner, const std::uint8_t* picture, char* why, std::size_t size) {
    // Registered once by the system for every program that asks; the same number in each.
    const UINT png_format = RegisterClipboardFormatW(L"PNG");
    if (png_format == 0)
        return system_failure(why, size, "no PNG clipboard format", GetLastError());
    std::string dib, png;
    try {
        dib = dib_bytes(picture);
        png = png_file(picture, KIT_WIDTH, KIT_HEIGHT, core_palette, 16);
    } catch (const std::exception& e) {
        std::snprintf(why, size, "%s", e.what());
        return false;
    }
    // Another program may hold the clipboard open for a moment, as clipboard managers do.
    bool opened = false;
    for (int i = 0; i < 10 && !(opened = OpenClipboard(owner) != FALSE); ++i) Sleep(10);
    if (!opened) {
        std::snprintf(why, size, "another program has the clipboard open");
        return false;
    }
    if (!EmptyClipboard()) {
        const DWORD error = GetLastError();
        CloseClipboard();
        return system_failure(why, size, "cannot empty the clipboard", error);
    }
    const struct {
        UINT               format;
        const std::string& bytes;
    } formats[] = {{CF_DIB, dib}, {png_format, png}};
    for (const auto& f : formats) {
        HGLOBAL memory = global_copy(f.bytes.data(), f.bytes.size());
        // The clipboard owns the memory once it has taken it.
        if (memory == nullptr || SetClipboardData(f.format, memory) == nullptr) {
            const DWORD error = GetLastError();
            if (memory != nullptr) GlobalFree(memory);
            CloseClipboard();
            return system_failure(why, size, "the clipboard refused the picture", error);
        }
    }
    if (!CloseClipboard())
        return system_failure(why, size, "cannot close the clipboard", GetLastError());
    return true;
}
