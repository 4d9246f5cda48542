// A stand-in window backend that presents and prints into memory, for the kit's core tests.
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
std::string                       open_failure, present_failure;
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

extern "C" const char* backend_program_name(void) { return stand_in::program_name; }

extern "C" void backend_prepare(void) {
    std::lock_guard<std::mutex> lock(mutex);
    ++seen_so_far.prepares;
    program_thread = std::this_thread::get_id();
}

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

extern "C" void backend_wake(void) {
    std::lock_guard<std::mutex> lock(mutex);
    ++seen_so_far.wakes;
    woken = true;
    changed.notify_all();
}

extern "C" void backend_close(void) {
    std::lock_guard<std::mutex> lock(mutex);
    check_thread("backend_close", true);
    ++seen_so_far.closes;
    changed.notify_all();
}

extern "C" void backend_exit(int status) { std::_Exit(status); }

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

extern "C" void backend_alert(const char* text) {
    std::lock_guard<std::mutex> lock(mutex);
    seen_so_far.alerts.push_back(text);
    changed.notify_all();
}
