// The Linux backend's road through SDL2 (X11, and Wayland through SDL's own driver), served by
// the desktop window loop's thread; Xlib's part of an X11 window is x11_window.cpp's.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "backend.h"
#include "linux_backend.h"
#include "x11_clipboard.h"
#include "x11_window.h"

namespace {

// The program's icons, made from its picture: 16, 32 and 48 pixels, each as width, height, then
// 0xAARRGGBB pixels row by row.
const uint32_t icons[] = {
#include "icon_argb.inc"
};

SDL_Window*  window     = nullptr;
SDL_Surface* picture    = nullptr;  // 8-bit indexed copy of the core's picture, at `scale`
Uint32       wake_event = 0;
bool         through_gl = false;  // the window presents through a GL renderer
int          scale      = 1;      // X11: each picture pixel is a scale x scale block of `picture`

// SDL came to a driver that shows nothing: no display answered.
bool found_no_display = false;

bool fail(char* reason, size_t size, const char* what) {
    const char* why = SDL_GetError();
    if (why[0] == '\0') why = "SDL gave no reason";
    std::snprintf(reason, size, "%s: %s", what, why);
    return false;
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

// libwayland prints a line of its own when it cannot even look for its socket (no absolute
// XDG_RUNTIME_DIR or WAYLAND_DISPLAY); unless the user named a driver, SDL is kept from trying
// Wayland then. Returns whether it was.
bool leave_out_unreachable_wayland() {
    const char* chosen = SDL_getenv("SDL_VIDEODRIVER");
    if (chosen != nullptr && chosen[0] != '\0') return false;
    for (const char* name : {"XDG_RUNTIME_DIR", "WAYLAND_DISPLAY"}) {
        const char* value = SDL_getenv(name);
        if (value != nullptr && value[0] == '/') return false;
    }
    std::string others;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        const char* driver = SDL_GetVideoDriver(i);
        if (std::strcmp(driver, "wayland") == 0) continue;
        others += (others.empty() ? "" : ",") + std::string(driver);
    }
    SDL_SetHint(SDL_HINT_VIDEODRIVER, others.c_str());
    return true;
}

// Starts SDL's video on a driver that puts windows on a screen.
bool start_sdl(char* reason, size_t size) {
    // Ctrl+C on the console keeps its default action instead of becoming a quit event.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // A still picture has no reason to keep the screen saver away.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // The window never changes size or goes full screen: no need to query the monitors.
    SDL_SetHint(SDL_HINT_VIDEO_X11_XRANDR, "0");
    const bool no_wayland = leave_out_unreachable_wayland();
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return fail(reason, size, "SDL cannot start");
    if (!driver_shows_windows()) {
        found_no_display   = true;
        const char* socket = SDL_getenv("WAYLAND_DISPLAY");
        std::snprintf(reason, size,
                      "no X11 or Wayland display is reachable (SDL offers only its \"%s\" "
                      "driver, which shows nothing); set DISPLAY or %s",
                      SDL_GetCurrentVideoDriver(),
                      no_wayland && socket != nullptr && socket[0] != '\0'
                          ? "XDG_RUNTIME_DIR, the folder of WAYLAND_DISPLAY's socket"
                          : "WAYLAND_DISPLAY");
        return false;
    }
    // The X key events themselves, for the keys' symbols in every layout.
    if (std::strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0) {
        SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    }
    return true;
}

bool on_wayland() { return std::strcmp(SDL_GetCurrentVideoDriver(), "wayland") == 0; }

// The window as Xlib knows it; false when it is not an X11 window.
bool x11_window(Display*& display, Window& w) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE ||
        info.subsystem != SDL_SYSWM_X11) {
        return false;
    }
    display = info.info.x11.display;
    w       = info.info.x11.window;
    return true;
}

// Device pixels per window unit: Wayland's output scale once SDL draws at it, 1 on X11.
int pixel_scale() {
    int width = 0, height = 0, pixels_wide = 0, pixels_high = 0;
    SDL_GetWindowSize(window, &width, &height);
    SDL_GetWindowSizeInPixels(window, &pixels_wide, &pixels_high);
    return width > 0 ? core_scale_from_factor(static_cast<double>(pixels_wide) / width) : 1;
}

// Sizes the hidden window for the desktop's scale. On X11 the window is made `scale` times as
// large, as far as it fits the screen with its frame, and the kit draws the blocks itself. On
// Wayland SDL makes its buffer at the output's scale (the window asks for high DPI) and stretches
// the window surface onto it, nearest neighbour only: never smoothed, whatever the user's render
// hints say.
void size_for_desktop_scale() {
    Display* display = nullptr;
    Window   w       = 0;
    scale            = x11_window(display, w) ? x11_desktop_scale(display) : 1;
    if (scale > 1) scale = x11_fit_scale(display, w, scale);
    if (scale > 1) SDL_SetWindowSize(window, KIT_WIDTH * scale, KIT_HEIGHT * scale);
    SDL_SetHintWithPriority(SDL_HINT_RENDER_SCALE_QUALITY, "nearest", SDL_HINT_OVERRIDE);
}

