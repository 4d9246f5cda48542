// The last picture of a window through the Composite extension: see last_picture.h.
#include "last_picture.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>
#include <poll.h>

#include <chrono>
#include <map>

namespace {

// A window that goes while the watcher asks about it is no failure of the watcher's.
int ignore_errors(Display*, XErrorEvent*) { return 0; }

// Tries WM_NAME first and falls back to _NET_WM_NAME when that is missing or empty; a window with
// neither gives an empty string.
std::string title_of(Display* display, Window w) {
    std::string title;
    char*       name = nullptr;
    if (XFetchName(display, w, &name) != 0 && name != nullptr) {
        title = name;
        XFree(name);
    }
    if (!title.empty()) return title;
    Atom           type   = None;
    int            format = 0;
    unsigned long  count = 0, after = 0;
    unsigned char* data = nullptr;
    // The length is in 32-bit units, so at most 4096 bytes are read. A property of another type
    // than UTF8_STRING gives a count of 0, hence an empty title.
    if (XGetWindowProperty(display, w, XInternAtom(display, "_NET_WM_NAME", False), 0, 1024, False,
                           XInternAtom(display, "UTF8_STRING", False), &type, &format, &count,
                           &after, &data) == Success &&
        data != nullptr) {
        title.assign(reinterpret_cast<const char*>(data), count);
        XFree(data);
    }
    return title;
}

// A channel of a TrueColor pixel, scaled to 8 bits with rounding.
std::uint32_t channel(unsigned long pixel, unsigned long mask) {
    // With no bit set, the search for the lowest one below would never end.
    if (mask == 0) return 0;
    int shift = 0;
    while ((mask >> shift & 1) == 0) ++shift;
    const unsigned long top = mask >> shift;
    // Adding half of `top` rounds to nearest: for mask 0xf800, `top` is 31, and a value of 16
    // gives (4080 + 15) / 31 = 132, where plain division would give 131.
    return static_cast<std::uint32_t>(((pixel & mask) >> shift) * 255 + top / 2) /
           static_cast<std::uint32_t>(top);
}

// The pixmap's pixels as 0xRRGGBB: on a TrueColor visual from the pixel's own bits (the
// window's colour map may have gone with its client), else through the colour map.
std::vector<std::uint32_t> read(Display* display, Pixmap pixmap, const XWindowAttributes& window) {
    constexpr int width = 640, height = 480;
    XImage*       image = XGetImage(display, pixmap, 0, 0, width, height, AllPlanes, ZPixmap);
    // A pixmap smaller than 640x480 fails here too, as XGetImage refuses an area outside it.
    if (image == nullptr) return {};
    const Visual*                          visual      = window.visual;
    const bool                             true_colour = visual->c_class == TrueColor;
    // Each distinct pixel value is converted once; through the colour map, each conversion costs a
    // round trip to the server.
    std::map<unsigned long, std::uint32_t> shown;
    std::vector<std::uint32_t>             out(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const unsigned long p  = XGetPixel(image, x, y);
            auto                it = shown.find(p);
            if (it == shown.end()) {
                std::uint32_t rgb = 0;
                if (true_colour) {
                    rgb = channel(p, visual->red_mask) << 16 | channel(p, visual->green_mask) << 8 |
                          channel(p, visual->blue_mask);
                } else {
                    XColor colour{};
                    colour.pixel = p;
                    XQueryColor(display, window.colormap, &colour);
                    rgb = channel(colour.red, 0xffff) << 16 | channel(colour.green, 0xffff) << 8 |
                          channel(colour.blue, 0xffff);
                }
                it = shown.emplace(p, rgb).first;
            }
            out[static_cast<size_t>(y * width + x)] = it->second;
        }
    }
    XDestroyImage(image);
    return out;
}

}  // namespace

