// The Linux backend's roads to a window: each is a table of the window's own calls, as
// core/backend.h describes the backend_ calls of the same names; linux_backend.cpp implements the
// backend_ calls by choosing a road in backend_open and taking it from then on.
#ifndef LINUX_BACKEND_H
#define LINUX_BACKEND_H

#include <poll.h>

#include <cstddef>
#include <cstdint>

struct LinuxRoad {
    bool (*open)(char* reason, std::size_t size);
    bool (*present)(const std::uint8_t* picture, char* reason, std::size_t size);
    void (*wait)(int timeout_us);
    void (*wake)();
    void (*close)();
    bool (*copy)(const std::uint8_t* picture, char* why, std::size_t size);
};

// poll, with its timeout in microseconds (-1: without limit).
int poll_for(pollfd* fds, nfds_t count, int timeout_us);

// The kit's own Wayland window: wayland_window.cpp. wayland_connect first: false, with why, when
// no compositor answers where WAYLAND_DISPLAY says (or gives what the window needs).
extern const LinuxRoad wayland_road;
bool                   wayland_connect(char* why, std::size_t size);

// The kit's own X11 window: x11/x11_window.cpp. x11_connect first: false, with why, when no X
// server answers where DISPLAY says; Xlib may have written its own reason on stderr then.
extern const LinuxRoad x11_road;
bool                   x11_connect(char* why, std::size_t size);

#endif  // LINUX_BACKEND_H
