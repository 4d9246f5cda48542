// The Linux backend's own Wayland road: the picture in wl_shm buffers at the output's scale, an
// xdg_toplevel of a fixed size framed by the compositor where it offers that and by libdecor
// elsewhere, keys through xkbcommon, and the clipboard through the data-device protocol.
#include <fcntl.h>
#include <libdecor.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "backend.h"
#include "linux_backend.h"
#include "picture_file.h"
#include "xdg-decoration-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace {

// The application id: the desktop entry's name, whose icon the compositor shows.
constexpr const char* app_id = "intrf5tr";

struct Output {
    wl_output* output;
    uint32_t   name;
    int        scale;
};

// A wl_shm buffer of the window at one scale, ARGB8888 all opaque: weston 10's pixman renderer
// shows an XRGB8888 one white.
struct Buffer {
    wl_buffer* buffer = nullptr;
    uint32_t*  pixels = nullptr;
    size_t     bytes  = 0;
    bool       busy   = false;  // the compositor holds it until it sends release
};

// The picture's bytes on their way to one paste.
struct Send {
    int                                fd;
    std::shared_ptr<const std::string> png;
    size_t                             done;
};

wl_display*                 display    = nullptr;
wl_registry*                registry   = nullptr;
wl_compositor*              compositor = nullptr;
wl_shm*                     shm        = nullptr;
xdg_wm_base*                wm_base    = nullptr;
zxdg_decoration_manager_v1* decorator  = nullptr;
wl_seat*                    seat       = nullptr;
wl_keyboard*                keyboard   = nullptr;
std::vector<Output>         outputs;
std::vector<wl_output*>     entered;  // the outputs the window is on

wl_surface*                  surface    = nullptr;
xdg_surface*                 xdg        = nullptr;
xdg_toplevel*                toplevel   = nullptr;
zxdg_toplevel_decoration_v1* decoration = nullptr;
libdecor*                    decor      = nullptr;
libdecor_frame*              frame      = nullptr;
std::string                  decor_error;  // libdecor's own words when it gave up

int          scale      = 1;  // each picture pixel is a scale x scale block of device pixels
bool         configured = false;
Buffer       buffers[2];
int          buffers_scale = 0;        // the scale `buffers` were made at
wl_callback* frame_done    = nullptr;  // asked with the last commit; the next waits for it
bool         to_show       = false;    // core_picture() is newer than what was committed

xkb_context* xkb         = nullptr;
xkb_keymap*  keymap      = nullptr;
xkb_state*   key_state   = nullptr;
uint32_t     key_serial  = 0;   // of the last key event, for the clipboard
int          keymap_fd   = -1;  // the compositor's keyboard description, not yet compiled
uint32_t     keymap_size = 0;
uint32_t     key_mods[4] = {};  // the modifiers depressed, latched and locked, and the layout

int wake_fd = -1;

// The clipboard, made only at the first copy.
uint32_t                           clipboard_name = 0, clipboard_version = 0;
wl_event_queue*                    clipboard_queue = nullptr;
wl_data_device_manager*            clipboard       = nullptr;
wl_data_device*                    data_device     = nullptr;
wl_data_source*                    offered         = nullptr;
bool                               offer_cancelled = false;
std::shared_ptr<const std::string> offered_png;
std::vector<Send>                  sends;
std::vector<wl_data_offer*>        offers;  // made by the compositor, never read

// What libwayland would have printed on stderr: kept for the kit's own words.
std::string library_words;

void keep_library_words(const char* format, va_list args) {
    char text[256];
    std::vsnprintf(text, sizeof text, format, args);
    library_words = text;
    while (!library_words.empty() && library_words.back() == '\n') library_words.pop_back();
}

bool fail(char* reason, size_t size, const char* what) {
    std::snprintf(reason, size, "%s", what);
    return false;
}

// Where WAYLAND_DISPLAY's socket is, as libwayland looks for it.
std::string socket_name() {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    return name != nullptr && name[0] != '\0' ? name : "wayland-0";
}

// The compositor went away or refused a request: the process ends, saying which.
[[noreturn]] void connection_lost() {
    const int   error = wl_display_get_error(display);
    std::string reason =
        "the Wayland compositor at " + socket_name() + " closed the window's connection";
    if (error == EPROTO) {
        const wl_interface* interface = nullptr;
        uint32_t            id        = 0;
        const uint32_t      code      = wl_display_get_protocol_error(display, &interface, &id);
        reason                        = "the Wayland compositor refused a request of the window (" +
                 std::string(interface != nullptr ? interface->name : "unknown") + " error " +
                 std::to_string(code) + ")";
    } else if (error != 0 && error != EPIPE && error != ECONNRESET) {
        reason += std::string(" (") + std::strerror(error) + ")";
    }
    desktop_display_lost(reason.c_str());
}

