// The Linux backend's roads to a window: each is a table of the window's own calls, as
// core/backend.h describes the backend_ calls of the same names; linux_backend.cpp implements the
// backend_ calls by choosing a road in backend_open and taking it from then on.
#ifndef LINUX_BACKEND_H
#define LINUX_BACKEND_H

#include <cstddef>
#include <cstdint>

struct LinuxRoad {
    bool (*open)(char* reason, std::size_t size);
    bool (*present)(const std::uint8_t* picture, char* reason, std::size_t size);
    void (*wait)(int timeout_ms);
    void (*wake)();
    void (*close)();
    bool (*copy)(const std::uint8_t* picture, char* why, std::size_t size);
};

// The kit's own Wayland window: wayland_window.cpp. wayland_connect first: false, with why, when
// no compositor answers where WAYLAND_DISPLAY says (or gives what the window needs).
extern const LinuxRoad wayland_road;
bool                   wayland_connect(char* why, std::size_t size);

// SDL2's window, on X11 (with Xlib beside it) and on Wayland through SDL: sdl_window.cpp.
extern const LinuxRoad sdl_road;

// What SDL's road settles while the process is single-threaded (its environment).
void sdl_prepare();

// Whether SDL's road failed for want of a display (SDL came to a driver that shows nothing).
bool sdl_found_no_display();

#endif  // LINUX_BACKEND_H