LastPicture::LastPicture(const std::string& title) : title_(title) {
    display_ = XOpenDisplay(nullptr);
    if (display_ == nullptr) {
        unable_ = "no X display";
        return;
    }
    // The version goes in as the one wanted and comes back as the server's; naming a window's
    // pixmap needs 0.2.
    int event_base = 0, error_base = 0, major = 0, minor = 2;
    if (!XCompositeQueryExtension(display_, &event_base, &error_base) ||
        !XCompositeQueryVersion(display_, &major, &minor) || (major == 0 && minor < 2)) {
        unable_ = "the X server has no Composite extension of version 0.2 or later";
        return;
    }
    // One client at a time may hold SubstructureRedirect on a root window, so no window manager
    // may be running on this display.
    const Window root = DefaultRootWindow(display_);
    // As a window manager does, it maps the windows itself: none can go before it has kept it.
    XSelectInput(display_, root, SubstructureNotifyMask | SubstructureRedirectMask);
    XCompositeRedirectSubwindows(display_, root, CompositeRedirectManual);
    // The server has taken the requests above before the constructor returns, so a program started
    // afterwards cannot map a window unnoticed.
    XSync(display_, False);
}

LastPicture::~LastPicture() {
    if (display_ != nullptr) XCloseDisplay(display_);
}

// Plays the window manager until the deadline: maps what asks to be mapped, keeps the pixmap of
// the first window with the title, and reads it when that window is unmapped or destroyed.
std::vector<std::uint32_t> LastPicture::wait(double seconds) {
    if (!unable_.empty()) return {};
    const auto  end    = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // The handler is process-wide, so the previous one is put back at the end.
    auto* const before = XSetErrorHandler(ignore_errors);
    Window      window = None;
    Pixmap      kept   = None;
    XWindowAttributes          attributes{};
    std::vector<std::uint32_t> last;
    while (last.empty() && std::chrono::steady_clock::now() < end) {
        // XNextEvent blocks while the queue is empty; polling for 50 ms at a time lets the loop
        // see its deadline.
        if (XPending(display_) == 0) {
            pollfd p{ConnectionNumber(display_), POLLIN, 0};
            poll(&p, 1, 50);
            continue;
        }
        XEvent event{};
        XNextEvent(display_, &event);
        if (event.type == MapRequest) {
            // Mapped and kept under a grab of the server: the window's client cannot unmap it
            // in between.
            const Window w = event.xmaprequest.window;
            XGrabServer(display_);
            XMapWindow(display_, w);
            // The title is read just once, at the map request, so the program must have set it by
            // then.
            if (window == None && title_of(display_, w) == title_) {
                window = w;
                // Fetched now because the window can no longer be asked once it has gone; read()
                // needs its visual and colour map.
                XGetWindowAttributes(display_, window, &attributes);
                kept = XCompositeNameWindowPixmap(display_, window);
            }
            XUngrabServer(display_);
            // Sends the ungrab at once; left in Xlib's buffer, it would keep other clients locked
            // out.
            XSync(display_, False);
        } else if (event.type == ConfigureRequest) {
            // Redirection also stops windows from moving or resizing themselves, so each request
            // is carried out as asked; the value mask tells which fields count.
            const XConfigureRequestEvent& r = event.xconfigurerequest;
            XWindowChanges changes{r.x, r.y, r.width, r.height, r.border_width, r.above, r.detail};
            XConfigureWindow(display_, r.window, static_cast<unsigned>(r.value_mask), &changes);
        } else if (window != None &&
                   ((event.type == UnmapNotify && event.xunmap.window == window) ||
                    (event.type == DestroyNotify && event.xdestroywindow.window == window))) {
            // An empty result keeps the loop going, so a read that fails at the unmap is tried
            // again at the destroy.
            last = read(display_, kept, attributes);
        }
    }
    if (kept != None) XFreePixmap(display_, kept);
    // Errors from requests still under way arrive here, while they are still ignored.
    XSync(display_, False);
    XSetErrorHandler(before);
    return last;
}
