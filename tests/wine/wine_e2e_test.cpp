// The Windows program, intrf5tr.exe, under Wine in a real window on a private Xvfb, read back
// from the screen. Runs on the Linux side: Wine's prefix and wineserver come from the caller
// (scripts/test-windows.sh), the display is each test process's own.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "child_process.h"
#include "key_cases.h"
#include "pdf_check.h"
#include "png_read.h"
#include "private_cups.h"
#include "program_window.h"
#include "x11_screen.h"

namespace {

const bool xvfb = (use_private_xvfb(), true);

constexpr const char* title = "Windows BGI";

// The pixels of an uncompressed 8-bit BMP file as 0xRRGGBB; empty if it is not one.
std::vector<std::uint32_t> read_bmp(const std::string& path, int& width, int& height) {
    const std::string f = contents(path);
    const auto        u = [&f](size_t at, int bytes) {
        std::uint32_t v = 0;
        for (int i = bytes - 1; i >= 0; --i) {
            v = v << 8 | static_cast<std::uint8_t>(f[at + static_cast<size_t>(i)]);
        }
        return v;
    };
    if (f.size() < 54 || f.compare(0, 2, "BM") != 0 || u(28, 2) != 8 || u(30, 4) != 0) return {};
    width                 = static_cast<int>(u(18, 4));
    height                = static_cast<int>(u(22, 4));
    const size_t  offset  = u(10, 4);
    const size_t  stride  = (static_cast<size_t>(width) + 3) & ~size_t{3};
    std::uint32_t colours = u(46, 4);
    const size_t  palette = 14 + u(14, 4);
    const size_t  w       = static_cast<size_t>(width);
    const size_t  h       = static_cast<size_t>(height);
    if (colours == 0) colours = 256;
    if (f.size() < offset + stride * h || palette + 4 * colours > offset) return {};
    std::vector<std::uint32_t> out(w * h);
    for (size_t y = 0; y < h; ++y) {
        for (size_t x = 0; x < w; ++x) {
            // Bottom row first.
            const std::uint32_t index = u(offset + (h - 1 - y) * stride + x, 1);
            if (index >= colours) return {};
            out[y * w + x] = u(palette + 4 * index, 3);
        }
    }
    return out;
}

// Where a picture file differs from the picture, or empty.
std::string file_difference(const std::string& path) {
    int        width = 0, height = 0;
    const bool bmp    = path.size() > 4 && path.compare(path.size() - 4, 4, ".bmp") == 0;
    const auto pixels = bmp ? read_bmp(path, width, height) : read_png(path, width, height);
    if (pixels.empty()) return path + " cannot be read";
    if (width != 640 || height != 480) {
        return path + " is " + std::to_string(width) + "x" + std::to_string(height);
    }
    return first_difference_from_picture(pixels);
}

// The whole lines of `err`, leaving out Wine's own ("wine: ...", from the Save dialog looking at
// drives).
std::string kit_lines(const std::string& err) {
    std::string        said;
    std::istringstream lines(err);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("wine: ", 0) != 0 && !lines.eof()) said += line + "\n";
    }
    return said;
}

// Wine's name of a Linux path.
std::string dos_path(const std::string& path) {
    std::string s = "Z:" + path;
    for (char& c : s) c = c == '/' ? '\\' : c;
    return s;
}

using Environment = std::vector<std::pair<std::string, std::string>>;

// The images of a _NET_WM_ICON property, each as its width, height and pixels.
std::vector<std::vector<unsigned long>> icon_images(const std::vector<unsigned long>& cardinals) {
    std::vector<std::vector<unsigned long>> images;
    for (size_t i = 0; i + 2 <= cardinals.size();) {
        const size_t end = std::min(cardinals.size(), i + 2 + cardinals[i] * cardinals[i + 1]);
        images.emplace_back(cardinals.begin() + static_cast<long>(i),
                            cardinals.begin() + static_cast<long>(end));
        i = end;
    }
    return images;
}

// intrf5tr.exe running in a folder of its own, its window on screen.
class wine_e2e : public ProgramWindow {
  protected:
    void start(const Environment& env = {}) { start_in(dir, INTRF5TR_EXE, env); }

    // Starts `exe` in folder `cwd`, its window on `on` (by default the test's own display).
    void start_in(const std::string& cwd, const std::string& exe, const Environment& env = {},
                  X11Screen* on = nullptr) {
        const ChildOptions options{env, {}, cwd, ChildOptions::as_is};
        if (on == nullptr) {
            start_program(WINE_PATH, {exe}, options, 30);
            return;
        }
        program = std::make_unique<ChildProcess>(WINE_PATH, options, std::vector<std::string>{exe});
        window  = on->find_window(title, 30);
        ASSERT_NE(window, 0u) << "no window titled " << title << "\n" << program->err;
    }

    // Waits for the program to end by itself, having printed exactly `printed`, with status 0.
    void expect_normal_end(const std::string& printed) {
        ::expect_normal_end(*program, printed, 20);
    }

    // Waits for the kit to say something on stderr after its first `before` characters; returns
    // its lines.
    std::string said_since(size_t before) {
        std::string said;
        for (int i = 0; i < 1000 && said.empty(); ++i) {
            program->gather(0.01);
            said = kit_lines(program->err.substr(before));
        }
        return said;
    }

    // Runs the menu driver with `args` in folder `cwd` (by default the test's) and returns what it
    // printed, after it ended well.
    std::string drive(const std::vector<std::string>& args, const std::string& cwd = "") {
        std::vector<std::string> line = {MENU_DRIVER_EXE};
        line.insert(line.end(), args.begin(), args.end());
        ChildProcess driver(
            WINE_PATH, ChildOptions{{}, {}, cwd.empty() ? dir : cwd, ChildOptions::as_is}, line);
        const int status = driver.wait(30);
        EXPECT_TRUE(exited_with(status, 0)) << args[0] << ": " << status << "\n" << driver.err;
        return driver.out;
    }
};

TEST_F(wine_e2e, window_is_640x480_below_its_caption_at_the_top_left_and_fixed_in_size) {
    start();
    // The first run in a new prefix shows the whole frame's size for a moment, then settles.
    Geometry g = screen.geometry(window);
    for (int i = 0; i < 200 && (g.width != 640 || g.height != 480); ++i) {
        usleep(10000);
        g = screen.geometry(window);
    }
    EXPECT_EQ(g.width, 640);
    EXPECT_EQ(g.height, 480);
    // With no window manager Wine shows the client area alone, where the frame puts it.
    EXPECT_TRUE(g.x >= 0 && g.x <= 8 && g.y > g.x && g.y <= 48) << g.x << ", " << g.y;
    EXPECT_TRUE(screen.fixed_size(window));
}

TEST_F(wine_e2e, shows_the_picture_then_a_line_prints_status_0_with_the_console_line_end) {
    start();
    EXPECT_EQ(wait_for_picture(screen, window, picture_due(*program), 20), "");
    program->gather(0.3);
    EXPECT_EQ(program->out, "") << "printed before a line was entered";
    program->write("\n");
    expect_normal_end("status = 0\r\n");
}

