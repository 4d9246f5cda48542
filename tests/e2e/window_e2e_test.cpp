// The real program in a real window under a private Xvfb, read back from the screen.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <utility>

#include "child_process.h"
#include "program_window.h"
#include "x11_screen.h"

// Last: Xlib's macros would rename gtest's names.
#include <X11/Xlib.h>

namespace {

// The icons as the build made them from the picture: width, height, 0xAARRGGBB pixels, each.
const std::uint32_t built_icons[] = {
#include "icon_argb.inc"
};

// The comma operator runs use_private_xvfb() for its effect while the file's globals are
// initialised, before any test body can open a display; the value itself is always true.
const bool xvfb = (use_private_xvfb(), true);

// A property of window `w` as its type's name and its bytes; both empty when it has none.
std::pair<std::string, std::string> text_property(unsigned long w, const char* name) {
    // A connection of its own, opened on DISPLAY and closed before returning. Failure comes back
    // in the type's place, so the caller's comparison prints "no display".
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr) return {"no display", ""};
    Atom                                type   = None;
    int                                 format = 0;
    unsigned long                       count = 0, left = 0;
    unsigned char*                      data = nullptr;
    std::pair<std::string, std::string> got;
    // The length 1024 counts 32-bit units, so up to 4096 bytes are read. Only properties of 8-bit
    // items are taken as text; a missing one leaves type at None and the pair empty.
    if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 1024, False, AnyPropertyType,
                           &type, &format, &count, &left, &data) == Success &&
        type != None && format == 8) {
        char* type_name = XGetAtomName(d, type);
        // With format 8, count is a number of bytes. Passing it keeps the nulls inside a value
        // such as WM_CLASS, where a plain C string would end at the first.
        got             = {type_name, std::string(reinterpret_cast<char*>(data), count)};
        XFree(type_name);
    }
    // Freed outside the branch above, because Xlib may also hand back data for a property whose
    // format is not 8.
    if (data != nullptr) XFree(data);
    XCloseDisplay(d);
    return got;
}

// The program started in a folder of its own, its window found on the screen.
class window_e2e : public ProgramWindow {
  protected:
    void start() { start_program(INTRF5TR_PATH); }

    // Waits for the program to end by itself, having printed exactly `printed`, with status 0.
    void expect_normal_end(const std::string& printed) { ::expect_normal_end(*program, printed); }
};

TEST_F(window_e2e, window_is_640x480_at_the_top_left_and_fixed_in_size) {
    start();
    const Geometry g = screen.geometry(window);
    EXPECT_EQ(g.x, 0);
    EXPECT_EQ(g.y, 0);
    EXPECT_EQ(g.width, 640);
    EXPECT_EQ(g.height, 480);
    EXPECT_TRUE(screen.fixed_size(window));
}

TEST_F(window_e2e, window_is_named_in_each_form_window_managers_and_task_bars_read) {
    start();
    ASSERT_NE(window, 0u);
    // WM_CLASS is two null-terminated strings in a row, 8 + 1 + 8 + 1 = 18 bytes, hence the
    // explicit length: without it the expected string would stop after the first "intrf5tr".
    const struct {
        const char* property;
        const char* type;
        std::string value;  // empty: any, but not empty
    } cases[] = {
        {"WM_NAME", "STRING", "Windows BGI"},
        {"WM_ICON_NAME", "STRING", "Windows BGI"},
        {"_NET_WM_NAME", "UTF8_STRING", "Windows BGI"},
        {"_NET_WM_ICON_NAME", "UTF8_STRING", "Windows BGI"},
        {"WM_CLASS", "STRING", std::string("intrf5tr\0intrf5tr\0", 18)},
        {"WM_CLIENT_MACHINE", "STRING", ""},
        {"WM_LOCALE_NAME", "STRING", ""},
    };
    for (const auto& c : cases) {
        const auto [type, value] = text_property(window, c.property);
        EXPECT_EQ(type, c.type) << c.property;
        // The machine's name and the locale depend on where the test runs, so those rows only
        // require some text of the right type.
        if (c.value.empty()) {
            EXPECT_NE(value, "") << c.property;
        } else {
            EXPECT_EQ(value, c.value) << c.property;
        }
    }
}

TEST_F(window_e2e, window_carries_the_icon_in_16_32_and_48_pixels_of_the_picture_s_colours) {
    start();
    ASSERT_NE(window, 0u);
    const auto icon = screen.property(window, "_NET_WM_ICON");
    // The loop below walks built_icons, not the property; this equality is what makes its findings
    // true of the window as well.
    ASSERT_TRUE(
        std::equal(icon.begin(), icon.end(), std::begin(built_icons), std::end(built_icons)))
        << "_NET_WM_ICON holds " << icon.size() << " numbers, not the built icons";
    int sizes = 0;
    // Each icon takes two numbers for its size and then its pixels: the 16x16 one fills 2 + 256 =
    // 258, so the 32x32 one starts at index 258 and the 48x48 one at 258 + 1026 = 1284.
    for (const std::uint32_t* i = built_icons; i < std::end(built_icons); i += 2 + i[0] * i[1]) {
        EXPECT_EQ(i[0], (sizes == 0 ? 16u : sizes == 1 ? 32u : 48u));
        EXPECT_EQ(i[0], i[1]);
        for (std::uint32_t p = 0; p < i[0] * i[1]; ++p) {
            const std::uint32_t argb = i[2 + p];
            // The top byte is alpha and must be fully opaque; the low 24 bits must equal a palette
            // entry. The assertion stops at the first bad pixel instead of reporting thousands.
            ASSERT_TRUE(argb >> 24 == 0xFF &&
                        std::count(std::begin(palette_rgb), std::end(palette_rgb), argb & 0xFFFFFF))
                << "icon " << i[0] << ", pixel " << p << " is 0x" << std::hex << argb;
        }
        ++sizes;
    }
    EXPECT_EQ(sizes, 3);
}

