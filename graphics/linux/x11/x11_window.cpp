// The Linux backend's X11 road: a window of the kit's own on Xlib, served by the desktop window
// loop's thread. The picture goes through MIT-SHM where the server offers it, else XPutImage; the
// wait blocks on the connection and a local eventfd, so that no wake-up travels through the X
// server, and every wait for the server's answer is bounded.
#include "x11_window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "backend.h"
#include "linux_backend.h"
#include "x11_clipboard.h"

namespace {

// The program's icons, made from its picture: 16, 32 and 48 pixels, each as width, height, then
// 0xAARRGGBB pixels row by row.
const uint32_t icons[] = {
#include "icon_argb.inc"
};

// How long the window waits for the X server to answer before it takes it as not answering.
constexpr int answer_ms = 2000;
// How long the connection may take: XOpenDisplay itself waits for ever on a silent server.
constexpr int connect_ms = 4000;

struct Screen {
    Display*          display = nullptr;
    Window            window  = 0;
    Visual*           visual  = nullptr;
    int               depth   = 0;
    Colormap          colours = 0;  // made for a visual other than the screen's own; else 0
    GC                gc      = nullptr;
    unsigned long     pixel[16]{};  // each palette colour as the visual's pixel value
    int               scale = 1;
    XImage*           image = nullptr;  // a band of the picture at `scale`, in the visual's pixels
    size_t            room  = 0;        // the band's bytes
    XShmSegmentInfo   shm{};            // the band's memory, where shared with the server
    bool              shared       = false;
    bool              busy         = false;  // the server may still be reading the shared band
    bool              up           = false;  // opened and on screen
    bool              keys_started = false;
    std::vector<char> shown;  // the colour indices the window shows; empty before the first
    Atom              protocols = 0, delete_window = 0, ping = 0, settled = 0;
};
Screen x;

// backend_wake writes here from any thread; the window's wait reads it. Written and closed
// under one lock, so that a wake at the end never lands in a closed or reused descriptor.
std::atomic<int> wake_fd{-1};
std::mutex&      wake_lock = *new std::mutex;

// X errors of requests made without waiting (a requestor gone, shared memory refused) are
// counted, not fatal as under Xlib's default handler.
std::atomic<int> x_errors{0};
int              count_error(Display*, XErrorEvent*) {
                 x_errors.fetch_add(1);
                 return 0;
}

// Xlib calls this when the connection breaks; it must not return.
int connection_lost(Display* display) {
    char reason[256];
    std::snprintf(reason, sizeof reason, "lost the connection to the X server %s",
                  DisplayString(display));
    desktop_display_lost(reason);
}

// Waits up to `ms` for an event that `wanted` accepts, taking it from the queue; events of other
// kinds stay there for the window's wait. False when none came in time.
bool wait_for_event(XEvent& e, Bool (*wanted)(Display*, XEvent*, XPointer), int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    XFlush(x.display);
    for (;;) {
        if (XCheckIfEvent(x.display, &e, wanted, nullptr)) return true;
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now())
                .count();
        if (left <= 0) return false;
        pollfd readable{ConnectionNumber(x.display), POLLIN, 0};
        if (poll(&readable, 1, static_cast<int>(left)) > 0) {
            XEventsQueued(x.display, QueuedAfterReading);
        }
    }
}

Bool is_settled(Display*, XEvent* e, XPointer) {
    return e->type == PropertyNotify && e->xproperty.window == x.window &&
           e->xproperty.atom == x.settled;
}

// Whether the server has carried out every request made so far, within answer_ms: an empty change
// of a property of the window's own, whose notice comes after all of them.
bool settle() {
    XChangeProperty(x.display, x.window, x.settled, XA_INTEGER, 32, PropModeAppend, nullptr, 0);
    XEvent e;
    return wait_for_event(e, is_settled, answer_ms);
}

Bool is_exposed(Display*, XEvent* e, XPointer) {
    return e->type == Expose && e->xexpose.window == x.window;
}

// One channel of a TrueColor visual: `value` (0-255) on the channel's own number of levels,
// rounded to the nearest.
unsigned long channel(unsigned long mask, unsigned value) {
    if (mask == 0) return 0;
    const int           shift  = __builtin_ctzl(mask);
    const unsigned long levels = mask >> shift;
    return ((value * levels + 127) / 255) << shift;
}