// ---- The picture ----

int window_scale() {
    int s = 0;
    for (const Output& o : outputs) {
        if (std::find(entered.begin(), entered.end(), o.output) != entered.end()) {
            s = std::max(s, o.scale);
        }
    }
    // Before the window is on any output, the largest of them is the best guess.
    if (s == 0) {
        for (const Output& o : outputs) s = std::max(s, o.scale);
    }
    return core_scale_from_factor(s);
}

void                     buffer_release(void*, wl_buffer* b);
const wl_buffer_listener buffer_listener = {buffer_release};

void free_buffers() {
    for (Buffer& b : buffers) {
        if (b.buffer != nullptr) wl_buffer_destroy(b.buffer);
        if (b.pixels != nullptr) munmap(b.pixels, b.bytes);
        b = {};
    }
    buffers_scale = 0;
}

// A buffer of the window at `scale` in memory shared with the compositor.
bool make_buffer(Buffer& b, char* reason, size_t size) {
    const int    wide = KIT_WIDTH * scale, high = KIT_HEIGHT * scale;
    const size_t bytes = static_cast<size_t>(wide) * static_cast<size_t>(high) * 4;
    const int    fd    = memfd_create("intrf5tr-window", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(bytes)) != 0) {
        if (fd >= 0) close(fd);
        std::snprintf(reason, size, "cannot make the window's picture in shared memory: %s",
                      std::strerror(errno));
        return false;
    }
    void* pixels = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (pixels == MAP_FAILED) {
        close(fd);
        std::snprintf(reason, size, "cannot map the window's picture: %s", std::strerror(errno));
        return false;
    }
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<int32_t>(bytes));
    b.buffer = wl_shm_pool_create_buffer(pool, 0, wide, high, wide * 4, WL_SHM_FORMAT_ARGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    b.pixels = static_cast<uint32_t*>(pixels);
    b.bytes  = bytes;
    b.busy   = false;
    wl_buffer_add_listener(b.buffer, &buffer_listener, &b);
    return true;
}

void buffer_release(void* data, wl_buffer*) {
    static_cast<Buffer*>(data)->busy = false;
    // A picture kept waiting for a free buffer goes now.
    if (to_show && frame_done == nullptr) core_present();
}

// Copies the picture into `to`, each pixel a scale x scale block of its colour.
void copy_at_scale(const uint8_t* indices, uint32_t* to) {
    uint32_t colours[16];
    for (int i = 0; i < 16; ++i) {
        colours[i] = 0xFF000000u | static_cast<uint32_t>(core_palette[i][0]) << 16 |
                     static_cast<uint32_t>(core_palette[i][1]) << 8 | core_palette[i][2];
    }
    const size_t wide = static_cast<size_t>(KIT_WIDTH * scale);
    for (int y = 0; y < KIT_HEIGHT; ++y) {
        const uint8_t* from = indices + y * KIT_WIDTH;
        uint32_t*      row  = to + static_cast<size_t>(y * scale) * wide;
        for (int x = 0; x < KIT_WIDTH; ++x) {
            const uint32_t c = colours[from[x] & 15];
            for (int k = 0; k < scale; ++k) row[x * scale + k] = c;
        }
        for (int copy = 1; copy < scale; ++copy) {
            std::memcpy(row + static_cast<size_t>(copy) * wide, row, wide * 4);
        }
    }
}

void                       frame_shown(void*, wl_callback* callback, uint32_t);
const wl_callback_listener frame_listener = {frame_shown};

// Puts `indices` on screen: into a free buffer, committed with a frame callback after which the
// next picture may follow. Until the compositor has shown one, a newer picture waits for it.
bool show(const uint8_t* indices, char* reason, size_t size) {
    to_show = true;
    if (!configured || frame_done != nullptr) return true;
    if (buffers_scale != scale) {
        free_buffers();
        buffers_scale = scale;
    }
    Buffer* free = nullptr;
    for (Buffer& b : buffers) {
        if (!b.busy && (b.buffer != nullptr || free == nullptr)) free = &b;
        if (!b.busy && b.buffer != nullptr) break;
    }
    if (free == nullptr) return true;  // both held: the first released takes the picture
    if (free->buffer == nullptr && !make_buffer(*free, reason, size)) return false;
    copy_at_scale(indices, free->pixels);
    wl_surface_set_buffer_scale(surface, scale);
    wl_surface_attach(surface, free->buffer, 0, 0);
    wl_surface_damage_buffer(surface, 0, 0, KIT_WIDTH * scale, KIT_HEIGHT * scale);
    frame_done = wl_surface_frame(surface);
    wl_callback_add_listener(frame_done, &frame_listener, nullptr);
    wl_surface_commit(surface);
    free->busy = true;
    to_show    = false;
    return true;
}

