// What the window tests need of X11: a private Xvfb, the kit's window, and its pixels.
#ifndef X11_SCREEN_H
#define X11_SCREEN_H

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "picture.h"

// Starts a private Xvfb for this test process before the first test and stops it after the
// last; DISPLAY points at it in between, so no test touches the user's own display.
void use_private_xvfb();

// An Xvfb of one's own with one screen ("WIDTHxHEIGHTxDEPTH") and Xvfb's `options`, stopped with
// the object.
class Xvfb {
  public:
    explicit Xvfb(const std::string& screen, const std::vector<std::string>& options = {});
    ~Xvfb();
    Xvfb(const Xvfb&)            = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    const std::string& display() const { return display_; }  // ":N", empty if it did not start

    // Stops the server where it stands (SIGSTOP), as a server that no longer answers, or lets
    // it go on.
    void freeze(bool frozen);

  private:
    int         pid_ = -1;
    std::string display_;
};

// The RGB of each of the 16 colours, as the window must show them: 0xRRGGBB.
extern const std::uint32_t palette_rgb[16];

// An X11 window id; Xlib itself stays out of the tests, its macros clash with GoogleTest.
using WindowId = unsigned long;

struct Geometry {
    int x, y, width, height;
};

class X11Screen {
  public:
    X11Screen();
    explicit X11Screen(const std::string& display);  // ":N"; the default is DISPLAY
    ~X11Screen();
    X11Screen(const X11Screen&)            = delete;
    X11Screen& operator=(const X11Screen&) = delete;

    // The top-level window titled `title`, waiting up to `seconds` for it to be on screen (mapped);
    // 0 if none came.
    WindowId find_window(const std::string& title, double seconds = 10);

    // Position on the screen and size of the window's drawing area.
    Geometry geometry(WindowId w);

    // Whether the window tells the window manager it cannot be resized.
    bool fixed_size(WindowId w);

    // The window's pixels, row by row, as 0xRRGGBB (each channel scaled to 8 bits whatever the
    // screen's depth); empty if the window is gone.
    std::vector<std::uint32_t> pixels(WindowId w, int width, int height);

    // Moves the pointer to (x, y) of the screen and, if `click`, presses and releases button 1.
    void point(int x, int y, bool click = false);

    // Presses and releases `key`, or Ctrl+`key`, in the window, as a user at the keyboard does.
    void press(WindowId w, char key, bool ctrl = false);
    void press_ctrl(WindowId w, char key) { press(w, key, true); }

    // Maps a white window of another client over part of the screen, and takes it away.
    WindowId cover(const Geometry& where);
    void     uncover(WindowId cover);

    // Asks the window to close, as a window manager does for the close button or Alt+F4.
    void request_close(WindowId w);

    // The root window, parent of every top-level window and of the window managers' frames.
    WindowId root();

    // Waits up to `seconds` for a window manager to take a window of this connection's own
    // (one that starts up may drop the windows that come meanwhile); returns whether it did.
    bool window_manager_ready(double seconds = 10);

    // A 32-bit property of the window as its numbers, or as the names of the atoms it holds;
    // empty when the window has none.
    std::vector<unsigned long> property(WindowId w, const std::string& name);
    std::vector<std::string>   atoms(WindowId w, const std::string& name);

    // Asks the window manager to add (or remove) the states `first` and `second` (such as
    // "_NET_WM_STATE_FULLSCREEN") to the window, as a pager or wmctrl does.
    void request_state(WindowId w, bool add, const std::string& first,
                       const std::string& second = "");

    // Gives the keyboard the layouts that setxkbmap's `args` name ("-layout", "us,ru"...), as a
    // desktop's keyboard settings do; returns why not, empty once done.
    std::string set_layouts(const std::vector<std::string>& args);

    // The key that gives `keysym` (a name such as "s" or "KP_4") in the keyboard's first layout.
    int keycode(const std::string& keysym);

    // Puts layout `group` (0 the first) of the keyboard in force, as a layout switch does.
    void lock_group(int group);

    // The top-level window at (x, y) of the screen (a compositor's output, say); 0 if none.
    WindowId window_at(int x, int y);

    // Gives the window the keyboard.
    void focus(WindowId w);