const char* visual_class_name(int c) {
    static const char* const names[] = {"StaticGray",  "GrayScale", "StaticColor",
                                        "PseudoColor", "TrueColor", "DirectColor"};
    return c >= 0 && c < static_cast<int>(std::size(names)) ? names[c] : "unknown";
}

// The visual and the 16 pixel values: the screen's own visual where it is TrueColor or
// PseudoColor (its colour map then gets the 16 colours), else a TrueColor visual of the screen.
bool choose_colours(char* reason, size_t size) {
    Display*  d      = x.display;
    const int screen = DefaultScreen(d);
    x.visual         = DefaultVisual(d, screen);
    x.depth          = DefaultDepth(d, screen);
    XVisualInfo info{};
    const int   own_class = x.visual->c_class;
    if (own_class != TrueColor && own_class != PseudoColor) {
        for (const int depth : {24, 30, 16, 15}) {
            if (XMatchVisualInfo(d, screen, depth, TrueColor, &info) != 0) {
                x.visual  = info.visual;
                x.depth   = info.depth;
                x.colours = XCreateColormap(d, RootWindow(d, screen), x.visual, AllocNone);
                break;
            }
        }
        if (x.colours == 0) {
            return core_reason(reason, size,
                               "the window needs a TrueColor or PseudoColor X screen, and this "
                               "one is %s of %d bits",
                               visual_class_name(own_class), x.depth);
        }
    }
    if (x.visual->c_class == TrueColor) {
        for (int i = 0; i < 16; ++i) {
            x.pixel[i] = channel(x.visual->red_mask, core_palette[i][0]) |
                         channel(x.visual->green_mask, core_palette[i][1]) |
                         channel(x.visual->blue_mask, core_palette[i][2]);
        }
        return true;
    }
    const Colormap map = DefaultColormap(d, screen);
    for (int i = 0; i < 16; ++i) {
        XColor c{};
        c.red   = static_cast<unsigned short>(core_palette[i][0] * 257);
        c.green = static_cast<unsigned short>(core_palette[i][1] * 257);
        c.blue  = static_cast<unsigned short>(core_palette[i][2] * 257);
        if (XAllocColor(d, map, &c) == 0) {
            return core_reason(
                reason, size,
                "the X screen's colour map is full: it has no room for the picture's 16 "
                "colours; close programs that fill it");
        }
        x.pixel[i] = c.pixel;
    }
    return true;
}

// The picture travels in bands through one image of about this size, drawn from the colour indices
// the window shows: a whole picture at scale 2 would be 4.7 MiB, touched wherever it is painted.
constexpr size_t band_bytes = 256 * 1024;

// The bytes of one of the image's rows `wide` pixels wide, as the image pads them.
size_t row_bytes(int wide) {
    const auto bits = static_cast<size_t>(wide) * static_cast<size_t>(x.image->bits_per_pixel);
    const auto pad  = static_cast<size_t>(x.image->bitmap_pad);
    return (bits + pad - 1) / pad * pad / 8;
}

