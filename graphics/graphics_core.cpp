// The kit's platform-free core: the pixel store, the four BGI calls, the window thread and its
// frame pacing, saving, the print thread, and the ways the process ends. The window itself, and
// how a picture reaches a printer, are the backend's.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "graphics.h"
#include "graphics_backend.h"
#include "picture_file.h"

#ifndef O_BINARY
#define O_BINARY 0  // only Windows tells text from binary files
#endif
#ifndef O_CLOEXEC
#define O_CLOEXEC 0  // Windows starts no program with our descriptors
#endif

extern "C" {
const char* const kit_title          = "Windows BGI";
const uint8_t     kit_palette[16][3] = {
        {0, 0, 0},       {0, 0, 128},     {0, 128, 0},     {0, 128, 128},
        {128, 0, 0},     {128, 0, 128},   {128, 128, 0},   {192, 192, 192},
        {128, 128, 128}, {128, 128, 255}, {128, 255, 128}, {128, 255, 255},
        {255, 128, 128}, {255, 128, 255}, {255, 255, 0},   {255, 255, 255},
};
}

namespace {

constexpr int width  = KIT_WIDTH;
constexpr int height = KIT_HEIGHT;
// Pixels set while painting reach the screen at most one 60 Hz frame later.
constexpr auto frame = std::chrono::milliseconds(16);
// At the program's end, how long prints asked for may still take to reach the print system.
constexpr auto print_grace = std::chrono::seconds(5);
// Prints waiting behind the one under way; more are refused, not piled up.
constexpr size_t print_queue = 4;

// Colour indices as putpixel leaves them. Relaxed atomics keep putpixel lock-free; `dirty`
// carries them over: putpixel's exchange releases them to the window thread's acquire exchange.
std::atomic<std::uint8_t> pixels[height][width];
std::atomic<bool>         dirty{false};
std::atomic<bool>         window_open{false};
std::atomic<bool>         stopping{false};
std::atomic<int>          outcome{grOk};

// The window thread's own: the picture as last presented, and whether presenting failed.
std::uint8_t shown[height][width];
bool         present_failed = false;

enum class Start { pending, up, failed };
std::mutex              start_mutex;
std::condition_variable start_changed;
Start                   start = Start::pending;
std::thread             window_thread;

void say(const char* what, const char* detail) {
    std::fprintf(stderr, "%s: %s: %s\n", backend_program_name(), what,
                 detail != nullptr && detail[0] != '\0' ? detail : "no reason given");
}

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
        say("cannot start graphics", reason);
        backend_close();
        report_start(Start::failed);
        return;
    }
    window_open.store(true, std::memory_order_relaxed);
    report_start(Start::up);
    auto next_frame = std::chrono::steady_clock::now();
    while (!stopping.load(std::memory_order_relaxed)) {
        // At rest (nothing new to show) the thread sleeps until an event or a wake-up comes.
        int timeout_ms = -1;
        if (dirty.load(std::memory_order_relaxed)) {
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
}

// At the program's normal end: stop the window thread and let the backend close the window.
void stop_window() {
    // A backend's display library may end the process from the window thread itself.
    if (std::this_thread::get_id() == window_thread.get_id()) {
        window_thread.detach();
        return;
    }
    window_open.store(false, std::memory_order_relaxed);
    stopping.store(true, std::memory_order_relaxed);
    backend_wake();
    window_thread.join();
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

// 450 hundredths as "4.5", 700 as "7".
std::string inches(int hundredths) {
    char      text[32];
    const int whole = hundredths / 100, part = hundredths % 100;
    if (part == 0) {
        std::snprintf(text, sizeof text, "%d", whole);
    } else if (part % 10 == 0) {
        std::snprintf(text, sizeof text, "%d.%d", whole, part / 10);
    } else {
        std::snprintf(text, sizeof text, "%d.%02d", whole, part);
    }
    return text;
}

void print_one(const PrintJob& job) {
    char       where[512] = "";
    int        number     = 0;
    const auto wide       = inches(job.hundredths) + " in wide";
    const int  got =
        backend_print(job.picture.data(), job.hundredths, job.choose, where, sizeof where, &number);
    if (got == BACKEND_PRINTED) {
        const std::string id = number > 0 ? ", job " + std::to_string(number) : "";
        std::fprintf(stderr, "%s: printed on %s, %s%s\n", backend_program_name(), where,
                     wide.c_str(), id.c_str());
    } else if (got == BACKEND_CANCELLED) {
        std::fprintf(stderr, "%s: printing %s cancelled\n", backend_program_name(), wide.c_str());
    } else {
        say(("cannot print " + wide).c_str(), where);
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
        std::fprintf(stderr, "%s: the program ends with %s print(s) not yet handed over\n",
                     backend_program_name(), std::to_string(left).c_str());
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
        std::fprintf(stderr, "%s: the window closed with %s print(s) not yet handed over\n",
                     backend_program_name(), std::to_string(left).c_str());
    }
}

// The name of the Nth saved picture.
std::string saved_name(int n) {
    return std::string(backend_program_name()) + "-" + std::to_string(n) + ".png";
}

// Writes all of `bytes` to `fd` and closes it; returns why it failed, or "".
std::string write_all(int fd, const std::string& bytes) {
    std::string reason = write_bytes(fd, bytes);
    // A full disk may show only when the file is closed.
    if (close(fd) != 0 && reason.empty()) reason = std::strerror(errno);
    return reason;
}

std::string picture_bytes(bool bmp) {
    return bmp ? bmp_file(&shown[0][0], width, height, kit_palette, 16)
               : png_file(&shown[0][0], width, height, kit_palette, 16);
}

bool ends_in_bmp(const std::string& path) {
    if (path.size() < 4) return false;
    std::string tail = path.substr(path.size() - 4);
    for (char& c : tail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return tail == ".bmp";
}

// Writes the picture shown to the file `fd` was opened on; a failed file is removed, so no
// broken picture is left behind.
bool finish_save(int fd, const std::string& path, bool bmp) {
    std::string reason;
    try {
        reason = write_all(fd, picture_bytes(bmp));
    } catch (const std::exception& e) {
        close(fd);
        reason = e.what();
    }
    if (!reason.empty()) {
        unlink(path.c_str());
        say(("cannot save the picture as " + path).c_str(), reason.c_str());
        return false;
    }
    const bool  relative = path.find_first_of("/\\") == std::string::npos;
    char*       dir      = relative ? getcwd(nullptr, 0) : nullptr;
    std::string where    = relative ? (dir != nullptr ? dir : ".") : "";
    std::free(dir);
    // Joined as the folder's own name is: Windows names folders with backslashes.
    if (relative) where += where.find('\\') != std::string::npos ? "\\" : "/";
    std::fprintf(stderr, "%s: saved %s%s\n", backend_program_name(), where.c_str(), path.c_str());
    return true;
}

}  // namespace

extern "C" const uint8_t* kit_picture(void) { return &shown[0][0]; }

extern "C" void kit_present(void) {
    char reason[512] = "";
    if (backend_present(&shown[0][0], reason, sizeof reason)) {
        present_failed = false;
    } else if (!present_failed) {
        // Once per run of failures: a failure on every frame would flood the console.
        present_failed = true;
        say("cannot draw the window", reason);
    }
}

extern "C" void kit_refresh(void) {
    // Every pixel stored before the last `dirty` exchange this one reads is copied; a later one
    // sets `dirty` again and waits for the next frame.
    dirty.exchange(false, std::memory_order_acquire);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) shown[y][x] = pixels[y][x].load(std::memory_order_relaxed);
    }
    kit_present();
}