void frame_shown(void*, wl_callback* callback, uint32_t) {
    wl_callback_destroy(callback);
    frame_done = nullptr;
    if (to_show) core_present();
}

void rescale() {
    const int s = window_scale();
    if (s == scale) return;
    scale = s;
    core_present();
}

void surface_enter(void*, wl_surface*, wl_output* output) {
    entered.push_back(output);
    rescale();
}

void surface_leave(void*, wl_surface*, wl_output* output) {
    entered.erase(std::remove(entered.begin(), entered.end(), output), entered.end());
    rescale();
}

const wl_surface_listener surface_listener = {surface_enter, surface_leave};

void output_geometry(void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*,
                     const char*, int32_t) {}
void output_mode(void*, wl_output*, uint32_t, int32_t, int32_t, int32_t) {}
void output_done(void*, wl_output*) { rescale(); }
void output_scale(void*, wl_output* output, int32_t factor) {
    for (Output& o : outputs) {
        if (o.output == output) o.scale = factor;
    }
}
void                     output_text(void*, wl_output*, const char*) {}
const wl_output_listener output_listener = {output_geometry, output_mode, output_done,
                                            output_scale,    output_text, output_text};

// ---- The window's shell ----

void wm_ping(void*, xdg_wm_base* base, uint32_t serial) { xdg_wm_base_pong(base, serial); }
const xdg_wm_base_listener wm_base_listener = {wm_ping};

// A configure acknowledged takes effect with the window's next commit: the first brings the
// picture; a later one (the window activated, say, whose title bar libdecor draws anew) is
// committed at once, not after the frame a picture may be waiting for.
void configure_done() {
    if (configured) {
        wl_surface_commit(surface);
        return;
    }
    configured = true;
    core_present();
}

void xdg_configure(void*, xdg_surface* s, uint32_t serial) {
    xdg_surface_ack_configure(s, serial);
    configure_done();
}
const xdg_surface_listener xdg_listener = {xdg_configure};

// The window keeps its size whatever the compositor suggests.
void                        toplevel_configure(void*, xdg_toplevel*, int32_t, int32_t, wl_array*) {}
void                        toplevel_close(void*, xdg_toplevel*) { desktop_user_closed(); }
void                        toplevel_bounds(void*, xdg_toplevel*, int32_t, int32_t) {}
void                        toplevel_capabilities(void*, xdg_toplevel*, wl_array*) {}
const xdg_toplevel_listener toplevel_listener = {toplevel_configure, toplevel_close,
                                                 toplevel_bounds, toplevel_capabilities};

void decor_failed(libdecor*, libdecor_error, const char* message) {
    decor_error = message != nullptr ? message : "libdecor gave no reason";
}
libdecor_interface decor_interface = [] {
    libdecor_interface i{};
    i.error = decor_failed;
    return i;
}();

void frame_configure(libdecor_frame* f, libdecor_configuration* configuration, void*) {
    libdecor_state* state = libdecor_state_new(KIT_WIDTH, KIT_HEIGHT);
    libdecor_frame_commit(f, state, configuration);
    libdecor_state_free(state);
    configure_done();
}
void frame_close(libdecor_frame*, void*) { desktop_user_closed(); }
// libdecor 0.1 commits its title bar before it marks the bar's buffer damaged, so that each draw
// reaches the screen with the damage of the one before: the first bar drawn at a new scale (once
// its surfaces enter an output of scale 2, say) with a quarter of its damage, and the compositor
// keeps the rest of the bar drawn at the old scale. Drawn once more, as a change of title does,
// the whole bar arrives; so after each draw of libdecor's own (the pointer over a button, too).
void redraw_decorations() {
    static bool redrawing = false;
    if (redrawing) return;
    redrawing                = true;
    const std::string nudged = std::string(core_title) + " ";
    // Each draw replaces the bar's buffer and destroys the one before, which must have reached
    // the compositor by then: a draw still waiting for the window's commit would leave no bar.
    libdecor_frame_set_title(frame, nudged.c_str());
    wl_surface_commit(surface);
    libdecor_frame_set_title(frame, core_title);
    redrawing = false;
}

