// The kit's window on SDL2, for Linux desktops (X11 and Wayland), served by the core's thread.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "graphics_backend.h"

namespace {

SDL_Window*  window     = nullptr;
SDL_Surface* picture    = nullptr;  // 8-bit indexed copy of the core's picture, at `scale`
Uint32       wake_event = 0;
bool         through_gl = false;  // the window presents through a GL renderer
int          scale      = 1;      // X11: each picture pixel is a scale x scale block of `picture`

bool fail(char* reason, size_t size, const char* what) {
    const char* why = SDL_GetError();
    if (why[0] == '\0') why = "SDL gave no reason";
    std::snprintf(reason, size, "%s: %s", what, why);
    return false;
}

// Xlib calls this from whichever thread finds the connection broken; it must not return.
int x_connection_lost(Display* display) {
    char reason[256];
    std::snprintf(reason, sizeof reason, "lost the connection to the X server %s",
                  DisplayString(display));
    kit_display_lost(reason);
}

// Whether SDL will pick its X11 driver: it tries X11 before Wayland, so a set DISPLAY wins
// unless SDL_VIDEODRIVER names another driver.
bool x11_is_likely() {
    const char* display = std::getenv("DISPLAY");
    const char* chosen  = std::getenv("SDL_VIDEODRIVER");
    return display != nullptr && display[0] != '\0' &&
           (chosen == nullptr || chosen[0] == '\0' || std::strcmp(chosen, "x11") == 0);
}

// SDL falls back to an invisible window when no display is reachable; only a driver that puts
// a window on a screen counts, unless the user named one through SDL_VIDEODRIVER.
bool driver_shows_windows() {
    const char* chosen = SDL_getenv("SDL_VIDEODRIVER");
    if (chosen != nullptr && chosen[0] != '\0') return true;
    const char* driver = SDL_GetCurrentVideoDriver();
    return std::strcmp(driver, "x11") == 0 || std::strcmp(driver, "wayland") == 0;
}

// Starts SDL's video on a driver that puts windows on a screen.
bool start_sdl(char* reason, size_t size) {
    // Ctrl+C on the console keeps its default action instead of becoming a quit event.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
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
    return true;
}

bool on_wayland() { return std::strcmp(SDL_GetCurrentVideoDriver(), "wayland") == 0; }

// The scale of an X11 desktop: GDK_SCALE where set, else Xft.dpi over 96 from the screen's
// resource database, which GNOME and KDE set for their scaling.
int x11_desktop_scale() {
    std::string   dpi;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11) {
        if (const char* resources = XResourceManagerString(info.info.x11.display)) {
            XrmInitialize();
            XrmDatabase database = XrmGetStringDatabase(resources);
            char*       type     = nullptr;
            XrmValue    value{};
            if (database != nullptr &&
                XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) == True &&
                value.addr != nullptr) {
                dpi.assign(value.addr, strnlen(value.addr, value.size));
            }
            if (database != nullptr) XrmDestroyDatabase(database);
        }
    }
    return kit_scale_from_x11_texts(dpi.empty() ? nullptr : dpi.c_str(), std::getenv("GDK_SCALE"));
}

// Device pixels per window unit: Wayland's output scale once SDL draws at it, 1 on X11.
int pixel_scale() {
    int width = 0, height = 0, pixels_wide = 0, pixels_high = 0;
    SDL_GetWindowSize(window, &width, &height);
    SDL_GetWindowSizeInPixels(window, &pixels_wide, &pixels_high);
    return width > 0 ? kit_scale_from_factor(static_cast<double>(pixels_wide) / width) : 1;
}

// Sizes the hidden window for the desktop's scale and shows it. On X11 the window is made
// `scale` times as large and the kit draws the blocks itself. On Wayland SDL makes its buffer
// at the output's scale (the window asks for high DPI) and stretches the window surface onto
// it, nearest neighbour only: never smoothed, whatever the user's render hints say.
void show_at_desktop_scale() {
    scale = on_wayland() ? 1 : x11_desktop_scale();
    if (scale > 1) SDL_SetWindowSize(window, KIT_WIDTH * scale, KIT_HEIGHT * scale);
    SDL_SetHintWithPriority(SDL_HINT_RENDER_SCALE_QUALITY, "nearest", SDL_HINT_OVERRIDE);
    SDL_ShowWindow(window);
}

// Opens the window and makes sure it has a surface to show the picture in. Without
// acceleration SDL draws through the display's own framebuffer calls; with it, through GL.
bool open_window(bool accelerated, char* reason, size_t size) {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, accelerated ? "1" : "0");
    window = SDL_CreateWindow(kit_title, 0, 0, KIT_WIDTH, KIT_HEIGHT,
                              SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI);
    if (window == nullptr) return fail(reason, size, "cannot open the window");
    show_at_desktop_scale();
    if (SDL_GetWindowSurface(window) == nullptr) return fail(reason, size, "no window surface");
    through_gl = accelerated;
    return true;
}

int not_exposed(void*, SDL_Event* e) {
    return e->type != SDL_WINDOWEVENT || e->window.event != SDL_WINDOWEVENT_EXPOSED;
}