// The band's image, in memory shared with the server where it offers MIT-SHM and takes it (a
// server on another machine refuses the memory), in the client's otherwise; at least one row of
// picture pixels of the whole width.
bool make_image(char* reason, size_t size) {
    Display*  d    = x.display;
    const int wide = KIT_WIDTH * x.scale;
    if (XShmQueryExtension(d)) {
        x.image = XShmCreateImage(d, x.visual, static_cast<unsigned>(x.depth), ZPixmap, nullptr,
                                  &x.shm, static_cast<unsigned>(wide), 1);
    }
    if (x.image != nullptr) {
        x.room        = std::max(band_bytes, row_bytes(wide) * static_cast<size_t>(x.scale));
        x.shm.shmid   = shmget(IPC_PRIVATE, x.room, IPC_CREAT | 0600);
        x.shm.shmaddr = x.shm.shmid >= 0 ? static_cast<char*>(shmat(x.shm.shmid, nullptr, 0))
                                         : reinterpret_cast<char*>(-1);
        if (x.shm.shmaddr != reinterpret_cast<char*>(-1)) {
            x.image->data    = x.shm.shmaddr;
            x.shm.readOnly   = False;
            const int before = x_errors.load();
            x.shared         = XShmAttach(d, &x.shm) != 0 && settle() && x_errors.load() == before;
        }
        // Gone once both sides let go of it: nothing is left behind, whatever ends the process.
        if (x.shm.shmid >= 0) shmctl(x.shm.shmid, IPC_RMID, nullptr);
        if (!x.shared) {
            if (x.shm.shmaddr != reinterpret_cast<char*>(-1)) shmdt(x.shm.shmaddr);
            x.shm         = {};
            x.image->data = nullptr;
            XDestroyImage(x.image);
            x.image = nullptr;
        }
    }
    if (x.image == nullptr) {
        x.image = XCreateImage(d, x.visual, static_cast<unsigned>(x.depth), ZPixmap, 0, nullptr,
                               static_cast<unsigned>(wide), 1, 32, 0);
        if (x.image == nullptr) return core_reason(reason, size, "cannot make the picture's image");
        x.room = std::max(band_bytes, row_bytes(wide) * static_cast<size_t>(x.scale));
        // Zeroed: a row's padding goes to the server too.
        x.image->data = static_cast<char*>(std::calloc(x.room, 1));
        if (x.image->data == nullptr) {
            XDestroyImage(x.image);
            x.image = nullptr;
            return core_reason(reason, size, "no memory for the picture");
        }
    }
    return true;
}

// Writes pixel value `p` over `n` pixels of the image from `to` on.
template <typename Pixel>
void spread(char* to, unsigned long p, int n) {
    const auto value = static_cast<Pixel>(p);
    for (int k = 0; k < n; ++k) std::memcpy(to + k * sizeof(Pixel), &value, sizeof(Pixel));
}

// Draws the columns [left, right) of the picture's rows [top, bottom) into the image from its
// corner on, each pixel a scale x scale block, the image shaped to hold just them.
void draw(const uint8_t* indices, int left, int right, int top, int bottom) {
    XImage*        im     = x.image;
    const int      s      = x.scale;
    const int      bpp    = im->bits_per_pixel;
    const uint16_t one    = 1;
    const bool     little = *reinterpret_cast<const uint8_t*>(&one) == 1;
    const bool     native = im->byte_order == (little ? LSBFirst : MSBFirst);
    im->width             = (right - left) * s;
    im->height            = (bottom - top) * s;
    im->bytes_per_line    = static_cast<int>(row_bytes(im->width));
    for (int y = top; y < bottom; ++y) {
        const uint8_t* from = indices + y * KIT_WIDTH;
        char*          row  = im->data + static_cast<long>(y - top) * s * im->bytes_per_line;
        for (int px = left; px < right; ++px) {
            const unsigned long p  = x.pixel[from[px] & 15];
            const int           at = (px - left) * s;
            if (native && bpp == 32) {
                spread<uint32_t>(row + at * 4, p, s);
            } else if (native && bpp == 16) {
                spread<uint16_t>(row + at * 2, p, s);
            } else if (bpp == 8) {
                spread<uint8_t>(row + at, p, s);
            } else {
                for (int k = 0; k < s; ++k) XPutPixel(im, at + k, (y - top) * s, p);
            }
        }
        // The block's other rows are copies of its first.
        const auto bytes = (static_cast<size_t>(im->width) * static_cast<size_t>(bpp) + 7) / 8;
        for (int copy = 1; copy < s; ++copy) {
            std::memcpy(row + copy * im->bytes_per_line, row, bytes);
        }
    }
}

// Whether the shared band may be drawn into: the server has read what was last put from it.
bool band_free() {
    if (!x.busy) return true;
    if (!settle()) return false;
    x.busy = false;
    return true;
}

// Sends the columns [left, right) of the shown picture's rows [top, bottom) to the window, as many
// rows at a time as the band holds. False if the server stopped answering.
bool send(int left, int right, int top, int bottom) {
    const int    s     = x.scale;
    const size_t block = row_bytes((right - left) * s) * static_cast<size_t>(s);
    const int    rows  = static_cast<int>(x.room / block);
    for (int y = top; y < bottom; y += rows) {
        const int end = std::min(bottom, y + rows);
        if (!band_free()) return false;
        draw(reinterpret_cast<const uint8_t*>(x.shown.data()), left, right, y, end);
        const auto w = static_cast<unsigned>(x.image->width);
        const auto h = static_cast<unsigned>(x.image->height);
        if (x.shared) {
            XShmPutImage(x.display, x.window, x.gc, x.image, 0, 0, left * s, y * s, w, h, False);
            x.busy = true;
        } else {
            XPutImage(x.display, x.window, x.gc, x.image, 0, 0, left * s, y * s, w, h);
        }
    }
    return true;
}

