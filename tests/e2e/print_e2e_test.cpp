// Ctrl+2, Ctrl+4, Ctrl+7 and Ctrl+P in the real program's window print through a private CUPS
// daemon into PDFs, read back for the image's placed width and its pixels.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "child_process.h"
#include "pdf_check.h"
#include "private_cups.h"
#include "program_window.h"
#include "x11_screen.h"

namespace {

const bool xvfb = (use_private_xvfb(), true);

// How many entries `folder` holds besides . and ..
int entries(const std::string& folder) {
    DIR* d = opendir(folder.c_str());
    if (d == nullptr) return -1;
    int n = 0;
    while (const dirent* e = readdir(d)) n += e->d_name[0] != '.';
    closedir(d);
    return n;
}

// The program with its window on screen and the picture complete, in a folder of its own.
class print_e2e : public ProgramWindow {
  protected:
    void TearDown() override {
        program.reset();
        // A stand-in lp left running by a test ends with it.
        const std::string lp = contents(dir + "/lp.pid");
        if (!lp.empty()) kill(std::atoi(lp.c_str()), SIGKILL);
    }
    void start(const ChildOptions& options = {}) {
        start_program(INTRF5TR_PATH, {}, options);
        ASSERT_EQ(wait_for_picture(screen, window, picture_due(*program)), "");
    }

    // Options that put a stand-in `lp` first on the program's PATH: it notes its pid in
    // dir/lp.pid, then runs the shell commands `then`.
    ChildOptions with_lp(const std::string& then) {
        mkdir((dir + "/bin").c_str(), 0755);
        const std::string script = dir + "/bin/lp";
        std::ofstream(script) << "#!/bin/sh\necho $$ > '" << dir << "/lp.pid'\n" << then << "\n";
        chmod(script.c_str(), 0755);
        return {{{"PATH", dir + "/bin:" + std::getenv("PATH")}}, {}, dir};
    }
    bool lp_started() {
        for (int i = 0; i < 1000 && contents(dir + "/lp.pid").empty(); ++i) program->gather(0.01);
        return !contents(dir + "/lp.pid").empty();
    }

