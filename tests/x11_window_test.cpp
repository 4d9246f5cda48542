// What the Linux backend reads of an X11 desktop by itself: the scale from its settings' texts,
// and the scale made to fit the room a window manager leaves, on a private Xvfb.
#include "x11_window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "x11_screen.h"

// Last: its macros (None, Bool) clash with GoogleTest's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>

namespace {

TEST(x11_window, scale_is_gdk_scale_where_set_else_xft_dpi_else_1) {
    const struct {
        const char* xft_dpi;
        const char* gdk_scale;
        int         scale;
    } cases[] = {
        {nullptr, nullptr, 1},
        {"96", nullptr, 1},
        {"144", nullptr, 1},
        {"192", nullptr, 2},
        {"192.0", nullptr, 2},
        {" 288 ", nullptr, 3},
        {"191.5", nullptr, 1},
        // What no desktop writes is no scale at all.
        {"", nullptr, 1},
        {"192dpi", nullptr, 1},
        {"high", nullptr, 1},
        {"-192", nullptr, 1},
        {"nan", nullptr, 1},
        {"inf", nullptr, 1},
        {"1e999", nullptr, 1},
        {"1e9", nullptr, KIT_MAX_SCALE},
        // GDK_SCALE wins over Xft.dpi, either way.
        {"96", "2", 2},
        {"192", "1", 1},
        {nullptr, "3", 3},
        {nullptr, "2.5", 2},
        // GDK_SCALE set to no number from 1 leaves Xft.dpi to decide.
        {"192", "", 2},
        {"192", "0", 2},
        {"192", "two", 2},
        {"96", "-2", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(x11_scale_from_texts(c.xft_dpi, c.gdk_scale), c.scale)
            << "Xft.dpi " << (c.xft_dpi ? c.xft_dpi : "(none)") << ", GDK_SCALE "
            << (c.gdk_scale ? c.gdk_scale : "(unset)");
    }
}

// Xft.dpi as Xlib's resource manager reads it from `text`; empty where it finds none.
std::string resource_manager_xft_dpi(const char* text) {
    XrmInitialize();
    XrmDatabase database = XrmGetStringDatabase(text);
    char*       type     = nullptr;
    XrmValue    value{};
    std::string dpi;
    if (database != nullptr &&
        XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) == True &&
        value.addr != nullptr) {
        dpi.assign(value.addr, strnlen(value.addr, value.size));
    }
    if (database != nullptr) XrmDestroyDatabase(database);
    return dpi;
}

TEST(x11_window,
     plain_resource_texts_give_xft_dpi_as_the_resource_manager_does_others_are_left_to_it) {
    const struct {
        const char* text;
        bool        plain;  // read without the resource manager
    } cases[] = {
        {"", true},
        {"Xft.dpi:\t192\n", true},
        {"Xft.dpi: 192", true},
        // As GNOME's settings daemon writes it, among its other entries.
        {"Xft.antialias:\t1\nXft.hinting:\t1\nXft.hintstyle:\thintslight\nXft.rgba:\trgb\n"
         "Xft.dpi:\t192\nXcursor.size:\t48\nXcursor.theme:\tAdwaita\n",
         true},
        {"Xcursor.theme: Adwaita\n*customization: -color\n", true},
        {"  Xft.dpi:   144  \n", true},
        {"\tXft.dpi:\t144\n", true},
        {"Xft.dpi:\n", true},
        {"Xft.dpi:192\r\n", true},
        {"! Xft.dpi: 288\nXft.dpi: 96\n", true},
        {"Xft.dpi: 96\n  !Xft.dpi: 288\n", true},
        {"Xft.dpi:  \t \n", true},
        {"\n\n   \nXft.dpi: 96\n\n", true},
        // The last of the same entry wins.
        {"Xft.dpi: 96\nXft.dpi: 192\n", true},
        {"Xft.dpi: 192\nXcursor.size: 48\nXft.dpi: 288\n", true},
        {"Xft.dpiness: 1\nXft.dpi: 192\n", true},
        {"Xft.dpi.x: 288\nXft.dpi: 192\n", true},
        // Entries that could match too, other spellings, continued lines, escapes and
        // directives, and text the locale might read otherwise: the resource manager's.
        {"*dpi: 192\n", false},
        {"Xft*dpi: 192\n", false},
        {"Xft.Dpi: 192\n", false},
        {"*Dpi: 192\nXft.dpi: 96\n", false},
        {"Xft.?: 192\n", false},
        {"?.dpi: 192\n", false},
        {"*?: 192\n", false},
        {".Xft.dpi: 192\n", false},
        {"*Xft.dpi: 192\n", false},
        {"Xft.dpi : 192\n", false},
        {"xft.dpi: 192\n", false},
        {"Xft.dpi\n", false},
        {"Xft.dpi: 96\nXft.dpi : 192\n", false},
        {"Xcursor.theme: A\\\nXft.dpi: 192\n", false},
        {"Xft.dpi: 1\\\n92\n", false},
        {"Xft.dpi: \\061\\071\\062\n", false},
        {"#include \"more\"\nXft.dpi: 96\n", false},
        {"Xcursor.theme: \xc3\xa9t\xc3\xa9\nXft.dpi: 192\n", false},
        {"Xft dpi: 192\n", false},
        {"Xft.\tdpi: 192\n", false},
        {"Xft.*: 192\n", false},
    };
    for (const auto& c : cases) {
        std::string value = "stale";
        EXPECT_EQ(x11_plain_xft_dpi(c.text, value), c.plain) << '"' << c.text << '"';
        if (c.plain) {
            EXPECT_EQ(value, resource_manager_xft_dpi(c.text)) << '"' << c.text << '"';
        }
    }
}

// A window manager's part, played on a connection of its own: it says it supports
// _NET_REQUEST_FRAME_EXTENTS and the work area, and answers each request with `extents`.
class FrameTeller {
  public:
    FrameTeller(const std::string& display, std::vector<long> work_area, std::vector<long> extents)
        : d_(XOpenDisplay(display.c_str())), extents_(std::move(extents)) {
        const Window root        = DefaultRootWindow(d_);
        const long   request     = static_cast<long>(atom("_NET_REQUEST_FRAME_EXTENTS"));
        const long   supported[] = {request};
        XChangeProperty(d_, root, atom("_NET_SUPPORTED"), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(supported), 1);
        XChangeProperty(d_, root, atom("_NET_WORKAREA"), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(work_area.data()),
                        static_cast<int>(work_area.size()));
        XSelectInput(d_, root, SubstructureNotifyMask);
        XSync(d_, False);
        thread_ = std::thread([this] { answer(); });
    }
    ~FrameTeller() {
        done_ = true;
        thread_.join();
        XCloseDisplay(d_);
    }

