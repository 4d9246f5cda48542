// The one table of shortcut cases that every Linux window is tested against (the X11 window
// under Xvfb, the Wayland window on weston), and typing a case into a window.
#ifndef KEY_CASES_H
#define KEY_CASES_H

#include <ostream>
#include <string>
#include <vector>

#include "child_process.h"
#include "x11_screen.h"

struct KeyCase {
    const char*              what;      // a name fit for a test's
    std::vector<std::string> layouts;   // setxkbmap's arguments
    int                      in_force;  // the layout locked in force
    bool                     num_lock;
    std::vector<std::string> held;  // modifiers' keysyms
    const char*              key;   // the keysym of the key typed, in the first layout
    double                   hold;  // seconds held down: the X server repeats it
    const char* says;  // after "intrf5tr: "; "saved" for the first save; "" for nothing
    // The keysym, in the first layout, of the key that means S in the layout in force, for the
    // closing Ctrl+S: null for "s" (Cyrillic_yeru where the first layout is Russian).
    const char* marker = nullptr;
};

inline std::ostream& operator<<(std::ostream& out, const KeyCase& c) { return out << c.what; }

// One rule on every layout: Ctrl with neither Alt nor AltGr, the key's meaning from the layout in
// force or else the first Latin one, the keypad's digits with Num Lock on or off, a held key once.
// Prints go to a stand-in lp (with_stand_in_lp), which names queue "q".
extern const std::vector<KeyCase> key_cases;

// Types the case's keys into `w`, which takes the X display's keys for the program, then Ctrl
// with the key that means S in the case's layouts: once its line has come, anything the case's
// keys did has been said before it. Returns what `program` said meanwhile; `expected` gets what
// it should have said. `dir` is the program's folder, where it saves.
std::string type_key_case(const KeyCase& c, X11Screen& screen, WindowId w, ChildProcess& program,
                          const std::string& dir, std::string& expected);

#endif  // KEY_CASES_H
