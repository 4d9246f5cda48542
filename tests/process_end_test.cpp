// The desktops' normal end over the stand-in backend, each case in a child process of its own (the
// kit opens its window once per process, and the end is the process's): the prints asked for are
// handed over while the window still answers, and only then does the window close.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "backend.h"
#include "graphics.h"
#include "stand_in_backend.h"

namespace {

int report = -1;  // the child's end of the pipe to the test

// Every pixel the child set through paint(), over the black the window opens with.
std::vector<std::uint8_t> set(static_cast<size_t>(KIT_WIDTH) * KIT_HEIGHT, BLACK);

void paint(int x, int y, int color) {
    putpixel(x, y, color);
    set[static_cast<size_t>(y * KIT_WIDTH + x)] = static_cast<std::uint8_t>(color);
}

// Paints one pixel and waits for the window loop to have shown it and come to rest.
void paint_and_rest(int x, int y, int color) {
    paint(x, y, color);
    stand_in::wait_until([](const stand_in::Seen& s) { return s.shown == set && s.resting; });
}

// Last of the child's exit handlers, registered before the kit's: a pixel set once the window
// loop has stopped, as a thread of the program's may still set one, then what the stand-in saw.
void say_what_was_seen() {
    putpixel(5, 5, WHITE);
    const stand_in::Seen s = stand_in::seen();
    const std::string    line =
        "alerts " + std::to_string(s.alerts.size()) + ", " + std::to_string(s.late_alerts) +
        " after the window closed; closes " + std::to_string(s.closes) + "; wakes after it " +
        std::to_string(s.late_wakes) + "; presents " + std::to_string(s.presents) +
        "; last shown " + (s.shown == set ? "the picture set" : "an older picture") + "\n";
    if (write(report, line.data(), line.size()) < 0) _exit(3);
}

// Has the window thread report its display gone once `when` holds of what the stand-in saw;
// returns once it is waiting for that.
void lose_the_display(const std::function<bool(const stand_in::Seen&)>& when) {
    static std::atomic<bool> waiting{false};
    stand_in::soon_on_window_thread([when] {
        waiting = true;
        stand_in::wait_until(when, 10);
        desktop_display_lost("the display server was stopped");
    });
    while (!waiting) std::this_thread::yield();
}

// Runs `program` in a child process, which then returns from main (std::exit) as a program does;
// returns what the child said on stderr, then what the stand-in saw at its very end. A child that
// has not ended after 30 s is killed.
std::string run_to_its_end(const std::function<void()>& program) {
    int out[2];
    if (pipe(out) != 0) return "no pipe";
    // What the test printed so far is not printed again by the child's end.
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        close(out[0]);
        report = out[1];
        dup2(out[1], 2);
        std::atexit(say_what_was_seen);
        int driver = DETECT, mode = 0;
        initgraph(&driver, &mode, "");
        program();
        std::exit(0);
    }
    close(out[1]);
    std::string said;
    char        buffer[512];
    const auto  end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (pollfd p{out[0], POLLIN, 0}; std::chrono::steady_clock::now() < end;) {
        if (poll(&p, 1, 100) <= 0) continue;
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n <= 0) break;
        said.append(buffer, static_cast<size_t>(n));
    }
    close(out[0]);
    // Its streams closed, the child may still be on its way out.
    int   status = 0;
    pid_t ended  = 0;
    while ((ended = waitpid(pid, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (ended == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        said += "(killed: it did not end)";
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        said += "(ended with status " + std::to_string(status) + ")";
    }
    return said;
}

TEST(process_end, prints_pending_are_handed_over_before_the_window_closes) {
    const std::string said = run_to_its_end([] {
        stand_in::next_print_ends(BACKEND_FAILED, "the printer jammed", 0);
        stand_in::hold_prints(true);
        stand_in::on_window_thread([] { host_print(450, false); });
        stand_in::wait_until([](const stand_in::Seen& s) { return s.printing == 1; });
        // The print fails once the window has closed, or 2 s into the end: whichever the end's
        // order brings first. Its failure must still reach the window.
        std::thread([] {
            stand_in::wait_until([](const stand_in::Seen& s) { return s.closes > 0; }, 2);
            stand_in::hold_prints(false);
        }).detach();
    });
    EXPECT_EQ(said,
              std::string(stand_in::program_name) +
                  ": cannot print 4.5 in wide: the printer jammed\n"
                  "alerts 1, 0 after the window closed; closes 1; wakes after it 0; presents 1; "
                  "last shown the picture set\n");
}

TEST(process_end,
     prints_that_do_not_reach_the_print_system_in_time_are_counted_as_the_program_ends) {
    const std::string said = run_to_its_end([] {
        stand_in::hold_prints(true);
        for (int i = 0; i < 3; ++i) {
            stand_in::on_window_thread([] { host_print(200, false); });
            stand_in::wait_until([](const stand_in::Seen& s) { return s.printing == 1; });
        }
    });
    EXPECT_EQ(said,
              std::string(stand_in::program_name) +
                  ": the program ends with 3 print(s) not yet handed over\n"
                  "alerts 0, 0 after the window closed; closes 1; wakes after it 0; presents 3; "
                  "last shown the picture set\n");
}

TEST(process_end, a_pixel_set_once_the_window_loop_has_stopped_reaches_no_backend) {
    // Every pixel set so far shown, so that the next one set has the window loop woken.
    EXPECT_EQ(run_to_its_end([] { paint_and_rest(1, 1, WHITE); }),
              "alerts 0, 0 after the window closed; closes 1; wakes after it 0; presents 1; "
              "last shown the picture set\n");
}

TEST(process_end,
     the_window_shows_the_last_pixels_set_before_it_closes_however_soon_the_end_comes) {
    const struct {
        const char*           what;
        std::function<void()> program;
        const char*           seen;
    } cases[] = {
        {"pixels set during a present, the end at once",
         [] {
             paint_and_rest(1, 1, WHITE);
             stand_in::hold_presents(true);
             paint(2, 2, YELLOW);
             stand_in::wait_until([](const stand_in::Seen& s) { return s.presenting; });
             paint(3, 3, RED);
             // The present under way ends only once the end has told the loop to stop.
             const int wakes = stand_in::seen().wakes;
             std::thread([wakes] {
                 stand_in::wait_until([wakes](const stand_in::Seen& s) { return s.wakes > wakes; },
                                      10);
                 stand_in::hold_presents(false);
             }).detach();
         },
         "presents 3; last shown the picture set"},
        {"nothing new since the last present", [] { paint_and_rest(1, 1, WHITE); },
         "presents 1; last shown the picture set"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run_to_its_end(c.program),
                  std::string("alerts 0, 0 after the window closed; closes 1; wakes after it 0; ") +
                      c.seen + "\n")
            << c.what;
    }
}

TEST(process_end, the_window_loop_stops_when_woken_to_stop_however_soon_it_answers) {
    // The wake is answered before the end goes on: a loop woken before it is told to stop would
    // look, find nothing to do and sleep on.
    EXPECT_EQ(run_to_its_end([] {
                  paint_and_rest(1, 1, WHITE);
                  stand_in::wakes_wait_for_the_loop(true);
              }),
              "alerts 0, 0 after the window closed; closes 1; wakes after it 0; presents 1; "
              "last shown the picture set\n");
}

TEST(process_end,
     a_display_lost_once_the_program_is_done_with_it_changes_neither_words_nor_status) {
    const std::string name = stand_in::program_name;
    const struct {
        const char*           what;
        std::function<void()> program;
        std::string           said;
    } cases[] = {
        {"lost while the program paints",
         [] {
             paint_and_rest(1, 1, WHITE);
             lose_the_display([](const stand_in::Seen&) { return true; });
             // The loss ends the process; nothing of the program's follows.
             for (;;) pause();
         },
         name + ": the display went away: the display server was stopped\n(ended with status 256)"},
        {"lost after restorecrtmode, as the program says its status",
         [] {
             paint_and_rest(1, 1, WHITE);
             restorecrtmode();
             lose_the_display([](const stand_in::Seen&) { return true; });
             std::fputs("status = 0\n", stderr);
         },
         "status = 0\nalerts 0, 0 after the window closed; closes 0; wakes after it 0; presents 1; "
         "last shown the picture set\n"},
        {"lost as the end tells the window loop to stop",
         [] {
             paint_and_rest(1, 1, WHITE);
             const int wakes = stand_in::seen().wakes;
             lose_the_display([wakes](const stand_in::Seen& s) { return s.wakes > wakes; });
         },
         "alerts 0, 0 after the window closed; closes 0; wakes after it 0; presents 1; last shown "
         "the picture set\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(run_to_its_end(c.program), c.said) << c.what;
}

TEST(process_end, the_end_goes_on_without_a_window_thread_held_in_a_modal_loop_or_ending_itself) {
    const struct {
        const char*           what;
        std::function<void()> program;
    } cases[] = {
        {"a dialog left open over a menu left, in a menu of its own",
         [] {
             paint_and_rest(1, 1, WHITE);
             static std::atomic<bool> inside{false};
             stand_in::soon_on_window_thread([] {
                 desktop_modal(true);
                 desktop_modal(true);
                 desktop_modal(false);
                 inside = true;
                 // The dialog the user left open: only the process's end takes it away.
                 for (;;) pause();
             });
             while (!inside) std::this_thread::yield();
         }},
        {"the process ended from the window thread, as a display library may end it",
         [] {
             paint_and_rest(1, 1, WHITE);
             stand_in::soon_on_window_thread([] { std::exit(0); });
             for (;;) pause();
         }},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run_to_its_end(c.program),
                  "alerts 0, 0 after the window closed; closes 0; wakes after it 0; presents 1; "
                  "last shown the picture set\n")
            << c.what;
    }
}

}  // namespace
