// The stand-in backend, the tests' double, linked in place of a platform's under the kit's own core
// and desktop/: it keeps what it was asked to present and print, can hold either back, and runs a
// test's calls on the window thread, where a backend makes them. (A new backend starts from
// graphics/core/backend_template.cpp, not from this.)
#ifndef STAND_IN_BACKEND_H
#define STAND_IN_BACKEND_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace stand_in {

constexpr const char* program_name = "stand_in";

struct Print {
    std::vector<std::uint8_t> picture;
    int                       hundredths;
    bool                      choose;
};

// What the backend has been asked so far.
struct Seen {
    int  prepares = 0, opens = 0, closes = 0, wakes = 0;
    int  presents   = 0;      // tries, failed ones included
    bool presenting = false;  // a present is held back now
    bool resting    = false;  // a backend_wait without time limit is under way
    // Microseconds the loop asked to wait, in timed backend_waits one after the other, before
    // the last present (a wait without limit starts the count again).
    int                       waited_before_present = 0;
    std::vector<std::uint8_t> shown;            // the last picture presented
    std::vector<Print>        prints;           // every print begun, in order
    int                       printing = 0;     // prints under way now
    std::vector<std::string>  alerts;           // failures shown in the window, in order
    int                       late_alerts = 0;  // of them, shown once it had closed
    int                       late_wakes  = 0;  // wakes asked once the window had closed
    std::vector<std::uint8_t> copied;           // the last picture put on the clipboard
    int                       copies = 0;       // tries, failed ones included
    std::string               broken_rule;      // the first call made where it must not be
};

Seen seen();

// Waits up to `seconds` for `ready` to hold of what was seen; returns whether it did.
bool wait_until(const std::function<bool(const Seen&)>& ready, double seconds = 5);

// The next backend_open fails with `reason`.
void fail_next_open(const std::string& reason);

// The next `count` presents fail with `reason`.
void fail_presents(int count, const std::string& reason);

// The next copy to the clipboard fails with `reason`.
void fail_next_copy(const std::string& reason);

// While held, a present, or a print, waits inside the backend until let go.
void hold_presents(bool held);
void hold_prints(bool held);

// How the next print ends: a backend_print_outcome, and the queue's name (or why it failed) and
// the job number it gives. Unset, a print is printed on "stand-in" as job 0.
void next_print_ends(int outcome, const std::string& where, int job);

// While on, a wake from another thread returns only once the window thread has answered it: come
// back to its next backend_wait, or closed the window. What the window loop does on waking is
// then done before the waker goes on.
void wakes_wait_for_the_loop(bool on);

// Runs `call` on the window thread inside its next backend_wait, and returns once it has run; or
// at once, for a call that may never return.
void on_window_thread(const std::function<void()>& call);
void soon_on_window_thread(const std::function<void()>& call);

}  // namespace stand_in

#endif  // STAND_IN_BACKEND_H
