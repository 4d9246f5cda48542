// What the X11 window tells the window manager, and what it reads of the desktop: its scale,
// the room on the screen and the frame the window manager puts round the window.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "x11_window.h"

namespace {

// Motif's window manager hints: what the window manager may do with the window, and what its
// frame shows. Most window managers read them (openbox and icewm do).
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
    // Its answer is a property of the window, read rather than waited for as an event: a manager
    // that supports the request may still not answer it.
    for (int tries = 0; tries < 100; ++tries) {
        XSync(display, False);
        auto extents = numbers(display, w, "_NET_FRAME_EXTENTS");
        if (extents.size() >= 4) return extents;
        struct timespec pause = {0, 5'000'000};
        nanosleep(&pause, nullptr);
    }
    return {};
}

}  // namespace

void x11_set_manners(Display* display, Window w, const char* program, int width, int height,
                     const std::uint32_t* icons, std::size_t count) {
    XSizeHints* size   = XAllocSizeHints();
    XWMHints*   wm     = XAllocWMHints();
    XClassHint* class_ = XAllocClassHint();
    if (size != nullptr) {
        size->flags     = PPosition | PMinSize | PMaxSize | PBaseSize;
        size->min_width = size->max_width = size->base_width = width;
        size->min_height = size->max_height = size->base_height = height;
    }
    if (wm != nullptr) {
        wm->flags         = InputHint | StateHint;
        wm->input         = True;
        wm->initial_state = NormalState;
    }
    // The class is the desktop entry's StartupWMClass, which ties the window to its icon there.
    std::string name = program, klass = "intrf5tr";
    if (class_ != nullptr) {
        class_->res_name  = name.data();
        class_->res_class = klass.data();
    }
    // WM_NAME, WM_ICON_NAME, WM_CLIENT_MACHINE, WM_LOCALE_NAME, and the names' UTF-8 forms. The
    // title is ASCII, the same bytes as STRING and as UTF-8: no conversion, which would load X's
    // locale files (a millisecond of every start).
    char*         titles[] = {const_cast<char*>(core_title)};
    XTextProperty title{};
    const bool    named = XStringListToTextProperty(titles, 1, &title) != 0;
    XSetWMProperties(display, w, named ? &title : nullptr, named ? &title : nullptr, nullptr, 0,
                     size, wm, class_);
    if (named) XFree(title.value);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    for (const char* property : {"_NET_WM_NAME", "_NET_WM_ICON_NAME"}) {
        XChangeProperty(display, w, XInternAtom(display, property, False), utf8, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(core_title),
                        static_cast<int>(std::strlen(core_title)));
    }
    XFree(size);
    XFree(wm);
    XFree(class_);
    Atom protocols[] = {XInternAtom(display, "WM_DELETE_WINDOW", False),
                        XInternAtom(display, "_NET_WM_PING", False)};
    XSetWMProtocols(display, w, protocols, 2);
    // With WM_CLIENT_MACHINE, the process a window manager may end when the window hangs.
    const long pid = static_cast<long>(getpid());
    XChangeProperty(display, w, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
    const Atom normal = XInternAtom(display, "_NET_WM_WINDOW_TYPE_NORMAL", False);
    XChangeProperty(display, w, XInternAtom(display, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&normal), 1);
    // The size hints say the same to window managers that read only those.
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

bool x11_plain_xft_dpi(const char* text, std::string& value) {
    value.clear();
    for (const char* c = text; *c != '\0'; ++c) {
        if (static_cast<unsigned char>(*c) >= 0x80 || *c == '\\') return false;
    }
    constexpr std::string_view entry = "Xft.dpi:";
    constexpr std::string_view blank = " \t";
    for (std::string_view rest = text; !rest.empty();) {
        const size_t     end  = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest                  = end == std::string_view::npos ? "" : rest.substr(end + 1);
        const size_t start    = line.find_first_not_of(blank);
        if (start == std::string_view::npos) continue;
        line.remove_prefix(start);
        if (line.front() == '!') continue;
        if (line.substr(0, entry.size()) == entry) {
            line.remove_prefix(entry.size());
            const size_t from = line.find_first_not_of(blank);
            value.assign(from == std::string_view::npos ? std::string_view() : line.substr(from));
            continue;
        }
        // Another entry, unless its name (a directive's is none) could be Xft.dpi's or match it.
        std::string_view name = line.substr(0, line.find(':'));
        name                  = name.substr(0, name.find_last_not_of(blank) + 1);
        const bool plain =
            name.find_first_not_of(
                "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-.*?") ==
            std::string_view::npos;
        const auto ends = [&](std::string_view tail) {
            return name.size() >= tail.size() && name.substr(name.size() - tail.size()) == tail;
        };
        if (!plain || ends("dpi") || ends("Dpi") || ends("?") || ends(".") || ends("*")) {
            return false;
        }
    }
    return true;
}

int x11_desktop_scale(Display* display) {
    // GNOME and KDE set Xft.dpi in the screen's resource database for their scaling.
    std::string dpi;
    const char* resources = XResourceManagerString(display);
    if (resources != nullptr && !x11_plain_xft_dpi(resources, dpi)) {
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
