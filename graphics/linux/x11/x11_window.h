// What the Linux backend does with Xlib itself, beside SDL, where its window is an X11 one: the
// window manager's hints and the icon, the desktop's scale, the screen's depth, the keys' symbols
// in every layout, and the connection's loss.
#ifndef X11_WINDOW_H
#define X11_WINDOW_H

#include <cstddef>
#include <cstdint>

#include "backend.h"

// Xlib's types, declared as Xlib.h does without its macros, so that this header goes anywhere.
struct _XDisplay;
union _XEvent;
using Display = struct _XDisplay;
using Window  = unsigned long;

// From now on a broken connection to the X server ends the process through
// desktop_display_lost, whichever thread finds it.
void x11_watch_connection();

// Before the window manager first sees the window (some read them only then): no maximising,
// full screen or resizing; a frame with a title, a menu and a minimise button; and `icons`
// (`count` numbers: width, height, then 0xAARRGGBB pixels, for each icon) as _NET_WM_ICON.
void x11_set_manners(Display* display, Window w, const std::uint32_t* icons, std::size_t count);

// The X11 desktop's scale: GDK_SCALE where set, else the screen's Xft.dpi over 96.
int x11_desktop_scale(Display* display);

// The same from the two texts, either of which may be null (not set): GDK_SCALE's value where it
// is a number from 1, which wins as in GTK, else Xft.dpi over 96, else 1.
extern "C" int x11_scale_from_texts(const char* xft_dpi, const char* gdk_scale);

// `scale` made as small as needed (never below 1) for the window at that scale, with the frame the
// window manager puts around it, to fit the screen's work area: _NET_WORKAREA of the desktop in
// view where a window manager sets it, else the whole screen; the frame from _NET_FRAME_EXTENTS,
// asked for with _NET_REQUEST_FRAME_EXTENTS where the manager supports it. Before `w` is mapped.
int x11_fit_scale(Display* display, Window w, int scale);

// Whether the window's screen is too shallow for SDL to show anything (under 15 bits); says
// what the window needs into `reason` when it is.
bool x11_screen_too_shallow(Display* display, Window w, char* reason, std::size_t size);

// Keeps the symbols of a key press in every layout the keyboard has (SDL names keys after the
// layout in force when it started), for the key event SDL sends just after it.
void x11_note_key(const union _XEvent& event);

// The key last noted, taken: its symbols in each layout and its modifiers (CORE_ALTGR for the
// third level's); false when none was noted or the display has no keyboard extension.
bool x11_take_key(core_key& key, unsigned& modifiers);

#endif  // X11_WINDOW_H
