// Ctrl+C in the real program's window puts the picture on the clipboard, read back as other
// programs paste it (xclip); at the end a clipboard manager, where one runs, keeps it.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "png_read.h"
#include "program_window.h"
#include "x11_screen.h"

// Last: its macros (None, Bool) clash with GoogleTest's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// Ends what is left of the processes started with `config` among their arguments: a session bus
// whose dbus-run-session was killed outlives it otherwise.
void end_processes_with(const std::string& config) {
    DIR* const processes = opendir("/proc");
    if (processes == nullptr) return;
    while (const dirent* entry = readdir(processes)) {
        const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
        if (pid <= 0) continue;
        std::ifstream     in("/proc/" + std::string(entry->d_name) + "/cmdline");
        const std::string args((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        if (args.find(config) != std::string::npos) kill(pid, SIGKILL);
    }
    closedir(processes);
}

const bool xvfb = (use_private_xvfb(), true);

const std::string copied = "intrf5tr: copied the picture to the clipboard\n";

// What a paste of `target` gets from the clipboard, as xclip reads it: empty when xclip finds
// no such target, or no clipboard at all.
std::string paste(const std::string& target) {
    ChildProcess xclip("/usr/bin/xclip", {}, {"-selection", "clipboard", "-t", target, "-o"});
    return exited_with(xclip.wait(10), 0) ? xclip.out : "";
}

// The lines of `text`, each without its end.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream       in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The program in a folder of its own, its window on screen with the picture complete.
class clipboard_e2e : public ProgramWindow {
  protected:
    void start() {
        start_program(INTRF5TR_PATH);
        ASSERT_EQ(wait_for_picture(screen, window, picture_due(*program)), "");
    }

    // The picture as Ctrl+S saves it: the kit's own PNG bytes.
    std::string saved_png() {
        const std::string path = dir + "/intrf5tr-1.png";
        EXPECT_EQ(press_ctrl('s'), "intrf5tr: saved " + path + "\n");
        return contents(path);
    }

    // Where `png` differs from the program's picture; empty when it does not.
    std::string difference_from_picture(const std::string& png) {
        const std::string path = dir + "/pasted.png";
        std::ofstream(path, std::ios::binary) << png;
        int        width = 0, height = 0;
        const auto pixels = read_png(path, width, height);
        if (width != 640 || height != 480) {
            return "a picture of " + std::to_string(width) + "x" + std::to_string(height);
        }
        return first_difference_from_picture(pixels);
    }

    // A program that copies `text` to the clipboard as xclip does, until another takes it.
    std::unique_ptr<ChildProcess> other_copy(const std::string& text) {
        auto other = std::make_unique<ChildProcess>(
            "/usr/bin/xclip", ChildOptions{},
            std::vector<std::string>{"-selection", "clipboard", "-i", "-quiet"});
        other->write(text);
        other->close_input();
        for (int i = 0; i < 200 && paste("UTF8_STRING") != text; ++i) other->gather(0.05);
        EXPECT_EQ(paste("UTF8_STRING"), text) << "xclip did not take the clipboard";
        return other;
    }
};

TEST_F(clipboard_e2e, ctrl_c_offers_the_picture_as_the_kit_s_own_png_listed_in_targets) {
    start();
    EXPECT_EQ(press_ctrl('c'), copied);
    const auto targets = lines_of(paste("TARGETS"));
    EXPECT_NE(std::find(targets.begin(), targets.end(), "image/png"), targets.end())
        << "TARGETS lists no image/png: " << ::testing::PrintToString(targets);
    const std::string png = paste("image/png");
    EXPECT_EQ(difference_from_picture(png), "");
    EXPECT_TRUE(png == saved_png()) << "not the PNG Ctrl+S saves";
    finish();
    EXPECT_EQ(program->err, copied + "intrf5tr: saved " + dir + "/intrf5tr-1.png\n");
}

TEST_F(clipboard_e2e, another_program_s_copy_takes_the_clipboard_until_ctrl_c_takes_it_back) {
    start();
    EXPECT_EQ(press_ctrl('c'), copied);
    const std::string png   = paste("image/png");
    const auto        other = other_copy("words");
    // xclip offers its text whatever the target.
    EXPECT_EQ(paste("image/png"), "words") << "the picture is still offered";
    EXPECT_EQ(press_ctrl('c'), copied);
    EXPECT_TRUE(paste("image/png") == png) << "the picture is not offered again";
    EXPECT_EQ(paste("UTF8_STRING"), "");
    finish();
}

// On the end's every road, with a stand-in manager or none: what the program says, and whether a
// paste after its end still gets the picture.
TEST_F(clipboard_e2e, at_the_end_a_clipboard_manager_keeps_the_picture_or_the_end_says_why_not) {
    const struct {
        const char* what;
        const char* manager;     // the stand-in's mode; nullptr: no manager runs
        bool        close;       // the window closed, else the end of the program's wait
        bool        other_copy;  // another program copied after Ctrl+C
        const char* said;        // after the copy's line
        bool        kept;        // a paste after the end gets the picture
    } cases[] = {
        {"no manager", nullptr, false, false, "", false},
        {"the end, one request a target", "keep", false, false, "", true},
        {"the window closed, through MULTIPLE", "keep-multiple", true, false, "", true},
        {"the window closed, one request a target", "keep", true, false, "", true},
        {"refused", "refuse", false, false,
         "intrf5tr: the clipboard manager did not keep the picture: it refused\n", false},
        {"no answer", "silent", true, false,
         "intrf5tr: the clipboard manager did not keep the picture: it did not answer within "
         "3 s\n",
         false},
        {"another program copied since", "keep", false, true, "", false},
        // Said at once, not after the wait's 3 s.
        {"the manager ended mid-hand-over", "die", false, false,
         "intrf5tr: the clipboard manager did not keep the picture: it ended before it "
         "answered\n",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<ChildProcess> manager;
        if (c.manager != nullptr) {
            manager = std::make_unique<ChildProcess>(CLIPBOARD_MANAGER_PATH, ChildOptions{},
                                                     std::vector<std::string>{c.manager});
            for (int i = 0; i < 200 && manager->out.empty(); ++i) manager->gather(0.05);
            ASSERT_EQ(manager->out, "ready\n") << manager->err;
        }
        start();
        EXPECT_EQ(press_ctrl('c'), copied);
        const std::string png   = paste("image/png");
        const auto        other = c.other_copy ? other_copy("words") : nullptr;
        if (c.close) {
            screen.request_close(window);
            EXPECT_TRUE(exited_with(program->wait(10), 0));
            EXPECT_EQ(program->out, "");
        } else {
            finish();
        }
        EXPECT_EQ(program->err, copied + c.said);
        if (c.kept) {
            EXPECT_TRUE(paste("image/png") == png) << "the picture went with the program";
            EXPECT_EQ(difference_from_picture(paste("image/png")), "");
        } else {
            EXPECT_FALSE(paste("image/png") == png) << "the picture outlived the program";
        }
        if (manager != nullptr) {
            // What the manager was asked, and what it fetched.
            std::string steps = "ready\n";
            if (!c.other_copy) steps += "asked to keep image/png\n";
            if (c.kept) {
                steps += "TARGETS: TARGETS TIMESTAMP MULTIPLE image/png\nkept image/png: " +
                         std::to_string(png.size()) + " bytes of type image/png" +
                         (std::string(c.manager) == "keep-multiple" ? " through MULTIPLE" : "") +
                         "\n";
            }
            manager->gather(0.1);
            EXPECT_EQ(manager->out, steps);
        }
        if (other != nullptr) {
            EXPECT_EQ(paste("UTF8_STRING"), "words");
        }
    }
}

// A requestor of the test's own, as a pasting program asks: `target` of CLIPBOARD into
// `property` of its window, after `prepare` wrote what the request needs there.
struct Converted {
    Atom                       type   = 0;
    int                        format = 0;
    std::vector<unsigned long> longs;  // format 32: the numbers as Xlib hands them over
    std::string                bytes;  // format 8
};
Converted convert(Display* d, Window w, const char* target, Atom property) {
    XConvertSelection(d, XInternAtom(d, "CLIPBOARD", False), XInternAtom(d, target, False),
                      property, w, CurrentTime);
    XFlush(d);
    Converted got;
    XEvent    e;
    for (int i = 0; i < 500; ++i) {
        if (XCheckTypedWindowEvent(d, w, SelectionNotify, &e)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (e.type != SelectionNotify || e.xselection.property == None) return got;
    unsigned long  count = 0, left = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(d, w, property, 0, 1 << 20, False, AnyPropertyType, &got.type, &got.format,
                       &count, &left, &data);
    if (got.format == 32) {
        const auto* longs = reinterpret_cast<const unsigned long*>(data);
        got.longs.assign(longs, longs + count);
    } else if (got.format == 8) {
        got.bytes.assign(reinterpret_cast<const char*>(data), count);
    }
    if (data != nullptr) XFree(data);
    return got;
}

// TIMESTAMP gives the time the kit took the clipboard; MULTIPLE answers each target it offers in
// its property and names None in place of each property it cannot fill.
TEST_F(clipboard_e2e, timestamp_and_multiple_answer_as_pasting_programs_expect) {
    start();
    Display* const d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(d, w, PropertyChangeMask);
    // The server's time before the copy: a property change's notice carries it.
    const Atom mark = XInternAtom(d, "_TEST_MARK", False);
    XChangeProperty(d, w, mark, XA_INTEGER, 32, PropModeAppend, nullptr, 0);
    XEvent e;
    XWindowEvent(d, w, PropertyChangeMask, &e);
    const Time before = e.xproperty.time;
    EXPECT_EQ(press_ctrl('c'), copied);

    const Converted stamp = convert(d, w, "TIMESTAMP", XInternAtom(d, "_TEST_STAMP", False));
    ASSERT_EQ(stamp.format, 32);
    ASSERT_EQ(stamp.longs.size(), 1u);
    EXPECT_EQ(stamp.type, XA_INTEGER);
    EXPECT_GE(stamp.longs[0], before) << "not the time the kit took the clipboard";

    const Atom png              = XInternAtom(d, "_TEST_PNG", False),
               other            = XInternAtom(d, "_TEST_OTHER", False);
    const unsigned long pairs[] = {XInternAtom(d, "image/png", False), png,
                                   XInternAtom(d, "text/x-no-such-target", False), other};
    const Atom          asked   = XInternAtom(d, "_TEST_MULTIPLE", False);
    XChangeProperty(d, w, asked, XInternAtom(d, "ATOM_PAIR", False), 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(pairs), 4);
    const Converted answered = convert(d, w, "MULTIPLE", asked);
    ASSERT_EQ(answered.longs.size(), 4u);
    EXPECT_EQ(answered.longs[0], pairs[0]);
    EXPECT_EQ(answered.longs[1], png);
    EXPECT_EQ(answered.longs[2], pairs[2]);
    EXPECT_EQ(answered.longs[3], 0u) << "an unknown target's property is not None";
    unsigned long  count = 0, left = 0;
    unsigned char* data   = nullptr;
    Atom           type   = 0;
    int            format = 0;
    XGetWindowProperty(d, w, png, 0, 1 << 20, False, AnyPropertyType, &type, &format, &count, &left,
                       &data);
    const std::string bytes(reinterpret_cast<const char*>(data), count);
    if (data != nullptr) XFree(data);
    EXPECT_EQ(difference_from_picture(bytes), "");
    XCloseDisplay(d);
    finish();
}

// xfce4-clipman run alone, as openbox and i3 users run it: it owns CLIPBOARD_MANAGER but never
// answers SAVE_TARGETS; it fetches a copy as it is made and takes the clipboard itself once its
// owner lets it go. The end is then at once and quiet, and the picture pastes after it. On an X
// server of its own, whose end ends clipman, and a session bus that starts no other service.
TEST(clipboard_e2e_clipman, xfce4_clipman_keeps_the_picture_and_the_end_is_quiet_and_at_once) {
    TempFolder        home("intrf5tr-clipman-");
    const std::string bus_config = home.path() + "/bus.conf";
    std::ofstream(bus_config)
        << "<busconfig><type>session</type><listen>unix:tmpdir=" << home.path()
        << "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow user=\"*\"/>"
           "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
           "<allow receive_sender=\"*\"/><allow own=\"*\"/></policy></busconfig>\n";
    auto server = std::make_unique<Xvfb>("1024x768x24");
    ASSERT_NE(server->display(), "");
    const std::string display = server->display();
    ChildOptions      options{{{"DISPLAY", display},
                               {"HOME", home.path()},
                               {"XDG_CONFIG_HOME", home.path() + "/config"},
                               {"NO_AT_BRIDGE", "1"}},
                         {"XDG_RUNTIME_DIR", "WAYLAND_DISPLAY"},
                         home.path(),
                         ChildOptions::as_is};
    ChildProcess      clipman("/usr/bin/dbus-run-session", options,
                              {"--config-file=" + bus_config, "--", "/usr/bin/xfce4-clipman"});
    {
        Display* const x          = XOpenDisplay(display.c_str());
        const auto     manager_up = [&] {
            return XGetSelectionOwner(x, XInternAtom(x, "CLIPBOARD_MANAGER", False)) != 0;
        };
        for (int i = 0; i < 400 && !manager_up(); ++i) clipman.gather(0.05);
        EXPECT_TRUE(manager_up()) << "xfce4-clipman does not own CLIPBOARD_MANAGER\n"
                                  << clipman.err;
        XCloseDisplay(x);
    }
    ChildProcess program(INTRF5TR_PATH, options);
    {
        X11Screen      screen(display);
        const WindowId window = screen.find_window("Windows BGI");
        ASSERT_NE(window, 0u);
        ASSERT_EQ(wait_for_picture(screen, window, picture_due(program)), "");
        const size_t before = program.err.size();
        screen.press_ctrl(window, 'c');
        EXPECT_EQ(program.err_since(before, 10), copied);
    }
    const auto paste_here = [&](const char* target) {
        ChildProcess xclip("/usr/bin/xclip", options,
                           {"-selection", "clipboard", "-t", target, "-o"});
        return exited_with(xclip.wait(10), 0) ? xclip.out : "";
    };
    const std::string png = paste_here("image/png");
    EXPECT_FALSE(png.empty());
    program.write("\n");
    // Quiet: not the hand-over's wait of 3 s for an answer that never comes.
    expect_normal_end(program, "status = 0\n");
    EXPECT_EQ(program.err, copied);
    // clipman pastes the picture as a PNG of its own making: its pixels count.
    const std::string path = home.path() + "/pasted.png";
    std::ofstream(path, std::ios::binary) << paste_here("image/png");
    int        width = 0, height = 0;
    const auto pixels = read_png(path, width, height);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    EXPECT_EQ(first_difference_from_picture(pixels), "") << "the picture went with the program";
    // clipman ends with its X server, and its session bus with it.
    server.reset();
    EXPECT_GE(clipman.wait(10), 0);
    end_processes_with(bus_config);
}

}  // namespace
