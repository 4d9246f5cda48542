// A private sway for the window tests, the compositor that draws its windows' frames itself: on
// no screen (its headless backend, pixman), run as nobody since it refuses root.
#ifndef SWAY_H
#define SWAY_H

#include <sys/types.h>

#include <string>

#include "child_process.h"

class Sway {
  public:
    Sway();
    ~Sway();
    Sway(const Sway&)            = delete;
    Sway& operator=(const Sway&) = delete;

    // Empty once it accepts clients; otherwise what went wrong, with its log.
    const std::string& failure() const { return failure_; }

    // How to start a client of it alone: its socket set, no X display.
    ChildOptions client() const;

    // Says `command` to it through swaymsg (a message of `type`, "command" or "get_tree", say);
    // returns what swaymsg printed, empty if it failed.
    std::string message(const std::string& type, const std::string& command = "") const;

  private:
    pid_t       pid_ = -1;
    std::string dir_;     // its XDG_RUNTIME_DIR, with its config and log
    std::string socket_;  // its clients' socket there
    std::string failure_;
};

#endif  // SWAY_H