// libdecor drew its title bar, a subsurface, which the window's next commit shows.
void frame_commit(libdecor_frame*, void*) {
    wl_surface_commit(surface);
    redraw_decorations();
    wl_surface_commit(surface);
}
void                     frame_dismiss_popup(libdecor_frame*, const char*, void*) {}
libdecor_frame_interface frame_interface = [] {
    libdecor_frame_interface i{};
    i.configure     = frame_configure;
    i.close         = frame_close;
    i.commit        = frame_commit;
    i.dismiss_popup = frame_dismiss_popup;
    return i;
}();

// Destroys what `p` holds, if anything, with `destroy`, and forgets it.
template <typename T>
void release(T*& p, void (*destroy)(T*)) {
    if (p != nullptr) destroy(p);
    p = nullptr;
}

// ---- Keys ----

// Where a key (an evdev code) is on a US keyboard, as a keysym, for a keyboard with no Latin
// layout at all.
uint32_t us_position(uint32_t code) {
    const struct {
        uint32_t    first;
        const char* keys;
    } rows[] = {{2, "1234567890"}, {16, "qwertyuiop"}, {30, "asdfghjkl"}, {44, "zxcvbnm"}};
    for (const auto& r : rows) {
        if (code >= r.first && code < r.first + std::strlen(r.keys)) {
            return static_cast<unsigned char>(r.keys[code - r.first]);
        }
    }
    // The keypad's rows 7 8 9, 4 5 6, 1 2 3, then 0.
    const struct {
        uint32_t code, sym;
    } keypad[] = {{71, XKB_KEY_KP_7}, {72, XKB_KEY_KP_8}, {73, XKB_KEY_KP_9}, {75, XKB_KEY_KP_4},
                  {76, XKB_KEY_KP_5}, {77, XKB_KEY_KP_6}, {79, XKB_KEY_KP_1}, {80, XKB_KEY_KP_2},
                  {81, XKB_KEY_KP_3}, {82, XKB_KEY_KP_0}};
    for (const auto& k : keypad) {
        if (k.code == code) return k.sym;
    }
    return 0;
}

uint32_t first_sym(xkb_keycode_t code, xkb_layout_index_t layout, xkb_level_index_t level) {
    const xkb_keysym_t* syms = nullptr;
    return xkb_keymap_key_get_syms_by_level(keymap, code, layout, level, &syms) > 0 ? syms[0] : 0;
}