extern "C" const char* kit_free_name(void) {
    static std::string name;
    int                n = 1;
    do name = saved_name(n);
    while (access(name.c_str(), F_OK) == 0 && ++n <= 1000000);
    return name.c_str();
}

extern "C" void kit_save(void) {
    kit_refresh();
    // Exclusive creation: an existing name, a dangling link included, is never written through.
    // Only EEXIST moves on to the next N, so a folder that refuses files fails at once.
    std::string name;
    int         fd = -1;
    for (int n = 1; fd < 0 && n <= 1000000; ++n) {
        name = saved_name(n);
        fd   = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_BINARY | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        say(("cannot save the picture as " + name).c_str(), std::strerror(errno));
        return;
    }
    finish_save(fd, name, false);
}

extern "C" void kit_print(int hundredths, bool choose) {
    kit_refresh();
    Printing&   p = printing();
    std::string refused;
    {
        std::lock_guard<std::mutex> lock(p.mutex);
        if (p.ending) {
            refused = "the program is ending";
        } else if (p.waiting.size() >= print_queue) {
            refused = std::to_string(p.waiting.size()) + " prints are already waiting";
        } else {
            try {
                p.waiting.push_back(
                    {std::vector<std::uint8_t>(&shown[0][0], &shown[0][0] + width * height),
                     hundredths, choose});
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
    if (!refused.empty())
        say(("cannot print " + inches(hundredths) + " in wide").c_str(), refused.c_str());
}

extern "C" bool kit_save_as(const char* path) {
    kit_refresh();
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_BINARY | O_CLOEXEC, 0666);
    if (fd < 0) {
        say((std::string("cannot save the picture as ") + path).c_str(), std::strerror(errno));
        return false;
    }
    return finish_save(fd, path, ends_in_bmp(path));
}

// The program's thread may be blocked reading standard input and holding that stream's lock,
// so no exit handler and no stream but stdout is touched.
extern "C" void kit_user_closed(void) {
    warn_unfinished_prints();
    std::fflush(stdout);
    backend_exit(0);
}

extern "C" void kit_display_lost(const char* reason) {
    say("the display went away", reason);
    warn_unfinished_prints();
    std::fflush(stdout);
    backend_exit(1);
}

extern "C" void initgraph(int* graphdriver, int* graphmode, const char* /*pathtodriver*/) {
    if (graphdriver != nullptr) *graphdriver = VGA;
    if (graphmode != nullptr) *graphmode = VGAHI;
    if (window_open.load(std::memory_order_relaxed)) {
        outcome.store(grOk);
        return;
    }
    for (auto& row : pixels) {
        for (auto& p : row) p.store(BLACK, std::memory_order_relaxed);
    }
    backend_prepare();
    start         = Start::pending;
    window_thread = std::thread(run_window);
    std::unique_lock<std::mutex> lock(start_mutex);
    start_changed.wait(lock, [] { return start != Start::pending; });
    if (start == Start::failed) {
        lock.unlock();
        window_thread.join();
        outcome.store(grNotDetected);
        return;
    }
    std::atexit(stop_window);
    // Registered later, so run first: prints finish while the window still answers.
    std::atexit(stop_printing);
    outcome.store(grOk);
}

extern "C" int graphresult(void) { return outcome.exchange(grOk); }

extern "C" void putpixel(int x, int y, int color) {
    if (static_cast<unsigned>(x) >= static_cast<unsigned>(width) ||
        static_cast<unsigned>(y) >= static_cast<unsigned>(height) ||
        !window_open.load(std::memory_order_relaxed)) {
        return;
    }
    pixels[y][x].store(static_cast<std::uint8_t>(color & 15), std::memory_order_relaxed);
    // The first pixel after a refresh wakes the window thread; the rest of the frame's pixels
    // find `dirty` already set and cost one exchange each.
    if (!dirty.exchange(true, std::memory_order_release)) backend_wake();
}

extern "C" void restorecrtmode(void) {}
