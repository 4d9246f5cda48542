// The desktops' window loop: a thread of the kit's own serves the window (start handshake, frame
// pacing, events), a print thread hands pictures to the printer one at a time, and here every
// way the process ends is settled.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "graphics_backend.h"

namespace {

// Pixels set while painting reach the screen at most one 60 Hz frame later.
constexpr auto frame = std::chrono::milliseconds(16);
// At the program's end, how long prints asked for may still take to reach the print system.
constexpr auto print_grace = std::chrono::seconds(5);
// Prints waiting behind the one under way; more are refused, not piled up.
constexpr size_t print_queue = 4;

std::atomic<bool> stopping{false};

enum class Start { pending, up, failed };
std::mutex              start_mutex;
std::condition_variable start_changed;
Start                   start = Start::pending;
std::thread             window_thread;

// Whether the window loop has ended, and how deep in the platform's modal loops its thread is.
std::mutex              loop_mutex;
std::condition_variable loop_changed;
bool                    loop_ended = false;
int                     modal      = 0;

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
        kit_say("cannot start graphics", reason);
        backend_close();
        report_start(Start::failed);
        return;
    }
    report_start(Start::up);
    auto next_frame = std::chrono::steady_clock::now();
    while (!stopping.load(std::memory_order_relaxed)) {
        // At rest (nothing new to show) the thread sleeps until an event or a wake-up comes.
        int timeout_ms = -1;
        if (kit_dirty()) {
            const auto now = std::chrono::steady_clock::now();
            if (now >= next_frame) {
                kit_refresh();
                next_frame = now + frame;
            } else {
                const auto wait =
                    std::chrono::ceil<std::chrono::milliseconds>(next_frame - now).count();
                timeout_ms = static_cast<int>(wait);
            }
        }
        backend_wait(timeout_ms);
    }
    backend_close();
    {
        std::lock_guard<std::mutex> lock(loop_mutex);
        loop_ended = true;
    }
    loop_changed.notify_all();
}

// At the program's normal end: stop the window thread and let the backend close the window.
void stop_window() {
    // A backend's display library may end the process from the window thread itself.
    if (std::this_thread::get_id() == window_thread.get_id()) {
        window_thread.detach();
        return;
    }
    kit_window_closed();
    stopping.store(true, std::memory_order_relaxed);
    backend_wake();
    // A dialog or menu the user left open holds the window thread for as long as it stays open:
    // the process's end takes the window with it instead.
    std::unique_lock<std::mutex> lock(loop_mutex);
    loop_changed.wait(lock, [] { return loop_ended || modal > 0; });
    const bool ended = loop_ended;
    lock.unlock();
    if (ended) {
        window_thread.join();
    } else {
        window_thread.detach();
    }
}

struct PrintJob {
    std::vector<std::uint8_t> picture;
    int                       hundredths;
    bool                      choose;
};

// Prints are made one at a time on a thread of their own, started by the first. Held on the heap
// and never freed: a print thread still running at the program's end must find them intact.
struct Printing {
    std::mutex              mutex;
    std::condition_variable changed;
    std::deque<PrintJob>    waiting;
    bool                    busy   = false;  // a job is in backend_print
    bool                    ending = false;  // the program is ending: no new prints
    std::thread             thread;
};

Printing& printing() {
    static Printing* const p = new Printing;
    return *p;
}

// Says why a print the user asked for failed, on stderr and in the window where the platform does.
void fail_to_print(const char* wide, const char* why) {
    const std::string said =
        std::string("cannot print ") + wide + ": " + (why[0] != '\0' ? why : "no reason given");
    kit_tell(said.c_str());
    backend_alert(said.c_str());
}

void print_one(const PrintJob& job) {
    char where[512] = "";
    int  number     = 0;
    char wide[32];
    kit_width_text(job.hundredths, wide, sizeof wide);
    const int got =
        backend_print(job.picture.data(), job.hundredths, job.choose, where, sizeof where, &number);
    if (got == BACKEND_PRINTED) {
        const std::string id = number > 0 ? ", job " + std::to_string(number) : "";
        kit_tell((std::string("printed on ") + where + ", " + wide + id).c_str());
    } else if (got == BACKEND_PAUSED) {
        const std::string id = number > 0 ? " as job " + std::to_string(number) : "";
        kit_tell((std::string("queued on ") + where + id +
                  ", but the queue is paused: it prints once the queue is enabled")
                     .c_str());
    } else if (got == BACKEND_CANCELLED) {
        kit_tell((std::string("printing ") + wide + " cancelled").c_str());
    } else {
        fail_to_print(wide, where);
    }
}

