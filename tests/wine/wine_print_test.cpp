// Printing: the three widths exact through the menu and the keys, the Print dialog cancelled or
// left open, a page too small, no printer reachable.
#include "wine_fixture.h"

namespace {

class wine_print : public WineProgram {};

TEST_F(wine_print, print_entries_and_keys_print_2_4_5_and_7_inches_wide_pixel_for_pixel) {
    PrivateCups cups;
    if (!cups.error().empty()) GTEST_SKIP() << cups.error();
    start();
    ASSERT_EQ(wait_for_picture(screen, window, picture_due(*program), 20), "");
    // An entry with "..." (its width in hundredths) opens the Print dialog, whose OK the driver
    // presses; a key, and the entry that shows it, print on the default printer at once.
    const struct {
        const char* dialog;
        const char* entry;
        char        key;
        const char* inches;
        double      points;
    } cases[] = {{"200", nullptr, 0, "2", 144},       {"450", nullptr, 0, "4.5", 324},
                 {"700", nullptr, 0, "7", 504},       {nullptr, nullptr, '2', "2", 144},
                 {nullptr, nullptr, '4', "4.5", 324}, {nullptr, nullptr, '7', "7", 504},
                 {nullptr, nullptr, 'p', "4.5", 324}, {nullptr, "2", 0, "2", 144},
                 {nullptr, "4.5", 0, "4.5", 324},     {nullptr, "7", 0, "7", 504}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& row = cases[i];
        SCOPED_TRACE(row.dialog != nullptr  ? std::string("dialog ") + row.dialog
                     : row.entry != nullptr ? std::string("entry ") + row.entry
                                            : std::string("Ctrl+") + row.key);
        const size_t before = program->err.size();
        if (row.dialog != nullptr) {
            EXPECT_EQ(drive({"print", row.dialog}), "printer " + cups.queue() + "\r\n");
        } else if (row.entry != nullptr) {
            drive({"entry", row.entry});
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
        // The height to the printer's dot, at 300 an inch.
        EXPECT_EQ(print_difference(pdfs[i], dir, row.points, 72.0 / 300), "");
    }
    program->write("\n");
    expect_normal_end("status = 0\r\n");
}

// The dialog runs off the window's thread: the window answers and paints while it is up.
TEST_F(wine_print, print_dialog_cancelled_says_so_and_closing_the_window_beside_it_ends_at_once) {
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
TEST_F(wine_print, a_width_the_printer_s_page_has_no_room_for_is_refused_with_the_room_it_has) {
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
    // The window shows the failure in a message box, which holds its keys until it is closed.
    EXPECT_EQ(drive({"alert"}), "alert intrf5tr: C" + said.substr(11, said.size() - 13) + "\r\n")
        << said;
    before = program->err.size();
    screen.press_ctrl(window, '4');
    EXPECT_TRUE(said_since(before).find("4.5 in wide, job") != std::string::npos);
    EXPECT_EQ(cups.pdfs(1).size(), 1u);
    program->write("\n");
    expect_normal_end("status = 0\r\n");
}

TEST_F(wine_print, with_no_printer_reachable_ctrl_4_says_so_and_the_program_goes_on) {
    start({{"CUPS_SERVER", dir + "/no-cupsd-here.sock"}});
    ASSERT_EQ(wait_for_picture(screen, window, picture_due(*program), 20), "");
    const size_t before = program->err.size();
    screen.press_ctrl(window, '4');
    EXPECT_EQ(said_since(before), "intrf5tr: cannot print 4.5 in wide: no default printer\r\n");
    EXPECT_EQ(drive({"alert"}), "alert intrf5tr: Cannot print 4.5 in wide: no default printer\r\n");
    program->write("\n");
    expect_normal_end("status = 0\r\n");
}

// With no printer, a print through the dialog says so at once, in the window's box too, not after
// the seconds Windows' own box and the dialog take.
TEST_F(wine_print, with_no_printer_installed_a_print_entry_with_a_dialog_says_so_at_once) {
    start({{"CUPS_SERVER", dir + "/no-cupsd-here.sock"}});
    ASSERT_EQ(wait_for_picture(screen, window, picture_due(*program), 20), "");
    for (const char* hundredths : {"200", "450", "700"}) {
        SCOPED_TRACE(hundredths);
        const std::string wide   = std::string(hundredths) == "200"   ? "2"
                                   : std::string(hundredths) == "450" ? "4.5"
                                                                      : "7";
        const std::string said   = "annot print " + wide + " in wide: no printer is installed";
        const size_t      before = program->err.size();
        // The box is left open: the line has come before anyone answers it.
        EXPECT_EQ(drive({"print", hundredths, "leave"}), "no printer C" + said + "\r\n");
        EXPECT_EQ(said_since(before), "intrf5tr: c" + said + "\r\n");
        drive({"answer", "ok"});
    }
    program->write("\n");
    expect_normal_end("status = 0\r\n");
}

// A program that an earlier test left running, which found no printer at its start, is ended
// before the next test's: otherwise Wine shows every later program the printers that one found.
TEST_F(wine_print, a_program_an_earlier_test_left_running_does_not_hide_the_next_test_s_printer) {
    PrivateCups cups;
    if (!cups.error().empty()) GTEST_SKIP() << cups.error();
    const std::string left_in = dir + "/left";
    std::filesystem::create_directory(left_in);
    ChildProcess left(
        WINE_PATH,
        ChildOptions{{{"CUPS_SERVER", dir + "/no-cupsd.sock"}}, {}, left_in, ChildOptions::as_is},
        {INTRF5TR_EXE});
    ASSERT_NE(screen.find_window(title, 90), 0u) << left.err;
    const auto ended = end_programs_left_in_wine();
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_NE(ended[0].find("intrf5tr.exe"), std::string::npos) << ended[0];
    start();
    ASSERT_EQ(wait_for_picture(screen, window, picture_due(*program), 20), "");
    const size_t before = program->err.size();
    screen.press_ctrl(window, '4');
    const std::string said = said_since(before);
    EXPECT_TRUE(std::regex_match(said, std::regex("intrf5tr: printed on " + cups.queue() +
                                                  ", 4.5 in wide, job [1-9][0-9]*\r\n")))
        << said;
    EXPECT_EQ(cups.pdfs(1).size(), 1u);
    program->write("\n");
    expect_normal_end("status = 0\r\n");
}

// A queue that takes no more jobs (cupsreject), or that is gone since the program started
// (lpadmin -x), is said as the printer refusing the job, the system's words after it at most.
TEST_F(wine_print, a_queue_that_refuses_jobs_or_is_gone_is_said_as_the_printer_refusing_the_job) {
    const struct {
        const char*              what;
        std::vector<std::string> command;  // run on the queue once the program is up
    } cases[] = {
        {"rejecting jobs", {"/usr/sbin/cupsreject"}},
        {"removed", {"/usr/sbin/lpadmin", "-x"}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        PrivateCups cups;
        if (!cups.error().empty()) GTEST_SKIP() << cups.error();
        start();
        ASSERT_EQ(wait_for_picture(screen, window, picture_due(*program), 20), "");
        std::vector<std::string> line(row.command.begin() + 1, row.command.end());
        line.push_back(cups.queue());
        ChildProcess command(row.command[0], ChildOptions{}, line);
        ASSERT_TRUE(exited_with(command.wait(30), 0)) << command.err;
        const size_t before = program->err.size();
        screen.press_ctrl(window, '4');
        const std::string said = said_since(before);
        EXPECT_TRUE(std::regex_match(
            said, std::regex("intrf5tr: cannot print 4.5 in wide: " + cups.queue() +
                             ": the printer refused the job(: .+)?\r\n")))
            << said;
        drive({"alert"});
        program->write("\n");
        expect_normal_end("status = 0\r\n");
    }
}

}  // namespace
