// The X11 window's keys: a press's symbols in each of the keyboard's layouts (XKB groups), its
// modifiers and whether it is a repeat, handed to core_shortcut.
#include <X11/XKBlib.h>
#include <X11/keysym.h>

#include <algorithm>
#include <bitset>
#include <iterator>

#include "x11_window.h"

namespace {

// Key codes held down, to tell a key's own repeat from a press.
std::bitset<256> held;
bool             with_xkb  = false;
int              xkb_event = -1;  // the keyboard extension's event type

// Where a key is on a US keyboard, as a keysym, from its code as Linux's evdev gives it (every X
// server on Linux, Xvfb and XWayland included): for a keyboard with no Latin layout at all.
uint32_t us_position(unsigned code) {
    static const struct {
        unsigned first;
        char     row[11];
    } rows[] = {{10, "1234567890"}, {24, "qwertyuiop"}, {38, "asdfghjkl"}, {52, "zxcvbnm"}};
    for (const auto& r : rows) {
        const unsigned length = static_cast<unsigned>(std::char_traits<char>::length(r.row));
        if (code >= r.first && code < r.first + length) {
            return static_cast<uint32_t>(r.row[code - r.first]);
        }
    }
    static const struct {
        unsigned code;
        uint32_t sym;
    } keypad[] = {{79, XK_KP_7}, {80, XK_KP_8}, {81, XK_KP_9}, {83, XK_KP_4}, {84, XK_KP_5},
                  {85, XK_KP_6}, {87, XK_KP_1}, {88, XK_KP_2}, {89, XK_KP_3}, {90, XK_KP_0}};
    for (const auto& k : keypad) {
        if (k.code == code) return k.sym;
    }
    return 0;
}

void key_pressed(Display* display, const XKeyEvent& k, bool repeat) {
    core_key   key{};
    const auto code = static_cast<KeyCode>(k.keycode);
    if (with_xkb) {
        // The key's own layouts, its first two levels in each (Shift's, or Num Lock's on the
        // keypad), as the keyboard description holds them.
        while (key.groups < CORE_KEY_GROUPS &&
               XkbKeycodeToKeysym(display, code, key.groups, 0) != NoSymbol) {
            for (int level = 0; level < 2; ++level) {
                key.syms[key.groups][level] =
                    static_cast<uint32_t>(XkbKeycodeToKeysym(display, code, key.groups, level));
            }
            ++key.groups;
        }
        // A key with fewer layouts than the keyboard wraps the one in force round them.
        key.active = static_cast<int>(XkbGroupForCoreState(k.state)) % std::max(key.groups, 1);
    } else {
        XKeyEvent copy = k;
        for (int level = 0; level < 2; ++level) {
            key.syms[0][level] = static_cast<uint32_t>(XLookupKeysym(&copy, level));
        }
        key.groups = 1;
    }
    if (key.groups < CORE_KEY_GROUPS) key.syms[key.groups++][0] = us_position(k.keycode);
    // The modifiers held as the key went down; XKB's layouts put the third level's key on Mod5.
    const struct {
        unsigned mask, modifier;
    } modifiers[] = {{ControlMask, CORE_CTRL},
                     {ShiftMask, CORE_SHIFT},
                     {Mod1Mask, CORE_ALT},
                     {Mod5Mask, CORE_ALTGR}};
    unsigned with = 0;
    for (const auto& m : modifiers) {
        if ((k.state & m.mask) != 0) with |= m.modifier;
    }
    core_shortcut(core_key_meaning(&key), with, repeat);
}

}  // namespace

bool x11_keys_start(Display* display, Window /*w*/) {
    int opcode = 0, event = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
    with_xkb = XkbQueryExtension(display, &opcode, &event, &error, &major, &minor) == True;
    if (!with_xkb) return false;
    xkb_event = event;
    // A key held down then repeats as presses alone, each of a key already held.
    Bool detectable = False;
    XkbSetDetectableAutoRepeat(display, True, &detectable);
    // setxkbmap, or a desktop's switch of layouts, sends a new keyboard description.
    XkbSelectEvents(display, XkbUseCoreKbd, XkbNewKeyboardNotifyMask | XkbMapNotifyMask,
                    XkbNewKeyboardNotifyMask | XkbMapNotifyMask);
    return true;
}

bool x11_key_event(Display* display, XEvent& event) {
    if (event.type == KeyPress || event.type == KeyRelease) {
        const unsigned code = event.xkey.keycode & 255;
        if (event.type == KeyRelease) {
            // Without detectable repeats a held key sends a release and a press at the same time.
            XEvent next;
            if (XEventsQueued(display, QueuedAfterReading) > 0) {
                XPeekEvent(display, &next);
                if (next.type == KeyPress && next.xkey.keycode == event.xkey.keycode &&
                    next.xkey.time == event.xkey.time) {
                    return true;
                }
            }
            held.reset(code);
            return true;
        }
        const bool repeat = held.test(code);
        held.set(code);
        key_pressed(display, event.xkey, repeat);
        return true;
    }
    if (with_xkb && event.type == xkb_event) {
        auto& xkb = reinterpret_cast<XkbEvent&>(event);
        if (xkb.any.xkb_type == XkbNewKeyboardNotify || xkb.any.xkb_type == XkbMapNotify) {
            XkbRefreshKeyboardMapping(&xkb.map);
        }
        return true;
    }
    if (event.type == MappingNotify) {
        XRefreshKeyboardMapping(&event.xmapping);
        return true;
    }
    return false;
}

void x11_keys_forget() { held.reset(); }
