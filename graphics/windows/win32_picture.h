// The picture as GDI reads it, an 8-bit DIB of the 16 colours: for the window, printing and
// anything else of the Windows backend that hands the picture to Windows.
#ifndef WIN32_PICTURE_H
#define WIN32_PICTURE_H

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "backend.h"

// The picture's layout and palette, to pass as a BITMAPINFO.
struct PictureInfo {
    BITMAPINFOHEADER header;
    RGBQUAD          colours[16];
};

inline PictureInfo picture_info() {
    PictureInfo info{};
    info.header.biSize     = sizeof info.header;
    info.header.biWidth    = KIT_WIDTH;
    info.header.biHeight   = -KIT_HEIGHT;  // top row first, as the core keeps it
    info.header.biPlanes   = 1;
    info.header.biBitCount = 8;
    info.header.biClrUsed  = 16;
    for (int i = 0; i < 16; ++i) {
        info.colours[i] = {core_palette[i][2], core_palette[i][1], core_palette[i][0], 0};
    }
    return info;
}

#endif  // WIN32_PICTURE_H