bool x11_present(const uint8_t* indices, char* reason, size_t size) {
    // Made at the first present, while the program paints: shared memory asks the server thrice.
    if (x.image == nullptr && !make_image(reason, size)) return false;
    // The window shows its background, black, as the picture does before it is painted: even
    // the first present sends only what was painted.
    if (x.shown.empty()) x.shown.assign(static_cast<size_t>(KIT_WIDTH * KIT_HEIGHT), 0);
    // Only the rectangle that changed since the last present travels.
    int top = KIT_HEIGHT, bottom = 0, left = KIT_WIDTH, right = 0;
    for (int y = 0; y < KIT_HEIGHT; ++y) {
        const uint8_t* now  = indices + y * KIT_WIDTH;
        const char*    then = x.shown.data() + y * KIT_WIDTH;
        if (std::memcmp(now, then, KIT_WIDTH) == 0) continue;
        top    = std::min(top, y);
        bottom = y + 1;
        int l = 0, r = KIT_WIDTH;
        while (now[l] == static_cast<uint8_t>(then[l])) ++l;
        while (now[r - 1] == static_cast<uint8_t>(then[r - 1])) --r;
        left  = std::min(left, l);
        right = std::max(right, r);
    }
    if (bottom <= top) return true;
    std::memcpy(x.shown.data(), indices, x.shown.size());
    // The picture is on the server when the present returns: the window may be read back, or
    // go, at once.
    if (!send(left, right, top, bottom) || !settle()) {
        return core_reason(reason, size, "the X server %s did not answer within %d s",
                           DisplayString(x.display), answer_ms / 1000);
    }
    x.busy = false;
    return true;
}

bool x11_open(char* reason, size_t size) {
    Display*  d      = x.display;
    const int screen = DefaultScreen(d);
    if (!choose_colours(reason, size)) return false;
    const Window root = RootWindow(d, screen);
    x.scale           = x11_desktop_scale(d);
    XSetWindowAttributes a{};
    // Black wherever the picture is not (yet): where the window opens, where it grew.
    a.background_pixel = x.pixel[0];
    a.border_pixel     = x.pixel[0];
    a.bit_gravity      = NorthWestGravity;
    a.colormap         = x.colours != 0 ? x.colours : DefaultColormap(d, screen);
    a.event_mask       = ExposureMask | KeyPressMask | KeyReleaseMask | FocusChangeMask |
                   StructureNotifyMask | PropertyChangeMask;
    x.window = XCreateWindow(
        d, root, 0, 0, static_cast<unsigned>(KIT_WIDTH * x.scale),
        static_cast<unsigned>(KIT_HEIGHT * x.scale), 0, x.depth, InputOutput, x.visual,
        CWBackPixel | CWBorderPixel | CWBitGravity | CWColormap | CWEventMask, &a);
    // In one round trip; the hints' and the fit's own come from Xlib's cache then.
    const char* names[]                 = {"_INTRF5TR_SETTLED",
                                           "WM_PROTOCOLS",
                                           "WM_DELETE_WINDOW",
                                           "_NET_WM_PING",
                                           "_NET_WM_PID",
                                           "_NET_WM_WINDOW_TYPE",
                                           "_NET_WM_WINDOW_TYPE_NORMAL",
                                           "_MOTIF_WM_HINTS",
                                           "_NET_WM_ICON",
                                           "_NET_WM_NAME",
                                           "_NET_WM_ICON_NAME",
                                           "UTF8_STRING",
                                           "_NET_WORKAREA",
                                           "_NET_CURRENT_DESKTOP",
                                           "_NET_SUPPORTED",
                                           "_NET_REQUEST_FRAME_EXTENTS",
                                           "_NET_FRAME_EXTENTS"};
    Atom        atoms[std::size(names)] = {};
    XInternAtoms(d, const_cast<char**>(names), static_cast<int>(std::size(names)), False, atoms);
    x.settled       = atoms[0];
    x.protocols     = atoms[1];
    x.delete_window = atoms[2];
    x.ping          = atoms[3];
    x11_set_manners(d, x.window, backend_program_name(), KIT_WIDTH * x.scale, KIT_HEIGHT * x.scale,
                    icons, std::size(icons));
    if (x.scale > 1) {
        const int fitted = x11_fit_scale(d, x.window, x.scale);
        if (fitted != x.scale) {
            x.scale = fitted;
            XResizeWindow(d, x.window, static_cast<unsigned>(KIT_WIDTH * x.scale),
                          static_cast<unsigned>(KIT_HEIGHT * x.scale));
            x11_set_manners(d, x.window, backend_program_name(), KIT_WIDTH * x.scale,
                            KIT_HEIGHT * x.scale, icons, std::size(icons));
        }
    }
    x.gc = XCreateGC(d, x.window, 0, nullptr);
    XMapWindow(d, x.window);
    // On screen once the server exposes it (a window manager maps it when it has framed it),
    // black: the picture is black until the program paints, and its first pixels wake the loop.
    XEvent e;
    if (!wait_for_event(e, is_exposed, answer_ms * 2)) {
        return core_reason(reason, size,
                           "the window was not shown within %d s: the X server or its window "
                           "manager did not answer",
                           answer_ms * 2 / 1000);
    }
    x.up = true;
    return true;
}

