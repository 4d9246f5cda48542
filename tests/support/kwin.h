// A private KWin for the window tests: kwin_wayland nested on the test's X server at a scale of
// one's choice, a window there showing its output, which the tests read back from the X root.
// As root it runs from a copy of its binary (the installed one carries a file capability that
// root's kwin refuses), in a D-Bus session of its own.
#ifndef KWIN_H
#define KWIN_H

#include <sys/types.h>

#include <string>

#include "child_process.h"
#include "screenshot_picture.h"

class KWin {
  public:
    // On X display `x_display` (":N"), its output 1024 x 768 of the desktop's units at `scale`
    // ("1.5") device pixels each.
    KWin(const std::string& x_display, const std::string& scale);
    ~KWin();
    KWin(const KWin&)            = delete;
    KWin& operator=(const KWin&) = delete;

    // Empty once it accepts clients; otherwise what went wrong, with its log.
    const std::string& failure() const { return failure_; }

    // How to start a client of it alone: its socket set, no X display.
    ChildOptions client() const;

    // Its output as the X server shows it, in device pixels.
    Shot screenshot() const;

  private:
    pid_t       pid_ = -1;  // the D-Bus session's, leader of a process group with kwin
    std::string x_display_;
    int         width_ = 0, height_ = 0;  // its output in device pixels
    std::string dir_;                     // its home and XDG_RUNTIME_DIR, with the log
    std::string failure_;
};

#endif  // KWIN_H