  private:
    Atom atom(const char* name) { return XInternAtom(d_, name, False); }
    void answer() {
        while (!done_) {
            XEvent e;
            if (!XCheckTypedEvent(d_, ClientMessage, &e)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                continue;
            }
            XChangeProperty(d_, e.xclient.window, atom("_NET_FRAME_EXTENTS"), XA_CARDINAL, 32,
                            PropModeReplace,
                            reinterpret_cast<const unsigned char*>(extents_.data()), 4);
            XFlush(d_);
        }
    }
    Display*          d_;
    std::vector<long> extents_;
    std::atomic<bool> done_{false};
    std::thread       thread_;
};

TEST(x11_window, scale_comes_down_until_the_window_and_every_side_of_its_frame_fit_the_room) {
    const struct {
        const char*       what;
        std::vector<long> extents;  // left, right, top, bottom
        int               scale;
    } cases[] = {
        {"no frame", {0, 0, 0, 0}, 2},
        {"a frame that just fits", {10, 10, 20, 20}, 2},
        {"one pixel too high with the bottom", {0, 0, 20, 21}, 1},
        {"a bottom alone too high", {0, 0, 0, 41}, 1},
        {"a top alone too high", {0, 0, 41, 0}, 1},
        {"one pixel too wide with the right", {10, 11, 0, 0}, 1},
        {"a left alone too wide", {21, 0, 0, 0}, 1},
    };
    Xvfb xvfb("2560x1600x24");
    ASSERT_NE(xvfb.display(), "");
    for (const auto& c : cases) {
        // Room for 1280 x 960 and 20 x 40 of frame.
        FrameTeller  wm(xvfb.display(), {0, 0, 1300, 1000}, c.extents);
        Display*     d = XOpenDisplay(xvfb.display().c_str());
        const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1280, 960, 0, 0, 0);
        EXPECT_EQ(x11_fit_scale(d, w, 2), c.scale) << c.what;
        XCloseDisplay(d);
    }
}

}  // namespace
