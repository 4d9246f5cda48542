// The stand-in backend, the tests' double: every backend_ call of core/backend.h, made over
// memory, linked in place of a platform's backend under the kit's core and desktop/. Each body
// keeps what it was asked, checks the contract's thread rules, and holds a present or a print
// back on a test's word; what a real backend does in each call is said in
// graphics/core/backend_template.cpp.
#include "stand_in_backend.h"

#include <algorithm>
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

// Never destroyed: a print or window thread the end leaves waiting here still finds them.
std::mutex&                       mutex   = *new std::mutex;
std::condition_variable&          changed = *new std::condition_variable;
stand_in::Seen                    seen_so_far;
std::thread::id                   program_thread, window_thread;
std::string                       open_failure, present_failure, copy_failure;
int                               presents_to_fail = 0;
bool                              presents_held = false, prints_held = false, woken = false;
bool                              wakes_wait           = false;
int                               waits_begun          = 0;
int                               waited_since_present = 0;  // microseconds, asked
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

void wakes_wait_for_the_loop(bool on) {
    std::lock_guard<std::mutex> lock(mutex);
    wakes_wait = on;
}

void soon_on_window_thread(const std::function<void()>& call) {
    std::lock_guard<std::mutex> lock(mutex);
    calls.push_back(call);
    changed.notify_all();
}

void on_window_thread(const std::function<void()>& call) {
    std::unique_lock<std::mutex> lock(mutex);
    calls.push_back(call);
    const int done = calls_run + static_cast<int>(calls.size());
    changed.notify_all();
    changed.wait(lock, [done] { return calls_run >= done; });
}

}  // namespace stand_in

// The name the tests' lines and saved files carry.
extern "C" const char* backend_program_name(void) { return stand_in::program_name; }

// Notes the program's thread, for backend_open to check that it is not the window's.
extern "C" void backend_prepare(void) {
    std::lock_guard<std::mutex> lock(mutex);
    ++seen_so_far.prepares;
    program_thread = std::this_thread::get_id();
}

// Notes the window thread; fails on fail_next_open's word, else "shows" the picture at once.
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

// Keeps the picture; holds on hold_presents's word, fails on fail_presents's.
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
    seen_so_far.shown                 = copy(picture);
    seen_so_far.waited_before_present = waited_since_present;
    waited_since_present              = 0;
    return true;
}

// Returns on a wake or a test's call, which it runs here, on the window thread.
extern "C" void backend_wait(int timeout_us) {
    std::unique_lock<std::mutex> lock(mutex);
    check_thread("backend_wait", true);
    ++waits_begun;
    changed.notify_all();
    const auto ready = [] { return woken || !calls.empty(); };
    if (timeout_us < 0) {
        waited_since_present = 0;
        seen_so_far.resting  = !ready();
        changed.notify_all();
        changed.wait(lock, ready);
        seen_so_far.resting = false;
    } else {
        waited_since_present += timeout_us;
        changed.wait_for(lock, std::chrono::microseconds(timeout_us), ready);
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

// Counts wakes, those after the close apart; waits for the loop on wakes_wait_for_the_loop's word.
extern "C" void backend_wake(void) {
    std::unique_lock<std::mutex> lock(mutex);
    ++seen_so_far.wakes;
    if (seen_so_far.closes > 0) ++seen_so_far.late_wakes;
    woken = true;
    changed.notify_all();
    if (wakes_wait && std::this_thread::get_id() != window_thread) {
        const int begun = waits_begun;
        changed.wait(lock, [begun] { return waits_begun > begun || seen_so_far.closes > 0; });
    }
}

// Counts the closes.
extern "C" void backend_close(void) {
    std::lock_guard<std::mutex> lock(mutex);
    check_thread("backend_close", true);
    ++seen_so_far.closes;
    changed.notify_all();
}

// As a real backend does.
extern "C" void backend_exit(int status) { std::_Exit(status); }

// Keeps the print; holds on hold_prints's word and ends as next_print_ends says.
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

// Keeps the text, and whether the window had closed already.
extern "C" void backend_alert(const char* text) {
    std::lock_guard<std::mutex> lock(mutex);
    seen_so_far.alerts.push_back(text);
    if (seen_so_far.closes > 0) ++seen_so_far.late_alerts;
    changed.notify_all();
}

// Keeps the picture; fails on fail_next_copy's word.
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