// A batch of exposes is answered with one put of the area they cover, from the image as it is.
struct Exposed {
    int  left = 0, top = 0, right = 0, bottom = 0;
    void add(const XExposeEvent& e) {
        if (right <= left) {
            *this = {e.x, e.y, e.x + e.width, e.y + e.height};
            return;
        }
        left   = std::min(left, e.x);
        top    = std::min(top, e.y);
        right  = std::max(right, e.x + e.width);
        bottom = std::max(bottom, e.y + e.height);
    }
};

void handle(XEvent& e, Exposed& exposed) {
    if (e.type == Expose && e.xexpose.window == x.window) {
        exposed.add(e.xexpose);
    } else if (e.type == ClientMessage && e.xclient.window == x.window &&
               e.xclient.message_type == x.protocols) {
        const auto what = static_cast<Atom>(e.xclient.data.l[0]);
        if (what == x.delete_window) {
            x11_clipboard_hand_over(true);
            desktop_user_closed();
        }
        // A window manager's check that the program still serves its window.
        if (what == x.ping) {
            const Window root = DefaultRootWindow(x.display);
            e.xclient.window  = root;
            XSendEvent(x.display, root, False, SubstructureNotifyMask | SubstructureRedirectMask,
                       &e);
        }
    } else if (e.type == FocusIn || e.type == FocusOut) {
        x11_keys_forget();
    } else if (!x11_key_event(x.display, e)) {
        x11_clipboard_event(e);
    }
}

void x11_wait(int timeout_us) {
    Display* d = x.display;
    // At the first wait, once the start has returned: no key reaches the window before.
    if (!x.keys_started) {
        x11_keys_start(d, x.window);
        x.keys_started = true;
    }
    if (XPending(d) == 0) {
        pollfd ready[] = {{ConnectionNumber(d), POLLIN, 0}, {wake_fd.load(), POLLIN, 0}};
        if (poll_for(ready, std::size(ready), timeout_us) > 0 && (ready[1].revents & POLLIN) != 0) {
            eventfd_t count = 0;
            eventfd_read(ready[1].fd, &count);
        }
    }
    Exposed exposed;
    while (XPending(d) > 0) {
        XEvent e;
        XNextEvent(d, &e);
        handle(e, exposed);
    }
    // The picture's pixels the exposed area touches, drawn again from the indices shown; a server
    // that stopped answering is told at the next present.
    const int s    = x.scale;
    const int left = std::max(exposed.left, 0) / s, top = std::max(exposed.top, 0) / s;
    const int right  = std::min((exposed.right + s - 1) / s, int{KIT_WIDTH});
    const int bottom = std::min((exposed.bottom + s - 1) / s, int{KIT_HEIGHT});
    if (right > left && bottom > top && !x.shown.empty() && send(left, right, top, bottom)) {
        XFlush(d);
    }
}

