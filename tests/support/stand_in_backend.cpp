// The stand-in backend: every backend_ call of core/backend.h, made over memory, linked in place
// of a platform's backend under the kit's core and desktop/ for the tests. It is also the template
// a new backend starts from: above each call, what a real backend does there and on which thread;
// in its body, what the stand-in does instead (keep what it was asked, check the thread rules,
// hold a present or a print back on a test's word). A new platform's backend copies this file
// into graphics/<platform>/, keeps the comments and fills the bodies (linux/sdl_window.cpp and
// windows/win32_window.cpp are two that did), then adds a library to graphics/CMakeLists.txt.
#include "stand_in_backend.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>

#include "backend.h"

namespace {

struct Ending {
    int         outcome;
    std::string where;
    int         job;
};

std::mutex                        mutex;
std::condition_variable           changed;
stand_in::Seen                    seen_so_far;
std::thread::id                   program_thread, window_thread;
std::string                       open_failure, present_failure, copy_failure;
int                               presents_to_fail = 0;
bool                              presents_held = false, prints_held = false, woken = false;
std::deque<Ending>                endings;
std::deque<std::function<void()>> calls;  // to run on the window thread
int                               calls_run = 0;

// Notes the first call made on a thread where the backend's contract does not allow it.
void check_thread(const char* call, bool on_window_thread) {
    const bool there = std::this_thread::get_id() == window_thread;
    if (there != on_window_thread && seen_so_far.broken_rule.empty()) {
        seen_so_far.broken_rule =
            std::string(call) + (there ? " on the window thread" : " off the window thread");
    }
}

void write(char* text, size_t size, const std::string& s) {
    std::snprintf(text, size, "%s", s.c_str());
}

std::vector<std::uint8_t> copy(const uint8_t* picture) {
    return {picture, picture + KIT_WIDTH * KIT_HEIGHT};
}

}  // namespace

namespace stand_in {

Seen seen() {
    std::lock_guard<std::mutex> lock(mutex);
    return seen_so_far;
}

bool wait_until(const std::function<bool(const Seen&)>& ready, double seconds) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::duration<double>(seconds),
                            [&] { return ready(seen_so_far); });
}

void fail_next_open(const std::string& reason) {
    std::lock_guard<std::mutex> lock(mutex);
    open_failure = reason;
}

void fail_presents(int count, const std::string& reason) {
    std::lock_guard<std::mutex> lock(mutex);
    presents_to_fail = count;
    present_failure  = reason;
}

void fail_next_copy(const std::string& reason) {
    std::lock_guard<std::mutex> lock(mutex);
    copy_failure = reason;
}

void hold_presents(bool held) {
    std::lock_guard<std::mutex> lock(mutex);
    presents_held = held;
    changed.notify_all();
}

void hold_prints(bool held) {
    std::lock_guard<std::mutex> lock(mutex);
    prints_held = held;
    changed.notify_all();
}

void next_print_ends(int outcome, const std::string& where, int job) {
    std::lock_guard<std::mutex> lock(mutex);
    endings.push_back({outcome, where, job});
}

void on_window_thread(const std::function<void()>& call) {
    std::unique_lock<std::mutex> lock(mutex);
    calls.push_back(call);
    const int done = calls_run + static_cast<int>(calls.size());
    changed.notify_all();
    changed.wait(lock, [done] { return calls_run >= done; });
}

}  // namespace stand_in

// Any thread. The running program's name without folder or extension, settled in
// backend_prepare: Linux's program_invocation_short_name, the executable's name on Windows.
extern "C" const char* backend_program_name(void) { return stand_in::program_name; }

// The program's thread, in initgraph, before any thread of the kit's: whatever must be settled
// while the process is single-threaded (the environment, the program's name, core_error_output).
extern "C" void backend_prepare(void) {
    std::lock_guard<std::mutex> lock(mutex);
    ++seen_so_far.prepares;
    program_thread = std::this_thread::get_id();
}

// The window's thread. Opens the window fixed at KIT_WIDTH x KIT_HEIGHT times its scale
// (core_scale_from_dpi or _factor, then core_scale_to_fit), titled core_title, black, and returns
// true once it is on screen showing core_picture(); on false writes why into `reason`.
extern "C" bool backend_open(char* reason, size_t size) {
    std::lock_guard<std::mutex> lock(mutex);
    window_thread = std::this_thread::get_id();
    ++seen_so_far.opens;
    if (seen_so_far.prepares != seen_so_far.opens || program_thread == window_thread) {
        seen_so_far.broken_rule = "backend_open without backend_prepare on the program's thread";
    }
    changed.notify_all();
    if (!open_failure.empty()) {
        write(reason, size, open_failure);
        open_failure.clear();
        return false;
    }
    // As a real window does, it opens showing the picture.
    seen_so_far.shown = copy(core_picture());
    return true;
}

