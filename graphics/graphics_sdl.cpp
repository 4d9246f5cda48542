// The graphics kit on SDL2: a software-drawn window served by a thread of its own.
#include <SDL.h>
#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "graphics.h"

namespace {

constexpr int width  = 640;
constexpr int height = 480;
// Longest sleep of the window thread: a pixel set reaches the screen within one 60 Hz frame.
constexpr int         frame_ms = 15;
constexpr const char* title    = "Windows BGI";

constexpr std::uint8_t palette[16][3] = {
    {0, 0, 0},       {0, 0, 128},     {0, 128, 0},     {0, 128, 128},
    {128, 0, 0},     {128, 0, 128},   {128, 128, 0},   {192, 192, 192},
    {128, 128, 128}, {128, 128, 255}, {128, 255, 128}, {128, 255, 255},
    {255, 128, 128}, {255, 128, 255}, {255, 255, 0},   {255, 255, 255},
};

// Colour indices as putpixel leaves them. Relaxed atomics keep putpixel lock-free; the release
// store of `dirty` after each pixel makes it visible to the window thread's acquire exchange.
std::atomic<std::uint8_t> pixels[height][width];
std::atomic<bool>         dirty{false};
std::atomic<bool>         window_open{false};
std::atomic<bool>         stopping{false};
std::atomic<int>          outcome{grOk};

enum class Start { pending, up, failed };
std::mutex              start_mutex;
std::condition_variable start_changed;
Start                   start = Start::pending;
std::thread             window_thread;
Uint32                  wake_event = 0;

void report_start(Start s) {
    {
        std::lock_guard<std::mutex> lock(start_mutex);
        start = s;
    }
    start_changed.notify_one();
}

// The window thread's own state.
struct Window {
    SDL_Window*  window  = nullptr;
    SDL_Surface* picture = nullptr;  // 8-bit indexed copy of `pixels`, as last shown
};

void copy_pixels(SDL_Surface* picture) {
    for (int y = 0; y < height; ++y) {
        auto* row = static_cast<std::uint8_t*>(picture->pixels) + y * picture->pitch;
        for (int x = 0; x < width; ++x) row[x] = pixels[y][x].load(std::memory_order_relaxed);
    }
}

// Shows `picture`; the window's own surface may be replaced by SDL at any event, so it is
// fetched each time.
void show(const Window& w) {
    SDL_Surface* surface = SDL_GetWindowSurface(w.window);
    if (surface == nullptr || SDL_BlitSurface(w.picture, nullptr, surface, nullptr) != 0 ||
        SDL_UpdateWindowSurface(w.window) != 0) {
        std::fprintf(stderr, "%s: cannot draw the window: %s\n", program_invocation_short_name,
                     SDL_GetError());
    }
}

void refresh(const Window& w) {
    // Every pixel stored before the last `dirty` store this exchange reads is copied; a later
    // one sets `dirty` again and waits for the next frame.
    dirty.exchange(false, std::memory_order_acquire);
    copy_pixels(w.picture);
    show(w);
}

// Writes `picture` as a palette PNG to `fd`, which it closes. Returns why it failed, or "".
std::string write_png(int fd, const SDL_Surface* picture) {
    FILE* file = fdopen(fd, "wb");
    if (file == nullptr) {
        const std::string reason = std::strerror(errno);
        close(fd);
        return reason;
    }
    png_image image{};
    image.version          = PNG_IMAGE_VERSION;
    image.width            = width;
    image.height           = height;
    image.format           = PNG_FORMAT_RGB_COLORMAP;
    image.colormap_entries = 16;
    std::string reason;
    if (png_image_write_to_stdio(&image, file, 0, picture->pixels, picture->pitch, palette) == 0) {
        reason = image.message;
    }
    png_image_free(&image);
    // Closing flushes the last bytes; a full disk may show only here.
    if (std::fclose(file) != 0 && reason.empty()) reason = std::strerror(errno);
    return reason;
}

// Writes the picture shown to the first free PROGRAM-N.png of the current directory. The file
// is created exclusively, so an existing file is never overwritten or followed through a link.
void save_picture(const Window& w) {
    char name[64];
    int  fd = -1;
    for (int n = 1; fd < 0 && n < 1000000; ++n) {
        std::snprintf(name, sizeof name, "%s-%d.png", program_invocation_short_name, n);
        fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    const std::string reason = fd < 0 ? std::strerror(errno) : write_png(fd, w.picture);
    if (!reason.empty()) {
        if (fd >= 0) unlink(name);
        std::fprintf(stderr, "%s: cannot save the picture as %s: %s\n",
                     program_invocation_short_name, name, reason.c_str());
        return;
    }
    char* dir = getcwd(nullptr, 0);
    std::fprintf(stderr, "%s: saved %s/%s\n", program_invocation_short_name,
                 dir != nullptr ? dir : ".", name);
    std::free(dir);
}

// The user closed the window: the process ends now, whatever the program's thread is doing.
// It may be blocked reading standard input and holding that stream's lock, so no exit handler
// or stream other than stdout is touched.
[[noreturn]] void end_process() {
    std::fflush(stdout);
    _exit(0);
}

void handle(const Window& w, const SDL_Event& e) {
    switch (e.type) {
        case SDL_QUIT:
            end_process();
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) end_process();
            if (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
                e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                show(w);
            }
            break;
        case SDL_KEYDOWN:
            if (e.key.keysym.sym == SDLK_s && (e.key.keysym.mod & KMOD_CTRL) != 0 &&
                e.key.repeat == 0) {
                refresh(w);
                save_picture(w);
            }
            break;
        default:
            break;
    }
}

// SDL falls back to an invisible window when no display is reachable; only a driver that puts
// a window on a screen counts, unless the user named one through SDL_VIDEODRIVER.
bool driver_shows_windows() {
    const char* chosen = SDL_getenv("SDL_VIDEODRIVER");
    if (chosen != nullptr && chosen[0] != '\0') return true;
    const char* driver = SDL_GetCurrentVideoDriver();
    return std::strcmp(driver, "x11") == 0 || std::strcmp(driver, "wayland") == 0;
}

bool open_window(Window& w) {
    // Ctrl+C on the console keeps its default action instead of becoming a quit event.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Draw in software: an OpenGL context would load the whole GL stack for one small window.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // A still picture has no reason to keep the screen saver away.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // The window never changes size or goes full screen: no need to query the monitors.
    SDL_SetHint(SDL_HINT_VIDEO_X11_XRANDR, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "%s: cannot start graphics: %s\n", program_invocation_short_name,
                     SDL_GetError());
        return false;
    }
    if (!driver_shows_windows()) {
        std::fprintf(stderr,
                     "%s: cannot start graphics: no X11 or Wayland display is reachable (SDL "
                     "offers only its \"%s\" driver, which shows nothing); set DISPLAY or "
                     "WAYLAND_DISPLAY\n",
                     program_invocation_short_name, SDL_GetCurrentVideoDriver());
        return false;
    }
    wake_event = SDL_RegisterEvents(1);
    w.window   = SDL_CreateWindow(title, 0, 0, width, height, SDL_WINDOW_SHOWN);
    w.picture  = SDL_CreateRGBSurfaceWithFormat(0, width, height, 8, SDL_PIXELFORMAT_INDEX8);
    SDL_Color colours[16];
    for (int i = 0; i < 16; ++i) colours[i] = {palette[i][0], palette[i][1], palette[i][2], 255};
    if (w.window == nullptr || w.picture == nullptr ||
        SDL_SetPaletteColors(w.picture->format->palette, colours, 0, 16) != 0) {
        std::fprintf(stderr, "%s: cannot open the window: %s\n", program_invocation_short_name,
                     SDL_GetError());
        return false;
    }
    // Keys are read as keys: no input method is needed.
    SDL_StopTextInput();
    refresh(w);
    return true;
}

