// A private Xvfb per test process, and read-back of the kit's window through Xlib.
#include "x11_screen.h"

// GoogleTest comes first: Xlib defines macros (None, Bool) that its headers use as names.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>
// clang-format on
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <sstream>
#include <stdexcept>
#include <thread>

// Runs throwaway Xvfb servers and lets a test act on their windows as a user, a window manager or
// an onlooker would. The global environment starts one server and puts it in DISPLAY, so an
// X11Screen made without a name must come after that. Each X11Screen holds one Xlib connection,
// over which it finds windows, fakes input, sends window manager messages and reads pixels back as
// 0xRRGGBB. The waiting functions at the end loop over those pixels, compare them with an expected
// picture and let GiveUp end the loop early once nothing moves any more.
const std::uint32_t palette_rgb[16] = {
    0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0xC0C0C0,
    0x808080, 0x8080FF, 0x80FF80, 0x80FFFF, 0xFF8080, 0xFF80FF, 0xFFFF00, 0xFFFFFF,
};

namespace {

// Global because the exit handler that stops this server takes no arguments. It stays -1 until
// SetUp has run, and stop() ignores that value.
pid_t xvfb_pid = -1;

// Asks an Xvfb to end and reaps it; one that is stuck is killed after a few seconds, so that a
// test never hangs on its server.
void stop(pid_t pid) {
    // kill() takes 0 and negative numbers for process groups, and -1 for every process it may
    // signal, so the -1 of a failed start must not get through.
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    // 500 rounds of 10 ms give the server about 5 s to end by itself.
    for (int i = 0; i < 500; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // SIGKILL can be neither caught nor ignored, so the blocking wait after it comes to an end.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

void stop_xvfb() { stop(xvfb_pid); }

// Starts Xvfb with one screen; returns its process and sets `display` once it accepts clients.
pid_t spawn_xvfb(const std::string& screen, std::string& display,
                 const std::vector<std::string>& options = {}) {
    // The child writes its display number into fds[1] and the parent reads it from fds[0].
    int fds[2];
    if (pipe(fds) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        // A test process that crashes takes its Xvfb with it.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        close(fds[0]);
        // Descriptors from pipe() stay open across exec, so the server can be told the bare number
        // of the write end.
        const std::string fd = std::to_string(fds[1]);
        // -noreset: by default the server resets when its last client leaves, and refuses
        // the next test's connection meanwhile.
        std::vector<std::string> args = {"Xvfb", "-displayfd", fd,    "-screen", "0",
                                         screen, "-nolisten",  "tcp", "-noreset"};
        args.insert(args.end(), options.begin(), options.end());
        // These pointers lead into the strings of `args`, which must not change from here on;
        // execvp needs the null pointer at the end.
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execvp("Xvfb", argv.data());
        // Reached only if exec failed. _exit skips the exit handlers and stdio buffers that the
        // child copied from the test process, stop_xvfb possibly among them.
        _exit(127);
    }
    // The parent must drop its own write end: otherwise a server that dies without a word would
    // never show as end of file, and the read loop would sit out its full timeout.
    close(fds[1]);
    // Xvfb writes its display number once it accepts connections; one that says nothing for
    // 20 s is taken for failed.
    std::string number;
    char        ch;
    pollfd      ready{fds[0], POLLIN, 0};
    // Reads up to the newline, so "99\n" becomes ":99" below. End of file from a dead child, a
    // timeout or a failed fork leaves the loop too, and the 20 s count anew for each character.
    while (pid > 0 && poll(&ready, 1, 20000) == 1 && read(fds[0], &ch, 1) == 1 && ch != '\n') {
        number += ch;
    }
    close(fds[0]);
    display = number.empty() ? "" : ":" + number;
    // Without a number the child may still be running, so it is stopped and reaped before the
    // failure is reported.
    if (display.empty()) {
        stop(pid);
        return -1;
    }
    return pid;
}

// GoogleTest runs SetUp once before the first test. There is no TearDown, since the server has to
// outlive the tests until the process exits.
class PrivateXvfb : public ::testing::Environment {
  public:
    void SetUp() override {
        std::string display;
        xvfb_pid = spawn_xvfb("1024x768x24", display);
        // A failed ASSERT returns from SetUp, so DISPLAY is left untouched when no server came up.
        ASSERT_GE(xvfb_pid, 0) << "Xvfb did not start (is it installed?)";
        // Stopped at exit, after the kit's own exit handler (registered later, run earlier) has
        // closed its window: the kit in this process must not see its display vanish.
        std::atexit(stop_xvfb);
        ASSERT_FALSE(display.empty()) << "Xvfb did not start (is it installed?)";
        // Set in the test process itself, so that both its own Xlib calls and the children that
        // inherit its environment reach the private server. Without WAYLAND_DISPLAY, a toolkit
        // that prefers Wayland is not pointed at the user's desktop.
        setenv("DISPLAY", display.c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
    }
};

// Reads WM_NAME. Xlib allocates the string, so it is copied and freed here; a window that has no
// name or is gone gives an empty string.
std::string window_name(Display* d, Window w) {
    char* name = nullptr;
    if (XFetchName(d, w, &name) == 0 || name == nullptr) return {};
    std::string s = name;
    XFree(name);
    return s;
}

// IsViewable asks for more than being mapped: all the window's ancestors must be mapped too.
bool viewable(Display* d, Window w) {
    XWindowAttributes a{};
    return XGetWindowAttributes(d, w, &a) != 0 && a.map_state == IsViewable;
}

// A window is found once it is on screen: before its mapping a program may still be sizing it.
Window find_named(Display* d, Window parent, const std::string& title) {
    // Searches depth first, because a window manager may have put the titled window inside a frame
    // of its own, so it need not be a direct child of the root.
    Window       root, up, *children = nullptr;
    unsigned int n = 0;
    if (XQueryTree(d, parent, &root, &up, &children, &n) == 0) return 0;
    Window found = 0;
    for (unsigned int i = 0; i < n && found == 0; ++i) {
        // A title that matches on a window not yet viewable does not end the search; the caller
        // polls again until it is.
        if (window_name(d, children[i]) == title && viewable(d, children[i])) found = children[i];
        if (found == 0) found = find_named(d, children[i], title);
    }
    if (children != nullptr) XFree(children);
    return found;
}

// A window that goes away while a request is under way is an expected end, not a test failure.
int ignore_errors(Display*, XErrorEvent*) { return 0; }

}  // namespace

// GoogleTest takes ownership of the environment and deletes it. Call this before RUN_ALL_TESTS, or
// SetUp comes too late.
void use_private_xvfb() { ::testing::AddGlobalTestEnvironment(new PrivateXvfb); }

// A failed start throws nothing: pid_ becomes -1, which freeze() and the destructor both pass
// over.
Xvfb::Xvfb(const std::string& screen, const std::vector<std::string>& options) {
    pid_ = spawn_xvfb(screen, display_, options);
}

Xvfb::~Xvfb() {
    // A stopped process does not act on SIGTERM until it is continued; without this, a frozen
    // server would use up the 5 s in stop() and then be killed.
    freeze(false);
    stop(pid_);
}

// While frozen, the server keeps its clients' connections open but answers nothing, so a call here
// that waits for a reply blocks until it is thawed.
void Xvfb::freeze(bool frozen) {
    if (pid_ > 0) kill(pid_, frozen ? SIGSTOP : SIGCONT);
}

// The empty name turns into a null pointer below, which makes XOpenDisplay use DISPLAY.
X11Screen::X11Screen() : X11Screen("") {}

X11Screen::X11Screen(const std::string& display)
    : display_(XOpenDisplay(display.empty() ? nullptr : display.c_str())) {
    // Throwing from the constructor means the destructor does not run, so XCloseDisplay never gets
    // the null pointer.
    if (display_ == nullptr) throw std::runtime_error("cannot open the X display");
    // The handler holds for the whole process, not just this connection. Xlib's default one would
    // end the test program at the first failed request; with this one the failure shows in the
    // calls' return values.
    XSetErrorHandler(ignore_errors);
}

X11Screen::~X11Screen() { XCloseDisplay(display_); }

// Looks at least once, even with `seconds` at 0, then every 5 ms; returns 0 if no such window
// became viewable in time.
Window X11Screen::find_window(const std::string& title, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    do {
        const Window w = find_named(display_, DefaultRootWindow(display_), title);
        if (w != 0) return w;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (std::chrono::steady_clock::now() < end);
    return 0;
}

Geometry X11Screen::geometry(Window w) {
    XWindowAttributes a{};
    XGetWindowAttributes(display_, w, &a);
    int    x = 0, y = 0;
    Window child;
    // The position in the attributes is relative to the parent, which may be a window manager's
    // frame, so the window's own corner is translated to root coordinates instead.
    XTranslateCoordinates(display_, w, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
    return {x, y, a.width, a.height};
}

bool X11Screen::fixed_size(Window w) {
    XSizeHints hints{};
    long       supplied = 0;
    if (XGetWMNormalHints(display_, w, &hints, &supplied) == 0) return false;
    // The flags must be checked as well: hints that were never supplied are zero on both sides and
    // would pass for equal sizes.
    return (hints.flags & PMinSize) != 0 && (hints.flags & PMaxSize) != 0 &&
           hints.min_width == hints.max_width && hints.min_height == hints.max_height;
}

std::vector<std::uint32_t> X11Screen::pixels(Window w, int width, int height) {
    // The server refuses this for a window that is not viewable or an area that reaches off the
    // screen. The empty result then reads as "no picture to read" in the comparisons.
    XImage* image = XGetImage(display_, w, 0, 0, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (image == nullptr) return {};
    // A pixel value shows the colour the window's colour map gives it: on a DirectColor
    // visual that is not the value's own bits.
    XWindowAttributes attributes{};
    XGetWindowAttributes(display_, w, &attributes);
    // Each XQueryColor is a round trip to the server, so every distinct pixel value is asked for
    // once and remembered; a picture in 16 colours costs about 16 trips instead of one per pixel.
    std::map<unsigned long, std::uint32_t> shown;
    std::vector<std::uint32_t> out(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const unsigned long p  = XGetPixel(image, x, y);
            auto                it = shown.find(p);
            if (it == shown.end()) {
                XColor colour{};
                colour.pixel = p;
                XQueryColor(display_, attributes.colormap, &colour);
                // 16-bit channels scaled to 8 bits with rounding.
                auto to_8_bits = [](unsigned short v) { return (v * 255u + 32767u) / 65535u; };
                // 0xFFFF becomes 255 and 0x8080 becomes 128. The channels are packed as 0xRRGGBB
                // with the top byte zero, the same layout as palette_rgb.
                it             = shown
                         .emplace(p, to_8_bits(colour.red) << 16 | to_8_bits(colour.green) << 8 |
                                         to_8_bits(colour.blue))
                         .first;
            }
            out[static_cast<size_t>(y * width + x)] = it->second;
        }
    }
    XDestroyImage(image);
    return out;
}

void X11Screen::point(int x, int y, bool click) {
    // Through XTest the server moves its own pointer and clicks, as a real mouse does.
    XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
    // Waits until the server has processed the motion, so the pointer is in place when this
    // returns or the pause before the click begins.
    XSync(display_, False);
    if (!click) return;
    // A hand rests a moment before it clicks; a client that tracks the pointer's entry into
    // its window (a Wayland one, say) hears of it first.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    XTestFakeButtonEvent(display_, Button1, True, CurrentTime);
    XSync(display_, False);
    // Keeps the button down for a moment, so that press and release do not arrive as one instant.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    XTestFakeButtonEvent(display_, Button1, False, CurrentTime);
    XSync(display_, False);
}

// Sends made-up key events straight to `w`. The server's keyboard state and the input focus play
// no part, unlike in type(), and the client can see that the events were sent.
void X11Screen::press(Window w, char key, bool with_ctrl) {
    // The keysym name of a letter or digit is the character itself, which is why this
    // one-character string works; punctuation has longer names such as "comma" and would not be
    // found.
    const char    name[2] = {key, '\0'};
    const KeyCode ctrl    = XKeysymToKeycode(display_, XK_Control_L);
    const KeyCode code    = XKeysymToKeycode(display_, XStringToKeysym(name));
    struct Step {
        int          type;
        KeyCode      keycode;
        unsigned int state;
    };
    std::vector<Step> steps = {{KeyPress, code, 0}, {KeyRelease, code, 0}};
    // Control goes down first: the window tracks modifiers from the key events themselves.
    if (with_ctrl) {
        // `state` holds the modifiers as they were just before each event, so Control's own press
        // carries 0 while its release still carries ControlMask.
        steps = {{KeyPress, ctrl, 0},
                 {KeyPress, code, ControlMask},
                 {KeyRelease, code, ControlMask},
                 {KeyRelease, ctrl, ControlMask}};
    }
    for (const auto& step : steps) {
        XEvent e{};
        e.xkey.type    = step.type;
        e.xkey.display = display_;
        e.xkey.window  = w;
        e.xkey.root    = DefaultRootWindow(display_);
        // Times apart, as a hand's are: SDL takes a release followed by a press of the same key
        // at the same time, anywhere in its queue, for the keyboard's own repeat.
        e.xkey.time        = key_time_ += 20;
        e.xkey.same_screen = True;
        e.xkey.keycode     = step.keycode;
        e.xkey.state       = step.state;
        XSendEvent(display_, w, True, step.type == KeyPress ? KeyPressMask : KeyReleaseMask, &e);
    }
    // Pushes the events out without waiting; when this returns the client may not have seen them
    // yet.
    XFlush(display_);
}

// Puts a plain white window on top of the given area. override_redirect keeps a window manager
// from framing, moving or delaying it. It stays until the caller hands it to uncover().
Window X11Screen::cover(const Geometry& where) {
    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.background_pixel  = WhitePixel(display_, DefaultScreen(display_));
    const Window w      = XCreateWindow(
             display_, DefaultRootWindow(display_), where.x, where.y, static_cast<unsigned>(where.width),
             static_cast<unsigned>(where.height), 0, CopyFromParent, InputOutput, CopyFromParent,
             CWOverrideRedirect | CWBackPixel, &a);
    XMapRaised(display_, w);
    XSync(display_, False);
    return w;
}

void X11Screen::uncover(Window cover) {
    XDestroyWindow(display_, cover);
    XSync(display_, False);
}

// Asks the way a window manager does when its close button is clicked. The program decides what to
// do, so the window may still exist when this returns.
void X11Screen::request_close(Window w) {
    XEvent e{};
    e.xclient.type         = ClientMessage;
    e.xclient.window       = w;
    e.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    e.xclient.format       = 32;
    e.xclient.data.l[0]    = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1]    = CurrentTime;
    // With an empty event mask the message goes to the client that created the window, whatever
    // events it has selected.
    XSendEvent(display_, w, False, NoEventMask, &e);
    XFlush(display_);
}

Window X11Screen::root() { return DefaultRootWindow(display_); }

// Maps a small probe window and waits for WM_STATE to appear on it, a property that a window
// manager sets on the windows it manages. This shows that one is really handling windows, not
// merely started.
bool X11Screen::window_manager_ready(double seconds) {
    const Window probe =
        XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 10, 10, 0, 0, 0);
    XMapWindow(display_, probe);
    XSync(display_, False);
    const auto end   = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    bool       taken = false;
    // The property is read before the clock, so there is at least one check, and `taken` keeps the
    // last answer for the return after the probe is destroyed.
    while (!(taken = !property(probe, "WM_STATE").empty()) &&
           std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    XDestroyWindow(display_, probe);
    XSync(display_, False);
    return taken;
}

// Reads a property made of 32-bit items, whatever its type. A missing property, one of 8- or
// 16-bit items and an empty one all give an empty vector.
std::vector<unsigned long> X11Screen::property(Window w, const std::string& name) {
    Atom                       type   = 0;
    int                        format = 0;
    unsigned long              count = 0, left = 0;
    unsigned char*             data = nullptr;
    std::vector<unsigned long> values;
    if (XGetWindowProperty(display_, w, XInternAtom(display_, name.c_str(), False), 0, 1 << 20,
                           False, AnyPropertyType, &type, &format, &count, &left,
                           &data) == Success &&
        data != nullptr && format == 32) {
        // Xlib hands 32-bit properties over as longs, sign-extended where longs are wider.
        const auto* longs = reinterpret_cast<const unsigned long*>(data);
        // Where longs have 64 bits, an item of 0xFFFFFFFF arrives with all 64 bits set; the mask
        // brings it back to 4294967295.
        for (unsigned long i = 0; i < count; ++i) values.push_back(longs[i] & 0xFFFFFFFFul);
    }
    if (data != nullptr) XFree(data);
    return values;
}

std::vector<std::string> X11Screen::atoms(Window w, const std::string& name) {
    std::vector<std::string> names;
    for (unsigned long atom : property(w, name)) {
        char* atom_name = XGetAtomName(display_, atom);
        // An atom without a name still adds an empty string, so positions here match those in
        // property().
        names.emplace_back(atom_name != nullptr ? atom_name : "");
        if (atom_name != nullptr) XFree(atom_name);
    }
    return names;
}

// Asks the window manager to add or remove one or two states of `w`. Two fit in one message, so
// that a pair such as horizontal and vertical maximizing changes together.
void X11Screen::request_state(Window w, bool add, const std::string& first,
                              const std::string& second) {
    XEvent e{};
    e.xclient.type         = ClientMessage;
    e.xclient.window       = w;
    e.xclient.message_type = XInternAtom(display_, "_NET_WM_STATE", False);
    e.xclient.format       = 32;
    e.xclient.data.l[0]    = add ? 1 : 0;
    e.xclient.data.l[1]    = static_cast<long>(XInternAtom(display_, first.c_str(), False));
    e.xclient.data.l[2] =
        second.empty() ? 0 : static_cast<long>(XInternAtom(display_, second.c_str(), False));
    e.xclient.data.l[3] = 1;  // from an application
    // Sent to the root window, not to `w`: the window manager listens there, and these two masks
    // are what carries the message to it.
    XSendEvent(display_, DefaultRootWindow(display_), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XFlush(display_);
}

std::string X11Screen::set_layouts(const std::vector<std::string>& args) {
    // The display is named explicitly, so the layout changes on the server of this connection even
    // when DISPLAY names another.
    std::vector<std::string> argv = {"setxkbmap", "-display", DisplayString(display_)};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    for (auto& a : argv) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        execvp(pointers[0], pointers.data());
        _exit(127);
    }
    int status = -1;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return "cannot run setxkbmap";
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return "";
    // 127 is what the child above exits with when exec fails, so it is told apart from setxkbmap's
    // own errors.
    return WIFEXITED(status) && WEXITSTATUS(status) == 127
               ? "setxkbmap is not installed (x11-xkb-utils)"
               : "setxkbmap failed with status " + std::to_string(status);
}

// Returns 0 if the second connection fails or no key gives that keysym in the current layouts.
int X11Screen::keycode(const std::string& keysym) {
    // A connection of its own reads the keyboard as it is now: this one's copy of the layouts
    // may predate a change.
    Display* now = XOpenDisplay(DisplayString(display_));
    if (now == nullptr) return 0;
    const int code = XKeysymToKeycode(now, XStringToKeysym(keysym.c_str()));
    XCloseDisplay(now);
    return code;
}

// Groups count from 0, the first layout. The lock lasts on the server until something changes it
// again.
void X11Screen::lock_group(int group) {
    XkbLockGroup(display_, XkbUseCoreKbd, static_cast<unsigned>(group));
    XSync(display_, False);
}

// Translating from the root to itself leaves the point as it is; the call is made for `child`, the
// root's direct child at that point. Under a window manager that is the frame rather than the
// program's window, and 0 means bare root.
Window X11Screen::window_at(int x, int y) {
    int          at_x = 0, at_y = 0;
    Window       child = 0;
    const Window root  = DefaultRootWindow(display_);
    XTranslateCoordinates(display_, root, root, x, y, &at_x, &at_y, &child);
    return child;
}

// The server refuses focus to a window that is not viewable, and the error handler swallows that,
// so wait for the window first, as find_window does.
void X11Screen::focus(Window w) {
    XSetInputFocus(display_, w, RevertToPointerRoot, CurrentTime);
    XSync(display_, False);
}

void X11Screen::type_ctrl(Window w, int keycode) { type(w, {"Control_L"}, keycode); }

// Types through XTest, so the server's keyboard state really changes and the events go to
// whichever window has the focus; hence the focus call first. Modifiers go down in the given order
// and come up in reverse.
void X11Screen::type(Window w, const std::vector<std::string>& modifiers, int keycode,
                     double hold) {
    focus(w);
    std::vector<unsigned> held;
    // All names are looked up before any key goes down, since each lookup opens a connection of
    // its own.
    for (const auto& name : modifiers) held.push_back(static_cast<unsigned>(this->keycode(name)));
    for (const unsigned code : held) XTestFakeKeyEvent(display_, code, True, CurrentTime);
    const auto key = static_cast<unsigned>(keycode);
    XTestFakeKeyEvent(display_, key, True, CurrentTime);
    // Without the sync the press could wait in Xlib's buffer during the sleep and reach the server
    // together with the release, so the key would not be held at all.
    if (hold > 0) {
        XSync(display_, False);
        std::this_thread::sleep_for(std::chrono::duration<double>(hold));
    }
    XTestFakeKeyEvent(display_, key, False, CurrentTime);
    for (auto code = held.rbegin(); code != held.rend(); ++code) {
        XTestFakeKeyEvent(display_, *code, False, CurrentTime);
    }
    XSync(display_, False);
}

// Only one half of a keystroke: a key sent down stays down on the server until a second call
// releases it.
void X11Screen::key(int keycode, bool down) {
    XTestFakeKeyEvent(display_, static_cast<unsigned>(keycode), down ? True : False, CurrentTime);
    XSync(display_, False);
}

// Checks that a program still handles its events: it sends the ping a window manager would and
// looks for the echo. A window that is hung, or that does not support the ping, gives false after
// `seconds`.
bool X11Screen::answers_ping(Window w, double seconds) {
    const Window      root = DefaultRootWindow(display_);
    XWindowAttributes before{};
    XGetWindowAttributes(display_, root, &before);
    // XSelectInput replaces this connection's whole mask, so the old one is kept in the new and
    // put back at the end. SubstructureNotifyMask is there because the echo is sent to the root
    // for clients that selected it.
    XSelectInput(display_, root, before.your_event_mask | SubstructureNotifyMask);
    const Atom protocols = XInternAtom(display_, "WM_PROTOCOLS", False);
    const Atom ping      = XInternAtom(display_, "_NET_WM_PING", False);
    const long stamp     = 4242;
    XEvent     e{};
    e.xclient.type         = ClientMessage;
    e.xclient.window       = w;
    e.xclient.message_type = protocols;
    e.xclient.format       = 32;
    e.xclient.data.l[0]    = static_cast<long>(ping);
    e.xclient.data.l[1]    = stamp;
    e.xclient.data.l[2]    = static_cast<long>(w);
    XSendEvent(display_, w, False, NoEventMask, &e);
    XFlush(display_);
    // The answer is the same message, sent back to the root window.
    const auto end    = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    bool       answer = false;
    while (!answer && std::chrono::steady_clock::now() < end) {
        XEvent got;
        if (XCheckTypedWindowEvent(display_, root, ClientMessage, &got)) {
            // Everything sent must come back unchanged. Other client messages on the root, such as
            // a state request, are taken off the queue and passed over.
            answer = got.xclient.message_type == protocols &&
                     static_cast<Atom>(got.xclient.data.l[0]) == ping &&
                     got.xclient.data.l[1] == stamp &&
                     static_cast<Window>(got.xclient.data.l[2]) == w;
            // More messages may already be queued in Xlib, where poll() cannot see them, so the
            // queue is emptied before waiting on the socket.
            continue;
        }
        pollfd readable{ConnectionNumber(display_), POLLIN, 0};
        // Sleeps until the server sends something, for 10 ms at most, so the loop neither spins
        // nor overruns its end by much.
        poll(&readable, 1, 10);
    }
    XSelectInput(display_, root, before.your_event_mask);
    XFlush(display_);
    return answer;
}

void X11Screen::set_num_lock(bool on) {
    // Which modifier bit Num Lock has depends on the keymap, so it is looked up. Only the bits in
    // `mask` are changed; a locked Caps Lock stays as it is.
    const unsigned mask = XkbKeysymToModifiers(display_, XK_Num_Lock);
    XkbLockModifiers(display_, XkbUseCoreKbd, mask, on ? mask : 0);
    XSync(display_, False);
}

// The sync covers only the server's receipt of the request. A window manager may still alter the
// size, and the client redraws in its own time.
void X11Screen::resize(Window w, int width, int height) {
    XResizeWindow(display_, w, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XSync(display_, False);
}

// Fills the window from outside. Its program is not told, so the colour stays until the program
// draws again, which makes a later redraw visible.
void X11Screen::paint_over(Window w, std::uint32_t rgb) {
    XWindowAttributes attributes{};
    XGetWindowAttributes(display_, w, &attributes);
    XColor colour{};
    // Multiplying by 257 repeats the byte: 0x80 becomes 0x8080 and 0xFF becomes 0xFFFF, which
    // pixels() scales back to the same 8 bits.
    colour.red   = static_cast<unsigned short>((rgb >> 16 & 0xFF) * 257);
    colour.green = static_cast<unsigned short>((rgb >> 8 & 0xFF) * 257);
    colour.blue  = static_cast<unsigned short>((rgb & 0xFF) * 257);
    // Fills in colour.pixel with the value that shows this colour, or the nearest the visual has,
    // in the window's own colour map.
    XAllocColor(display_, attributes.colormap, &colour);
    GC gc = XCreateGC(display_, w, 0, nullptr);
    XSetForeground(display_, gc, colour.pixel);
    XFillRectangle(display_, w, gc, 0, 0, static_cast<unsigned>(attributes.width),
                   static_cast<unsigned>(attributes.height));
    XFreeGC(display_, gc);
    XSync(display_, False);
}

void X11Screen::set_cardinals(Window w, const std::string& name, const std::vector<long>& values) {
    // For format 32 Xlib wants an array of longs even where a long has 64 bits, which is why the
    // values are not passed as 32-bit integers.
    XChangeProperty(display_, w, XInternAtom(display_, name.c_str(), False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(values.data()),
                    static_cast<int>(values.size()));
    XSync(display_, False);
}

// Replaces the whole resource string on the root. Xlib reads it when a connection opens, so only
// clients started afterwards find it through XResourceManagerString.
void X11Screen::set_resources(const std::string& resources) {
    XChangeProperty(display_, DefaultRootWindow(display_), XA_RESOURCE_MANAGER, XA_STRING, 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(resources.data()),
                    static_cast<int>(resources.size()));
    XSync(display_, False);
}

std::string first_difference(const std::vector<std::uint32_t>& pixels,
                             const picture::Surface& expected, int tolerance) {
    // Also catches the empty vector that pixels() returns when the window could not be read.
    if (pixels.size() != expected.size()) return "no picture to read";
    for (size_t i = 0; i < pixels.size(); ++i) {
        const int           colour = expected[i];
        // An index outside the palette becomes 0x1000000, a bit above any 24-bit colour, so such a
        // pixel is always reported as different.
        const std::uint32_t want   = colour >= 0 && colour < 16 ? palette_rgb[colour] : 0x1000000;
        const std::uint32_t got    = pixels[i];
        // Black must be exact; other colours may be off by a shallow screen's rounding.
        bool close = want < 0x1000000 && (colour != 0 || got == want);
        // Compares channel by channel: with a tolerance of 4, a wanted 0x80 accepts 0x7C to 0x84.
        // Black was already settled above, where even one step off fails.
        for (int shift = 0; shift < 24 && close; shift += 8) {
            const int g = static_cast<int>(got >> shift & 0xFF);
            const int w = static_cast<int>(want >> shift & 0xFF);
            close       = g - w <= tolerance && w - g <= tolerance;
        }
        if (!close) {
            std::ostringstream s;
            s << "pixel (" << i % picture::width << ", " << i / picture::width << ") is 0x"
              << std::hex << got << ", expected 0x" << want << std::dec << " (colour " << colour
              << ")";
            return s.str();
        }
    }
    return {};
}

std::string first_difference_from_picture(const std::vector<std::uint32_t>& pixels, int tolerance) {
    return first_difference(pixels, picture::painted(), tolerance);
}

// Meant to be called with every new shot. It says to stop once the picture is due and the shots
// have stayed the same for 2 s: due at 1 s with the last change at 3 s gives up at 5 s.
bool GiveUp::now(const std::vector<std::uint32_t>& shown) {
    const auto now = std::chrono::steady_clock::now();
    // Without a due_ function the picture counts as due from the first call. Once due has been
    // seen, it is not asked again.
    if (!due_seen_ && (!due_ || due_())) {
        due_seen_ = true;
        since_    = now;
    }
    if (shown != last_) {
        last_  = shown;
        since_ = now;
    }
    // What changes before the picture is due, or while it comes, resets the count.
    return due_seen_ && now - since_ >= std::chrono::seconds(2);
}

std::string wait_for_picture(X11Screen& screen, Window w, const Due& due, double seconds,
                             int tolerance) {
    return wait_for_picture(screen, w, picture::painted(), due, seconds, tolerance);
}

// Reads the window about every 10 ms until it matches, GiveUp has had enough or `seconds` have
// passed, with at least one look. Returns an empty string on a match, otherwise the last
// difference.
std::string wait_for_picture(X11Screen& screen, Window w, const picture::Surface& expected,
                             const Due& due, double seconds, int tolerance) {
    const auto  end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    GiveUp      give_up(due);
    std::string diff;
    do {
        const auto shown = screen.pixels(w, picture::width, picture::height);
        diff             = first_difference(shown, expected, tolerance);
        if (diff.empty()) break;
        if (give_up.now(shown)) return diff + ", unchanged for 2 s since the picture was due";
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < end);
    return diff;
}

std::string first_difference_at_scale(const std::vector<std::uint32_t>& pixels,
                                      const picture::Surface& expected, int scale) {
    const int wide = picture::width * scale;
    // A window of the wrong size fails here, before any indexing or division by `scale`.
    if (scale < 1 || pixels.size() != static_cast<size_t>(wide * picture::height * scale)) {
        return "no picture to read at scale " + std::to_string(scale);
    }
    // Each block must be one colour; the blocks, one pixel each, must then be the picture.
    std::vector<std::uint32_t> blocks(expected.size());
    for (int y = 0; y < picture::height * scale; ++y) {
        for (int x = 0; x < wide; ++x) {
            const std::uint32_t got   = pixels[static_cast<size_t>(y * wide + x)];
            const size_t        block = static_cast<size_t>(y / scale * picture::width + x / scale);
            // Rows run from top to bottom, so a block's top left pixel is stored before the others
            // are held against it. At scale 2, device pixel (5, 3) belongs to block (2, 1), whose
            // colour was taken at (4, 2).
            if (x % scale == 0 && y % scale == 0) blocks[block] = got;
            if (got == blocks[block]) continue;
            std::ostringstream s;
            s << "device pixel (" << x << ", " << y << ") is 0x" << std::hex << got
              << " where its block (" << std::dec << x / scale << ", " << y / scale
              << ") starts with 0x" << std::hex << blocks[block];
            return s.str();
        }
    }
    return first_difference(blocks, expected);
}

std::string wait_for_picture_at_scale(X11Screen& screen, Window w, int scale, const Due& due,
                                      double seconds) {
    const auto  end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    GiveUp      give_up(due);
    std::string diff;
    do {
        // Asks for the picture's size times `scale`; a window that has not grown to that size yet
        // may yield no image, which counts as one more difference to wait out.
        const auto shown = screen.pixels(w, picture::width * scale, picture::height * scale);
        diff             = first_difference_at_scale(shown, picture::painted(), scale);
        if (diff.empty()) break;
        if (give_up.now(shown)) return diff + ", unchanged for 2 s since the picture was due";
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < end);
    return diff;
}
