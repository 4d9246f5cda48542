// The Windows backend's arithmetic of places and sizes.
#include "win32_layout.h"

#include <algorithm>

#include "backend.h"

PrintPlace print_place(int hundredths, int per_inch_x, int per_inch_y, int room_x, int room_y) {
    // In proportion: the height is three quarters of the width, in inches, each in its own dots.
    const int wide = MulDiv(hundredths, per_inch_x, 100);
    const int high = MulDiv(hundredths * 3, per_inch_y, 400);
    return {(room_x - wide) / 2, (room_y - high) / 2, wide, high, wide <= room_x && high <= room_y};
}

int window_scale(int dpi, SIZE frame, const MONITORINFO* monitor) {
    const RECT work = monitor != nullptr ? monitor->rcWork : RECT{0, 0, 0, 0};
    return core_scale_to_fit(core_scale_from_dpi(dpi), work.right - work.left,
                             work.bottom - work.top, frame.cx, frame.cy);
}

ConsolePlace beside_console(const RECT& console, SIZE window, const RECT& work) {
    const POINT stays = {console.left, console.top};
    const LONG  wide = console.right - console.left, high = console.bottom - console.top;
    // Along the console's side, kept on the work area.
    const LONG beside = std::max(work.top, std::min(console.top, work.bottom - window.cy));
    const LONG under  = std::max(work.left, std::min(console.left, work.right - window.cx));
    if (console.right + window.cx <= work.right) return {{console.right, beside}, stays};
    if (console.bottom + window.cy <= work.bottom) return {{under, console.bottom}, stays};
    if (console.left - window.cx >= work.left) return {{console.left - window.cx, beside}, stays};
    const POINT corner = {work.left, work.top};
    if (work.left + window.cx + wide <= work.right) {
        return {corner, {work.left + window.cx, work.top}};
    }
    if (work.top + window.cy + high <= work.bottom) {
        return {corner, {work.left, work.top + window.cy}};
    }
    return {corner, stays};
}
