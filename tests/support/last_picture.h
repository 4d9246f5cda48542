// The picture a window showed at its very last moment, as an X server kept it: what a user saw
// just before the window went.
#ifndef LAST_PICTURE_H
#define LAST_PICTURE_H

#include <cstdint>
#include <string>
#include <vector>

// Watches the display of DISPLAY, from before the program starts, for the first top-level window
// titled `title`. Every top-level window draws into a pixmap of its own there (the Composite
// extension, as a compositing window manager has them), which this keeps once that window is
// mapped: the pixmap outlives the window, holding what it showed when it was unmapped.
class LastPicture {
  public:
    explicit LastPicture(const std::string& title);
    ~LastPicture();
    LastPicture(const LastPicture&)            = delete;
    LastPicture& operator=(const LastPicture&) = delete;

    // Why it cannot watch (no display, no Composite); empty when it can.
    const std::string& unable() const { return unable_; }

    // Waits up to `seconds` for the window to come and go; returns its pixels at its last
    // moment, 640x480 row by row as 0xRRGGBB, or empty if it did not come and go in time.
    std::vector<std::uint32_t> wait(double seconds);

  private:
    std::string       title_;
    std::string       unable_;
    struct _XDisplay* display_ = nullptr;
};

#endif  // LAST_PICTURE_H
