// A private Wayland compositor for the window tests: weston on the x11 backend, drawing into the
// test's own Xvfb, with --debug so that weston-screenshooter may read its output back.
#ifndef WESTON_H
#define WESTON_H

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "child_process.h"
#include "x11_screen.h"

class Weston {
  public:
    // ":N"; at `scale` its output has that many device pixels to each of its own. With
    // `xwayland` it serves X11 clients too, through its XWayland.
    explicit Weston(const std::string& x_display, int scale = 1, bool xwayland = false);
    ~Weston();
    Weston(const Weston&)            = delete;
    Weston& operator=(const Weston&) = delete;

    // Empty once it accepts clients; otherwise what went wrong, with its log.
    const std::string& failure() const { return failure_; }

    // How to start a client of this compositor alone: its socket set, no X display.
    ChildOptions client() const;

    // Its XWayland's display (":N", the first free number, as its log says), empty without one.
    std::string xwayland_display() const;

    // Its whole output, row by row as 0xRRGGBB; empty if no screenshot came.
    std::vector<std::uint32_t> screenshot(int& width, int& height);

    // Waits up to `seconds`, and less as GiveUp says, for a screenshot that shows the picture,
    // its drawing area pixel for pixel (at the output's scale, each picture pixel a uniform
    // block); returns the last difference seen, empty on success, and where it is in device
    // pixels.
    std::string wait_for_picture(Geometry& where, const Due& due, double seconds = 10);

    // Rests the pointer of `screen` (the X display it draws into) where it covers no window and
    // shows nothing: on its panel's middle. At the panel's left end, on the launcher, it would
    // bring up the launcher's tooltip a moment later, over the title bar of a window placed near
    // the top.
    void rest_pointer(X11Screen& screen) const;

    // Ends it at once, as a crash would.
    void kill_now();

    // Stops it (SIGSTOP: its clients' connections stay open, unanswered), or lets it go on.
    void pause(bool stopped);

  private:
    pid_t       pid_   = -1;
    int         scale_ = 1;
    std::string dir_;  // its XDG_RUNTIME_DIR, with the log and the screenshots
    std::string failure_;
};

#endif  // WESTON_H