// Elsewhere SDL sets the icon where it can (SDL 2.26 cannot on Wayland, whose compositors take
// it from the desktop entry named after the program): the largest of the three.
void set_sdl_icon() {
    const uint32_t* largest = icons;
    for (const uint32_t* i = icons; i < std::end(icons); i += 2 + i[0] * i[1]) largest = i;
    const int    side = static_cast<int>(largest[0]);
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<uint32_t*>(largest + 2), side, side, 32, side * 4, SDL_PIXELFORMAT_ARGB8888);
    if (icon == nullptr) return;
    SDL_SetWindowIcon(window, icon);
    SDL_FreeSurface(icon);
}

// What the window manager is told about the window, before it first sees the window: some read
// it only then.
void set_window_manners() {
    Display* display = nullptr;
    Window   w       = 0;
    if (x11_window(display, w)) {
        x11_set_manners(display, w, icons, std::size(icons));
    } else {
        set_sdl_icon();
    }
}

// Opens the window and makes sure it has a surface to show the picture in. Without
// acceleration SDL draws through the display's own framebuffer calls; with it, through GL.
bool open_window(bool accelerated, char* reason, size_t size) {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, accelerated ? "1" : "0");
    window = SDL_CreateWindow(core_title, 0, 0, KIT_WIDTH, KIT_HEIGHT,
                              SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI);
    if (window == nullptr) return fail(reason, size, "cannot open the window");
    set_window_manners();
    size_for_desktop_scale();
    SDL_ShowWindow(window);
    if (SDL_GetWindowSurface(window) == nullptr) return fail(reason, size, "no window surface");
    through_gl = accelerated;
    return true;
}

int not_exposed(void*, SDL_Event* e) {
    return e->type != SDL_WINDOWEVENT || e->window.event != SDL_WINDOWEVENT_EXPOSED;
}

// libdecor 0.1 commits its title bar and shadow before it marks their buffers damaged, so each
// commit carries the damage of the draw before it. Its first draw at an output scale above 1 thus
// comes with the damage of one at scale 1, in buffer pixels a quarter of the new buffer, and the
// compositor shows a title bar half as wide as the window, or with a stale half. Drawn once more
// at the same scale (each change of the title redraws them), they arrive whole; the window's next
// commit applies them, so the exposes those redraws ask for are left to the present that follows.
void redraw_decorations() {
    if (!on_wayland() || pixel_scale() == 1) return;
    const std::string nudged = std::string(core_title) + " ";
    SDL_SetWindowTitle(window, nudged.c_str());
    SDL_SetWindowTitle(window, core_title);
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

// Where the key is on a US keyboard, as a keysym: SDL's scancodes are positions.
uint32_t us_position(SDL_Scancode code) {
    if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z) {
        return static_cast<uint32_t>('a' + (code - SDL_SCANCODE_A));
    }
    if (code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_9) {
        return static_cast<uint32_t>('1' + (code - SDL_SCANCODE_1));
    }
    if (code == SDL_SCANCODE_0) return '0';
    if (code >= SDL_SCANCODE_KP_1 && code <= SDL_SCANCODE_KP_9) {
        return static_cast<uint32_t>(XK_KP_1 + (code - SDL_SCANCODE_KP_1));
    }
    return code == SDL_SCANCODE_KP_0 ? XK_KP_0 : 0;
}

// A key goes to the one shortcut table. On X11 SDL sends the X key event just before its own,
// which gives the key's symbols in every layout; otherwise (on Wayland, or for keys held when the
// window gains the focus) SDL's name for the key in the layout in force stands in. Last comes
// where the key is on a US keyboard, for a keyboard with no Latin layout at all.
void key_down(const SDL_KeyboardEvent& e) {
    core_key key{};
    unsigned modifiers = 0;
    if (!x11_take_key(key, modifiers)) {
        const SDL_Keycode sym = e.keysym.sym;
        key.groups            = 1;
        key.syms[0][0] =
            sym >= 0 && sym < 128 ? static_cast<uint32_t>(sym) : us_position(e.keysym.scancode);
        // The keypad's keys are digits whatever Num Lock says.
        if (e.keysym.scancode >= SDL_SCANCODE_KP_1 && e.keysym.scancode <= SDL_SCANCODE_KP_0) {
            key.syms[0][0] = us_position(e.keysym.scancode);
        }
    }
    if (key.groups < CORE_KEY_GROUPS) key.syms[key.groups++][0] = us_position(e.keysym.scancode);
    const struct {
        unsigned mask, modifier;
    } held[] = {{KMOD_CTRL, CORE_CTRL},
                {KMOD_SHIFT, CORE_SHIFT},
                {KMOD_ALT, CORE_ALT},
                {KMOD_MODE, CORE_ALTGR}};
    for (const auto& h : held) {
        if ((e.keysym.mod & h.mask) != 0) modifiers |= h.modifier;
    }
    core_shortcut(core_key_meaning(&key), modifiers, e.repeat != 0);
}

