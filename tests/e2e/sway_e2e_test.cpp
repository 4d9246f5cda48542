// The real program's Wayland window where the compositor draws the frames (sway): a frame of the
// compositor's, no libdecor, a window that floats at its own size, and its close.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "child_process.h"
#include "picture.h"
#include "png_read.h"
#include "sway.h"
#include "x11_screen.h"

namespace {

// What sway's tree says of the window of application id "intrf5tr": its kind of container, its
// border and its size, as "floating_con normal 640x480"; empty while there is none.
std::string window_in(const std::string& tree) {
    ChildProcess python("/usr/bin/python3", {}, {"-c", R"(
import json, sys
def find(node):
    if node.get("app_id") == "intrf5tr":
        r = node["window_rect"]
        print(node["type"], node["border"], f"{r['width']}x{r['height']}", end="")
        return True
    return any(find(n) for n in node.get("nodes", []) + node.get("floating_nodes", []))
find(json.load(sys.stdin))
)"});
    python.write(tree);
    python.close_input();
    python.wait(10);
    return python.out;
}

// Whether the program's window has sway's keyboard focus: sway gives it once the window shows,
// a moment after it is first in the tree, and keys typed before then go nowhere.
bool focused_in(const std::string& tree) {
    ChildProcess python("/usr/bin/python3", {}, {"-c", R"(
import json, sys
def find(node):
    if node.get("app_id") == "intrf5tr":
        return node.get("focused", False)
    return any(find(n) for n in node.get("nodes", []) + node.get("floating_nodes", []))
print("yes" if find(json.load(sys.stdin)) else "no", end="")
)"});
    python.write(tree);
    python.close_input();
    python.wait(10);
    return python.out == "yes";
}

class sway_e2e : public ::testing::Test {
  protected:
    // Starts the program on sway and waits for its window in sway's tree.
    void start() {
        ASSERT_EQ(sway.failure(), "");
        program        = std::make_unique<ChildProcess>(INTRF5TR_PATH, sway.client());
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (window.empty() && std::chrono::steady_clock::now() < end) {
            window = window_in(sway.message("get_tree"));
            if (window.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_NE(window, "") << "no window of intrf5tr in sway's tree\n" << program->err;
    }

    Sway                          sway;
    std::unique_ptr<ChildProcess> program;
    std::string                   window;
};

// Server-side decorations (sway's own title bar, its border "normal"; libdecor's would be
// "csd"), and min = max size: sway floats the window at 640x480 instead of tiling it.
TEST_F(sway_e2e, the_compositor_frames_the_window_which_floats_at_its_own_size) {
    ASSERT_NO_FATAL_FAILURE(start());
    // Sway settles the frame a moment after the window first shows in its tree.
    const std::string framed = "floating_con normal 640x480";
    const auto        end    = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (window != framed && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        window = window_in(sway.message("get_tree"));
    }
    EXPECT_EQ(window, framed);
    EXPECT_FALSE(has_loaded(program->pid(), "libdecor-cairo")) << "libdecor's plugin was loaded";
    program->write("\n");
    expect_normal_end(*program, "status = 0\n");
    EXPECT_EQ(program->err, "");
}

TEST_F(sway_e2e, closing_the_window_ends_with_status_0_and_no_report) {
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NE(sway.message("command", "[app_id=intrf5tr] kill"), "");
    const int status = program->wait(10);
    EXPECT_EQ(program->out, "");
    EXPECT_EQ(program->err, "");
    EXPECT_TRUE(exited_with(status, 0)) << status;
}

// Ctrl+C typed on sway's own keyboard puts the picture on its clipboard: sway takes a selection
// only with the serial of the input that asked for it.
TEST_F(sway_e2e, ctrl_c_puts_the_exact_picture_on_the_clipboard) {
    ASSERT_NO_FATAL_FAILURE(start());
    const std::string copied = "intrf5tr: copied the picture to the clipboard\n";
    const auto        end    = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!focused_in(sway.message("get_tree")) && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(focused_in(sway.message("get_tree"))) << "the window never had the focus";
    // A new virtual keyboard's first keys can be lost while sway hands its keymap over: typed
    // again until one arrives. Each copy says the same line; one or more of them is right.
    std::string said;
    for (int tries = 0; tries < 5 && said.empty(); ++tries) {
        ASSERT_TRUE(sway.type_ctrl('c'));
        said = program->err_since(0, 2);
    }
    ASSERT_EQ(said.substr(0, copied.size()), copied);
    TempFolder        folder("intrf5tr-paste-");
    const std::string file = folder.path() + "/pasted.png";
    ChildProcess      paster("/usr/bin/wl-paste", sway.client(), {"-t", "image/png"}, {-1, file});
    EXPECT_TRUE(exited_with(paster.wait(10), 0)) << paster.err;
    EXPECT_EQ(png_difference_from_picture(file), "");
    program->write("\n");
    expect_normal_end(*program, "status = 0\n");
    std::string lines = program->err;
    while (lines.compare(0, copied.size(), copied) == 0) lines.erase(0, copied.size());
    EXPECT_EQ(lines, "") << program->err;
}

}  // namespace