TEST_F(window_e2e, shows_the_field_in_palette_colours_on_black_then_waits_for_a_line) {
    start();
    ASSERT_NE(window, 0u);
    EXPECT_EQ(wait_for_picture(screen, window, picture_due(*program)), "");
    // Gives a report printed too early time to arrive, so that the empty output checked next means
    // the program is really waiting.
    program->gather(0.3);
    EXPECT_EQ(program->out, "") << "printed before a line was entered";
    program->write("\n");
    expect_normal_end("status = 0\n");
}

TEST_F(window_e2e, long_line_ends_the_wait_only_at_its_end) {
    start();
    ASSERT_NE(window, 0u);
    // However many characters arrive, none of them is a newline, so the wait must go on until the
    // one written below.
    program->write(std::string(100000, 'x'));
    program->gather(0.3);
    EXPECT_EQ(program->out, "") << "the wait ended before the end of the line";
    program->write("\n");
    expect_normal_end("status = 0\n");
}

TEST_F(window_e2e, empty_input_reports_right_after_painting) {
    start();
    // End of input with no line at all must end the wait just as Enter does, with the same report.
    program->close_input();
    expect_normal_end("status = 0\n");
}

TEST_F(window_e2e, closing_the_window_while_waiting_ends_with_status_0_and_no_report) {
    start();
    ASSERT_NE(window, 0u);
    ASSERT_EQ(wait_for_picture(screen, window, picture_due(*program)), "");
    // The picture is already up, so the request reaches a program waiting for its line; the empty
    // string expected next means that no status is printed.
    screen.request_close(window);
    expect_normal_end("");
}

TEST_F(window_e2e, closing_the_window_as_soon_as_it_appears_ends_with_status_0) {
    start();
    ASSERT_NE(window, 0u);
    // Sent without waiting for the picture, so the request may arrive before painting is done.
    screen.request_close(window);
    expect_normal_end("");
}

TEST_F(window_e2e, interrupt_from_the_console_keeps_its_default_action) {
    start();
    ASSERT_NE(window, 0u);
    ASSERT_EQ(wait_for_picture(screen, window, picture_due(*program)), "");
    kill(program->pid(), SIGINT);
    const int status = program->wait(10);
    EXPECT_EQ(program->out, "");
    // WIFSIGNALED holds only when the signal itself ended the process. A handler that caught
    // SIGINT and then exited, with whatever status, would fail here.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status << "\n"
                                                                   << program->err;
}

TEST_F(window_e2e,
       with_no_screen_reports_graphics_error_2_and_exits_with_1_saying_why_in_one_line) {
    // An existing but empty folder, for the case of a runtime folder without a socket. The cases
    // keep only its path, so it has to outlive the loop.
    TempFolder        runtime("intrf5tr-runtime-");
    const std::string none =
        "intrf5tr: cannot start graphics: no X11 or Wayland display is reachable; set DISPLAY "
        "or ";
    // Every case removes DISPLAY, or the private Xvfb could serve the program and graphics would
    // start.
    const struct {
        const char*  what;
        ChildOptions options;
        std::string  says;
    } cases[] = {
        {"no display, no XDG_RUNTIME_DIR",
         {{}, {"DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"}, "", {}},
         none + "WAYLAND_DISPLAY\n"},
        {"no display, an XDG_RUNTIME_DIR with no compositor in it",
         {{{"XDG_RUNTIME_DIR", runtime.path()}}, {"DISPLAY", "WAYLAND_DISPLAY"}, "", {}},
         none + "WAYLAND_DISPLAY\n"},
        {"WAYLAND_DISPLAY but no XDG_RUNTIME_DIR",
         {{{"WAYLAND_DISPLAY", "wayland-0"}}, {"DISPLAY", "XDG_RUNTIME_DIR"}, "", {}},
         none + "XDG_RUNTIME_DIR, the folder of WAYLAND_DISPLAY's socket\n"},
    };
    for (const auto& c : cases) {
        ChildProcess child(INTRF5TR_PATH, c.options);
        const int    status = child.wait(10);
        // The same code is printed twice: 0xFFFFFFFE is -2 as an unsigned 32-bit number.
        EXPECT_EQ(child.out, "Erreur initgraph -2 0xFFFFFFFE\n") << c.what;
        // Compared whole, so an extra line on stderr, from a library for instance, fails the case
        // too.
        EXPECT_EQ(child.err, c.says) << c.what;
        EXPECT_TRUE(exited_with(status, 1)) << c.what << ": " << status << "\n" << child.err;
    }
}

}  // namespace
