// The kit's window on SDL2, for Linux desktops (X11 and Wayland), served by the core's thread.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "graphics_backend.h"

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

// The scale of an X11 desktop: GDK_SCALE where set, else Xft.dpi over 96 from the screen's
// resource database, which GNOME and KDE set for their scaling.
int x11_desktop_scale() {
    std::string dpi;
    Display*    display = nullptr;
    Window      w       = 0;
    if (x11_window(display, w)) {
        if (const char* resources = XResourceManagerString(display)) {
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

// Sizes the hidden window for the desktop's scale. On X11 the window is made `scale` times as
// large and the kit draws the blocks itself. On Wayland SDL makes its buffer at the output's
// scale (the window asks for high DPI) and stretches the window surface onto it, nearest
// neighbour only: never smoothed, whatever the user's render hints say.
void size_for_desktop_scale() {
    scale = on_wayland() ? 1 : x11_desktop_scale();
    if (scale > 1) SDL_SetWindowSize(window, KIT_WIDTH * scale, KIT_HEIGHT * scale);
    SDL_SetHintWithPriority(SDL_HINT_RENDER_SCALE_QUALITY, "nearest", SDL_HINT_OVERRIDE);
}

// Motif's window manager hints: what the window manager may do with the window, and what its
// frame shows. Most window managers read them (openbox and icewm do); SDL sets only the frame.
enum : long {
    motif_functions   = 1 << 0,
    motif_decorations = 1 << 1,
    // Functions.
    motif_move     = 1 << 2,
    motif_minimise = 1 << 3,
    motif_close    = 1 << 5,
    // Decorations.
    motif_border        = 1 << 1,
    motif_title         = 1 << 3,
    motif_menu          = 1 << 4,
    motif_minimise_icon = 1 << 5,
};

// On X11: no maximising, full screen or resizing (the fixed size hints SDL sets say the same to
// window managers that read only those), a frame with a title, a menu and a minimise button,
// and the icon in its three sizes.
void set_x11_manners(Display* display, Window w) {
    long motif[5] = {motif_functions | motif_decorations, motif_move | motif_minimise | motif_close,
                     motif_border | motif_title | motif_menu | motif_minimise_icon, 0, 0};
    const Atom motif_atom = XInternAtom(display, "_MOTIF_WM_HINTS", False);
    XChangeProperty(display, w, motif_atom, motif_atom, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(motif), 5);
    // Format 32 properties travel as C longs, whatever their width.
    const std::vector<long> icon(std::begin(icons), std::end(icons));
    XChangeProperty(display, w, XInternAtom(display, "_NET_WM_ICON", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(icon.data()),
                    static_cast<int>(icon.size()));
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
        set_x11_manners(display, w);
    } else {
        set_sdl_icon();
    }
}

// Opens the window and makes sure it has a surface to show the picture in. Without
// acceleration SDL draws through the display's own framebuffer calls; with it, through GL.
bool open_window(bool accelerated, char* reason, size_t size) {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, accelerated ? "1" : "0");
    window = SDL_CreateWindow(kit_title, 0, 0, KIT_WIDTH, KIT_HEIGHT,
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

// SDL shows nothing on an X screen of fewer than 15 bits, through GL neither, and says only that
// it knows no pixel format for it: the reason becomes what the window needs, once the window
// SDL made shows how deep the screen is. Returns whether it is too shallow.
bool screen_too_shallow(char* reason, size_t size) {
    Display*          display = nullptr;
    Window            w       = 0;
    XWindowAttributes attributes{};
    if (!x11_window(display, w) || XGetWindowAttributes(display, w, &attributes) == 0 ||
        attributes.depth >= 15) {
        return false;
    }
    std::snprintf(reason, size,
                  "the window needs a screen of 15 bits or more, and this X screen has %d",
                  attributes.depth);
    return true;
}

// The key last pressed, as the X server sent it: SDL names keys after the layout in force when
// it started, so on X11 the kit reads the key's symbols in every layout itself.
struct PressedKey {
    Display*     display = nullptr;
    unsigned int keycode = 0, state = 0;
};
PressedKey x_pressed;

void note_x_key(const SDL_SysWMmsg* m) {
    if (m == nullptr || m->subsystem != SDL_SYSWM_X11 || m->msg.x11.event.type != KeyPress) return;
    const XKeyEvent& k = m->msg.x11.event.xkey;
    x_pressed          = {k.display, k.keycode, k.state};
}

// SDL sends the X key event just before its own key event; a key event of SDL's with none
// before it (keys held when the window gains the focus) is read as SDL names it.
kit_key pressed_key(const SDL_Keysym& k) {
    kit_key key{};
    if (x_pressed.display != nullptr) {
        const PressedKey p = x_pressed;
        x_pressed          = {};
        const auto code    = static_cast<KeyCode>(p.keycode);
        // The key's own layouts, its first two levels in each (Shift's, or Num Lock's on the
        // keypad), as the keyboard description holds them.
        while (key.groups < KIT_KEY_GROUPS &&
               XkbKeycodeToKeysym(p.display, code, key.groups, 0) != NoSymbol) {
            for (int level = 0; level < 2; ++level) {
                key.syms[key.groups][level] =
                    static_cast<uint32_t>(XkbKeycodeToKeysym(p.display, code, key.groups, level));
            }
            ++key.groups;
        }
        // A key with fewer layouts than the keyboard wraps the one in force round them.
        key.active = static_cast<int>(XkbGroupForCoreState(p.state)) % std::max(key.groups, 1);
        // A display without the keyboard extension tells nothing: SDL's names stand in.
        if (key.groups > 0) return key;
        key = {};
    }
    // SDL's name for the key in the layout in force, then what the key is on a US keyboard, for
    // the Latin layout SDL does not show.
    key.groups              = 2;
    const SDL_Scancode code = k.scancode;
    if (k.sym >= 0 && k.sym < 128) key.syms[0][0] = static_cast<uint32_t>(k.sym);
    if (code >= SDL_SCANCODE_KP_1 && code <= SDL_SCANCODE_KP_9) {
        key.syms[0][0] = static_cast<uint32_t>(XK_KP_1 + (code - SDL_SCANCODE_KP_1));
    }
    if (code == SDL_SCANCODE_KP_0) key.syms[0][0] = XK_KP_0;
    if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z) {
        key.syms[1][0] = static_cast<uint32_t>('a' + (code - SDL_SCANCODE_A));
    }
    if (code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_9) {
        key.syms[1][0] = static_cast<uint32_t>('1' + (code - SDL_SCANCODE_1));
    }
    if (code == SDL_SCANCODE_0) key.syms[1][0] = '0';
    return key;
}

// Ctrl+S saves; Ctrl+2, Ctrl+4 (and Ctrl+P), Ctrl+7 print 2, 4.5 or 7 inches wide.
void shortcut(const SDL_KeyboardEvent& e) {
    if ((e.keysym.mod & KMOD_CTRL) == 0 || e.repeat != 0) return;
    const kit_key key = pressed_key(e.keysym);
    switch (kit_key_meaning(&key)) {
        case 's':
            kit_save();
            break;
        case '2':
            kit_print(200, false);
            break;
        case '4':
        case 'p':
            kit_print(450, false);
            break;
        case '7':
            kit_print(700, false);
            break;
        default:
            break;
    }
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
        case SDL_SYSWMEVENT:
            note_x_key(e.syswm.msg);
            break;
        case SDL_KEYDOWN:
            shortcut(e.key);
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
        if (!x11 || screen_too_shallow(reason, size)) return false;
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

// A Linux desktop's programs say such failures where they were started: stderr has said it.
extern "C" void backend_alert(const char* /*text*/) {}