void x11_wake() {
    const std::lock_guard<std::mutex> hold(wake_lock);
    const int                         fd = wake_fd.load();
    if (fd >= 0) eventfd_write(fd, 1);
}

void x11_close() {
    if (x.display == nullptr) return;
    // A server that stopped answering is left as it is: the process's end takes the connection.
    const bool answers = x.window == 0 || settle();
    // At the normal end: a copied picture may outlive the program.
    x11_clipboard_hand_over(answers);
    // A window that came up closes only as the process ends, which follows at once: the server
    // then frees all the connection held, with the picture shown to the last, and the end does
    // not wait for a round trip of its own and the shared image's unmapping.
    if (answers && !x.up) {
        if (x.shared) XShmDetach(x.display, &x.shm);
        if (x.image != nullptr) {
            if (x.shared) x.image->data = nullptr;
            XDestroyImage(x.image);
        }
        if (x.gc != nullptr) XFreeGC(x.display, x.gc);
        if (x.window != 0) XDestroyWindow(x.display, x.window);
        if (x.colours != 0) XFreeColormap(x.display, x.colours);
        XCloseDisplay(x.display);
        if (x.shared) shmdt(x.shm.shmaddr);
    } else {
        // Kept, not freed: Xlib's own objects stay reachable until the process's end takes them.
        static Screen left_to_the_end;
        left_to_the_end = x;
    }
    {
        const std::lock_guard<std::mutex> hold(wake_lock);
        const int                         fd = wake_fd.exchange(-1);
        if (fd >= 0) ::close(fd);
    }
    x = Screen{};
}

bool x11_copy(const uint8_t* indices, char* why, size_t size) {
    return x11_clipboard_offer(x.display, indices, why, size);
}

}  // namespace

const LinuxRoad x11_road = {x11_open, x11_present, x11_wait, x11_wake, x11_close, x11_copy};

namespace {

// A connection made after the bound: kept reachable, not closed, until the process's end.
std::atomic<Display*> late_display{nullptr};

// XOpenDisplay on a thread of its own, waited for `connect_ms` at most; false if it is still
// waiting then. The end is signalled on an eventfd and waited for with poll: the sanitizers'
// runtimes miss the monotonic clock's condition-variable wait.
bool open_display_in_time(Display*& display) {
    struct Opening {
        std::mutex lock;
        bool       done = false, given_up = false;
        Display*   display = nullptr;
        int        over    = eventfd(0, EFD_CLOEXEC);
        ~Opening() {
            if (over >= 0) ::close(over);
        }
    };
    const auto opening = std::make_shared<Opening>();
    if (opening->over < 0) {
        display = XOpenDisplay(nullptr);
        return true;
    }
    try {
        std::thread([opening] {
            Display*        d = XOpenDisplay(nullptr);
            std::lock_guard hold(opening->lock);
            if (opening->given_up) late_display.store(d);
            opening->display = opening->given_up ? nullptr : d;
            opening->done    = true;
            eventfd_write(opening->over, 1);
        }).detach();
    } catch (const std::system_error&) {
        display = XOpenDisplay(nullptr);
        return true;
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(connect_ms);
    for (;;) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        pollfd over = {opening->over, POLLIN, 0};
        if (left.count() <= 0 || poll(&over, 1, static_cast<int>(left.count())) >= 0) break;
        if (errno != EINTR) break;
    }
    std::lock_guard hold(opening->lock);
    if (!opening->done) {
        opening->given_up = true;
        return false;
    }
    display = opening->display;
    return true;
}

}  // namespace

bool x11_connect(char* why, size_t size) {
    const char* const set  = std::getenv("DISPLAY");
    const char* const name = set != nullptr ? set : "";
    if (!open_display_in_time(x.display)) {
        return core_reason(why, size, "the X server at %s does not answer (%d s without a word)",
                           name, connect_ms / 1000);
    }
    if (x.display == nullptr) return core_reason(why, size, "no X server answers at %s", name);
    // The default handlers print lines of Xlib's own and call exit, whose handlers would wait
    // for this very thread.
    XSetIOErrorHandler(connection_lost);
    XSetErrorHandler(count_error);
    wake_fd.store(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    return true;
}