    // Ends the program as a user does: it must end normally whatever the prints did.
    void finish() {
        EXPECT_EQ(wait_for_picture(screen, window, picture_due(*program)), "")
            << "the window stopped showing the picture";
        ProgramWindow::finish();
    }
};

TEST_F(print_e2e, ctrl_keys_print_the_picture_2_4_5_and_7_inches_wide_pixel_for_pixel) {
    PrivateCups cups;
    if (!cups.error().empty()) GTEST_SKIP() << cups.error();
    const std::string tmp = dir + "/tmp";
    mkdir(tmp.c_str(), 0700);
    ASSERT_NO_FATAL_FAILURE(start({{{"TMPDIR", tmp}}, {}, dir}));
    const struct {
        char        key;
        const char* inches;
        double      points;
    } cases[] = {{'2', "2", 144}, {'4', "4.5", 324}, {'7', "7", 504}, {'p', "4.5", 324}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& row = cases[i];
        SCOPED_TRACE(std::string("Ctrl+") + row.key);
        EXPECT_EQ(press_ctrl(row.key),
                  "intrf5tr: printed on " + cups.queue() + ", " + row.inches + " in wide, job " +
                      std::to_string(cups.first_job() + static_cast<int>(i)) + "\n");
        const auto pdfs = cups.pdfs(i + 1);
        ASSERT_EQ(pdfs.size(), i + 1) << "no PDF came";
        EXPECT_EQ(print_difference(pdfs[i], dir, row.points), "");
        EXPECT_EQ(entries(tmp), 0) << "a temporary file was left in TMPDIR";
    }
    finish();
}

TEST_F(print_e2e, a_paused_queue_is_said_to_hold_the_job_which_prints_exactly_once_enabled) {
    PrivateCups cups;
    if (!cups.error().empty()) GTEST_SKIP() << cups.error();
    ASSERT_TRUE(cups.pause(true));
    ASSERT_NO_FATAL_FAILURE(start({{}, {}, dir}));
    EXPECT_EQ(press_ctrl('4'),
              "intrf5tr: queued on " + cups.queue() + " as job " +
                  std::to_string(cups.first_job()) +
                  ", but the queue is paused: it prints once the queue is enabled\n");
    ASSERT_TRUE(cups.pause(false));
    const auto pdfs = cups.pdfs(1);
    ASSERT_EQ(pdfs.size(), 1u) << "no PDF came once the queue was enabled";
    EXPECT_EQ(print_difference(pdfs[0], dir, 324), "");
    finish();
}

// CUPS words its answers in the user's language; the kit reads them all the same.
TEST_F(print_e2e, a_user_s_language_changes_nothing_the_kit_reads_from_cups) {
    PrivateCups cups;
    if (!cups.error().empty()) GTEST_SKIP() << cups.error();
    const std::pair<std::string, std::string> german[] = {{"LANG", "de_DE.UTF-8"},
                                                          {"LC_MESSAGES", "de_DE.UTF-8"}};
    ASSERT_NO_FATAL_FAILURE(start({{german[0], german[1]}, {}, dir}));
    EXPECT_EQ(press_ctrl('4'), "intrf5tr: printed on " + cups.queue() + ", 4.5 in wide, job " +
                                   std::to_string(cups.first_job()) + "\n");
    finish();
    program.reset();
    ASSERT_NO_FATAL_FAILURE(
        start({{german[0], german[1], {"CUPS_SERVER", dir + "/no-cupsd-here.sock"}}, {}, dir}));
    EXPECT_EQ(press_ctrl('4'), "intrf5tr: cannot print 4.5 in wide: no CUPS scheduler answers\n");
    finish();
}

// At the program's normal end a print under way is still handed over, and said so.
TEST_F(print_e2e, ending_the_program_mid_print_waits_for_the_print_to_be_handed_over) {
    PrivateCups cups;
    if (!cups.error().empty()) GTEST_SKIP() << cups.error();
    ASSERT_NO_FATAL_FAILURE(start(with_lp("sleep 1; exec /usr/bin/lp \"$@\"")));
    screen.press_ctrl(window, '4');
    ASSERT_TRUE(lp_started());
    program->write("\n");
    const int status = program->wait(10);
    EXPECT_EQ(program->out, "status = 0\n");
    EXPECT_EQ(program->err, "intrf5tr: printed on " + cups.queue() + ", 4.5 in wide, job " +
                                std::to_string(cups.first_job()) + "\n");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(cups.pdfs(1).size(), 1u);
}

TEST_F(print_e2e, a_print_that_never_ends_holds_the_program_s_end_a_few_seconds_at_most) {
    ASSERT_NO_FATAL_FAILURE(start(with_lp("exec sleep 60")));
    screen.press_ctrl(window, '4');
    ASSERT_TRUE(lp_started());
    // The window answers while the print hangs.
    const std::string saved = "intrf5tr: saved " + dir + "/intrf5tr-1.png\n";
    EXPECT_EQ(press_ctrl('s'), saved);
    program->write("\n");
    const int status = program->wait(10);
    EXPECT_EQ(program->out, "status = 0\n");
    EXPECT_EQ(program->err,
              saved + "intrf5tr: the program ends with 1 print(s) not yet handed over\n");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// Closing ends the program at once; lp holds its own copy of the picture and still delivers it.
TEST_F(print_e2e, closing_the_window_mid_print_ends_at_once_and_lp_still_delivers) {
    PrivateCups cups;
    if (!cups.error().empty()) GTEST_SKIP() << cups.error();
    ASSERT_NO_FATAL_FAILURE(start(with_lp("sleep 1; exec /usr/bin/lp \"$@\"")));
    screen.press_ctrl(window, '4');
    ASSERT_TRUE(lp_started());
    screen.request_close(window);
    const int status = program->wait(0.5);
    EXPECT_EQ(program->out, "");
    EXPECT_EQ(program->err, "intrf5tr: the window closed with 1 print(s) not yet handed over\n");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(cups.pdfs(1).size(), 1u);
}

// lp's own words for a job it refuses, without its "lp: Error - " in front.
TEST_F(print_e2e, a_job_lp_refuses_is_said_in_cups_s_words_only_and_the_program_goes_on) {
    PrivateCups cups;
    if (!cups.error().empty()) GTEST_SKIP() << cups.error();
    // lp sends the job to the destination PRINTER names, where it is set.
    ASSERT_NO_FATAL_FAILURE(start({{{"PRINTER", "no-such-queue"}}, {}, dir}));
    const std::string said =
        "intrf5tr: cannot print 4.5 in wide: the job was refused: PRINTER environment variable "
        "names default destination that does not exist.\n";
    EXPECT_EQ(press_ctrl('4'), said);
    finish();
    EXPECT_EQ(program->err, said);
}

TEST_F(print_e2e, with_no_cups_reachable_ctrl_4_says_so_and_the_program_goes_on) {
    ASSERT_NO_FATAL_FAILURE(start({{{"CUPS_SERVER", dir + "/no-cupsd-here.sock"}}, {}, dir}));
    EXPECT_EQ(press_ctrl('4'), "intrf5tr: cannot print 4.5 in wide: no CUPS scheduler answers\n");
    finish();
    EXPECT_EQ(program->err, "intrf5tr: cannot print 4.5 in wide: no CUPS scheduler answers\n");
}

}  // namespace
