// The kit's platform-free core, shared by every build: the pixel store, the four BGI calls, the
// picture shown, and the names and words the kit uses. It starts no thread and takes no lock;
// the window loop that serves the window is window_thread.cpp's, or a browser's.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>

#include "graphics.h"
#include "graphics_backend.h"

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

// Colour indices as putpixel leaves them. Relaxed atomics keep putpixel lock-free; `dirty`
// carries them over: putpixel's exchange releases them to the window loop's acquire exchange.
std::atomic<std::uint8_t> pixels[height][width];
std::atomic<bool>         dirty{false};
std::atomic<bool>         window_open{false};
std::atomic<int>          outcome{grOk};

// The window loop's own: the picture as last presented, and whether presenting failed.
std::uint8_t shown[height][width];
bool         present_failed = false;

void write_as_is(const char* line) { std::fputs(line, stderr); }

}  // namespace

extern "C" {
void (*kit_error_output)(const char* line) = write_as_is;
}

extern "C" void kit_tell(const char* text) {
    const std::string line = std::string(backend_program_name()) + ": " + text + "\n";
    kit_error_output(line.c_str());
}

extern "C" void kit_say(const char* what, const char* detail) {
    const char* why = detail != nullptr && detail[0] != '\0' ? detail : "no reason given";
    kit_tell((std::string(what) + ": " + why).c_str());
}

extern "C" void kit_saved_name(int n, char* name, size_t size) {
    std::snprintf(name, size, "%s-%d.png", backend_program_name(), n);
}

extern "C" void kit_width_text(int hundredths, char* text, size_t size) {
    const int whole = hundredths / 100, part = hundredths % 100;
    if (part == 0) {
        std::snprintf(text, size, "%d in wide", whole);
    } else if (part % 10 == 0) {
        std::snprintf(text, size, "%d.%d in wide", whole, part / 10);
    } else {
        std::snprintf(text, size, "%d.%02d in wide", whole, part);
    }
}

extern "C" const uint8_t* kit_picture(void) { return &shown[0][0]; }

extern "C" void kit_present(void) {
    char reason[512] = "";
    if (backend_present(&shown[0][0], reason, sizeof reason)) {
        present_failed = false;
    } else if (!present_failed) {
        // Once per run of failures: a failure on every frame would flood the console.
        present_failed = true;
        kit_say("cannot draw the window", reason);
    }
}

extern "C" bool kit_dirty(void) { return dirty.load(std::memory_order_relaxed); }

extern "C" void kit_refresh(void) {
    // Every pixel stored before the last `dirty` exchange this one reads is copied; a later one
    // sets `dirty` again and waits for the next frame.
    dirty.exchange(false, std::memory_order_acquire);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) shown[y][x] = pixels[y][x].load(std::memory_order_relaxed);
    }
    kit_present();
}

extern "C" void kit_window_closed(void) { window_open.store(false, std::memory_order_relaxed); }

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
    if (!loop_start()) {
        outcome.store(grNotDetected);
        return;
    }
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
    if (!dirty.exchange(true, std::memory_order_release)) backend_wake();
}

extern "C" void restorecrtmode(void) {}