// The keyboard's description and state, from the keymap and modifiers last sent; false when
// there is none to be had.
bool keyboard_known() {
    if (key_state != nullptr) return true;
    if (keymap_fd < 0) return false;
    void* text = mmap(nullptr, keymap_size, PROT_READ, MAP_PRIVATE, keymap_fd, 0);
    close(keymap_fd);
    keymap_fd = -1;
    if (text == MAP_FAILED) return false;
    if (xkb == nullptr) xkb = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
    if (xkb != nullptr) {
        keymap = xkb_keymap_new_from_string(xkb, static_cast<char*>(text),
                                            XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
    }
    munmap(text, keymap_size);
    if (keymap == nullptr) return false;
    key_state = xkb_state_new(keymap);
    if (key_state == nullptr) return false;
    xkb_state_update_mask(key_state, key_mods[0], key_mods[1], key_mods[2], 0, 0, key_mods[3]);
    return true;
}

// A key pressed goes to the one shortcut table with its symbols in every layout.
void key_pressed(uint32_t code) {
    if (!keyboard_known()) return;
    const xkb_keycode_t x = code + 8;
    core_key            key{};
    const int           layouts = static_cast<int>(xkb_keymap_num_layouts_for_key(keymap, x));
    for (int g = 0; g < layouts && key.groups < CORE_KEY_GROUPS; ++g, ++key.groups) {
        for (xkb_level_index_t level = 0; level < 2; ++level) {
            key.syms[g][level] = first_sym(x, static_cast<xkb_layout_index_t>(g), level);
        }
    }
    key.active = static_cast<int>(xkb_state_key_get_layout(key_state, x));
    if (key.groups < CORE_KEY_GROUPS) key.syms[key.groups++][0] = us_position(code);
    // AltGr, the third level's key, is Mod5 in XKB's layouts.
    const struct {
        const char* name;
        unsigned    modifier;
    } mods[]           = {{XKB_MOD_NAME_CTRL, CORE_CTRL},
                          {XKB_MOD_NAME_SHIFT, CORE_SHIFT},
                          {XKB_MOD_NAME_ALT, CORE_ALT},
                          {"Mod5", CORE_ALTGR}};
    unsigned modifiers = 0;
    for (const auto& m : mods) {
        if (xkb_state_mod_name_is_active(key_state, m.name, XKB_STATE_MODS_EFFECTIVE) > 0) {
            modifiers |= m.modifier;
        }
    }
    core_shortcut(core_key_meaning(&key), modifiers, false);
}

// The keyboard's description is compiled at the first key, not while the window opens: a run
// that is never typed into is spared its few milliseconds and its memory.
void keyboard_keymap(void*, wl_keyboard*, uint32_t format, int32_t fd, uint32_t size) {
    if (keymap_fd >= 0) close(keymap_fd);
    keymap_fd   = format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 ? fd : -1;
    keymap_size = size;
    if (keymap_fd < 0) close(fd);
    release(key_state, xkb_state_unref);
    release(keymap, xkb_keymap_unref);
}

void keyboard_enter(void*, wl_keyboard*, uint32_t serial, wl_surface*, wl_array*) {
    key_serial = serial;
}

void keyboard_leave(void*, wl_keyboard*, uint32_t, wl_surface*) {}

// The compositor sends a key held down as one press (the client would make its repeats, which
// the window does not): a key held down is one request.
void keyboard_key(void*, wl_keyboard*, uint32_t serial, uint32_t, uint32_t code, uint32_t state) {
    key_serial = serial;
    if (state == WL_KEYBOARD_KEY_STATE_PRESSED) key_pressed(code);
}

void keyboard_modifiers(void*, wl_keyboard*, uint32_t serial, uint32_t depressed, uint32_t latched,
                        uint32_t locked, uint32_t group) {
    key_serial  = serial;
    key_mods[0] = depressed;
    key_mods[1] = latched;
    key_mods[2] = locked;
    key_mods[3] = group;
    if (key_state != nullptr) {
        xkb_state_update_mask(key_state, depressed, latched, locked, 0, 0, group);
    }
}

void keyboard_repeat(void*, wl_keyboard*, int32_t, int32_t) {}

const wl_keyboard_listener keyboard_listener = {keyboard_keymap,    keyboard_enter,
                                                keyboard_leave,     keyboard_key,
                                                keyboard_modifiers, keyboard_repeat};

void seat_capabilities(void*, wl_seat* s, uint32_t capabilities) {
    const bool has = (capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
    if (has && keyboard == nullptr) {
        keyboard = wl_seat_get_keyboard(s);
        wl_keyboard_add_listener(keyboard, &keyboard_listener, nullptr);
    } else if (!has && keyboard != nullptr) {
        wl_keyboard_release(keyboard);
        keyboard = nullptr;
    }
}
void                   seat_name(void*, wl_seat*, const char*) {}
const wl_seat_listener seat_listener = {seat_capabilities, seat_name};

// ---- The compositor's globals ----

void global(void*, wl_registry* r, uint32_t name, const char* interface, uint32_t version) {
    auto bind = [&](const wl_interface& i, uint32_t most) {
        return wl_registry_bind(r, name, &i, std::min(version, most));
    };
    if (std::strcmp(interface, wl_compositor_interface.name) == 0) {
        compositor = static_cast<wl_compositor*>(bind(wl_compositor_interface, 4));
    } else if (std::strcmp(interface, wl_shm_interface.name) == 0) {
        shm = static_cast<wl_shm*>(bind(wl_shm_interface, 1));
    } else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0) {
        wm_base = static_cast<xdg_wm_base*>(bind(xdg_wm_base_interface, 2));
        xdg_wm_base_add_listener(wm_base, &wm_base_listener, nullptr);
    } else if (std::strcmp(interface, zxdg_decoration_manager_v1_interface.name) == 0) {
        decorator =
            static_cast<zxdg_decoration_manager_v1*>(bind(zxdg_decoration_manager_v1_interface, 1));
    } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && seat == nullptr) {
        seat = static_cast<wl_seat*>(bind(wl_seat_interface, 5));
        wl_seat_add_listener(seat, &seat_listener, nullptr);
    } else if (std::strcmp(interface, wl_output_interface.name) == 0 && version >= 2) {
        auto* output = static_cast<wl_output*>(bind(wl_output_interface, 2));
        outputs.push_back({output, name, 1});
        wl_output_add_listener(output, &output_listener, nullptr);
    } else if (std::strcmp(interface, wl_data_device_manager_interface.name) == 0) {
        clipboard_name    = name;
        clipboard_version = std::min(version, 3u);
    }
}