TEST_F(wine_e2e, end_of_input_prints_status_0_after_painting) {
    start();
    program->close_input();
    expect_normal_end("status = 0\r\n");
}

TEST_F(wine_e2e, close_request_while_waiting_ends_with_status_0_and_no_status_line) {
    start();
    ASSERT_EQ(wait_for_picture(screen, window, picture_due(*program), 20), "");
    screen.request_close(window);
    expect_normal_end("");
}

TEST_F(wine_e2e, close_request_as_soon_as_the_window_appears_ends_with_status_0) {
    start();
    screen.request_close(window);
    expect_normal_end("");
}

TEST_F(wine_e2e, close_in_the_system_menu_ends_with_status_0_and_no_status_line) {
    start();
    ASSERT_EQ(wait_for_picture(screen, window, picture_due(*program), 20), "");
    // The command that Close in the menu, Alt+F4 and the close button all send.
    ChildProcess driver(WINE_PATH, ChildOptions{}, {MENU_DRIVER_EXE, "close"});
    EXPECT_TRUE(exited_with(driver.wait(30), 0)) << driver.err;
    expect_normal_end("");
}

TEST_F(wine_e2e, plain_keys_do_nothing_and_ctrl_s_and_save_image_save_under_the_next_free_name) {
    start();
    ASSERT_EQ(wait_for_picture(screen, window, picture_due(*program), 20), "");
    for (const char key : {'s', '2', '4', '7', 'p'}) screen.press(window, key);
    std::string saved;
    for (const char* name : {"intrf5tr-1.png", "intrf5tr-2.png"}) {
        const size_t before = program->err.size();
        screen.press_ctrl(window, 's');
        const std::string line = "intrf5tr: saved " + dos_path(dir + "/" + name) + "\r\n";
        EXPECT_EQ(said_since(before), line);
        EXPECT_EQ(file_difference(dir + "/" + name), "") << name;
        saved += line;
    }
    // The menu's "Save image" does what Ctrl+S does.
    const size_t before = program->err.size();
    drive({"entry", "save"});
    const std::string line = "intrf5tr: saved " + dos_path(dir + "/intrf5tr-3.png") + "\r\n";
    EXPECT_EQ(said_since(before), line);
    EXPECT_EQ(file_difference(dir + "/intrf5tr-3.png"), "");
    saved += line;
    program->write("\n");
    expect_normal_end("status = 0\r\n");
    // The end waits for prints asked for: one that a plain key asked for would be said by now.
    EXPECT_EQ(kit_lines(program->err), saved);
}

