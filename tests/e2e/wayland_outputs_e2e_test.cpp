// The real program's Wayland window as the outputs change under it (on sway, whose outputs
// change scale and come and go at a command): its scale follows the output's, and the output's
// it moves to, read back from each output.
#include <gtest/gtest.h>

#include <string>

#include "child_process.h"
#include "screenshot_picture.h"
#include "sway.h"

namespace {

// The window follows its output's scale as the user changes it, and takes the scale of the
// output it moves to, not keeping that of the one it left.
TEST(wayland_outputs_e2e, the_scale_follows_the_outputs_change_and_the_move_to_another) {
    Sway sway("1");
    ASSERT_EQ(sway.failure(), "");
    ChildProcess program(INTRF5TR_PATH, sway.client());
    Geometry     where{};
    auto         first = [&] { return sway.screenshot("HEADLESS-1"); };
    ASSERT_EQ(wait_for_shot(first, 1, where, picture_due(program)), "") << program.err;
    const struct {
        const char* what;
        std::string command;
        const char* output;  // where the window is then
        int         scale;
    } steps[] = {
        {"the output at 200 %", "output HEADLESS-1 mode 2048x1536 scale 2", "HEADLESS-1", 2},
        {"the output at 150 %", "output HEADLESS-1 mode 1536x1152 scale 1.5", "HEADLESS-1", 1},
        {"the output at 200 % again", "output HEADLESS-1 mode 2048x1536 scale 2", "HEADLESS-1", 2},
        {"a second output at 100 %, beside the first", "create_output", "HEADLESS-1", 2},
        {"the window moved to it",
         "output HEADLESS-2 mode 1024x768 scale 1 pos 4000 0; [app_id=intrf5tr] move container to "
         "output HEADLESS-2",
         "HEADLESS-2", 1},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        ASSERT_NE(sway.message("command", step.command), "") << step.command;
        auto            take = [&] { return sway.screenshot(step.output); };
        const FieldSeen seen = field_seen(take());
        EXPECT_EQ(wait_for_shot(take, step.scale, where, {}, 30), "")
            << "the field shows " << seen.size << ", blocks " << seen.widths << " wide\n"
            << program.err;
    }
    program.write("\n");
    expect_normal_end(program, "status = 0\n");
    EXPECT_EQ(program.err, "");
}

}  // namespace
