// The desktops' window loop: a thread of the kit's own serves the window, with the start
// handshake, frame pacing and events, and keeps count of the platform's modal loops.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "backend.h"
#include "desktop.h"

namespace {

// Pixels set while painting reach the screen at most one 60 Hz frame later. A painting that
// pauses, no pixel coming for `quiet`, shows at once, though no sooner than `gap` after the last
// present: at most 250 presents a second, however slowly a program paints.
constexpr auto frame = std::chrono::milliseconds(16);
constexpr auto quiet = std::chrono::microseconds(300);
constexpr auto gap   = std::chrono::milliseconds(4);

std::atomic<bool> stopping{false};

enum class Start { pending, up, failed };
std::mutex              start_mutex;
std::condition_variable start_changed;
Start                   start = Start::pending;
std::thread             window_thread;

// Whether the window loop has ended, or stopped for good with its display lost, and how deep in
// the platform's modal loops its thread is. Made before main and never destroyed: a window thread
// the end left in a modal loop still leaves it through desktop_modal while the process's statics
// are destroyed.
struct Loop {
    std::mutex              mutex;
    std::condition_variable changed;
    bool                    ended     = false;
    bool                    lost      = false;
    int                     modal     = 0;
    bool                    abandoned = false;  // the normal end went on without the thread
};
Loop& loop = *new Loop;

void report_start(Start s) {
    {
        std::lock_guard<std::mutex> lock(start_mutex);
        start = s;
    }
    start_changed.notify_one();
}

void run_window() {
    char reason[512] = "";
    if (!backend_open(reason, sizeof reason)) {
        core_say("cannot start graphics", reason);
        backend_close();
        report_start(Start::failed);
        return;
    }
    report_start(Start::up);
    auto last_present = std::chrono::steady_clock::now() - gap;
    auto next_frame   = last_present;
    // Acquire: every pixel set before the loop was told to stop is in the last refresh.
    while (!stopping.load(std::memory_order_acquire)) {
        // At rest (nothing new to show) the thread sleeps until an event or a wake-up comes.
        int timeout_us = -1;
        if (core_dirty()) {
            const auto now = std::chrono::steady_clock::now();
            // The first look after a refresh sees the pixels that made it dirty; a later one,
            // once a quiet wait is over, whether the painting went on meanwhile.
            const bool paused = !core_painted_since();
            if (now >= next_frame || (paused && now >= last_present + gap)) {
                core_refresh();
                last_present = now;
                next_frame   = now + frame;
            } else {
                const auto due  = std::min(next_frame, paused ? last_present + gap : now + quiet);
                const auto wait = std::chrono::ceil<std::chrono::microseconds>(due - now);
                timeout_us      = static_cast<int>(wait.count());
            }
        }
        backend_wait(timeout_us);
    }
    // However soon the end came after the last pixels, the window shows them before it goes.
    if (core_dirty()) core_refresh();
    backend_close();
    {
        std::lock_guard<std::mutex> lock(loop.mutex);
        loop.ended = true;
    }
    loop.changed.notify_all();
}

}  // namespace

void stop_window_loop() {
    // A backend's display library may end the process from the window thread itself.
    if (std::this_thread::get_id() == window_thread.get_id()) {
        window_thread.detach();
        return;
    }
    core_window_closed();
    // Told to stop before it is woken: woken first, the loop could look, find nothing and sleep on.
    stopping.store(true, std::memory_order_release);
    backend_wake();
    // A dialog or menu the user left open holds the window thread for as long as it stays open,
    // and one whose display went away in the end never comes back: the process's end takes the
    // window with it instead.
    std::unique_lock<std::mutex> lock(loop.mutex);
    loop.changed.wait(lock, [] { return loop.ended || loop.lost || loop.modal > 0; });
    const bool ended = loop.ended;
    loop.abandoned   = !ended;
    lock.unlock();
    if (ended) {
        window_thread.join();
    } else {
        window_thread.detach();
    }
}

void stop_for_good() {
    {
        std::lock_guard<std::mutex> lock(loop.mutex);
        loop.lost = true;
    }
    loop.changed.notify_all();
    std::unique_lock<std::mutex> lock(loop.mutex);
    for (;;) loop.changed.wait(lock);
}

extern "C" bool host_start(void) {
    start         = Start::pending;
    loop.ended    = false;
    window_thread = std::thread(run_window);
    std::unique_lock<std::mutex> lock(start_mutex);
    start_changed.wait(lock, [] { return start != Start::pending; });
    if (start == Start::failed) {
        lock.unlock();
        window_thread.join();
        return false;
    }
    arm_normal_end();
    return true;
}

extern "C" bool desktop_modal(bool inside) {
    bool waited_for = false;
    {
        std::lock_guard<std::mutex> lock(loop.mutex);
        loop.modal += inside ? 1 : -1;
        waited_for = !loop.abandoned;
    }
    loop.changed.notify_all();
    return waited_for;
}