void run_prints() {
    Printing&                    p = printing();
    std::unique_lock<std::mutex> lock(p.mutex);
    for (;;) {
        p.changed.wait(lock, [&p] { return !p.waiting.empty() || p.ending; });
        if (p.waiting.empty()) return;
        const PrintJob job = std::move(p.waiting.front());
        p.waiting.pop_front();
        p.busy = true;
        lock.unlock();
        print_one(job);
        lock.lock();
        p.busy = false;
        p.changed.notify_all();
    }
}

// At the program's normal end, while the window still answers: lets the prints asked for reach
// the print system, for a few seconds at most, so that a slow one cannot hold the exit.
void stop_printing() {
    Printing&                    p = printing();
    std::unique_lock<std::mutex> lock(p.mutex);
    p.ending = true;
    p.changed.notify_all();
    if (!p.thread.joinable() || std::this_thread::get_id() == p.thread.get_id()) return;
    if (!p.changed.wait_for(lock, print_grace, [&p] { return p.waiting.empty() && !p.busy; })) {
        const size_t left = p.waiting.size() + (p.busy ? 1 : 0);
        p.waiting.clear();
        p.thread.detach();
        lock.unlock();
        kit_tell(("the program ends with " + std::to_string(left) + " print(s) not yet handed over")
                     .c_str());
        return;
    }
    lock.unlock();
    p.thread.join();
}

// The process is about to end at once: a print still to be handed over may be lost, so say so.
void warn_unfinished_prints() {
    Printing&                   p = printing();
    std::lock_guard<std::mutex> lock(p.mutex);
    const size_t                left = p.waiting.size() + (p.busy ? 1 : 0);
    if (left > 0) {
        kit_tell(
            ("the window closed with " + std::to_string(left) + " print(s) not yet handed over")
                .c_str());
    }
}

}  // namespace

extern "C" bool loop_start(void) {
    start         = Start::pending;
    loop_ended    = false;
    window_thread = std::thread(run_window);
    std::unique_lock<std::mutex> lock(start_mutex);
    start_changed.wait(lock, [] { return start != Start::pending; });
    if (start == Start::failed) {
        lock.unlock();
        window_thread.join();
        return false;
    }
    std::atexit(stop_window);
    // Registered later, so run first: prints finish while the window still answers.
    std::atexit(stop_printing);
    return true;
}

extern "C" void kit_modal(bool inside) {
    {
        std::lock_guard<std::mutex> lock(loop_mutex);
        modal += inside ? 1 : -1;
    }
    loop_changed.notify_all();
}

extern "C" void kit_print(int hundredths, bool choose) {
    kit_refresh();
    const std::uint8_t* shown = kit_picture();
    Printing&           p     = printing();
    std::string         refused;
    {
        std::lock_guard<std::mutex> lock(p.mutex);
        if (p.ending) {
            refused = "the program is ending";
        } else if (p.waiting.size() >= print_queue) {
            refused = std::to_string(p.waiting.size()) + " prints are already waiting";
        } else {
            try {
                p.waiting.push_back(
                    {std::vector<std::uint8_t>(shown, shown + KIT_WIDTH * KIT_HEIGHT), hundredths,
                     choose});
            } catch (const std::exception& e) {
                refused = e.what();
            }
            if (refused.empty() && !p.thread.joinable()) {
                try {
                    p.thread = std::thread(run_prints);
                } catch (const std::system_error& e) {
                    p.waiting.pop_back();
                    refused = e.what();
                }
            }
        }
    }
    p.changed.notify_all();
    if (!refused.empty()) {
        char wide[32];
        kit_width_text(hundredths, wide, sizeof wide);
        fail_to_print(wide, refused.c_str());
    }
}

// The program's thread may be blocked reading standard input and holding that stream's lock,
// so no exit handler and no stream but stdout is touched.
extern "C" void kit_user_closed(void) {
    warn_unfinished_prints();
    std::fflush(stdout);
    backend_exit(0);
}

extern "C" void kit_display_lost(const char* reason) {
    kit_say("the display went away", reason);
    warn_unfinished_prints();
    std::fflush(stdout);
    backend_exit(1);
}
