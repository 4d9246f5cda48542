// The real program's window read back at its very last moment, however soon the program ends:
// what a user saw just before the window went.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "child_process.h"
#include "last_picture.h"
#include "x11_screen.h"

namespace {

const bool xvfb = (use_private_xvfb(), true);

TEST(last_picture_e2e, the_window_shows_the_whole_picture_before_it_goes_however_soon_the_end) {
    const struct {
        const char*                        what;
        std::function<void(ChildProcess&)> answer;
    } cases[] = {
        {"input that has ended already (intrf5tr </dev/null)",
         [](ChildProcess& p) { p.close_input(); }},
        {"a line there already (echo | intrf5tr)", [](ChildProcess& p) { p.write("\n"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LastPicture watcher("Windows BGI");
        ASSERT_EQ(watcher.unable(), "");
        ChildProcess program(INTRF5TR_PATH);
        c.answer(program);
        const auto last = watcher.wait(20);
        expect_normal_end(program, "status = 0\n");
        ASSERT_FALSE(last.empty()) << "the window never came and went\n" << program.err;
        EXPECT_EQ(first_difference_from_picture(last), "") << "at its last moment";
    }
}

}  // namespace