// libdecor 0.1's title bar and shadow damage each buffer only after committing it, so each
// commit shows just what the draw before it damaged: their first draw at an output scale above 1
// reaches the screen in part, a half-wide title bar without its buttons. Drawn once more at the
// same scale (each change of the title redraws them), they show whole; the window's next commit
// applies it, so the exposes the redraws ask for are left to the present that follows.
void redraw_decorations() {
    if (!on_wayland() || pixel_scale() == 1) return;
    const std::string nudged = std::string(kit_title) + " ";
    SDL_SetWindowTitle(window, nudged.c_str());
    SDL_SetWindowTitle(window, kit_title);
    SDL_FilterEvents(not_exposed, nullptr);
}

// Copies the picture into `to`, each pixel a `scale` x `scale` block.
void copy_at_scale(const uint8_t* indices, SDL_Surface* to) {
    for (int y = 0; y < KIT_HEIGHT; ++y) {
        const uint8_t* from = indices + y * KIT_WIDTH;
        uint8_t*       row  = static_cast<uint8_t*>(to->pixels) + y * scale * to->pitch;
        if (scale == 1) {
            std::memcpy(row, from, KIT_WIDTH);
            continue;
        }
        // A plain loop: a call of memset for each pixel's few bytes takes three times as long.
        for (int x = 0; x < KIT_WIDTH; ++x) {
            for (int k = 0; k < scale; ++k) row[x * scale + k] = from[x];
        }
        for (int copy = 1; copy < scale; ++copy) {
            std::memcpy(row + copy * to->pitch, row, static_cast<size_t>(KIT_WIDTH * scale));
        }
    }
}

// Where a window manager made the window larger anyway, the picture stays at the top left, on
// black.
bool blacken_beyond(SDL_Surface* surface, const SDL_Surface* shown) {
    const Uint32 black = SDL_MapRGB(surface->format, 0, 0, 0);
    SDL_Rect     right{shown->w, 0, surface->w - shown->w, surface->h};
    SDL_Rect     below{0, shown->h, shown->w, surface->h - shown->h};
    return (right.w <= 0 || SDL_FillRect(surface, &right, black) == 0) &&
           (below.h <= 0 || SDL_FillRect(surface, &below, black) == 0);
}

void handle(const SDL_Event& e) {
    char reason[128];
    switch (e.type) {
        case SDL_QUIT:
            // The user's close comes first as the window's own close event, which ends the
            // process; a quit alone is SDL saying the display's connection broke (Wayland).
            std::snprintf(reason, sizeof reason, "the %s display closed its connection",
                          SDL_GetCurrentVideoDriver());
            kit_display_lost(reason);
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) kit_user_closed();
            if (e.window.event == SDL_WINDOWEVENT_EXPOSED) redraw_decorations();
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
    // A standard descriptor closed at start would be taken by the display's socket or a saved
    // picture, which the console reads and writes would then reach: park each on /dev/null.
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            const int got = open("/dev/null", O_RDWR);
            if (got >= 0 && got != fd) close(got);
        }
    }
    // The window takes no text input. Without these, SDL's start-up parses the locale's whole
    // Compose table (about 16 ms a run) and, with no session bus, libdbus forks to launch one.
    // Set only where the user has not set them. Wayland's keyboard library refuses /dev/null as
    // a Compose file (with a message on every run), so there the table is left to it.
    if (x11_is_likely()) setenv("XCOMPOSEFILE", "/dev/null", 0);
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
    // A 16-bit X screen offers a DirectColor visual first, whose colour map SDL fills with a
    // ramp that skews every colour; TrueColor leaves only the depth's own rounding.
    setenv("SDL_VIDEO_X11_NODIRECTCOLOR", "1", 0);
}

extern "C" bool backend_open(char* reason, size_t size) {
    if (!start_sdl(reason, size)) return false;
    const bool x11 = std::strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0;
    // The default handler prints two lines and calls exit, whose exit handlers would then wait
    // for the window thread that is stuck in Xlib.
    if (x11) XSetIOErrorHandler(x_connection_lost);
    // Draw in software where SDL can (X11 at ordinary depths): a GL context loads the whole GL
    // stack for one small window. SDL 2.26 has no software framebuffer on Wayland, nor for
    // deep-colour X visuals, and keeps a failed choice until it starts anew.
    if (!open_window(!x11, reason, size)) {
        if (!x11) return false;
        backend_close();
        if (!start_sdl(reason, size) || !open_window(true, reason, size)) return false;
    }
    wake_event = SDL_RegisterEvents(1);
    picture    = SDL_CreateRGBSurfaceWithFormat(0, KIT_WIDTH * scale, KIT_HEIGHT * scale, 8,
                                                SDL_PIXELFORMAT_INDEX8);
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
    copy_at_scale(indices, picture);
    // SDL may replace the window's own surface at any event, so it is fetched each time.
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (surface == nullptr) return fail(reason, size, "no window surface");
    if (SDL_BlitSurface(picture, nullptr, surface, nullptr) != 0 ||
        !blacken_beyond(surface, picture) || SDL_UpdateWindowSurface(window) != 0) {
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
    // Closing a GL window unloads the GL driver, which takes long and leaves the driver's
    // memory to no one; the window goes with the process instead. This thread's own SDL data
    // (its error text) is SDL_Quit's to free otherwise.
    if (through_gl) {
        SDL_TLSCleanup();
        return;
    }
    if (window != nullptr) SDL_DestroyWindow(window);
    window = nullptr;
    SDL_Quit();
}

extern "C" void backend_exit(int status) { std::_Exit(status); }
