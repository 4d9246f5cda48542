// The Windows program, intrf5tr.exe, under Wine in a real window on a private Xvfb, read back
// from the screen. Runs on the Linux side: Wine's prefix and wineserver come from the caller
// (scripts/test-windows.sh), the display is each test process's own.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "child_process.h"
#include "pdf_check.h"
#include "png_read.h"
#include "private_cups.h"
#include "x11_screen.h"

namespace {

const bool xvfb = (use_private_xvfb(), true);

constexpr const char* title = "Windows BGI";

bool exited_with(int status, int code) { return WIFEXITED(status) && WEXITSTATUS(status) == code; }

std::string contents(const std::string& path) {
    std::ostringstream s;
    s << std::ifstream(path, std::ios::binary).rdbuf();
    return s.str();
}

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

// intrf5tr.exe running in a folder of its own, its window on screen.
class WindowsProgram : public ::testing::Test {
  protected:
    void start(const std::vector<std::pair<std::string, std::string>>& env = {}) {
        program = std::make_unique<ChildProcess>(WINE_PATH,
                                                 ChildOptions{env, {}, dir, ChildOptions::as_is},
                                                 std::vector<std::string>{INTRF5TR_EXE});
        window  = screen.find_window(title, 30);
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

    // Runs the menu driver with `args` and returns what it printed, after it ended well.
    std::string drive(const std::vector<std::string>& args) {
        std::vector<std::string> line = {MENU_DRIVER_EXE};
        line.insert(line.end(), args.begin(), args.end());
        ChildProcess driver(WINE_PATH, ChildOptions{{}, {}, dir, ChildOptions::as_is}, line);
        const int    status = driver.wait(30);
        EXPECT_TRUE(exited_with(status, 0)) << args[0] << ": " << status << "\n" << driver.err;
        return driver.out;
    }

    TempFolder                    folder{"intrf5tr-wine-"};
    const std::string             dir = folder.path();
    X11Screen                     screen;
    std::unique_ptr<ChildProcess> program;
    WindowId                      window = 0;
};

TEST_F(WindowsProgram, window_is_640x480_below_its_caption_at_the_top_left_and_fixed_in_size) {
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

TEST_F(WindowsProgram, shows_the_picture_then_a_line_prints_status_0_with_the_console_line_end) {
    start();
    EXPECT_EQ(wait_for_picture(screen, window, picture_due(*program), 20), "");
    program->gather(0.3);
    EXPECT_EQ(program->out, "") << "printed before a line was entered";
    program->write("\n");
    expect_normal_end("status = 0\r\n");
}

TEST_F(WindowsProgram, end_of_input_prints_status_0_after_painting) {
    start();
    program->close_input();
    expect_normal_end("status = 0\r\n");
}

TEST_F(WindowsProgram, close_request_while_waiting_ends_with_status_0_and_no_status_line) {
    start();
    ASSERT_EQ(wait_for_picture(screen, window, picture_due(*program), 20), "");
    screen.request_close(window);
    expect_normal_end("");
}

TEST_F(WindowsProgram, close_request_as_soon_as_the_window_appears_ends_with_status_0) {
    start();
    screen.request_close(window);
    expect_normal_end("");
}

TEST_F(WindowsProgram, close_in_the_system_menu_ends_with_status_0_and_no_status_line) {
    start();
    ASSERT_EQ(wait_for_picture(screen, window, picture_due(*program), 20), "");
    // The command that Close in the menu, Alt+F4 and the close button all send.
    ChildProcess driver(WINE_PATH, ChildOptions{}, {MENU_DRIVER_EXE, "close"});
    EXPECT_TRUE(exited_with(driver.wait(30), 0)) << driver.err;
    expect_normal_end("");
}

TEST_F(WindowsProgram,
       plain_keys_do_nothing_and_ctrl_s_saves_the_picture_under_the_next_free_name) {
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
    program->write("\n");
    expect_normal_end("status = 0\r\n");
    // The end waits for prints asked for: one that a plain key asked for would be said by now.
    EXPECT_EQ(kit_lines(program->err), saved);
}

TEST_F(WindowsProgram, save_image_as_proposes_the_next_free_name_and_writes_the_chosen_file) {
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

TEST_F(WindowsProgram, print_entries_and_keys_print_2_4_5_and_7_inches_wide_pixel_for_pixel) {
    PrivateCups cups;
    if (!cups.error().empty()) GTEST_SKIP() << cups.error();
    start();
    ASSERT_EQ(wait_for_picture(screen, window, picture_due(*program), 20), "");
    // An entry (its width in hundredths) opens the Print dialog, whose OK the driver presses; a
    // key prints on the default printer at once.
    const struct {
        const char* entry;
        char        key;
        const char* inches;
        double      points;
    } cases[] = {{"200", 0, "2", 144},      {"450", 0, "4.5", 324},     {"700", 0, "7", 504},
                 {nullptr, '2', "2", 144},  {nullptr, '4', "4.5", 324}, {nullptr, '7', "7", 504},
                 {nullptr, 'p', "4.5", 324}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& row = cases[i];
        SCOPED_TRACE(row.entry != nullptr ? std::string("entry ") + row.entry
                                          : std::string("Ctrl+") + row.key);
        const size_t before = program->err.size();
        if (row.entry != nullptr) {
            EXPECT_EQ(drive({"print", row.entry}), "printer " + cups.queue() + "\r\n");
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
TEST_F(WindowsProgram,
       print_dialog_cancelled_says_so_and_closing_the_window_beside_it_ends_at_once) {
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

// Cut off at the page's edge, a print would be wrong with nobody told.
TEST_F(WindowsProgram, a_width_the_printer_s_page_has_no_room_for_is_refused_with_the_room_it_has) {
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
    before = program->err.size();
    screen.press_ctrl(window, '4');
    EXPECT_TRUE(said_since(before).find("4.5 in wide, job") != std::string::npos);
    EXPECT_EQ(cups.pdfs(1).size(), 1u);
    program->write("\n");
    expect_normal_end("status = 0\r\n");
}

TEST_F(WindowsProgram, with_no_printer_reachable_ctrl_4_says_so_and_the_program_goes_on) {
    start({{"CUPS_SERVER", dir + "/no-cupsd-here.sock"}});
    ASSERT_EQ(wait_for_picture(screen, window, picture_due(*program), 20), "");
    const size_t before = program->err.size();
    screen.press_ctrl(window, '4');
    EXPECT_EQ(said_since(before), "intrf5tr: cannot print 4.5 in wide: no default printer\r\n");
    program->write("\n");
    expect_normal_end("status = 0\r\n");
}

TEST(NoScreen, reports_graphics_error_2_with_a_reason_and_exits_with_1) {
    ChildProcess program(WINE_PATH,
                         ChildOptions{{}, {"DISPLAY", "WAYLAND_DISPLAY"}, "", ChildOptions::as_is},
                         {INTRF5TR_EXE});
    const int    status = program.wait(20);
    EXPECT_EQ(program.out, "Erreur initgraph -2 0xFFFFFFFE\r\n");
    EXPECT_NE(program.err.find("intrf5tr: cannot start graphics: "), std::string::npos)
        << program.err;
    EXPECT_TRUE(exited_with(status, 1)) << status << "\n" << program.err;
}

}  // namespace
