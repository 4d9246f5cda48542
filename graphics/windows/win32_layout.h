// The Windows backend's arithmetic of places and sizes, apart from the calls that feed it, so
// that tests can give it what no Wine setup has (unequal printer resolutions, a taskbar).
#ifndef WIN32_LAYOUT_H
#define WIN32_LAYOUT_H

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

// Where the picture goes on a printer's page, in its dots: `hundredths` of an inch wide and in
// proportion at `per_inch_x` x `per_inch_y` dots an inch, centred on the printable area of
// `room_x` x `room_y` dots. `fits` is false when the page has no room for it.
struct PrintPlace {
    int  x, y, wide, high;
    bool fits;
};
PrintPlace print_place(int hundredths, int per_inch_x, int per_inch_y, int room_x, int room_y);

// The window's scale at `dpi` with a frame of `frame` around the client area, on the monitor
// `monitor` describes (null: no limit): the density's whole number, or the largest below it
// whose window fits the monitor's work area (what the taskbar leaves).
int window_scale(int dpi, SIZE frame, const MONITORINFO* monitor);

// Where a window of outer size `window` goes so that it and the console window `console` are
// both seen whole on the work area `work`: beside the console on the right where there is room,
// else below it, else on its left; else the window at the work area's top-left corner and the
// console moved beside it on the right or below, where it fits (otherwise it stays).
struct ConsolePlace {
    POINT window, console;
};
ConsolePlace beside_console(const RECT& console, SIZE window, const RECT& work);

#endif  // WIN32_LAYOUT_H