// On Wayland the focus's coming or going has libdecor draw the title bar anew, which only the
// window's next commit shows: without a present then, the bar stays as it was.
bool focus_changed_on_wayland(const SDL_Event& e) {
    return on_wayland() && (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED ||
                            e.window.event == SDL_WINDOWEVENT_FOCUS_LOST);
}

void handle(const SDL_Event& e) {
    char reason[128];
    switch (e.type) {
        case SDL_QUIT:
            // The user's close comes first as the window's own close event, which ends the
            // process; a quit alone is SDL saying the display's connection broke (Wayland).
            std::snprintf(reason, sizeof reason, "the %s display closed its connection",
                          SDL_GetCurrentVideoDriver());
            // Ends the process: no fall through to the next case.
            desktop_display_lost(reason);
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
                x11_clipboard_hand_over();
                desktop_user_closed();
            }
            if (e.window.event == SDL_WINDOWEVENT_EXPOSED) redraw_decorations();
            if (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
                e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || focus_changed_on_wayland(e)) {
                core_present();
            }
            break;
        case SDL_SYSWMEVENT:
            if (e.syswm.msg != nullptr && e.syswm.msg->subsystem == SDL_SYSWM_X11) {
                x11_note_key(e.syswm.msg->msg.x11.event);
                x11_clipboard_event(e.syswm.msg->msg.x11.event);
            }
            break;
        case SDL_KEYDOWN:
            key_down(e.key);
            break;
        default:
            break;
    }
}

bool sdl_present(const uint8_t* indices, char* reason, size_t size);
void sdl_close();

bool sdl_open(char* reason, size_t size) {
    if (!start_sdl(reason, size)) return false;
    const bool x11 = std::strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0;
    if (x11) x11_watch_connection();
    // Draw in software where SDL can (X11 at ordinary depths): a GL context loads the whole GL
    // stack for one small window. SDL 2.26 has no software framebuffer on Wayland, nor for
    // deep-colour X visuals, and keeps a failed choice until it starts anew.
    if (!open_window(!x11, reason, size)) {
        Display* display = nullptr;
        Window   w       = 0;
        if (!x11 || (x11_window(display, w) && x11_screen_too_shallow(display, w, reason, size))) {
            return false;
        }
        sdl_close();
        if (!start_sdl(reason, size) || !open_window(true, reason, size)) return false;
    }
    wake_event = SDL_RegisterEvents(1);
    picture    = SDL_CreateRGBSurfaceWithFormat(0, KIT_WIDTH * scale, KIT_HEIGHT * scale, 8,
                                                SDL_PIXELFORMAT_INDEX8);
    if (picture == nullptr) return fail(reason, size, "cannot make the picture");
    SDL_Color colours[16];
    for (int i = 0; i < 16; ++i) {
        colours[i] = {core_palette[i][0], core_palette[i][1], core_palette[i][2], 255};
    }
    if (SDL_SetPaletteColors(picture->format->palette, colours, 0, 16) != 0) {
        return fail(reason, size, "cannot set the palette");
    }
    // Keys are read as keys: no input method is needed.
    SDL_StopTextInput();
    return sdl_present(core_picture(), reason, size);
}

bool sdl_present(const uint8_t* indices, char* reason, size_t size) {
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

void sdl_wait(int timeout_ms) {
    SDL_Event e;
    const int got = timeout_ms < 0 ? SDL_WaitEvent(&e) : SDL_WaitEventTimeout(&e, timeout_ms);
    if (got == 0) return;
    do handle(e);
    while (SDL_PollEvent(&e) != 0);
}

void sdl_wake() {
    SDL_Event wake{};
    wake.type = wake_event;
    SDL_PushEvent(&wake);
}

void sdl_close() {
    // At the normal end: a copied picture may outlive the program.
    x11_clipboard_hand_over();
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

bool sdl_copy(const uint8_t* indices, char* why, size_t size) {
    Display* display = nullptr;
    Window   w       = 0;
    if (x11_window(display, w)) return x11_clipboard_offer(display, indices, why, size);
    // SDL 2.26 puts text alone on a Wayland clipboard; the kit's Wayland window puts the picture.
    if (on_wayland()) {
        std::snprintf(why, size,
                      "SDL's own Wayland driver (SDL_VIDEODRIVER=wayland) copies text only; "
                      "without SDL_VIDEODRIVER the kit's own Wayland window copies the picture");
    } else {
        std::snprintf(why, size, "SDL's %s driver puts no picture on the clipboard",
                      SDL_GetCurrentVideoDriver());
    }
    return false;
}

}  // namespace

const LinuxRoad sdl_road = {sdl_open, sdl_present, sdl_wait, sdl_wake, sdl_close, sdl_copy};

bool sdl_found_no_display() { return found_no_display; }

void sdl_prepare() {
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