void global_remove(void*, wl_registry*, uint32_t name) {
    for (auto o = outputs.begin(); o != outputs.end(); ++o) {
        if (o->name != name) continue;
        entered.erase(std::remove(entered.begin(), entered.end(), o->output), entered.end());
        wl_output_destroy(o->output);
        outputs.erase(o);
        rescale();
        return;
    }
}

const wl_registry_listener registry_listener = {global, global_remove};

// ---- The clipboard ----

// The bytes not yet written to paste `s`; false once it is done with (written, or the paster
// gone). Never blocks: a paster that reads slowly gets the rest as its pipe has room.
bool send_more(Send& s) {
    while (s.done < s.png->size()) {
        const ssize_t n = write(s.fd, s.png->data() + s.done, s.png->size() - s.done);
        if (n > 0) {
            s.done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        if (n < 0 && errno == EPIPE) {
            // The window's thread keeps SIGPIPE blocked: the pending one is taken here.
            sigset_t pipe_signal;
            sigemptyset(&pipe_signal);
            sigaddset(&pipe_signal, SIGPIPE);
            const timespec now{0, 0};
            sigtimedwait(&pipe_signal, nullptr, &now);
        }
        break;
    }
    close(s.fd);
    return false;
}

void source_target(void*, wl_data_source*, const char*) {}

void source_send(void*, wl_data_source* source, const char* mime, int32_t fd) {
    if (source != offered || std::strcmp(mime, "image/png") != 0) {
        close(fd);
        return;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    Send s{fd, offered_png, 0};
    if (send_more(s)) sends.push_back(s);
}

void source_cancelled(void*, wl_data_source* source) {
    // Another program took the clipboard.
    if (source == offered) {
        offered         = nullptr;
        offer_cancelled = true;
        offered_png.reset();
    }
    wl_data_source_destroy(source);
}

void source_dnd_drop_performed(void*, wl_data_source*) {}
void source_dnd_finished(void*, wl_data_source*) {}
void source_action(void*, wl_data_source*, uint32_t) {}

const wl_data_source_listener source_listener = {source_target,       source_send,
                                                 source_cancelled,    source_dnd_drop_performed,
                                                 source_dnd_finished, source_action};

// The compositor offers each new selection (the window's own included) and each drag to the
// window as a data offer, which the window never reads: each goes once the offer is made whole.
void device_offer(void*, wl_data_device*, wl_data_offer* offer) { offers.push_back(offer); }
void drop_offers() {
    for (wl_data_offer* o : offers) wl_data_offer_destroy(o);
    offers.clear();
}
void device_enter(void*, wl_data_device*, uint32_t, wl_surface*, wl_fixed_t, wl_fixed_t,
                  wl_data_offer*) {
    drop_offers();
}
void device_leave(void*, wl_data_device*) {}
void device_motion(void*, wl_data_device*, uint32_t, wl_fixed_t, wl_fixed_t) {}
void device_drop(void*, wl_data_device*) {}
void device_selection(void*, wl_data_device*, wl_data_offer*) { drop_offers(); }

const wl_data_device_listener device_listener = {device_offer,  device_enter, device_leave,
                                                 device_motion, device_drop,  device_selection};

bool wayland_copy(const uint8_t* picture, char* why, size_t size) {
    if (clipboard_name == 0) {
        return fail(why, size,
                    "the Wayland compositor offers no clipboard (wl_data_device_manager)");
    }
    if (seat == nullptr) return fail(why, size, "the Wayland compositor offers no seat");
    if (clipboard == nullptr) {
        // Its own queue: the compositor's answers are awaited without serving the window's events.
        clipboard_queue = wl_display_create_queue(display);
        auto* manager   = static_cast<wl_data_device_manager*>(wl_registry_bind(
              registry, clipboard_name, &wl_data_device_manager_interface, clipboard_version));
        wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(manager), clipboard_queue);
        clipboard   = manager;
        data_device = wl_data_device_manager_get_data_device(clipboard, seat);
        wl_data_device_add_listener(data_device, &device_listener, nullptr);
    }
    if (offered != nullptr) wl_data_source_destroy(offered);
    offered_png = std::make_shared<const std::string>(
        png_file(picture, KIT_WIDTH, KIT_HEIGHT, core_palette, 16));
    offered         = wl_data_device_manager_create_data_source(clipboard);
    offer_cancelled = false;
    wl_data_source_add_listener(offered, &source_listener, nullptr);
    wl_data_source_offer(offered, "image/png");
    wl_data_device_set_selection(data_device, offered, key_serial);
    // A compositor that refuses the selection (a stale serial) cancels the source at once.
    if (wl_display_roundtrip_queue(display, clipboard_queue) < 0) connection_lost();
    if (offer_cancelled || offered == nullptr) {
        return fail(why, size, "the Wayland compositor did not take the picture as the clipboard");
    }
    return true;
}

// ---- The road ----

bool wayland_open(char* reason, size_t size) {
    wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_fd < 0) return fail(reason, size, "cannot make the window's wake-up descriptor");
    // A paster that closes its end early must not end the process: the window's thread keeps
    // SIGPIPE blocked, and each write says EPIPE instead.
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
    // The outputs' scales, and the keyboard, before the window is made.
    if (wl_display_roundtrip(display) < 0) connection_lost();
    scale   = window_scale();
    surface = wl_compositor_create_surface(compositor);
    wl_surface_add_listener(surface, &surface_listener, nullptr);
    // Opaque: the compositor need not blend what lies behind it.
    wl_region* whole = wl_compositor_create_region(compositor);
    wl_region_add(whole, 0, 0, KIT_WIDTH, KIT_HEIGHT);
    wl_surface_set_opaque_region(surface, whole);
    wl_region_destroy(whole);
    if (decorator != nullptr) {
        xdg      = xdg_wm_base_get_xdg_surface(wm_base, surface);
        toplevel = xdg_surface_get_toplevel(xdg);
        xdg_surface_add_listener(xdg, &xdg_listener, nullptr);
        xdg_toplevel_add_listener(toplevel, &toplevel_listener, nullptr);
        xdg_toplevel_set_title(toplevel, core_title);
        xdg_toplevel_set_app_id(toplevel, app_id);
        // A fixed size: the compositor floats the window and offers no maximise.
        xdg_toplevel_set_min_size(toplevel, KIT_WIDTH, KIT_HEIGHT);
        xdg_toplevel_set_max_size(toplevel, KIT_WIDTH, KIT_HEIGHT);
        decoration = zxdg_decoration_manager_v1_get_toplevel_decoration(decorator, toplevel);
        zxdg_toplevel_decoration_v1_set_mode(decoration,
                                             ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE);
        wl_surface_commit(surface);
    } else {
        // The compositor draws no frame (weston, GNOME): libdecor's title bar, its close button.
        decor = libdecor_new(display, &decor_interface);
        if (decor == nullptr) return fail(reason, size, "libdecor cannot start");
        frame = libdecor_decorate(decor, surface, &frame_interface, nullptr);
        if (frame == nullptr) return fail(reason, size, "libdecor cannot frame the window");
        libdecor_frame_set_title(frame, core_title);
        libdecor_frame_set_app_id(frame, app_id);
        libdecor_frame_set_min_content_size(frame, KIT_WIDTH, KIT_HEIGHT);
        libdecor_frame_set_max_content_size(frame, KIT_WIDTH, KIT_HEIGHT);
        libdecor_frame_unset_capabilities(
            frame, static_cast<libdecor_capabilities>(LIBDECOR_ACTION_RESIZE |
                                                      LIBDECOR_ACTION_FULLSCREEN));
        libdecor_frame_map(frame);
    }
    // On screen once the first picture is committed, which the first configure brings.
    while (!configured && decor_error.empty()) {
        if (wl_display_dispatch(display) < 0) connection_lost();
    }
    if (!decor_error.empty()) {
        std::snprintf(reason, size, "libdecor cannot frame the window: %s", decor_error.c_str());
        return false;
    }
    if (to_show) return fail(reason, size, "the window's first picture could not be shown");
    return wl_display_flush(display) >= 0 || errno == EAGAIN || (connection_lost(), false);
}