// One rule on every layout, as Wine gives the keys to Windows programs: Ctrl with neither Alt nor
// AltGr, the key's meaning from its virtual-key code where that is a Latin letter or digit, else
// from its place on a US keyboard, the keypad's digits with Num Lock on or off, a held key once.
// Keys typed through XTest, Wine taking the X server's layouts as the program starts; prints fail
// at once, there being no printer. (A Russian-only X layout is not here: Wine 8 gives its letters
// neither Latin codes nor their US scan codes, Ы coming as 0xE9 and scan code 0x6D.)
TEST_F(wine_e2e, shortcuts_follow_one_rule_on_every_layout) {
    // The Linux table's kind of rows, with Windows' own AltGr and no Russian-only layout.
    const KeyCase cases[] = {
        {"Ctrl+S on us", {"-layout", "us"}, 0, false, {"Control_L"}, "s", 0, "saved"},
        {"Ctrl+S held down", {"-layout", "us"}, 0, false, {"Control_L"}, "s", 1.5, "saved"},
        {"Ctrl+C held down",
         {"-layout", "us"},
         0,
         false,
         {"Control_L"},
         "c",
         1.5,
         "copied the picture to the clipboard"},
        {"Ctrl+Shift+S", {"-layout", "us"}, 0, false, {"Control_L", "Shift_L"}, "s", 0, "saved"},
        {"Ctrl+Alt+S", {"-layout", "us"}, 0, false, {"Control_L", "Alt_L"}, "s", 0, ""},
        {"S alone", {"-layout", "us"}, 0, false, {}, "s", 0, ""},
        // AltGr as Windows has it, Ctrl with the right Alt (Wine gives XKB's own level-three key
        // Windows' VK_OEM_8 instead).
        {"Ctrl+AltGr+S", {"-layout", "us"}, 0, false, {"Control_L", "Alt_R"}, "s", 0, ""},
        {"Ctrl with Dvorak's S",
         {"-layout", "us", "-variant", "dvorak"},
         0,
         false,
         {"Control_L"},
         "s",
         0,
         "saved"},
        {"Ctrl with Dvorak's O, where QWERTY has S",
         {"-layout", "us", "-variant", "dvorak"},
         0,
         false,
         {"Control_L"},
         "o",
         0,
         ""},
        {"Ctrl+З on us,ru with Russian in force",
         {"-layout", "us,ru"},
         1,
         false,
         {"Control_L"},
         "p",
         0,
         "cannot print 4.5 in wide: no default printer"},
        {"Ctrl with the French top row's 2",
         {"-layout", "fr"},
         0,
         false,
         {"Control_L"},
         "eacute",
         0,
         "cannot print 2 in wide: no default printer"},
        {"Ctrl+keypad 4, Num Lock on",
         {"-layout", "us"},
         0,
         true,
         {"Control_L"},
         "KP_4",
         0,
         "cannot print 4.5 in wide: no default printer"},
        {"Ctrl+keypad 7, Num Lock off",
         {"-layout", "us"},
         0,
         false,
         {"Control_L"},
         "KP_7",
         0,
         "cannot print 7 in wide: no default printer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(screen.set_layouts(c.layouts), "");
        screen.lock_group(c.in_force);
        screen.set_num_lock(c.num_lock);
        start({{"CUPS_SERVER", dir + "/no-cupsd.sock"}});
        ASSERT_EQ(wait_for_picture(screen, window, picture_due(*program), 20), "");
        std::string says = c.says;
        if (says == "saved") says = "saved " + dos_path(dir + "/intrf5tr-1.png");
        const size_t before = program->err.size();
        screen.type(window, c.held, screen.keycode(c.key), c.hold);
        std::string said = says.empty() ? "" : said_since(before);
        // A failed print's box holds the window's keys until it is closed.
        if (says.rfind("cannot", 0) == 0) drive({"alert"});
        // Then Ctrl with the key that means C in this layout (S after a copy): once its line has
        // come, anything the case's keys did has been said before it, and is not taken for it.
        const bool copy   = std::string(c.key) == "c";
        const auto marker = copy ? "intrf5tr: saved " + dos_path(dir + "/intrf5tr-1.png") + "\r\n"
                                 : std::string("intrf5tr: copied the picture to the clipboard\r\n");
        screen.type(window, {"Control_L"}, screen.keycode(copy ? "s" : "c"));
        for (int i = 0; i < 1000 && program->err.find(marker) == std::string::npos; ++i) {
            program->gather(0.01);
        }
        said = kit_lines(program->err.substr(before));
        EXPECT_EQ(said, (says.empty() ? "" : "intrf5tr: " + says + "\r\n") + marker);
        program->write("\n");
        expect_normal_end("status = 0\r\n");
        std::filesystem::remove(dir + "/intrf5tr-1.png");
    }
    screen.set_num_lock(false);
    EXPECT_EQ(screen.set_layouts({"-layout", "us"}), "");
}

TEST_F(wine_e2e, save_image_as_proposes_the_next_free_name_and_writes_the_chosen_file) {
    std::ofstream(dir + "/intrf5tr-1.png") << "keep";
    start();
    ASSERT_EQ(wait_for_picture(screen, window, picture_due(*program), 20), "");
    for (const char* name : {"chosen.png", "chosen.bmp"}) {
        const std::string path   = dir + "/" + name;
        const size_t      before = program->err.size();
        ChildProcess      driver(WINE_PATH, ChildOptions{{}, {}, dir, ChildOptions::as_is},
                                 {MENU_DRIVER_EXE, "save-as", dos_path(path)});
        const int         status = driver.wait(30);
        EXPECT_TRUE(exited_with(status, 0)) << name << ": " << status << "\n" << driver.err;
        EXPECT_EQ(driver.out, "proposed intrf5tr-2.png\r\n") << name;
        EXPECT_EQ(said_since(before), "intrf5tr: saved " + dos_path(path) + "\r\n") << name;
        EXPECT_EQ(file_difference(path), "") << name;
    }
    EXPECT_EQ(contents(dir + "/intrf5tr-1.png"), "keep");
    EXPECT_EQ(wait_for_picture(screen, window, picture_due(*program), 20), "");
    program->write("\n");
    expect_normal_end("status = 0\r\n");
}

TEST_F(wine_e2e, print_entries_and_keys_print_2_4_5_and_7_inches_wide_pixel_for_pixel) {
    PrivateCups cups;
    if (!cups.error().empty()) GTEST_SKIP() << cups.error();
    start();
    ASSERT_EQ(wait_for_picture(screen, window, picture_due(*program), 20), "");
    // An entry with "..." (its width in hundredths) opens the Print dialog, whose OK the driver
    // presses; a key, and the entry that shows it, print on the default printer at once.
    const struct {
        const char* dialog;
        const char* entry;
        char        key;
        const char* inches;
        double      points;
    } cases[] = {{"200", nullptr, 0, "2", 144},       {"450", nullptr, 0, "4.5", 324},
                 {"700", nullptr, 0, "7", 504},       {nullptr, nullptr, '2', "2", 144},
                 {nullptr, nullptr, '4', "4.5", 324}, {nullptr, nullptr, '7', "7", 504},
                 {nullptr, nullptr, 'p', "4.5", 324}, {nullptr, "2", 0, "2", 144},
                 {nullptr, "4.5", 0, "4.5", 324},     {nullptr, "7", 0, "7", 504}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& row = cases[i];
        SCOPED_TRACE(row.dialog != nullptr  ? std::string("dialog ") + row.dialog
                     : row.entry != nullptr ? std::string("entry ") + row.entry
                                            : std::string("Ctrl+") + row.key);
        const size_t before = program->err.size();
        if (row.dialog != nullptr) {
            EXPECT_EQ(drive({"print", row.dialog}), "printer " + cups.queue() + "\r\n");
        } else if (row.entry != nullptr) {
            drive({"entry", row.entry});
        } else {
            screen.press_ctrl(window, row.key);
        }
        // Windows' own job number, which Wine's spooler counts itself.
        const std::string said = said_since(before);
        EXPECT_TRUE(
            std::regex_match(said, std::regex("intrf5tr: printed on " + cups.queue() + ", " +
                                              row.inches + " in wide, job [1-9][0-9]*\r\n")))
            << said;
        const auto pdfs = cups.pdfs(i + 1);
        ASSERT_EQ(pdfs.size(), i + 1) << "no PDF came";
        const Placement placed = placement(pdfs[i], dir);
        EXPECT_EQ(placed.images, 1);
        // Unrotated, in proportion, the width asked for; the height to the printer's pixel.
        EXPECT_NEAR(placed.a, row.points, 0.01);
        EXPECT_NEAR(placed.d, row.points * 0.75, 72.0 / 300);
        EXPECT_EQ(placed.b, 0);
        EXPECT_EQ(placed.c, 0);
        int        width = 0, height = 0;
        const auto pixels = image_pixels(pdfs[i], dir, width, height);
        EXPECT_EQ(width, 640);
        EXPECT_EQ(height, 480);
        EXPECT_EQ(first_difference_from_picture(pixels), "");
    }
    program->write("\n");
    expect_normal_end("status = 0\r\n");
}

// The dialog runs off the window's thread: the window answers and paints while it is up.
TEST_F(wine_e2e, print_dialog_cancelled_says_so_and_closing_the_window_beside_it_ends_at_once) {
    PrivateCups cups;
    if (!cups.error().empty()) GTEST_SKIP() << cups.error();
    start();
    ASSERT_EQ(wait_for_picture(screen, window, picture_due(*program), 20), "");
    size_t before = program->err.size();
    EXPECT_EQ(drive({"print", "450", "cancel"}), "printer " + cups.queue() + "\r\n");
    EXPECT_EQ(said_since(before), "intrf5tr: printing 4.5 in wide cancelled\r\n");
    // Left open beside the window, which paints again where the dialog covered it.
    EXPECT_EQ(drive({"print", "700", "leave"}), "printer " + cups.queue() + "\r\n");
    EXPECT_EQ(wait_for_picture(screen, window, picture_due(*program), 20), "");
    before = program->err.size();
    screen.request_close(window);
    expect_normal_end("");
    EXPECT_EQ(program->err.substr(before),
              "intrf5tr: the window closed with 1 print(s) not yet handed over\r\n");
    EXPECT_EQ(cups.pdfs(1, 1).size(), 0u);
}

// The end waits a few seconds for a print under way: a Print dialog answered meanwhile ends the
// program within that wait, whatever the kit's threads then do for the first time in the run.
TEST_F(wine_e2e, enter_beside_the_print_dialog_ends_the_program_once_the_dialog_is_answered) {
    PrivateCups cups;
    const struct {
        bool        printer;  // a printer installed, or Windows' box saying there is none
        bool        saved;    // a Ctrl+S earlier in the run
        const char* press;
        const char* says;  // after "intrf5tr: "
    } cases[] = {
        {true, false, "ok", "printed on QUEUE, 4.5 in wide, job N"},
        {true, true, "ok", "printed on QUEUE, 4.5 in wide, job N"},
        {true, false, "cancel", "printing 4.5 in wide cancelled"},
        {true, true, "cancel", "printing 4.5 in wide cancelled"},
        {false, false, "ok", "cannot print 4.5 in wide: no printer is installed"},
        {false, true, "ok", "cannot print 4.5 in wide: no printer is installed"},
        {false, false, "cancel", "cannot print 4.5 in wide: no printer is installed"},
        {false, true, "cancel", "cannot print 4.5 in wide: no printer is installed"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(std::string(row.printer ? "printer, " : "no printer, ") +
                     (row.saved ? "saved, " : "") + row.press);
        if (row.printer && !cups.error().empty()) {
            std::cerr << "skipped: " << cups.error() << "\n";
            continue;
        }
        start(row.printer ? Environment{} : Environment{{"CUPS_SERVER", dir + "/no-cupsd.sock"}});
        ASSERT_EQ(wait_for_picture(screen, window, picture_due(*program), 20), "");
        std::string said;
        if (row.saved) {
            const size_t before = program->err.size();
            screen.press_ctrl(window, 's');
            said = said_since(before);
            ASSERT_EQ(said, "intrf5tr: saved " + dos_path(dir + "/intrf5tr-1.png") + "\r\n");
            std::filesystem::remove(dir + "/intrf5tr-1.png");
        }
        const std::string shown = drive({"print", "450", "leave"});
        EXPECT_EQ(shown.rfind(row.printer ? "printer " + cups.queue() : "no printer ", 0), 0u)
            << shown;
        program->write("\n");
        // The end's wait has begun once the program has printed its status line.
        for (int i = 0; i < 500 && program->out.empty(); ++i) program->gather(0.01);
        EXPECT_EQ(program->out, "status = 0\r\n");
        drive({"answer", row.press});
        // Within the end's wait of 5 s, and Wine's 2 s to take the dialog down.
        ::expect_normal_end(*program, "status = 0\r\n", 10);
        std::string says = std::string("intrf5tr: ") + row.says + "\r\n";
        if (says.find("QUEUE") != std::string::npos)
            says.replace(says.find("QUEUE"), 5, cups.queue());
        const std::string rest = kit_lines(program->err).substr(said.size());
        if (says.find("job N") != std::string::npos) {
            EXPECT_TRUE(std::regex_match(
                rest, std::regex(says.substr(0, says.find("job N")) + "job [1-9][0-9]*\r\n")))
                << rest;
        } else {
            EXPECT_EQ(rest, says);
        }
    }
}

// Wine's windows left to no window manager while it stands (its X11 driver's Managed=N), as the
// programs started meanwhile find them: a dialog's button then takes it down at once, not after
// the 2 s that Wine otherwise waits for one.
class Unmanaged {
  public:
    Unmanaged() { set(true); }
    ~Unmanaged() { set(false); }
    Unmanaged(const Unmanaged&)            = delete;
    Unmanaged& operator=(const Unmanaged&) = delete;

  private:
    static void set(bool on) {
        std::vector<std::string> line = {
            "reg", on ? "add" : "delete", "HKCU\\Software\\Wine\\X11 Driver", "/v", "Managed",
            "/f"};
        if (on) line.insert(line.end() - 1, {"/d", "N"});
        ChildProcess reg(WINE_PATH, ChildOptions{}, line);
        EXPECT_TRUE(exited_with(reg.wait(30), 0)) << reg.err;
    }
};

// At the end the window stands until the prints asked for are handed over: a print that fails
// meanwhile still shows its message box there, while the next one waits in its dialog.
TEST_F(wine_e2e, a_print_failing_during_the_end_still_shows_its_message_box_in_the_window) {
    PrivateCups cups("A5");
    if (!cups.error().empty()) GTEST_SKIP() << cups.error();
    const Unmanaged unmanaged;
    // Unmanaged, the X window holds the frame Wine draws: the picture is not looked at here.
    start();
    for (int i = 0; i < 2000 && !waits_for_input(*program); ++i) usleep(10000);
    // Seven inches, which the page has no room for, then two, whose dialog waits behind it.
    EXPECT_EQ(drive({"print", "700", "leave"}), "printer " + cups.queue() + "\r\n");
    drive({"entry", "2..."});
    program->write("\n");
    for (int i = 0; i < 500 && program->out.empty(); ++i) program->gather(0.01);
    EXPECT_EQ(program->out, "status = 0\r\n");
    drive({"answer", "ok"});
    const std::string box = drive({"alert", "leave"});
    EXPECT_TRUE(std::regex_match(box, std::regex("alert intrf5tr: Cannot print 7 in wide: " +
                                                 cups.queue() + ": its page has room for .*\r\n")))
        << box;
    drive({"answer", "cancel"});
    ::expect_normal_end(*program, "status = 0\r\n", 10);
    const std::string said = kit_lines(program->err);
    EXPECT_NE(said.find("intrf5tr: cannot print 7 in wide"), std::string::npos) << said;
    EXPECT_NE(said.find("intrf5tr: printing 2 in wide cancelled"), std::string::npos) << said;
    EXPECT_EQ(said.find("not yet handed over"), std::string::npos) << said;
}

// Cut off at the page's edge, a print would be wrong with nobody told.
TEST_F(wine_e2e, a_width_the_printer_s_page_has_no_room_for_is_refused_with_the_room_it_has) {
    PrivateCups cups("A5");
    if (!cups.error().empty()) GTEST_SKIP() << cups.error();
    start();
    ASSERT_EQ(wait_for_picture(screen, window, picture_due(*program), 20), "");
    size_t before = program->err.size();
    screen.press_ctrl(window, '7');
    const std::string said = said_since(before);
    EXPECT_TRUE(
        std::regex_match(said, std::regex("intrf5tr: cannot print 7 in wide: " + cups.queue() +
                                          ": its page has room for 5\\.8[0-9] x "
                                          "8\\.2[0-9] in only\r\n")))
        << said;
    // The window shows the failure in a message box, which holds its keys until it is closed.
    EXPECT_EQ(drive({"alert"}), "alert intrf5tr: C" + said.substr(11, said.size() - 13) + "\r\n")
        << said;
    before = program->err.size();
    screen.press_ctrl(window, '4');
    EXPECT_TRUE(said_since(before).find("4.5 in wide, job") != std::string::npos);
    EXPECT_EQ(cups.pdfs(1).size(), 1u);
    program->write("\n");
    expect_normal_end("status = 0\r\n");
}

TEST_F(wine_e2e, with_no_printer_reachable_ctrl_4_says_so_and_the_program_goes_on) {
    start({{"CUPS_SERVER", dir + "/no-cupsd-here.sock"}});
    ASSERT_EQ(wait_for_picture(screen, window, picture_due(*program), 20), "");
    const size_t before = program->err.size();
    screen.press_ctrl(window, '4');
    EXPECT_EQ(said_since(before), "intrf5tr: cannot print 4.5 in wide: no default printer\r\n");
    EXPECT_EQ(drive({"alert"}), "alert intrf5tr: Cannot print 4.5 in wide: no default printer\r\n");
    program->write("\n");
    expect_normal_end("status = 0\r\n");
}

// The picture on the clipboard as another program reads it: a bitmap and a PNG, both exact.
TEST_F(wine_e2e, ctrl_c_and_copy_image_put_the_exact_picture_on_the_clipboard_as_dib_and_png) {
    start();
    ASSERT_EQ(wait_for_picture(screen, window, picture_due(*program), 20), "");
    const std::string copied = "intrf5tr: copied the picture to the clipboard\r\n";
    for (const char* how : {"Ctrl+C", "Copy image"}) {
        SCOPED_TRACE(how);
        const size_t before = program->err.size();
        if (how[0] == 'C' && how[1] == 't') {
            screen.press_ctrl(window, 'c');
        } else {
            drive({"entry", "copy"});
        }
        EXPECT_EQ(said_since(before), copied);
        // Read by another process, which then empties the clipboard for the next row.
        const std::string formats = drive({"clipboard", dos_path(dir + "/pasted")});
        EXPECT_EQ(formats.rfind("formats ", 0), 0u) << formats;
        // Windows makes the other bitmap formats from the DIB itself.
        for (const char* format : {" CF_DIB ", " PNG "}) {
            EXPECT_NE((formats.substr(0, formats.size() - 2) + " ").find(format), std::string::npos)
                << formats;
        }
        for (const char* file : {"/pasted.bmp", "/pasted.png"}) {
            EXPECT_EQ(file_difference(dir + file), "") << file;
            std::filesystem::remove(dir + file);
        }
    }
    program->write("\n");
    expect_normal_end("status = 0\r\n");
}

// Another program reading the clipboard holds it open: the copy says so, in the window too.
TEST_F(wine_e2e, ctrl_c_while_another_program_holds_the_clipboard_says_so_and_shows_it) {
    start();
    ASSERT_EQ(wait_for_picture(screen, window, picture_due(*program), 20), "");
    ChildProcess holder(WINE_PATH, ChildOptions{{}, {}, dir, ChildOptions::as_is},
                        {MENU_DRIVER_EXE, "hold-clipboard"});
    for (int i = 0; i < 3000 && holder.out.find("held") == std::string::npos; ++i)
        holder.gather(0.01);
    ASSERT_EQ(holder.out, "held\r\n") << holder.err;
    const size_t before = program->err.size();
    screen.press_ctrl(window, 'c');
    const std::string why = "annot copy the picture: another program has the clipboard open\r\n";
    EXPECT_EQ(said_since(before), "intrf5tr: c" + why);
    EXPECT_EQ(drive({"alert"}), "alert intrf5tr: C" + why);
    holder.close_input();
    EXPECT_TRUE(exited_with(holder.wait(30), 0)) << holder.err;
    program->write("\n");
    expect_normal_end("status = 0\r\n");
}

// The order of a save's calls as the system sees them (strace, its Linux calls under Wine's): the
// picture's bytes are flushed to the disk (FlushFileBuffers becomes fsync) after the last write to
// the file and before the line that says it is saved, for a new file (Ctrl+S) and a replaced one
// (Save as, through a file beside it).
TEST_F(wine_e2e, a_save_is_on_the_disk_before_the_kit_says_saved) {
    const std::string in = dir + "/in", trace = dir + "/trace";
    ASSERT_TRUE(std::filesystem::create_directory(in));
    std::ofstream(in + "/old.png") << "old";
    program = std::make_unique<ChildProcess>(
        "/usr/bin/strace", ChildOptions{{}, {}, in, ChildOptions::as_is},
        std::vector<std::string>{"-f", "-qq", "-y", "-s", "4096", "-e",
                                 "trace=write,fsync,fdatasync", "-o", trace, WINE_PATH,
                                 INTRF5TR_EXE});
    window = screen.find_window(title, 60);
    ASSERT_NE(window, 0u) << program->err;
    ASSERT_EQ(wait_for_picture(screen, window, picture_due(*program), 30), "");
    size_t before = program->err.size();
    screen.press_ctrl(window, 's');
    EXPECT_EQ(said_since(before), "intrf5tr: saved " + dos_path(in + "/intrf5tr-1.png") + "\r\n");
    before = program->err.size();
    EXPECT_EQ(drive({"save-as", "old.png"}, in), "proposed intrf5tr-2.png\r\n");
    EXPECT_EQ(said_since(before), "intrf5tr: saved " + dos_path(in + "/old.png") + "\r\n");
    program->write("\n");
    expect_normal_end("status = 0\r\n");
    std::vector<std::string> calls;
    std::istringstream       lines(contents(trace));
    for (std::string line; std::getline(lines, line);) calls.push_back(line);
    for (const char* name : {"intrf5tr-1.png", "old.png"}) {
        SCOPED_TRACE(name);
        // The file's own calls, the temporary one's beside it included: "NAME>" or "NAME.N-N.tmp>".
        const std::regex on_file("^[0-9]+ +(write|fsync|fdatasync)\\([0-9]+<" + in + "/" + name +
                                 "(\\.[0-9]+-[0-9]+\\.tmp)?>");
        long             last_write = -1, flushed = -1, said = -1;
        for (size_t i = 0; i < calls.size(); ++i) {
            std::smatch m;
            if (std::regex_search(calls[i], m, on_file)) {
                if (m[1] == "write") last_write = static_cast<long>(i);
                if (m[1] != "write" && flushed < last_write) flushed = static_cast<long>(i);
            } else if (calls[i].find("\"intrf5tr: saved ") != std::string::npos &&
                       calls[i].find(std::string("\\\\") + name) != std::string::npos) {
                said = static_cast<long>(i);
            }
        }
        ASSERT_GE(last_write, 0) << "no write to the file seen";
        ASSERT_GE(said, 0) << "no line saying it was saved seen";
        EXPECT_GT(flushed, last_write) << "not flushed after its last write";
        EXPECT_LT(flushed, said) << "flushed after the kit said it was saved";
    }
}

// Folders, saved files and the program itself named in other scripts than English: Wine hands
// every name over in UTF-16, and the kit's messages are their UTF-8.
TEST_F(wine_e2e, ctrl_s_and_save_as_work_with_names_in_any_script_and_say_them_in_utf_8) {
    const struct {
        const char* folder;
        const char* program;  // the executable's name, without .exe
        const char* chosen;   // typed in the Save dialog, which must open in the folder
    } cases[] = {
        {"Café crème", "intrf5tr", "élève.png"},
        {"снимки", "intrf5tr", "снимок.png"},
        {"图片", "intrf5tr", "图.bmp"},
        {"Überblick", "узор", "узор.png"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(std::string(row.folder) + " " + row.program + " " + row.chosen);
        const std::string in = dir + "/" + row.folder, name = row.program;
        ASSERT_TRUE(std::filesystem::create_directory(in));
        std::string exe = INTRF5TR_EXE;
        if (name != "intrf5tr") {
            exe = in + "/" + name + ".exe";
            std::filesystem::copy_file(INTRF5TR_EXE, exe);
        }
        start_in(in, exe);
        ASSERT_EQ(wait_for_picture(screen, window, picture_due(*program), 20), "");
        size_t before = program->err.size();
        screen.press_ctrl(window, 's');
        const std::string saved = in + "/" + name + "-1.png";
        EXPECT_EQ(said_since(before), name + ": saved " + dos_path(saved) + "\r\n");
        EXPECT_EQ(file_difference(saved), "");
        before = program->err.size();
        EXPECT_EQ(drive({"save-as", row.chosen}, in), "proposed " + name + "-2.png\r\n");
        const std::string chosen = in + "/" + row.chosen;
        EXPECT_EQ(said_since(before), name + ": saved " + dos_path(chosen) + "\r\n");
        EXPECT_EQ(file_difference(chosen), "");
        program->write("\n");
        expect_normal_end("status = 0\r\n");
    }
}

// Replacing is all or nothing: the picture goes to a new file beside the old one, which then
// takes the old one's place; on a full disk the old file stays as it was.
TEST_F(wine_e2e, save_as_over_a_file_replaces_it_whole_or_leaves_it_and_shows_why) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to mount a small file system";
    const std::string room = dir + "/room", full = dir + "/full";
    ASSERT_TRUE(std::filesystem::create_directory(room));
    ASSERT_TRUE(std::filesystem::create_directory(full));
    // Room for the old file, not for the new BMP of 300 KB beside it. Mounted for every process,
    // wineserver's included, and taken away again whatever the test does.
    ASSERT_EQ(mount("tmpfs", full.c_str(), "tmpfs", 0, "size=64k,mode=0777"), 0)
        << std::strerror(errno);
    const struct Unmount {
        std::string path;
        ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
    } unmount{full};
    const std::string old(40000, 'o');
    for (const auto& in : {room, full}) std::ofstream(in + "/old.bmp") << old;
    start();
    ASSERT_EQ(wait_for_picture(screen, window, picture_due(*program), 20), "");
    // The system's own words for the error a full disk gives.
    const std::string disk_full = drive({"reason", "112"});
    ASSERT_EQ(disk_full.rfind("reason ", 0), 0u) << disk_full;
    const std::string reason = disk_full.substr(7, disk_full.size() - 9);
    for (const auto& in : {room, full}) {
        SCOPED_TRACE(in);
        const std::string path   = in + "/old.bmp";
        const size_t      before = program->err.size();
        EXPECT_EQ(drive({"save-as", dos_path(path)}), "proposed intrf5tr-1.png\r\n");
        const std::string said = said_since(before);
        if (in == room) {
            EXPECT_EQ(said, "intrf5tr: saved " + dos_path(path) + "\r\n");
            EXPECT_EQ(file_difference(path), "");
        } else {
            const std::string why = "save old.bmp in " + dos_path(in) + ": " + reason + "\r\n";
            EXPECT_EQ(said, "intrf5tr: cannot " + why);
            // Success showed no box: this is the only one, a sentence of its own.
            EXPECT_EQ(drive({"alert"}), "alert intrf5tr: Cannot " + why);
            EXPECT_TRUE(contents(path) == old) << "the old file changed";
        }
        EXPECT_EQ(names_in(in), std::vector<std::string>{"old.bmp"});
    }
    program->write("\n");
    expect_normal_end("status = 0\r\n");
}

// Names that Windows treats its own way, said as they are: a device's name refused as such, a name
// ending in a dot made without it, a read-only file left read-only.
TEST_F(wine_e2e, save_as_says_what_windows_makes_of_device_names_final_dots_and_read_only_files) {
    const std::string kept = dir + "/kept.png";
    std::ofstream(kept) << "keep";
    ASSERT_EQ(chmod(kept.c_str(), 0444), 0);
    start();
    ASSERT_EQ(wait_for_picture(screen, window, picture_due(*program), 20), "");
    const std::string device = "a name Windows reserves for a device";
    const struct {
        const char* typed;
        std::string says;  // after "intrf5tr: "
    } cases[] = {
        {"con.png", "cannot save con.png in DIR: " + device},
        {"aux.bmp", "cannot save aux.bmp in DIR: " + device},
        {"Com9.tar.png", "cannot save Com9.tar.png in DIR: " + device},
        {"name.", "saved DIR\\name"},
        {"kept.png", "cannot save kept.png in DIR: the file there is read-only"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.typed);
        std::string says = "intrf5tr: " + row.says + "\r\n";
        says.replace(says.find("DIR"), 3, dos_path(dir));
        const size_t before = program->err.size();
        EXPECT_EQ(drive({"save-as", row.typed}), "proposed intrf5tr-1.png\r\n");
        EXPECT_EQ(said_since(before), says);
        if (row.says.rfind("cannot", 0) == 0) {
            EXPECT_EQ(drive({"alert"}), "alert intrf5tr: C" + says.substr(11));
        }
    }
    EXPECT_EQ(file_difference(dir + "/name"), "");
    EXPECT_EQ(names_in(dir), (std::vector<std::string>{"kept.png", "name"}));
    EXPECT_EQ(contents(kept), "keep");
    struct stat st {};
    ASSERT_EQ(stat(kept.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444u);
    program->write("\n");
    expect_normal_end("status = 0\r\n");
}

// The normal end does not wait for a modal loop that holds the window's thread: the end of the
// process takes the window and what is open on it.
TEST_F(wine_e2e, enter_ends_the_program_while_a_dialog_or_menu_of_the_window_is_open) {
    const struct {
        const char* what;
        const char* command;
        const char* printed;
    } cases[] = {
        {"the Save dialog", "save-as", "proposed intrf5tr-1.png\r\n"},
        {"the system menu", "system-menu", ""},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        start();
        ASSERT_EQ(wait_for_picture(screen, window, picture_due(*program), 20), "");
        EXPECT_EQ(drive({row.command}), row.printed);
        program->write("\n");
        // Long enough for a loaded machine, far below the wait for the user that hung it.
        ::expect_normal_end(*program, "status = 0\r\n", 5);
    }
}

// The message box of a failed save or print holds the window's thread in a modal loop too: the
// end takes it with the process, as it does a dialog.
TEST_F(wine_e2e, enter_ends_the_program_while_a_failure_s_message_box_is_open) {
    for (const bool print : {false, true}) {
        SCOPED_TRACE(print ? "a failed print" : "a failed save");
        start({{"CUPS_SERVER", dir + "/no-cupsd.sock"}});
        ASSERT_EQ(wait_for_picture(screen, window, picture_due(*program), 20), "");
        const size_t before = program->err.size();
        if (print) {
            screen.press_ctrl(window, '4');
        } else {
            EXPECT_EQ(drive({"save-as", "con.png"}), "proposed intrf5tr-1.png\r\n");
        }
        const std::string said = said_since(before);
        EXPECT_EQ(said.rfind("intrf5tr: cannot ", 0), 0u) << said;
        EXPECT_EQ(drive({"alert", "leave"}), "alert intrf5tr: C" + said.substr(11));
        program->write("\n");
        ::expect_normal_end(*program, "status = 0\r\n", 5);
    }
}

// `exe` run by Wine's cmd in folder `cwd` with its three standard streams on a terminal of their
// own, as typed in a console window: Wine shows the console's text there, in the locale's UTF-8.
class OnTerminal {
  public:
    OnTerminal(const std::string& cwd, const std::string& exe) {
        const std::string command = dos_path(exe);
        pid_                      = forkpty(&terminal_, nullptr, nullptr, nullptr);
        if (pid_ < 0) throw std::runtime_error("forkpty");
        if (pid_ == 0) {
            if (chdir(cwd.c_str()) != 0) _exit(126);
            execl(WINE_PATH, WINE_PATH, "cmd", "/c", command.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~OnTerminal() {
        if (waitpid(pid_, nullptr, WNOHANG) == 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(terminal_);
    }
    OnTerminal(const OnTerminal&)            = delete;
    OnTerminal& operator=(const OnTerminal&) = delete;

    // Reads what the terminal shows until it holds `text`, for `seconds` at most.
    bool shows(const std::string& text, double seconds) {
        for (int i = 0; i < seconds * 100 && shown.find(text) == std::string::npos; ++i) {
            pollfd p{terminal_, POLLIN, 0};
            if (poll(&p, 1, 10) <= 0) continue;
            char          buffer[4096];
            const ssize_t n = read(terminal_, buffer, sizeof buffer);
            if (n <= 0) break;
            shown.append(buffer, static_cast<size_t>(n));
        }
        return shown.find(text) != std::string::npos;
    }

    void type(const std::string& text) {
        EXPECT_EQ(::write(terminal_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }

    // The wait status once it ended, within `seconds`; -1 if it is still running.
    int end(double seconds) {
        int status = 0;
        for (int i = 0; i < seconds * 100; ++i) {
            shows("\x01", 0.01);
            if (waitpid(pid_, &status, WNOHANG) == pid_) return status;
        }
        return -1;
    }

    std::string shown;

  private:
    pid_t pid_      = -1;
    int   terminal_ = -1;
};

// What a terminal shows of `text`: without its control sequences (ESC [ ... letter) and carriage
// returns.
std::string visible(const std::string& text) {
    return std::regex_replace(text, std::regex("\x1b\\[[0-9;?]*[A-Za-z]|\r"), "");
}

// A console takes text in UTF-16 (WriteConsoleW); the bytes of a UTF-8 line it would show in its
// own code page.
TEST_F(wine_e2e, a_console_shows_the_names_of_a_renamed_program_and_its_saves_whole) {
    const std::string exe = dir + "/узор.exe";
    std::filesystem::copy_file(INTRF5TR_EXE, exe);
    OnTerminal console(dir, exe);
    window = screen.find_window(title, 30);
    ASSERT_NE(window, 0u) << console.shown;
    // Due at once: a console's reads are Wine's own, not a read of a descriptor.
    ASSERT_EQ(wait_for_picture(screen, window, {}, 20), "");
    screen.press_ctrl(window, 's');
    const std::string line = "узор: saved " + dos_path(dir + "/узор-1.png");
    EXPECT_TRUE(console.shows(line, 10)) << console.shown;
    // The line alone: nothing after its end (a NUL would show as "?"), once the terminal has had
    // time to show it.
    console.shows("\x01", 0.5);
    const std::string after = visible(console.shown.substr(console.shown.find(line)));
    EXPECT_EQ(after, visible(line) + "\n") << console.shown;
    EXPECT_EQ(file_difference(dir + "/узор-1.png"), "");
    // Wine draws its console's later lines a letter at a time: only the end is looked at.
    console.type("\r");
    EXPECT_TRUE(exited_with(console.end(10), 0)) << console.shown;
    // A console the program shares with the shell it was typed in: nothing is said of Enter there.
    EXPECT_EQ(console.shown.find("press Enter"), std::string::npos) << console.shown;
}

// Started with a console window of its own, as from Explorer, the program titles it with its
// name and says there, once, what ends it; Enter there does. Started from a terminal or with its
// streams on pipes (every other test here), it says nothing of the kind.
TEST_F(wine_e2e, a_console_of_its_own_is_titled_and_told_once_that_enter_ends_the_program) {
    ChildProcess started(WINE_PATH, ChildOptions{{}, {}, dir, ChildOptions::as_is},
                         {"start", "/wait", dos_path(INTRF5TR_EXE)});
    window = screen.find_window(title, 30);
    ASSERT_NE(window, 0u) << started.err;
    ASSERT_EQ(wait_for_picture(screen, window, {}, 20), "");
    screen.press_ctrl(window, 's');
    for (int i = 0; i < 1000 && !std::filesystem::exists(dir + "/intrf5tr-1.png"); ++i) {
        usleep(10000);
    }
    const std::string greeting = "line intrf5tr: press Enter here to end the program\r\n";
    // The saved line after it, once the console shows it.
    std::string shown;
    for (int i = 0; i < 100 && shown.find("saved") == std::string::npos; ++i) {
        shown = drive({"console"});
    }
    EXPECT_EQ(shown.rfind("title intrf5tr\r\n" + greeting + "line intrf5tr: saved ", 0), 0u)
        << shown;
    EXPECT_EQ(shown.find("press Enter", shown.find(greeting) + greeting.size()), std::string::npos)
        << shown;
    drive({"console", ""});
    EXPECT_TRUE(exited_with(started.wait(20), 0)) << started.err;
}

// The download as a Windows user takes it: unpacked into a fresh folder, the program runs and saves
// there. It holds the program as built, a README and the licence with Windows' line ends, each
// dated the commit's time (or the oldest a zip can say), nothing else.
TEST_F(wine_e2e, the_download_unpacked_into_a_fresh_folder_runs_and_saves_there) {
    const std::string unpacked = dir + "/Downloads/intrf5tr";
    std::filesystem::create_directories(unpacked);
    ChildProcess unzip("/usr/bin/python3", ChildOptions{},
                       {"-c",
                        "import sys, zipfile\n"
                        "z = zipfile.ZipFile(sys.argv[1])\n"
                        "assert z.testzip() is None\n"
                        "for i in z.infolist(): print(i.filename, '%04d-%02d-%02d %02d:%02d:%02d' "
                        "% i.date_time, i.create_system, i.external_attr)\n"
                        "z.extractall(sys.argv[2])\n",
                        INTRF5TR_ZIP, unpacked});
    ASSERT_TRUE(exited_with(unzip.wait(30), 0)) << unzip.err;
    std::istringstream       listed(unzip.out);
    std::string              name, day, time;
    int                      system = -1, attributes = -1;
    std::vector<std::string> names;
    std::string              first_date;
    while (listed >> name >> day >> time >> system >> attributes) {
        names.push_back(name);
        EXPECT_EQ(system, 0) << name << ": made on Windows (MS-DOS), no Unix owner or mode";
        EXPECT_EQ(attributes, 0x20) << name;
        if (names.size() > 1) {
            EXPECT_EQ(day + " " + time, first_date) << name;
        }
        first_date = day + " " + time;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"intrf5tr.exe", "README.txt", "LICENSE.txt"}));
    EXPECT_TRUE(contents(unpacked + "/intrf5tr.exe") == contents(INTRF5TR_EXE));
    std::string licence = contents(LICENSE_PATH);
    licence             = std::regex_replace(licence, std::regex("\n"), "\r\n");
    EXPECT_EQ(contents(unpacked + "/LICENSE.txt"), licence);
    const std::string readme = contents(unpacked + "/README.txt");
    EXPECT_EQ(readme.find("intrf5tr " INTRF5TR_VERSION " for Windows\r\n"), 0u) << readme;
    for (const char* part : {"Ctrl+S", "Ctrl+C", "Ctrl+4", "Save image as...", "Enter"}) {
        EXPECT_NE(readme.find(part), std::string::npos) << "no " << part;
    }
    EXPECT_FALSE(std::regex_search(readme, std::regex("(^|[^\r])\n")))
        << "a line end without its carriage return";
    start_in(unpacked, unpacked + "/intrf5tr.exe");
    ASSERT_EQ(wait_for_picture(screen, window, picture_due(*program), 20), "");
    const size_t before = program->err.size();
    screen.press_ctrl(window, 's');
    EXPECT_EQ(said_since(before),
              "intrf5tr: saved " + dos_path(unpacked + "/intrf5tr-1.png") + "\r\n");
    EXPECT_EQ(file_difference(unpacked + "/intrf5tr-1.png"), "");
    program->write("\n");
    expect_normal_end("status = 0\r\n");
}

// Wine gives the window the class's icons as the X window's _NET_WM_ICON: width, height, then
// 0xAARRGGBB pixels, for each size.
TEST_F(wine_e2e, window_shows_the_program_s_own_icon_at_16_and_32_pixels) {
    // From the build's own icon maker: 16, 32 and 48 pixels in that layout.
    static const std::uint32_t made[] = {
#include "icon_argb.inc"
    };
    start();
    // Set once Wine has the window's icons, soon after the window appears.
    std::vector<unsigned long> property;
    for (int i = 0; i < 500 && property.empty(); ++i) {
        property = screen.property(window, "_NET_WM_ICON");
        if (property.empty()) usleep(10000);
    }
    const auto  shown = icon_images(property);
    const auto  ours  = icon_images(std::vector<unsigned long>(std::begin(made), std::end(made)));
    std::string sizes;
    for (const auto& image : shown) sizes += " " + std::to_string(image[0]);
    for (const auto& image : ours) {
        if (image[0] != 16 && image[0] != 32) continue;
        EXPECT_NE(std::find(shown.begin(), shown.end(), image), shown.end())
            << "no " << image[0] << " x " << image[0]
            << " icon of the program's; sizes shown:" << sizes;
    }
    program->write("\n");
    expect_normal_end("status = 0\r\n");
}

// Wine's screen density for the programs started meanwhile, as Windows gives it a monitor: 96 DPI
// at 100 %, 192 at 200 %. Back to 96 after.
class WineDpi {
  public:
    explicit WineDpi(int dpi) { set(dpi); }
    ~WineDpi() { set(96); }
    WineDpi(const WineDpi&)            = delete;
    WineDpi& operator=(const WineDpi&) = delete;

  private:
    static void set(int dpi) {
        ChildProcess reg(WINE_PATH, ChildOptions{},
                         {"reg", "add", "HKCU\\Control Panel\\Desktop", "/v", "LogPixels", "/t",
                          "REG_DWORD", "/d", std::to_string(dpi), "/f"});
        EXPECT_TRUE(exited_with(reg.wait(30), 0)) << reg.err;
    }
};

// Where `pixels` (the window, 640 x 480 at `scale`) differ from the picture with each pixel an
// exact scale x scale block of its colour; empty when they do not.
std::string block_difference(const std::vector<std::uint32_t>& pixels, int scale) {
    const size_t s = static_cast<size_t>(scale), across = 640 * s;
    if (pixels.size() != across * 480 * s) return "the window is not 640 x 480 at its scale";
    std::vector<std::uint32_t> picture(640 * 480);
    for (size_t y = 0; y < 480; ++y) {
        for (size_t x = 0; x < 640; ++x) {
            const std::uint32_t colour = pixels[y * s * across + x * s];
            for (size_t i = 0; i < s * s; ++i) {
                if (pixels[(y * s + i / s) * across + x * s + i % s] != colour) {
                    return "the block of pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                           ") is not of one colour";
                }
            }
            picture[y * 640 + x] = colour;
        }
    }
    return first_difference_from_picture(picture);
}

// The window's scale is the whole part of its DPI / 96 (one below 200 %), or the largest below it
// whose window fits the monitor: Wine's, the screen of scripts/test-windows.sh, 2048 x 1536, has
// room for 1920 x 1440 below a caption, not 2560 x 1920.
TEST_F(wine_e2e, window_shows_each_pixel_as_a_block_of_the_largest_whole_scale_that_fits) {
    // The window drawn on a screen of the monitor's size.
    const Xvfb large("2048x1536x24");
    ASSERT_FALSE(large.display().empty());
    X11Screen on(large.display());
    const struct {
        int dpi;
        int scale;
    } cases[] = {{96, 1}, {144, 1}, {192, 2}, {384, 3}};
    for (const auto& row : cases) {
        SCOPED_TRACE(std::to_string(row.dpi) + " DPI");
        const WineDpi dpi(row.dpi);
        start_in(dir, INTRF5TR_EXE, {{"DISPLAY", large.display()}}, &on);
        const int width = 640 * row.scale, height = 480 * row.scale;
        Geometry  g = on.geometry(window);
        for (int i = 0; i < 200 && (g.width != width || g.height != height); ++i) {
            usleep(10000);
            g = on.geometry(window);
        }
        EXPECT_EQ(g.width, width);
        EXPECT_EQ(g.height, height);
        std::string difference = "not read";
        GiveUp      give_up(picture_due(*program));
        for (int i = 0; i < 200 && !difference.empty(); ++i) {
            const auto shown = on.pixels(window, width, height);
            difference       = block_difference(shown, row.scale);
            if (difference.empty() || give_up.now(shown)) break;
            usleep(50000);
        }
        EXPECT_EQ(difference, "");
        // The picture saved is the program's, 640 x 480, whatever the window's scale.
        const size_t before = program->err.size();
        on.press_ctrl(window, 's');
        const std::string saved = dir + "/intrf5tr-1.png";
        EXPECT_EQ(said_since(before), "intrf5tr: saved " + dos_path(saved) + "\r\n");
        EXPECT_EQ(file_difference(saved), "");
        std::filesystem::remove(saved);
        // And so is the picture copied.
        on.press_ctrl(window, 'c');
        EXPECT_EQ(said_since(before + 18 + dos_path(saved).size()),
                  "intrf5tr: copied the picture to the clipboard\r\n");
        drive({"clipboard", dos_path(dir + "/pasted")});
        EXPECT_EQ(file_difference(dir + "/pasted.bmp"), "");
        EXPECT_EQ(file_difference(dir + "/pasted.png"), "");
        program->write("\n");
        expect_normal_end("status = 0\r\n");
    }
}

TEST_F(wine_e2e, with_no_screen_reports_graphics_error_2_with_a_reason_and_exits_with_1) {
    ChildProcess child(WINE_PATH,
                       ChildOptions{{}, {"DISPLAY", "WAYLAND_DISPLAY"}, "", ChildOptions::as_is},
                       {INTRF5TR_EXE});
    const int    status = child.wait(20);
    EXPECT_EQ(child.out, "Erreur initgraph -2 0xFFFFFFFE\r\n");
    EXPECT_NE(child.err.find("intrf5tr: cannot start graphics: "), std::string::npos) << child.err;
    EXPECT_TRUE(exited_with(status, 1)) << status << "\n" << child.err;
}

}  // namespace
