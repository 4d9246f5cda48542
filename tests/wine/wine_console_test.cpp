// The console: a renamed program's names whole on a terminal, and a console of the program's own.
#include "wine_fixture.h"

namespace {

class wine_console : public WineProgram {};

// `exe` run by Wine's cmd in folder `cwd` with its three standard streams on a terminal of their
// own, as typed in a console window: Wine shows the console's text there, in the locale's UTF-8.
class OnTerminal {
  public:
    OnTerminal(const std::string& cwd, const std::string& exe) {
        const std::string command = dos_path(exe);
        pid_                      = forkpty(&terminal_, nullptr, nullptr, nullptr);
        if (pid_ < 0) throw std::runtime_error("forkpty");
        if (pid_ == 0) {
            if (chdir(cwd.c_str()) != 0) _exit(126);
            execl(WINE_PATH, WINE_PATH, "cmd", "/c", command.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~OnTerminal() {
        if (waitpid(pid_, nullptr, WNOHANG) == 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(terminal_);
    }
    OnTerminal(const OnTerminal&)            = delete;
    OnTerminal& operator=(const OnTerminal&) = delete;

    // Reads what the terminal shows until it holds `text`, for `seconds` at most.
    bool shows(const std::string& text, double seconds) {
        for (int i = 0; i < seconds * 100 && shown.find(text) == std::string::npos; ++i) {
            pollfd p{terminal_, POLLIN, 0};
            if (poll(&p, 1, 10) <= 0) continue;
            char          buffer[4096];
            const ssize_t n = read(terminal_, buffer, sizeof buffer);
            if (n <= 0) break;
            shown.append(buffer, static_cast<size_t>(n));
        }
        return shown.find(text) != std::string::npos;
    }

    void type(const std::string& text) {
        EXPECT_EQ(::write(terminal_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }

    // The wait status once it ended, within `seconds`; -1 if it is still running.
    int end(double seconds) {
        int status = 0;
        for (int i = 0; i < seconds * 100; ++i) {
            shows("\x01", 0.01);
            if (waitpid(pid_, &status, WNOHANG) == pid_) return status;
        }
        return -1;
    }

    std::string shown;

  private:
    pid_t pid_      = -1;
    int   terminal_ = -1;
};

// What a terminal shows of `text`: without its control sequences (ESC [ ... letter) and carriage
// returns.
std::string visible(const std::string& text) {
    return std::regex_replace(text, std::regex("\x1b\\[[0-9;?]*[A-Za-z]|\r"), "");
}

// A console takes text in UTF-16 (WriteConsoleW); the bytes of a UTF-8 line it would show in its
// own code page.
TEST_F(wine_console, a_console_shows_the_names_of_a_renamed_program_and_its_saves_whole) {
    const std::string exe = dir + "/узор.exe";
    std::filesystem::copy_file(INTRF5TR_EXE, exe);
    OnTerminal console(dir, exe);
    window = screen.find_window(title, 90);
    ASSERT_NE(window, 0u) << console.shown;
    // Due at once: a console's reads are Wine's own, not a read of a descriptor.
    ASSERT_EQ(wait_for_picture(screen, window, {}, 20), "");
    screen.press_ctrl(window, 's');
    const std::string line = "узор: saved " + dos_path(dir + "/узор-1.png");
    EXPECT_TRUE(console.shows(line, 10)) << console.shown;
    // The line alone: nothing after its end (a NUL would show as "?"), once the terminal has had
    // time to show it.
    console.shows("\x01", 0.5);
    const std::string after = visible(console.shown.substr(console.shown.find(line)));
    EXPECT_EQ(after, visible(line) + "\n") << console.shown;
    EXPECT_EQ(file_difference(dir + "/узор-1.png"), "");
    // Wine draws its console's later lines a letter at a time: only the end is looked at.
    console.type("\r");
    EXPECT_TRUE(exited_with(console.end(10), 0)) << console.shown;
    // A console the program shares with the shell it was typed in: nothing is said of Enter there.
    EXPECT_EQ(console.shown.find("press Enter"), std::string::npos) << console.shown;
}

// Started with a console window of its own, as from Explorer, the program titles it with its
// name and says there, once, what ends it; Enter there does. Started from a terminal or with its
// streams on pipes (every other test here), it says nothing of the kind.
TEST_F(wine_console, a_console_of_its_own_is_titled_and_told_once_that_enter_ends_the_program) {
    ChildProcess started(WINE_PATH, ChildOptions{{}, {}, dir, ChildOptions::as_is},
                         {"start", "/wait", dos_path(INTRF5TR_EXE)});
    window = screen.find_window(title, 90);
    ASSERT_NE(window, 0u) << started.err;
    // Both seen whole: the window beside or below its console, not over it.
    std::istringstream places(drive({"places"}));
    std::string        console_word, window_word;
    long               c[4] = {}, w[4] = {};
    places >> console_word >> c[0] >> c[1] >> c[2] >> c[3] >> window_word >> w[0] >> w[1] >> w[2] >>
        w[3];
    ASSERT_EQ(console_word + " " + window_word, "console window") << places.str();
    EXPECT_TRUE(w[0] >= c[2] || w[2] <= c[0] || w[1] >= c[3] || w[3] <= c[1])
        << "the window covers its console: " << places.str();
    EXPECT_GT(c[2] - c[0], 0) << places.str();
    // Wine's monitor is larger than this test's screen: the window beside the console may lie
    // past its edge, so the menu's entry saves, not a key typed into it.
    drive({"entry", "save"});
    for (int i = 0; i < 1000 && !std::filesystem::exists(dir + "/intrf5tr-1.png"); ++i) {
        usleep(10000);
    }
    const std::string greeting = "line intrf5tr: press Enter here to end the program\r\n";
    // The saved line after it, once the console shows it.
    std::string shown;
    for (int i = 0; i < 100 && shown.find("saved") == std::string::npos; ++i) {
        shown = drive({"console"});
    }
    EXPECT_EQ(shown.rfind("title intrf5tr\r\n" + greeting + "line intrf5tr: saved ", 0), 0u)
        << shown;
    EXPECT_EQ(shown.find("press Enter", shown.find(greeting) + greeting.size()), std::string::npos)
        << shown;
    drive({"console", ""});
    EXPECT_TRUE(exited_with(started.wait(20), 0)) << started.err;
}

}  // namespace