bool wayland_present(const uint8_t* picture, char* reason, size_t size) {
    return show(picture, reason, size);
}

void wayland_wait(int timeout_ms) {
    while (wl_display_prepare_read(display) != 0) {
        if (wl_display_dispatch_pending(display) < 0) connection_lost();
    }
    bool flushed = wl_display_flush(display) >= 0;
    if (!flushed && errno != EAGAIN) {
        wl_display_cancel_read(display);
        connection_lost();
    }
    std::vector<pollfd> fds = {
        {wl_display_get_fd(display), static_cast<short>(POLLIN | (flushed ? 0 : POLLOUT)), 0},
        {wake_fd, POLLIN, 0}};
    for (const Send& s : sends) fds.push_back({s.fd, POLLOUT, 0});
    const int got = poll(fds.data(), fds.size(), timeout_ms);
    if (got > 0 && (fds[0].revents & (POLLIN | POLLERR | POLLHUP)) != 0) {
        if (wl_display_read_events(display) < 0) connection_lost();
    } else {
        wl_display_cancel_read(display);
    }
    if (wl_display_dispatch_pending(display) < 0) connection_lost();
    if (clipboard_queue != nullptr &&
        wl_display_dispatch_queue_pending(display, clipboard_queue) < 0) {
        connection_lost();
    }
    if (got > 0 && (fds[1].revents & POLLIN) != 0) {
        uint64_t count = 0;
        if (read(wake_fd, &count, sizeof count) < 0) count = 0;
    }
    for (size_t i = 2; i < fds.size(); ++i) {
        if (fds[i].revents == 0) continue;
        auto s = std::find_if(sends.begin(), sends.end(),
                              [&](const Send& each) { return each.fd == fds[i].fd; });
        if (s != sends.end() && !send_more(*s)) sends.erase(s);
    }
}

