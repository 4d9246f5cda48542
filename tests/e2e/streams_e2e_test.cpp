// The real program started with a standard descriptor closed, or its output on a full device.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "child_process.h"
#include "x11_screen.h"

namespace {

const bool xvfb = (use_private_xvfb(), true);

bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// Whether the process has ended (a zombie, or reaped).
bool ended(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string   id, name, state;
    return !(stat >> id >> name >> state) || state == "Z";
}

// A folder of its own for the program's saved pictures, removed afterwards.
class streams_e2e : public ::testing::Test {
  protected:
    TempFolder        folder{"intrf5tr-streams-"};
    const std::string dir = folder.path();
};

TEST_F(streams_e2e, closed_output_or_error_is_never_the_display_or_a_saved_picture) {
    for (const int fd : {1, 2}) {
        const std::string cwd = dir + "/" + std::to_string(fd);
        ASSERT_EQ(mkdir(cwd.c_str(), 0700), 0);
        X11Screen    screen;
        ChildProcess program(INTRF5TR_PATH, {{}, {}, cwd, ChildOptions::as_is}, {}, {fd, ""});
        const auto   window = screen.find_window("Windows BGI");
        ASSERT_NE(window, 0u) << "descriptor " << fd << " closed";
        ASSERT_EQ(wait_for_picture(screen, window, picture_due(program)), "");
        // A picture saved now opens a new file, which must not land on the closed descriptor.
        const std::string saved = cwd + "/intrf5tr-1.png";
        screen.press_ctrl(window, 's');
        for (int i = 0; i < 500 && !exists(saved); ++i) program.gather(0.01);
        EXPECT_TRUE(exists(saved)) << "descriptor " << fd << " closed";
        EXPECT_EQ(descriptor_target(program.pid(), fd), "/dev/null");
        program.write("\n");
        const int status = program.wait(10);
        EXPECT_EQ(program.out, fd == 1 ? "" : "status = 0\n");
        EXPECT_TRUE(exited_with(status, 0)) << "descriptor " << fd << " closed: " << status;
    }
}

TEST_F(streams_e2e, closed_input_is_the_end_of_input_at_once) {
    ChildProcess program(INTRF5TR_PATH, {}, {}, {0, ""});
    // The program ends right after painting, so its descriptor is watched all along. The
    // loader may open a library on it for a moment before the program runs; a socket there is
    // the display's.
    std::string seen;
    for (int i = 0; i < 10000 && !ended(program.pid()); ++i) {
        const std::string target = descriptor_target(program.pid(), 0);
        if (target.rfind("socket:", 0) == 0) seen = target;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    EXPECT_EQ(seen, "") << "standard input was open on this";
    const int status = program.wait(10);
    EXPECT_EQ(program.out, "status = 0\n");
    EXPECT_EQ(program.err, "");
    EXPECT_TRUE(exited_with(status, 0)) << status;
}

TEST_F(streams_e2e, line_lost_on_a_full_device_is_said_on_stderr_with_status_1) {
    const struct {
        const char*  what;
        ChildOptions options;
        const char*  buffering;  // stdbuf's: written at once, the line is lost in printf itself
    } cases[] = {
        {"the status line", {}, nullptr},
        {"the error line", {{}, {"DISPLAY", "WAYLAND_DISPLAY"}, "", {}}, nullptr},
        {"the status line, unbuffered", {}, "-o0"},
        {"the error line, line-buffered", {{}, {"DISPLAY", "WAYLAND_DISPLAY"}, "", {}}, "-oL"},
    };
    for (const auto& c : cases) {
        ChildOptions options = c.options;
        if (c.buffering != nullptr) {
            // stdbuf preloads its library ahead of AddressSanitizer's runtime, which would
            // otherwise refuse to start the program.
            const char* asan = std::getenv("ASAN_OPTIONS");
            options.set_env.emplace_back("ASAN_OPTIONS", std::string(asan != nullptr ? asan : "") +
                                                             ":verify_asan_link_order=0");
        }
        ChildProcess program = c.buffering == nullptr
                                   ? ChildProcess(INTRF5TR_PATH, options, {}, {-1, "/dev/full"})
                                   : ChildProcess("/usr/bin/stdbuf", options,
                                                  {c.buffering, INTRF5TR_PATH}, {-1, "/dev/full"});
        program.close_input();
        const int         status = program.wait(10);
        const std::string said =
            "intrf5tr: cannot write to standard output: No space left on device\n";
        EXPECT_GE(program.err.size(), said.size()) << c.what;
        EXPECT_EQ(
            program.err.substr(program.err.size() - std::min(program.err.size(), said.size())),
            said)
            << c.what;
        EXPECT_TRUE(exited_with(status, 1)) << c.what << ": " << status;
    }
}

}  // namespace
