// The kit's window on SDL2, for Linux desktops: software-drawn, served by the core's thread.
#include <SDL.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "graphics_backend.h"

namespace {

SDL_Window*  window     = nullptr;
SDL_Surface* picture    = nullptr;  // 8-bit indexed copy of the core's picture
Uint32       wake_event = 0;

bool fail(char* reason, size_t size, const char* what) {
    std::snprintf(reason, size, "%s: %s", what, SDL_GetError());
    return false;
}

// SDL falls back to an invisible window when no display is reachable; only a driver that puts
// a window on a screen counts, unless the user named one through SDL_VIDEODRIVER.
bool driver_shows_windows() {
    const char* chosen = SDL_getenv("SDL_VIDEODRIVER");
    if (chosen != nullptr && chosen[0] != '\0') return true;
    const char* driver = SDL_GetCurrentVideoDriver();
    return std::strcmp(driver, "x11") == 0 || std::strcmp(driver, "wayland") == 0;
}

void handle(const SDL_Event& e) {
    switch (e.type) {
        case SDL_QUIT:
            kit_user_closed();
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) kit_user_closed();
            if (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
                e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                kit_present();
            }
            break;
        case SDL_KEYDOWN:
            if (e.key.keysym.sym == SDLK_s && (e.key.keysym.mod & KMOD_CTRL) != 0 &&
                e.key.repeat == 0) {
                kit_save();
            }
            // Ctrl+2, Ctrl+4 (and Ctrl+P), Ctrl+7: print 2, 4.5 or 7 inches wide.
            if ((e.key.keysym.mod & KMOD_CTRL) != 0 && e.key.repeat == 0) {
                const SDL_Keycode k = e.key.keysym.sym;
                if (k == SDLK_2) kit_print(200, false);
                if (k == SDLK_4 || k == SDLK_p) kit_print(450, false);
                if (k == SDLK_7) kit_print(700, false);
            }
            break;
        default:
            break;
    }
}

}  // namespace

extern "C" const char* backend_program_name(void) { return program_invocation_short_name; }

extern "C" void backend_prepare(void) {
    // The window takes no text input. Without these, SDL's start-up parses the locale's whole
    // Compose table (about 16 ms a run) and, with no session bus, libdbus forks to launch one.
    // Set only where the user has not set them.
    setenv("XCOMPOSEFILE", "/dev/null", 0);
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
}

extern "C" bool backend_open(char* reason, size_t size) {
    // Ctrl+C on the console keeps its default action instead of becoming a quit event.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Draw in software: an OpenGL context would load the whole GL stack for one small window.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // A still picture has no reason to keep the screen saver away.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // The window never changes size or goes full screen: no need to query the monitors.
    SDL_SetHint(SDL_HINT_VIDEO_X11_XRANDR, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return fail(reason, size, "SDL cannot start");
    if (!driver_shows_windows()) {
        std::snprintf(reason, size,
                      "no X11 or Wayland display is reachable (SDL offers only its \"%s\" "
                      "driver, which shows nothing); set DISPLAY or WAYLAND_DISPLAY",
                      SDL_GetCurrentVideoDriver());
        return false;
    }
    wake_event = SDL_RegisterEvents(1);
    window     = SDL_CreateWindow(kit_title, 0, 0, KIT_WIDTH, KIT_HEIGHT, SDL_WINDOW_SHOWN);
    if (window == nullptr) return fail(reason, size, "cannot open the window");
    picture = SDL_CreateRGBSurfaceWithFormat(0, KIT_WIDTH, KIT_HEIGHT, 8, SDL_PIXELFORMAT_INDEX8);
    if (picture == nullptr) return fail(reason, size, "cannot make the picture");
    SDL_Color colours[16];
    for (int i = 0; i < 16; ++i) {
        colours[i] = {kit_palette[i][0], kit_palette[i][1], kit_palette[i][2], 255};
    }
    if (SDL_SetPaletteColors(picture->format->palette, colours, 0, 16) != 0) {
        return fail(reason, size, "cannot set the palette");
    }
    // Keys are read as keys: no input method is needed.
    SDL_StopTextInput();
    return backend_present(kit_picture(), reason, size);
}

extern "C" bool backend_present(const uint8_t* indices, char* reason, size_t size) {
    for (int y = 0; y < KIT_HEIGHT; ++y) {
        std::memcpy(static_cast<uint8_t*>(picture->pixels) + y * picture->pitch,
                    indices + y * KIT_WIDTH, KIT_WIDTH);
    }
    // SDL may replace the window's own surface at any event, so it is fetched each time.
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (surface == nullptr) return fail(reason, size, "no window surface");
    if (SDL_BlitSurface(picture, nullptr, surface, nullptr) != 0 ||
        SDL_UpdateWindowSurface(window) != 0) {
        return fail(reason, size, "cannot show the picture");
    }
    return true;
}

extern "C" void backend_wait(int timeout_ms) {
    SDL_Event e;
    const int got = timeout_ms < 0 ? SDL_WaitEvent(&e) : SDL_WaitEventTimeout(&e, timeout_ms);
    if (got == 0) return;
    do handle(e);
    while (SDL_PollEvent(&e) != 0);
}

extern "C" void backend_wake(void) {
    SDL_Event wake{};
    wake.type = wake_event;
    SDL_PushEvent(&wake);
}

extern "C" void backend_close(void) {
    SDL_FreeSurface(picture);
    picture = nullptr;
    if (window != nullptr) SDL_DestroyWindow(window);
    window = nullptr;
    SDL_Quit();
}

extern "C" void backend_exit(int status) { std::_Exit(status); }
