// The normal end (Enter) beside what the window has open: the Print dialog, the Save dialog, the
// system menu, a failure's message box.
#include "wine_fixture.h"

namespace {

class wine_end : public WineProgram {};

// The end waits a few seconds for a print under way: a Print dialog answered meanwhile ends the
// program within that wait, whatever the kit's threads then do for the first time in the run.
TEST_F(wine_end, enter_beside_the_print_dialog_ends_the_program_once_the_dialog_is_answered) {
    PrivateCups cups;
    const struct {
        bool        printer;  // a printer installed, or Windows' box saying there is none
        bool        saved;    // a Ctrl+S earlier in the run
        const char* press;
        const char* says;  // after "intrf5tr: "
    } cases[] = {
        {true, false, "ok", "printed on QUEUE, 4.5 in wide, job N"},
        {true, true, "ok", "printed on QUEUE, 4.5 in wide, job N"},
        {true, false, "cancel", "printing 4.5 in wide cancelled"},
        {true, true, "cancel", "printing 4.5 in wide cancelled"},
        {false, false, "ok", "cannot print 4.5 in wide: no printer is installed"},
        {false, true, "ok", "cannot print 4.5 in wide: no printer is installed"},
        {false, false, "cancel", "cannot print 4.5 in wide: no printer is installed"},
        {false, true, "cancel", "cannot print 4.5 in wide: no printer is installed"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(std::string(row.printer ? "printer, " : "no printer, ") +
                     (row.saved ? "saved, " : "") + row.press);
        if (row.printer && !cups.error().empty()) {
            std::cerr << "skipped: " << cups.error() << "\n";
            continue;
        }
        start(row.printer ? Environment{} : Environment{{"CUPS_SERVER", dir + "/no-cupsd.sock"}});
        ASSERT_EQ(wait_for_picture(screen, window, picture_due(*program), 20), "");
        std::string said;
        if (row.saved) {
            const size_t before = program->err.size();
            screen.press_ctrl(window, 's');
            said = said_since(before);
            ASSERT_EQ(said, "intrf5tr: saved " + dos_path(dir + "/intrf5tr-1.png") + "\r\n");
            std::filesystem::remove(dir + "/intrf5tr-1.png");
        }
        const std::string shown = drive({"print", "450", "leave"});
        EXPECT_EQ(shown.rfind(row.printer ? "printer " + cups.queue() : "no printer ", 0), 0u)
            << shown;
        program->write("\n");
        // The end's wait has begun once the program has printed its status line.
        for (int i = 0; i < 500 && program->out.empty(); ++i) program->gather(0.01);
        EXPECT_EQ(program->out, "status = 0\r\n");
        // With no printer the kit's own box says so, and a box holds no end: the program has
        // ended by itself.
        if (row.printer) drive({"answer", row.press});
        // Within the end's wait of 5 s, and Wine's 2 s to take the dialog down.
        ::expect_normal_end(*program, "status = 0\r\n", 10);
        std::string says = std::string("intrf5tr: ") + row.says + "\r\n";
        if (says.find("QUEUE") != std::string::npos)
            says.replace(says.find("QUEUE"), 5, cups.queue());
        const std::string rest = kit_lines(program->err).substr(said.size());
        if (says.find("job N") != std::string::npos) {
            EXPECT_TRUE(std::regex_match(
                rest, std::regex(says.substr(0, says.find("job N")) + "job [1-9][0-9]*\r\n")))
                << rest;
        } else {
            EXPECT_EQ(rest, says);
        }
    }
}

// Wine's windows left to no window manager while it stands (its X11 driver's Managed=N), as the
// programs started meanwhile find them: a dialog's button then takes it down at once, not after
// the 2 s that Wine otherwise waits for one.
class Unmanaged {
  public:
    Unmanaged() { set(true); }
    ~Unmanaged() { set(false); }
    Unmanaged(const Unmanaged&)            = delete;
    Unmanaged& operator=(const Unmanaged&) = delete;

  private:
    static void set(bool on) {
        std::vector<std::string> line = {
            "reg", on ? "add" : "delete", "HKCU\\Software\\Wine\\X11 Driver", "/v", "Managed",
            "/f"};
        if (on) line.insert(line.end() - 1, {"/d", "N"});
        ChildProcess reg(WINE_PATH, ChildOptions{}, line);
        EXPECT_TRUE(exited_with(reg.wait(90), 0)) << reg.err;
    }
};

// At the end the window stands until the prints asked for are handed over: a print that fails
// meanwhile still shows its message box there, while the next one waits in its dialog.
TEST_F(wine_end, a_print_failing_during_the_end_still_shows_its_message_box_in_the_window) {
    PrivateCups cups("A5");
    if (!cups.error().empty()) GTEST_SKIP() << cups.error();
    const Unmanaged unmanaged;
    // Unmanaged, the X window holds the frame Wine draws: the picture is not looked at here.
    start();
    for (int i = 0; i < 2000 && !waits_for_input(*program); ++i) usleep(10000);
    // Seven inches, which the page has no room for, then two, whose dialog waits behind it.
    EXPECT_EQ(drive({"print", "700", "leave"}), "printer " + cups.queue() + "\r\n");
    drive({"entry", "2..."});
    program->write("\n");
    for (int i = 0; i < 500 && program->out.empty(); ++i) program->gather(0.01);
    EXPECT_EQ(program->out, "status = 0\r\n");
    drive({"answer", "ok"});
    const std::string box = drive({"alert", "leave"});
    EXPECT_TRUE(std::regex_match(box, std::regex("alert intrf5tr: Cannot print 7 in wide: " +
                                                 cups.queue() + ": its page has room for .*\r\n")))
        << box;
    drive({"answer", "cancel"});
    ::expect_normal_end(*program, "status = 0\r\n", 10);
    const std::string said = kit_lines(program->err);
    EXPECT_NE(said.find("intrf5tr: cannot print 7 in wide"), std::string::npos) << said;
    EXPECT_NE(said.find("intrf5tr: printing 2 in wide cancelled"), std::string::npos) << said;
    EXPECT_EQ(said.find("not yet handed over"), std::string::npos) << said;
}

// The normal end does not wait for a modal loop that holds the window's thread: the end of the
// process takes the window and what is open on it.
TEST_F(wine_end, enter_ends_the_program_while_a_dialog_or_menu_of_the_window_is_open) {
    const struct {
        const char* what;
        const char* command;
        const char* printed;
    } cases[] = {
        {"the Save dialog", "save-as", "proposed intrf5tr-1.png\r\n"},
        {"the system menu", "system-menu", ""},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        start();
        ASSERT_EQ(wait_for_picture(screen, window, picture_due(*program), 20), "");
        EXPECT_EQ(drive({row.command}), row.printed);
        program->write("\n");
        // Long enough for a loaded machine, far below the wait for the user that hung it.
        ::expect_normal_end(*program, "status = 0\r\n", 5);
    }
}

// The message box of a failed save or print holds the window's thread in a modal loop too: the
// end takes it with the process, as it does a dialog.
TEST_F(wine_end, enter_ends_the_program_while_a_failure_s_message_box_is_open) {
    for (const bool print : {false, true}) {
        SCOPED_TRACE(print ? "a failed print" : "a failed save");
        start({{"CUPS_SERVER", dir + "/no-cupsd.sock"}});
        ASSERT_EQ(wait_for_picture(screen, window, picture_due(*program), 20), "");
        const size_t before = program->err.size();
        if (print) {
            screen.press_ctrl(window, '4');
        } else {
            EXPECT_EQ(drive({"save-as", "con.png"}), "proposed intrf5tr-1.png\r\n");
        }
        const std::string said = said_since(before);
        EXPECT_EQ(said.rfind("intrf5tr: cannot ", 0), 0u) << said;
        EXPECT_EQ(drive({"alert", "leave"}), "alert intrf5tr: C" + said.substr(11));
        program->write("\n");
        ::expect_normal_end(*program, "status = 0\r\n", 5);
    }
}

// Save pressed, then Enter at once, while Wine takes the dialog down (2 s): the end waits for the
// chosen file, a new one or one replaced, and says it was saved.
TEST_F(wine_end, enter_while_the_save_dialog_is_taken_down_ends_once_the_chosen_file_is_saved) {
    std::ofstream(dir + "/old.png") << "old";
    for (const char* name : {"chosen.png", "old.png"}) {
        SCOPED_TRACE(name);
        start();
        ASSERT_EQ(wait_for_picture(screen, window, picture_due(*program), 20), "");
        const size_t before = program->err.size();
        EXPECT_EQ(drive({"save-as", name}), "proposed intrf5tr-1.png\r\n");
        program->write("\n");
        ::expect_normal_end(*program, "status = 0\r\n", 10);
        EXPECT_EQ(kit_lines(program->err.substr(before)),
                  "intrf5tr: saved " + dos_path(dir + "/" + name) + "\r\n");
        EXPECT_EQ(file_difference(dir + "/" + name), "");
    }
}

}  // namespace