void wayland_wake() {
    const uint64_t one = 1;
    if (wake_fd >= 0 && write(wake_fd, &one, sizeof one) < 0) {
        // A counter that is full wakes the window already.
    }
}

void wayland_close() {
    for (const Send& s : sends) close(s.fd);
    sends.clear();
    offered_png.reset();
    release(offered, wl_data_source_destroy);
    drop_offers();
    release(data_device, wl_data_device_release);
    release(clipboard, wl_data_device_manager_destroy);
    release(clipboard_queue, wl_event_queue_destroy);
    release(frame_done, wl_callback_destroy);
    release(frame, libdecor_frame_unref);
    release(decoration, zxdg_toplevel_decoration_v1_destroy);
    release(toplevel, xdg_toplevel_destroy);
    release(xdg, xdg_surface_destroy);
    release(surface, wl_surface_destroy);
    release(decor, libdecor_unref);
    free_buffers();
    release(key_state, xkb_state_unref);
    release(keymap, xkb_keymap_unref);
    release(xkb, xkb_context_unref);
    release(keyboard, wl_keyboard_release);
    if (keymap_fd >= 0) close(keymap_fd);
    keymap_fd = -1;
    release(seat, wl_seat_release);
    for (const Output& o : outputs) wl_output_destroy(o.output);
    outputs.clear();
    entered.clear();
    release(decorator, zxdg_decoration_manager_v1_destroy);
    release(wm_base, xdg_wm_base_destroy);
    release(shm, wl_shm_destroy);
    release(compositor, wl_compositor_destroy);
    release(registry, wl_registry_destroy);
    release(display, wl_display_disconnect);
    if (wake_fd >= 0) close(wake_fd);
    wake_fd    = -1;
    configured = false;
}

}  // namespace

const LinuxRoad wayland_road = {wayland_open, wayland_present, wayland_wait,
                                wayland_wake, wayland_close,   wayland_copy};

bool wayland_connect(char* why, size_t size) {
    wl_log_set_handler_client(keep_library_words);
    library_words.clear();
    errno   = 0;
    display = wl_display_connect(nullptr);
    if (display == nullptr) {
        const std::string detail = !library_words.empty() ? library_words
                                   : errno != 0           ? std::strerror(errno)
                                                          : "no reason given";
        std::snprintf(why, size, "no Wayland compositor answers at %s (%s)", socket_name().c_str(),
                      detail.c_str());
        return false;
    }
    registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, nullptr);
    const char* lacks = nullptr;
    if (wl_display_roundtrip(display) < 0) {
        lacks = "an answer";
    } else if (compositor == nullptr || shm == nullptr) {
        lacks = "wl_compositor and wl_shm";
    } else if (wm_base == nullptr) {
        lacks = "xdg_wm_base";
    }
    if (lacks == nullptr) return true;
    std::snprintf(why, size, "the Wayland compositor at %s gives no %s", socket_name().c_str(),
                  lacks);
    wayland_close();
    return false;
}
