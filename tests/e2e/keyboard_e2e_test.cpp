// The real program's shortcuts under the keyboard layouts of a private Xvfb, keys typed through
// XTest so that the X server gives them the layout in force; prints go to a private CUPS.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "key_cases.h"
#include "pdf_check.h"
#include "private_cups.h"
#include "program_window.h"
#include "x11_screen.h"

namespace {

const bool xvfb = (use_private_xvfb(), true);

// The program in a folder of its own, its window on screen with the picture complete.
class keyboard_e2e : public ProgramWindow {
  protected:
    void start(const ChildOptions& options = {}) {
        start_program(INTRF5TR_PATH, {}, options);
        ASSERT_EQ(wait_for_picture(screen, window, picture_due(*program)), "");
    }

    // Types Ctrl with the key `keycode` and waits for the line the program says about it.
    std::string type(int keycode) {
        const size_t before = program->err.size();
        screen.type_ctrl(window, keycode);
        return program->err_since(before, 10);
    }

    // Ends the program, which must have said `said` on stderr and nothing more.
    void finish_saying(const std::string& said) {
        finish();
        EXPECT_EQ(program->err, said) << "something more, or less, was said";
    }
};

TEST_F(keyboard_e2e, with_russian_in_force_from_the_start_the_shortcuts_follow_the_latin_keys) {
    PrivateCups cups;
    if (!cups.error().empty()) GTEST_SKIP() << cups.error();
    ASSERT_EQ(screen.set_layouts({"-layout", "us,ru"}), "");
    // The keys as the first layout, English, names them; the second, Russian, is in force.
    screen.lock_group(1);
    start();
    const struct {
        const char* keysym;
        const char* says;    // after "intrf5tr: "
        double      points;  // the printed width, 0 for a save
    } cases[] = {
        {"s", "saved DIR/intrf5tr-1.png", 0},
        {"p", "printed on QUEUE, 4.5 in wide, job N", 324},
        {"KP_4", "printed on QUEUE, 4.5 in wide, job N", 324},
        {"2", "printed on QUEUE, 2 in wide, job N", 144},
        {"KP_7", "printed on QUEUE, 7 in wide, job N", 504},
    };
    std::string said;
    size_t      prints = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("Ctrl+") + c.keysym);
        std::string says = std::string("intrf5tr: ") + c.says + "\n";
        says.replace(says.find(c.points > 0 ? "QUEUE" : "DIR"), c.points > 0 ? 5 : 3,
                     c.points > 0 ? cups.queue() : dir);
        if (c.points > 0) {
            says.replace(says.find("job N") + 4, 1,
                         std::to_string(cups.first_job() + static_cast<int>(prints)));
        }
        EXPECT_EQ(type(screen.keycode(c.keysym)), says);
        said += says;
        if (c.points == 0) continue;
        const auto pdfs = cups.pdfs(++prints);
        ASSERT_EQ(pdfs.size(), prints) << "no PDF came";
        EXPECT_NEAR(placement(pdfs.back(), dir).a, c.points, 0.01);
    }
    // Back to English while the program runs.
    screen.lock_group(0);
    const std::string saved = "intrf5tr: saved " + dir + "/intrf5tr-2.png\n";
    EXPECT_EQ(type(screen.keycode("s")), saved);
    finish_saying(said + saved);
}

// The key's meaning comes from the layouts themselves, not from where it sits on a US keyboard.
TEST_F(keyboard_e2e, on_dvorak_the_key_where_qwerty_has_s_does_not_save) {
    ASSERT_EQ(screen.set_layouts({"-layout", "us"}), "");
    const int qwerty_s = screen.keycode("s");
    const struct {
        const char*              what;
        std::vector<std::string> layouts;
        int                      in_force;
    } cases[] = {
        {"Dvorak", {"-layout", "us", "-variant", "dvorak"}, 0},
        {"Dvorak and Russian, Russian in force", {"-layout", "us,ru", "-variant", "dvorak,"}, 1},
        {"Russian and Dvorak, Russian in force", {"-layout", "ru,us", "-variant", ",dvorak"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(screen.set_layouts(c.layouts), "");
        const int dvorak_s = screen.keycode("s");
        ASSERT_NE(qwerty_s, dvorak_s);
        screen.lock_group(c.in_force);
        start();
        const std::string first = "intrf5tr: saved " + dir + "/intrf5tr-1.png\n";
        EXPECT_EQ(type(dvorak_s), first);
        // Dvorak's O: no shortcut, so nothing is said, and the next save is the second.
        screen.type_ctrl(window, qwerty_s);
        const std::string second = "intrf5tr: saved " + dir + "/intrf5tr-2.png\n";
        EXPECT_EQ(type(dvorak_s), second);
        finish_saying(first + second);
        ASSERT_EQ(unlink((dir + "/intrf5tr-2.png").c_str()), 0);
        ASSERT_EQ(unlink((dir + "/intrf5tr-1.png").c_str()), 0);
    }
}

// One rule on every layout (the table that the Wayland window is tested against too).
TEST_F(keyboard_e2e, shortcuts_follow_one_rule_on_every_layout) {
    for (const auto& c : key_cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(screen.set_layouts(c.layouts), "");
        screen.lock_group(c.in_force);
        screen.set_num_lock(c.num_lock);
        unlink((dir + "/jobs").c_str());
        start(with_stand_in_lp(dir));
        std::string expected;
        EXPECT_EQ(type_key_case(c, screen, window, *program, dir, expected), expected);
        finish();
        // All of it: a case that saved where it should not would make its own line look like
        // the closing save's, and the closing save one more.
        EXPECT_EQ(program->err, expected);
        for (const int i : {1, 2})
            unlink((dir + "/intrf5tr-" + std::to_string(i) + ".png").c_str());
    }
    screen.set_num_lock(false);
}

// A key still down as the window lost the keyboard is released elsewhere: back in the window, its
// next press is a press, not the repeat of a key held all along.
TEST_F(keyboard_e2e, a_key_released_while_another_window_had_the_keyboard_is_pressed_anew) {
    ASSERT_EQ(screen.set_layouts({"-layout", "us"}), "");
    start();
    const int s = screen.keycode("s");
    screen.focus(window);
    screen.key(s, true);
    const WindowId other = screen.cover({700, 0, 100, 100});
    screen.focus(other);
    screen.key(s, false);
    screen.uncover(other);
    const std::string saved = "intrf5tr: saved " + dir + "/intrf5tr-1.png\n";
    EXPECT_EQ(type(s), saved);
    finish_saying(saved);
}

}  // namespace