// The window's thread. Shows `picture`, KIT_WIDTH x KIT_HEIGHT indices into core_palette, each
// pixel a block of whole device pixels; on false writes why (core_present says it, once).
extern "C" bool backend_present(const uint8_t* picture, char* reason, size_t size) {
    std::unique_lock<std::mutex> lock(mutex);
    check_thread("backend_present", true);
    ++seen_so_far.presents;
    seen_so_far.presenting = presents_held;
    changed.notify_all();
    changed.wait(lock, [] { return !presents_held; });
    seen_so_far.presenting = false;
    changed.notify_all();
    if (presents_to_fail > 0) {
        --presents_to_fail;
        write(reason, size, present_failure);
        return false;
    }
    seen_so_far.shown = copy(picture);
    return true;
}

// The window's thread. Waits up to `timeout_ms` (-1: no limit) for the window's events or a
// backend_wake, then handles all that came: keys through core_key_meaning and core_shortcut
// (repeats flagged), expose through core_present, the close through desktop_user_closed, a lost
// display through desktop_display_lost. Never wakes by itself while nothing happens.
extern "C" void backend_wait(int timeout_ms) {
    std::unique_lock<std::mutex> lock(mutex);
    check_thread("backend_wait", true);
    const auto ready = [] { return woken || !calls.empty(); };
    if (timeout_ms < 0) {
        changed.wait(lock, ready);
    } else {
        changed.wait_for(lock, std::chrono::milliseconds(timeout_ms), ready);
    }
    woken = false;
    while (!calls.empty()) {
        const auto call = calls.front();
        calls.pop_front();
        lock.unlock();
        call();
        lock.lock();
        ++calls_run;
        changed.notify_all();
    }
}

// Any thread (putpixel's). Makes a backend_wait under way, or the next one, return soon: a
// platform's own wake-up (a user event, a posted message).
extern "C" void backend_wake(void) {
    std::lock_guard<std::mutex> lock(mutex);
    ++seen_so_far.wakes;
    if (seen_so_far.closes > 0) ++seen_so_far.late_wakes;
    woken = true;
    changed.notify_all();
}

// The window's thread. Releases what backend_open made; what the process's end takes more cheaply
// (a GL window, a window whose unmapping Wine makes wait) may be left to it.
extern "C" void backend_close(void) {
    std::lock_guard<std::mutex> lock(mutex);
    check_thread("backend_close", true);
    ++seen_so_far.closes;
    changed.notify_all();
}

// Any thread. Ends the process at once, no exit handler run and no stream flushed.
extern "C" void backend_exit(int status) { std::_Exit(status); }

// The print queue's thread, one print at a time. Prints `picture` `hundredths` of an inch wide,
// unsmoothed and unrotated, on the default printer or one chosen in the platform's dialog; returns
// a backend_print_outcome with the printer's name, or why it failed, in `where`.
extern "C" int backend_print(const uint8_t* picture, int hundredths, bool choose, char* where,
                             size_t size, int* job) {
    std::unique_lock<std::mutex> lock(mutex);
    check_thread("backend_print", false);
    if (++seen_so_far.printing > 1 && seen_so_far.broken_rule.empty()) {
        seen_so_far.broken_rule = "two prints at once";
    }
    seen_so_far.prints.push_back({copy(picture), hundredths, choose});
    changed.notify_all();
    changed.wait(lock, [] { return !prints_held; });
    Ending end{BACKEND_PRINTED, "stand-in", 0};
    if (!endings.empty()) {
        end = endings.front();
        endings.pop_front();
    }
    write(where, size, end.where);
    *job = end.job;
    --seen_so_far.printing;
    changed.notify_all();
    return end.outcome;
}

// The window's or the print queue's thread. Shows a failure the user asked for in the window
// where the platform's programs do (a message box on Windows; nothing on Linux), at once.
extern "C" void backend_alert(const char* text) {
    std::lock_guard<std::mutex> lock(mutex);
    seen_so_far.alerts.push_back(text);
    if (seen_so_far.closes > 0) ++seen_so_far.late_alerts;
    changed.notify_all();
}

// The window's thread. Puts `picture` on the platform's clipboard as an image of exactly its
// pixels, in the formats other programs paste; on false writes why.
extern "C" bool backend_copy(const uint8_t* picture, char* why, size_t size) {
    std::lock_guard<std::mutex> lock(mutex);
    check_thread("backend_copy", true);
    ++seen_so_far.copies;
    changed.notify_all();
    if (!copy_failure.empty()) {
        write(why, size, copy_failure);
        copy_failure.clear();
        return false;
    }
    seen_so_far.copied = copy(picture);
    return true;
}
