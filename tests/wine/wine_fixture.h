// The fixture of the Windows program's tests under Wine: intrf5tr.exe in a real window on a
// private Xvfb, read back from the screen, driven from the Linux side (Wine's prefix and wineserver
// come from scripts/test-windows.sh) and from inside Wine (menu_driver.exe). Each
// wine_<group>_test.cpp holds one group of behaviours, its suite named wine_<group>.
#ifndef WINE_FIXTURE_H
#define WINE_FIXTURE_H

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
#include <cstdlib>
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

// Each test process draws on a private Xvfb of its own.
inline const bool xvfb = (use_private_xvfb(), true);

inline constexpr const char* title = "Windows BGI";

// The pixels of an uncompressed 8-bit BMP file as 0xRRGGBB; empty if it is not one.
inline std::vector<std::uint32_t> read_bmp(const std::string& path, int& width, int& height) {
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
inline std::string file_difference(const std::string& path) {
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
inline std::string kit_lines(const std::string& err) {
    std::string        said;
    std::istringstream lines(err);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("wine: ", 0) != 0 && !lines.eof()) said += line + "\n";
    }
    return said;
}

// Wine's name of a Linux path.
inline std::string dos_path(const std::string& path) {
    std::string s = "Z:" + path;
    for (char& c : s) c = c == '/' ? '\\' : c;
    return s;
}

using Environment = std::vector<std::pair<std::string, std::string>>;

// The images of a _NET_WM_ICON property, each as its width, height and pixels.
inline std::vector<std::vector<unsigned long>> icon_images(
    const std::vector<unsigned long>& cardinals) {
    std::vector<std::vector<unsigned long>> images;
    for (size_t i = 0; i + 2 <= cardinals.size();) {
        const size_t end = std::min(cardinals.size(), i + 2 + cardinals[i] * cardinals[i + 1]);
        images.emplace_back(cardinals.begin() + static_cast<long>(i),
                            cardinals.begin() + static_cast<long>(end));
        i = end;
    }
    return images;
}

// Ends every Windows program that an earlier test left running in this Wine session (its
// WINEPREFIX), Wine's own services apart, and waits until each has let go of its connection to the
// wineserver. A test killed at its timeout leaves its program behind; while one that loaded
// winspool lives, Wine lists the printers as that one found them at its start, and a later test's
// CUPS queue goes unseen. Returns what it ended; fails when one is not gone within 10 s. The Wine
// tests run one at a time, so any such program is an earlier test's.
inline std::vector<std::string> end_programs_left_in_wine() {
    std::vector<std::string> ended;
    const char*              prefix = std::getenv("WINEPREFIX");
    if (prefix == nullptr || *prefix == '\0') return ended;
    const std::string ours = std::string("WINEPREFIX=") + prefix + '\0';
    // Wine's services of a session, started by the session itself.
    const std::regex service(
        R"(C:\\windows\\system32\\(services|explorer|winedevice|svchost|plugplay|rpcss)\.exe)",
        std::regex::icase);
    std::vector<pid_t> killed;
    std::error_code    failed;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", failed)) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const pid_t pid = static_cast<pid_t>(std::stol(name));
        if (pid == getpid()) continue;
        std::error_code   gone;
        const std::string exe =
            std::filesystem::read_symlink(entry.path() / "exe", gone).filename().string();
        if (gone || exe.rfind("wine", 0) != 0 || exe.rfind("wineserver", 0) == 0) continue;
        const std::string started = '\0' + contents(entry.path() / "environ");
        if (started.find('\0' + ours) == std::string::npos) continue;
        const std::string cmdline = contents(entry.path() / "cmdline");
        const std::string image   = cmdline.substr(0, cmdline.find('\0'));
        if (std::regex_match(image, service)) continue;
        if (kill(pid, SIGKILL) == 0) {
            killed.push_back(pid);
            ended.push_back(image + " (pid " + name + ")");
        }
    }
    for (const pid_t pid : killed) {
        const std::string fds  = "/proc/" + std::to_string(pid) + "/fd";
        bool              open = true;
        for (int i = 0; i < 1000 && open; ++i) {
            // An ended process holds no descriptor, a zombie included.
            std::error_code unreadable;
            open = std::filesystem::directory_iterator(fds, unreadable) !=
                   std::filesystem::directory_iterator();
            if (open) usleep(10000);
        }
        EXPECT_FALSE(open) << "pid " << pid << " of this Wine did not end";
    }
    return ended;
}

// intrf5tr.exe running in a folder of its own, its window on screen.
class WineProgram : public ProgramWindow {
  protected:
    void SetUp() override {
        for (const auto& left : end_programs_left_in_wine()) {
            std::cerr << "ended " << left << ", which an earlier test left running in this Wine\n";
        }
    }

    void start(const Environment& env = {}) { start_in(dir, INTRF5TR_EXE, env); }

    // Starts `exe` in folder `cwd`, its window on `on` (by default the test's own display).
    void start_in(const std::string& cwd, const std::string& exe, const Environment& env = {},
                  X11Screen* on = nullptr) {
        const ChildOptions options{env, {}, cwd, ChildOptions::as_is};
        if (on == nullptr) {
            start_program(WINE_PATH, {exe}, options, 90);
            return;
        }
        program = std::make_unique<ChildProcess>(WINE_PATH, options, std::vector<std::string>{exe});
        window  = on->find_window(title, 90);
        ASSERT_NE(window, 0u) << "no window titled " << title << "\n" << program->err;
    }

    // Waits for the program to end by itself, having printed exactly `printed`, with status 0.
    void expect_normal_end(const std::string& printed) {
        ::expect_normal_end(*program, printed, 20);
    }

    // Waits (30 s at most) for the kit to say something on stderr after its first `before`
    // characters; returns its lines.
    std::string said_since(size_t before) {
        std::string said;
        for (int i = 0; i < 3000 && said.empty(); ++i) {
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
        const int status = driver.wait(90);
        EXPECT_TRUE(exited_with(status, 0)) << args[0] << ": " << status << "\n"
                                            << driver.out << driver.err;
        return driver.out;
    }
};

#endif  // WINE_FIXTURE_H