    // Gives the window the keyboard, then presses and releases Ctrl with the key `keycode`
    // through XTest, as a user at the keyboard does: the X server gives it the layout in force.
    void type_ctrl(WindowId w, int keycode);

    // The same with the keys that give the keysyms `modifiers` ("Control_L", "ISO_Level3_Shift")
    // held, the key staying down for `hold` seconds: long enough (the X server waits 660 ms), the
    // server repeats it as a key held down does.
    void type(WindowId w, const std::vector<std::string>& modifiers, int keycode, double hold = 0);

    // Presses (or releases) the key `keycode` through XTest, in whichever window has the keyboard.
    void key(int keycode, bool down);

    // Sends the window a window manager's _NET_WM_PING and waits up to `seconds` for the answer
    // on the root window; returns whether it came.
    bool answers_ping(WindowId w, double seconds);

    // Turns Num Lock on or off, as its key does.
    void set_num_lock(bool on);

    // Resizes the window, as a window manager may whatever size the window asks for.
    void resize(WindowId w, int width, int height);

    // Paints the whole window `rgb` (0xRRGGBB) from outside: only the window's own drawing puts
    // its picture back.
    void paint_over(WindowId w, std::uint32_t rgb);

    // Sets a 32-bit CARDINAL property of the window to `values`, as a window manager sets the
    // root's _NET_WORKAREA, say.
    void set_cardinals(WindowId w, const std::string& name, const std::vector<long>& values);

    // Replaces the screen's resource database (the root window's RESOURCE_MANAGER, as xrdb
    // leaves it), which clients read when they connect: "Xft.dpi: 192\n", say.
    void set_resources(const std::string& resources);

  private:
    struct _XDisplay* display_;
    unsigned long     key_time_ = 0;  // of the last key event sent, in ms
};

// The first pixel, row by row, where `pixels` (640x480) does not show the palette colour of
// `expected`. Each channel may be off by `tolerance` (a shallow screen's rounding), black never.
// Empty when there is none.
std::string first_difference(const std::vector<std::uint32_t>& pixels,
                             const picture::Surface& expected, int tolerance = 0);

// Where `pixels` (640x480) differs from the checked-in picture: the field in its palette
// colours, black elsewhere. Empty when it does not.
std::string first_difference_from_picture(const std::vector<std::uint32_t>& pixels,
                                          int                               tolerance = 0);

// Whether the picture must be on screen by now: for a test that paints it itself, from the
// start (no function); for a program, once it waits for its line (picture_due in child_process.h).
using Due = std::function<bool()>;

// Tells a wait for the picture when to give up before its time is out: once the picture is due
// and the screen has shown one same wrong picture for two seconds since. A broken picture fails
// in seconds; a slow one, still changing, is given its time.
class GiveUp {
  public:
    explicit GiveUp(Due due) : due_(std::move(due)) {}

    // Whether to stop, given what the screen shows now (not yet the picture).
    bool now(const std::vector<std::uint32_t>& shown);

  private:
    Due                                   due_;
    bool                                  due_seen_ = false;
    std::vector<std::uint32_t>            last_;
    std::chrono::steady_clock::time_point since_;
};

// The first place where `pixels` (640*scale x 480*scale) does not show `expected` at `scale`:
// each picture pixel a uniform scale x scale block of exactly its palette colour. Empty when
// there is none.
std::string first_difference_at_scale(const std::vector<std::uint32_t>& pixels,
                                      const picture::Surface& expected, int scale);

// Waits for the window to show the whole of `expected` (by default the checked-in picture), for
// `seconds` at most and less as GiveUp says; returns the last difference seen, empty on success.
std::string wait_for_picture(X11Screen& screen, WindowId w, const Due& due = {},
                             double seconds = 10, int tolerance = 0);
std::string wait_for_picture(X11Screen& screen, WindowId w, const picture::Surface& expected,
                             const Due& due = {}, double seconds = 10, int tolerance = 0);

// The same for the checked-in picture at `scale`.
std::string wait_for_picture_at_scale(X11Screen& screen, WindowId w, int scale, const Due& due = {},
                                      double seconds = 10);

#endif  // X11_SCREEN_H