void close_window(Window& w) {
    SDL_FreeSurface(w.picture);
    if (w.window != nullptr) SDL_DestroyWindow(w.window);
    SDL_Quit();
}

void run_window() {
    Window w;
    if (!open_window(w)) {
        close_window(w);
        report_start(Start::failed);
        return;
    }
    window_open.store(true, std::memory_order_relaxed);
    report_start(Start::up);
    while (!stopping.load(std::memory_order_relaxed)) {
        SDL_Event e;
        if (SDL_WaitEventTimeout(&e, frame_ms) != 0) {
            do handle(w, e);
            while (SDL_PollEvent(&e) != 0);
        }
        if (dirty.load(std::memory_order_relaxed)) refresh(w);
    }
    close_window(w);
}

// At the program's normal end: stop the window thread and let SDL close the window.
void stop_window() {
    // Xlib ends the process from the window thread when the display goes away.
    if (std::this_thread::get_id() == window_thread.get_id()) {
        window_thread.detach();
        return;
    }
    window_open.store(false, std::memory_order_relaxed);
    stopping.store(true, std::memory_order_relaxed);
    SDL_Event wake{};
    wake.type = wake_event;
    SDL_PushEvent(&wake);
    window_thread.join();
}

}  // namespace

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
    // The window takes no text input. Without these, SDL's start-up parses the locale's whole
    // Compose table (about 16 ms a run) and, with no session bus, libdbus forks to launch one.
    // Set before the window thread exists, and only where the user has not set them.
    setenv("XCOMPOSEFILE", "/dev/null", 0);
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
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
    dirty.store(true, std::memory_order_release);
}

extern "C" void restorecrtmode(void) {}
