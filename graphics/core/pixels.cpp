// The pixel store and the four BGI calls, and the picture the window shows: shared by every
// build. It starts no thread and takes no lock; the host's window loop (desktop/, or a browser's)
// refreshes and presents.
#include <atomic>
#include <cstdint>

#include "backend.h"
#include "graphics.h"

namespace {

constexpr int width  = KIT_WIDTH;
constexpr int height = KIT_HEIGHT;

// Colour indices as putpixel leaves them. Relaxed atomics keep putpixel lock-free; `dirty`
// carries them over: putpixel's exchange releases them to the window loop's acquire exchange.
std::atomic<std::uint8_t> pixels[height][width];
// Whether pixels wait for a refresh, and whether any came since the window loop last looked: one
// exchange in putpixel for both, the loop's look an exchange of its own in the same release
// sequence.
enum Dirty : std::uint8_t { clean, fresh, looked };
std::atomic<std::uint8_t> dirty{clean};
std::atomic<bool>         window_open{false};
std::atomic<bool>         graphics_left{false};
std::atomic<int>          outcome{grOk};

// The window loop's own: the picture as last presented, and whether presenting failed.
std::uint8_t shown[height][width];
bool         present_failed = false;

}  // namespace

extern "C" const uint8_t* core_picture(void) { return &shown[0][0]; }

extern "C" void core_present(void) {
    char reason[512] = "";
    if (backend_present(&shown[0][0], reason, sizeof reason)) {
        present_failed = false;
    } else if (!present_failed) {
        // Once per run of failures: a failure on every frame would flood the console.
        present_failed = true;
        core_say("cannot draw the window", reason);
    }
}

extern "C" bool core_dirty(void) { return dirty.load(std::memory_order_relaxed) != clean; }

extern "C" bool core_painted_since(void) {
    std::uint8_t seen = fresh;
    return dirty.compare_exchange_strong(seen, looked, std::memory_order_relaxed);
}

extern "C" void core_refresh(void) {
    // Every pixel stored before the last `dirty` exchange this one reads is copied; a later one
    // sets `dirty` again and waits for the next frame.
    dirty.exchange(clean, std::memory_order_acquire);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) shown[y][x] = pixels[y][x].load(std::memory_order_relaxed);
    }
    core_present();
}

extern "C" void core_window_closed(void) { window_open.store(false, std::memory_order_relaxed); }

extern "C" void initgraph(int* graphdriver, int* graphmode, const char* /*pathtodriver*/) {
    if (graphdriver != nullptr) *graphdriver = VGA;
    if (graphmode != nullptr) *graphmode = VGAHI;
    graphics_left.store(false);
    if (window_open.load(std::memory_order_relaxed)) {
        outcome.store(grOk);
        return;
    }
    // Black as made (zero): cleared only once a window has had pixels, at a later start.
    static_assert(BLACK == 0);
    static bool painted_before = false;
    if (painted_before) {
        for (auto& row : pixels) {
            for (auto& p : row) p.store(BLACK, std::memory_order_relaxed);
        }
    }
    backend_prepare();
    if (!host_start()) {
        outcome.store(grNotDetected);
        return;
    }
    painted_before = true;
    window_open.store(true, std::memory_order_relaxed);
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
    // The first pixel after a refresh wakes the window loop; the rest of the frame's pixels
    // find `dirty` already set and cost one exchange each.
    if (dirty.exchange(fresh, std::memory_order_release) == clean) backend_wake();
}

extern "C" void restorecrtmode(void) { graphics_left.store(true); }

extern "C" bool core_graphics_left(void) { return graphics_left.load(); }
