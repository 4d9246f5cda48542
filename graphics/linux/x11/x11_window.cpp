// Xlib beside SDL, for the Linux backend's X11 window: what SDL does not say to the window
// manager, the desktop's scale, the screen's depth, the keys in every layout, the connection lost.
#include "x11_window.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xresource.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

// Xlib calls this from whichever thread finds the connection broken; it must not return.
int connection_lost(Display* display) {
    char reason[256];
    std::snprintf(reason, sizeof reason, "lost the connection to the X server %s",
                  DisplayString(display));
    desktop_display_lost(reason);
}

// Motif's window manager hints: what the window manager may do with the window, and what its
// frame shows. Most window managers read them (openbox and icewm do); SDL sets only the frame.
enum : long {
    motif_functions   = 1 << 0,
    motif_decorations = 1 << 1,
    // Functions.
    motif_move     = 1 << 2,
    motif_minimise = 1 << 3,
    motif_close    = 1 << 5,
    // Decorations.
    motif_border        = 1 << 1,
    motif_title         = 1 << 3,
    motif_menu          = 1 << 4,
    motif_minimise_icon = 1 << 5,
};

// A whole text as a finite number; false for an empty, partial or out-of-range one.
bool number_in(const char* text, double& value) {
    if (text == nullptr) return false;
    while (*text == ' ' || *text == '\t') ++text;
    if (*text == '\0') return false;
    char* end = nullptr;
    errno     = 0;
    value     = std::strtod(text, &end);
    while (*end == ' ' || *end == '\t') ++end;
    return *end == '\0' && errno == 0 && std::isfinite(value);
}

// A 32-bit property of `w` as numbers (Xlib hands them over as longs); empty when it has none.
std::vector<long> numbers(Display* display, Window w, const char* name) {
    Atom              type   = 0;
    int               format = 0;
    unsigned long     count = 0, left = 0;
    unsigned char*    data = nullptr;
    std::vector<long> values;
    if (XGetWindowProperty(display, w, XInternAtom(display, name, False), 0, 1 << 16, False,
                           AnyPropertyType, &type, &format, &count, &left, &data) == Success &&
        data != nullptr && format == 32) {
        const auto* longs = reinterpret_cast<const long*>(data);
        values.assign(longs, longs + count);
    }
    if (data != nullptr) XFree(data);
    return values;
}

// The frame's left, right, top and bottom widths that the window manager will put around the
// unmapped `w`, where it says so on request; empty otherwise.
std::vector<long> frame_extents(Display* display, Window w, Window root) {
    const auto supported = numbers(display, root, "_NET_SUPPORTED");
    const auto request =
        static_cast<long>(XInternAtom(display, "_NET_REQUEST_FRAME_EXTENTS", False));
    if (std::find(supported.begin(), supported.end(), request) == supported.end()) return {};
    XEvent e{};
    e.xclient.type         = ClientMessage;
    e.xclient.window       = w;
    e.xclient.message_type = static_cast<Atom>(request);
    e.xclient.format       = 32;
    XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    // Its answer is a property of the window, which SDL hears of too: it is read, not waited for
    // as an event, which would take the event from SDL.
    for (int tries = 0; tries < 100; ++tries) {
        XSync(display, False);
        auto extents = numbers(display, w, "_NET_FRAME_EXTENTS");
        if (extents.size() >= 4) return extents;
        struct timespec pause = {0, 5'000'000};
        nanosleep(&pause, nullptr);
    }
    return {};
}

// The key last pressed, as the X server sent it.
struct PressedKey {
    Display*     display = nullptr;
    unsigned int keycode = 0, state = 0;
};
PressedKey pressed;

}  // namespace

void x11_watch_connection() {
    // The default handler prints two lines and calls exit, whose exit handlers would then wait
    // for the window thread that is stuck in Xlib.
    XSetIOErrorHandler(connection_lost);
}

