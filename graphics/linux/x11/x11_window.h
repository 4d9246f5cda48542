// What the files of the kit's own X11 window say to each other: x11_window.cpp opens the window,
// presents the picture and serves its events; x11_hints.cpp tells the window manager what the
// window is and reads the desktop's scale; x11_keys.cpp turns key events into core_shortcut's
// terms. Every call is made on the window's thread.
#ifndef X11_WINDOW_H
#define X11_WINDOW_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "backend.h"

// Xlib's types, declared as Xlib.h does without its macros, so that this header goes anywhere.
struct _XDisplay;
union _XEvent;
using Display = struct _XDisplay;
using Window  = unsigned long;

// Before the window manager first sees `w` (some read them only then): its title, name and class
// (`program`), the close it asks for, a size fixed at `width` x `height`, no maximising, full
// screen or resizing; a frame with a title, a menu and a minimise button; and `icons` (`count`
// numbers: width, height, then 0xAARRGGBB pixels, for each icon) as _NET_WM_ICON.
void x11_set_manners(Display* display, Window w, const char* program, int width, int height,
                     const std::uint32_t* icons, std::size_t count);

// The X11 desktop's scale: GDK_SCALE where set, else the screen's Xft.dpi over 96.
int x11_desktop_scale(Display* display);

// Xft.dpi's value (empty: none) in the text of a resource database, read without Xlib's resource
// manager, which loads the locale's tables for it (0.4 ms and 0.3 MiB of a run): true where the
// text is of the plain kind desktops write, ASCII lines `name: value` with no continued line,
// escape or directive, whose only entry that could be Xft.dpi's or match it is spelt `Xft.dpi:`.
// The resource manager's answer is then the last such line's value, the blanks after the colon
// skipped, for no other entry can match more closely. False where the text is not so plain.
bool x11_plain_xft_dpi(const char* text, std::string& value);

// The same from the two texts, either of which may be null (not set): GDK_SCALE's value where it
// is a number from 1, which wins as in GTK, else Xft.dpi over 96, else 1.
extern "C" int x11_scale_from_texts(const char* xft_dpi, const char* gdk_scale);

// `scale` made as small as needed (never below 1) for the window at that scale, with the frame the
// window manager puts around it, to fit the screen's work area: _NET_WORKAREA of the desktop in
// view where a window manager sets it, else the whole screen; the frame from _NET_FRAME_EXTENTS,
// asked for with _NET_REQUEST_FRAME_EXTENTS where the manager supports it. Before `w` is mapped.
int x11_fit_scale(Display* display, Window w, int scale);

// Has the keys' repeats come as presses alone, and the keyboard's changes of layout reach Xlib;
// false when the server has no keyboard extension (the keys then go by their core symbols).
bool x11_keys_start(Display* display, Window w);

// A key pressed or released in the window, or an event of the keyboard extension: a press goes
// to core_shortcut. Returns whether the event was one of these.
bool x11_key_event(Display* display, union _XEvent& event);

// The window lost or gained the focus: the keys it saw held are forgotten.
void x11_keys_forget();

#endif  // X11_WINDOW_H
