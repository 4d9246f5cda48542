// A private sway for the window tests, the compositor that draws its windows' frames itself: on
// no screen (its headless backend, pixman), run as nobody since it refuses root; read back with
// grim and typed into with wtype.
#ifndef SWAY_H
#define SWAY_H

#include <sys/types.h>

#include <string>

#include "child_process.h"
#include "screenshot_picture.h"

class Sway {
  public:
    // With `scale` (sway's own words: "1.5"), its output of 1024 x 768 of the desktop's units
    // has that many device pixels to each of them; empty: sway's default output.
    explicit Sway(const std::string& scale = "");
    ~Sway();
    Sway(const Sway&)            = delete;
    Sway& operator=(const Sway&) = delete;

    // Empty once it accepts clients; otherwise what went wrong, with its log.
    const std::string& failure() const { return failure_; }

    // How to start a client of it alone: its socket set, no X display.
    ChildOptions client() const;

    // Says `command` to it as swaymsg would (a message of `type`: "command", "get_outputs" or
    // "get_tree"); returns its answer, empty if it failed.
    std::string message(const std::string& type, const std::string& command = "") const;

    // Its output `output` ("HEADLESS-1"; empty: the only one), in device pixels, through grim;
    // empty if no screenshot came.
    Shot screenshot(const std::string& output = "") const;

    // Types Ctrl with the key of `letter` on a keyboard of its own (wtype), into the window that
    // has the focus; returns whether wtype did.
    bool type_ctrl(char letter) const;

  private:
    pid_t       pid_ = -1;
    std::string dir_;     // its XDG_RUNTIME_DIR, with its config and log
    std::string socket_;  // its clients' socket there
    std::string failure_;
};

#endif  // SWAY_H
