// The desktops' print queue: prints asked for in the window go to the printer one at a time, on a
// thread of their own started by the first, so that the window goes on answering meanwhile.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "backend.h"
#include "desktop.h"

namespace {

// At the program's end, how long prints asked for may still take to reach the print system.
constexpr auto print_grace = std::chrono::seconds(5);
// Prints waiting behind the one under way; more are refused, not piled up.
constexpr size_t print_queue = 4;

struct PrintJob {
    std::vector<std::uint8_t> picture;
    int                       hundredths;
    bool                      choose;
};

struct Printing {
    std::mutex              mutex;
    std::condition_variable changed;
    std::deque<PrintJob>    waiting;
    bool                    busy   = false;  // a job is in backend_print
    bool                    ending = false;  // the program is ending: no new prints
    std::thread             thread;
};

// Held on the heap and never freed: a print thread still running at the program's end must find
// it intact. Made before main, not on first use: a first use during the end would be made under
// the C runtime's exit lock, which Windows' holds while the exit handlers run.
Printing* const the_queue = new Printing;

Printing& printing() { return *the_queue; }

// Says why a print the user asked for failed, on stderr and in the window where the platform does.
void fail_to_print(const char* wide, const char* why) {
    const std::string said =
        std::string("cannot print ") + wide + ": " + (why[0] != '\0' ? why : "no reason given");
    core_tell(said.c_str());
    backend_alert(said.c_str());
}

void print_one(const PrintJob& job) {
    char where[512] = "";
    int  number     = 0;
    char wide[32];
    core_width_text(job.hundredths, wide, sizeof wide);
    const int got =
        backend_print(job.picture.data(), job.hundredths, job.choose, where, sizeof where, &number);
    if (got == BACKEND_PRINTED) {
        const std::string id = number > 0 ? ", job " + std::to_string(number) : "";
        core_tell((std::string("printed on ") + where + ", " + wide + id).c_str());
    } else if (got == BACKEND_PAUSED) {
        const std::string id = number > 0 ? " as job " + std::to_string(number) : "";
        core_tell((std::string("queued on ") + where + id +
                   ", but the queue is paused: it prints once the queue is enabled")
                      .c_str());
    } else if (got == BACKEND_CANCELLED) {
        core_tell((std::string("printing ") + wide + " cancelled").c_str());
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

}  // namespace

void finish_prints() {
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
        core_tell(
            ("the program ends with " + std::to_string(left) + " print(s) not yet handed over")
                .c_str());
        return;
    }
    lock.unlock();
    p.thread.join();
}

std::size_t prints_left() {
    Printing&                   p = printing();
    std::lock_guard<std::mutex> lock(p.mutex);
    return p.waiting.size() + (p.busy ? 1 : 0);
}

extern "C" void host_print(int hundredths, bool choose) {
    core_refresh();
    const std::uint8_t* shown = core_picture();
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
        core_width_text(hundredths, wide, sizeof wide);
        fail_to_print(wide, refused.c_str());
    }
}
