// The fixture the end-to-end tests share: the real program started by the test in a folder of
// its own, its window found on the test's X display. Each test file names its own fixture after
// itself, deriving from this one.
#ifndef PROGRAM_WINDOW_H
#define PROGRAM_WINDOW_H

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "child_process.h"
#include "x11_screen.h"

class ProgramWindow : public ::testing::Test {
  protected:
    static constexpr const char* title = "Windows BGI";

    // Starts `path` with `args` as the program, in `options.cwd` or else the test's folder, and
    // finds its window within `seconds`.
    void start_program(const std::string& path, const std::vector<std::string>& args = {},
                       ChildOptions options = {}, double seconds = 10) {
        if (options.cwd.empty()) options.cwd = dir;
        program = std::make_unique<ChildProcess>(path, options, args);
        window  = screen.find_window(title, seconds);
        ASSERT_NE(window, 0u) << "no window titled " << title << "\n" << program->err;
    }

    // Presses Ctrl+`key` in the window and waits up to `seconds` for the line the program says
    // about it on stderr, which it returns.
    std::string press_ctrl(char key, double seconds = 10) {
        const size_t before = program->err.size();
        screen.press_ctrl(window, key);
        return program->err_since(before, seconds);
    }

    // Ends the program as a user does, with a line: it must print the status line alone and end
    // with status 0 within `seconds`.
    void finish(double seconds = 10) {
        program->write("\n");
        expect_normal_end(*program, "status = 0\n", seconds);
    }

    TempFolder                    folder{"intrf5tr-e2e-"};
    const std::string             dir = folder.path();
    X11Screen                     screen;
    std::unique_ptr<ChildProcess> program;
    WindowId                      window = 0;
};

#endif  // PROGRAM_WINDOW_H