void x11_set_manners(Display* display, Window w, const std::uint32_t* icons, std::size_t count) {
    // The fixed size hints SDL sets say the same to window managers that read only those.
    long motif[5] = {motif_functions | motif_decorations, motif_move | motif_minimise | motif_close,
                     motif_border | motif_title | motif_menu | motif_minimise_icon, 0, 0};
    const Atom motif_atom = XInternAtom(display, "_MOTIF_WM_HINTS", False);
    XChangeProperty(display, w, motif_atom, motif_atom, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(motif), 5);
    // Format 32 properties travel as C longs, whatever their width.
    const std::vector<long> icon(icons, icons + count);
    XChangeProperty(display, w, XInternAtom(display, "_NET_WM_ICON", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(icon.data()),
                    static_cast<int>(icon.size()));
}

int x11_desktop_scale(Display* display) {
    // GNOME and KDE set Xft.dpi in the screen's resource database for their scaling.
    std::string dpi;
    if (const char* resources = XResourceManagerString(display)) {
        XrmInitialize();
        XrmDatabase database = XrmGetStringDatabase(resources);
        char*       type     = nullptr;
        XrmValue    value{};
        if (database != nullptr &&
            XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) == True &&
            value.addr != nullptr) {
            dpi.assign(value.addr, strnlen(value.addr, value.size));
        }
        if (database != nullptr) XrmDestroyDatabase(database);
    }
    return x11_scale_from_texts(dpi.empty() ? nullptr : dpi.c_str(), std::getenv("GDK_SCALE"));
}

extern "C" int x11_scale_from_texts(const char* xft_dpi, const char* gdk_scale) {
    double value = 0;
    // A GDK_SCALE below 1 counts as unset.
    if (number_in(gdk_scale, value) && value >= 1) return core_scale_from_factor(value);
    if (number_in(xft_dpi, value)) return core_scale_from_dpi(value);
    return 1;
}

int x11_fit_scale(Display* display, Window w, int scale) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, w, &attributes) == 0) return scale;
    const Window root = RootWindowOfScreen(attributes.screen);
    // _NET_WORKAREA holds x, y, width and height for each desktop.
    int        wide = WidthOfScreen(attributes.screen), high = HeightOfScreen(attributes.screen);
    const auto area    = numbers(display, root, "_NET_WORKAREA");
    const auto current = numbers(display, root, "_NET_CURRENT_DESKTOP");
    size_t     desktop = current.empty() ? 0 : static_cast<size_t>(current[0]);
    if (desktop >= area.size() / 4) desktop = 0;
    if (area.size() >= 4) {
        wide = static_cast<int>(area[desktop * 4 + 2]);
        high = static_cast<int>(area[desktop * 4 + 3]);
    }
    const auto frame = frame_extents(display, w, root);
    return frame.empty()
               ? core_scale_to_fit(scale, wide, high, 0, 0)
               : core_scale_to_fit(scale, wide, high, static_cast<int>(frame[0] + frame[1]),
                                   static_cast<int>(frame[2] + frame[3]));
}

bool x11_screen_too_shallow(Display* display, Window w, char* reason, std::size_t size) {
    // SDL shows nothing on an X screen of fewer than 15 bits, through GL neither, and says only
    // that it knows no pixel format for it.
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, w, &attributes) == 0 || attributes.depth >= 15) return false;
    std::snprintf(reason, size,
                  "the window needs a screen of 15 bits or more, and this X screen has %d",
                  attributes.depth);
    return true;
}

void x11_note_key(const XEvent& event) {
    if (event.type != KeyPress) return;
    const XKeyEvent& k = event.xkey;
    pressed            = {k.display, k.keycode, k.state};
}

bool x11_take_key(core_key& key, unsigned& modifiers) {
    const PressedKey p = pressed;
    pressed            = {};
    if (p.display == nullptr) return false;
    key             = {};
    const auto code = static_cast<KeyCode>(p.keycode);
    // The key's own layouts, its first two levels in each (Shift's, or Num Lock's on the
    // keypad), as the keyboard description holds them.
    while (key.groups < CORE_KEY_GROUPS &&
           XkbKeycodeToKeysym(p.display, code, key.groups, 0) != NoSymbol) {
        for (int level = 0; level < 2; ++level) {
            key.syms[key.groups][level] =
                static_cast<uint32_t>(XkbKeycodeToKeysym(p.display, code, key.groups, level));
        }
        ++key.groups;
    }
    // A key with fewer layouts than the keyboard wraps the one in force round them.
    key.active = static_cast<int>(XkbGroupForCoreState(p.state)) % std::max(key.groups, 1);
    // The modifiers held as the key went down; XKB's layouts put the third level's key on Mod5.
    const struct {
        unsigned mask, modifier;
    } held[]  = {{ControlMask, CORE_CTRL},
                 {ShiftMask, CORE_SHIFT},
                 {Mod1Mask, CORE_ALT},
                 {Mod5Mask, CORE_ALTGR}};
    modifiers = 0;
    for (const auto& h : held) {
        if ((p.state & h.mask) != 0) modifiers |= h.modifier;
    }
    // A display without the keyboard extension tells nothing.
    return key.groups > 0;
}
