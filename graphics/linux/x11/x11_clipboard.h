// The picture on X11's CLIPBOARD selection, for the Linux backend's X11 window: owned by a window
// of the kit's own on the window's connection, whose events the window passes on. Every call is
// made on the window's thread. A run that never copies makes none of it.
#ifndef X11_CLIPBOARD_H
#define X11_CLIPBOARD_H

#include <cstddef>
#include <cstdint>

#include "x11_window.h"

// Puts `picture` (KIT_WIDTH x KIT_HEIGHT colour indices in core_palette) on the CLIPBOARD
// selection of `display` as the kit's PNG (image/png), answering TARGETS, TIMESTAMP and MULTIPLE
// too, from now on until another program takes the clipboard. On false writes why into `why`.
bool x11_clipboard_offer(Display* display, const std::uint8_t* picture, char* why,
                         std::size_t size);

// An X event the window does not handle itself: a request for the clipboard, or its loss.
void x11_clipboard_event(const union _XEvent& event);

// The program is ending: while the kit owns the clipboard and a clipboard manager runs (it owns
// the CLIPBOARD_MANAGER selection), hands the picture over (SAVE_TARGETS), serving the manager's
// requests meanwhile, so that it outlives the program. The picture counts as kept once the manager
// has answered, or once it has taken the clipboard itself with the picture; says on stderr when it
// refused, went away, or neither answered nor took it within a few seconds. `server_answers`
// false: the X server itself stopped answering, and the picture is not handed over.
void x11_clipboard_hand_over(bool server_answers);

#endif  // X11_CLIPBOARD_H
