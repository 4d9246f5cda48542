// The Wayland window's keys: the compositor's keymap through xkbcommon, each pressed key's symbols
// in every layout handed to the core's one shortcut table.
#include <sys/mman.h>
#include <unistd.h>
#include <xkbcommon/xkbcommon.h>

#include <cstring>

#include "backend.h"
#include "wayland_window.h"

namespace {

struct Keys {
    wl_keyboard* keyboard    = nullptr;
    xkb_context* xkb         = nullptr;
    xkb_keymap*  keymap      = nullptr;
    xkb_state*   state       = nullptr;
    uint32_t     serial      = 0;   // of the last key event, for the clipboard
    int          keymap_fd   = -1;  // the compositor's keyboard description, not yet compiled
    uint32_t     keymap_size = 0;
    uint32_t     mods[4]     = {};  // the modifiers depressed, latched and locked, and the layout
} keys;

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
    return xkb_keymap_key_get_syms_by_level(keys.keymap, code, layout, level, &syms) > 0 ? syms[0]
                                                                                         : 0;
}

// The keyboard's description and state, from the keymap and modifiers last sent; false when
// there is none to be had.
bool keyboard_known() {
    if (keys.state != nullptr) return true;
    if (keys.keymap_fd < 0) return false;
    void* text = mmap(nullptr, keys.keymap_size, PROT_READ, MAP_PRIVATE, keys.keymap_fd, 0);
    close(keys.keymap_fd);
    keys.keymap_fd = -1;
    if (text == MAP_FAILED) return false;
    if (keys.xkb == nullptr) keys.xkb = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
    if (keys.xkb != nullptr) {
        keys.keymap =
            xkb_keymap_new_from_string(keys.xkb, static_cast<char*>(text),
                                       XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
    }
    munmap(text, keys.keymap_size);
    if (keys.keymap == nullptr) return false;
    keys.state = xkb_state_new(keys.keymap);
    if (keys.state == nullptr) return false;
    xkb_state_update_mask(keys.state, keys.mods[0], keys.mods[1], keys.mods[2], 0, 0, keys.mods[3]);
    return true;
}

// A key pressed goes to the one shortcut table with its symbols in every layout.
void key_pressed(uint32_t code) {
    if (!keyboard_known()) return;
    const xkb_keycode_t x = code + 8;
    core_key            key{};
    const int           layouts = static_cast<int>(xkb_keymap_num_layouts_for_key(keys.keymap, x));
    for (int g = 0; g < layouts && key.groups < CORE_KEY_GROUPS; ++g, ++key.groups) {
        for (xkb_level_index_t level = 0; level < 2; ++level) {
            key.syms[g][level] = first_sym(x, static_cast<xkb_layout_index_t>(g), level);
        }
    }
    key.active = static_cast<int>(xkb_state_key_get_layout(keys.state, x));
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
        if (xkb_state_mod_name_is_active(keys.state, m.name, XKB_STATE_MODS_EFFECTIVE) > 0) {
            modifiers |= m.modifier;
        }
    }
    core_shortcut(core_key_meaning(&key), modifiers, false);
}

// The keyboard's description is compiled at the first key, not while the window opens: a run
// that is never typed into is spared its few milliseconds and its memory.
void keyboard_keymap(void*, wl_keyboard*, uint32_t format, int32_t fd, uint32_t size) {
    if (keys.keymap_fd >= 0) close(keys.keymap_fd);
    keys.keymap_fd   = format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 ? fd : -1;
    keys.keymap_size = size;
    if (keys.keymap_fd < 0) close(fd);
    release(keys.state, xkb_state_unref);
    release(keys.keymap, xkb_keymap_unref);
}

void keyboard_enter(void*, wl_keyboard*, uint32_t serial, wl_surface*, wl_array*) {
    keys.serial = serial;
}

void keyboard_leave(void*, wl_keyboard*, uint32_t, wl_surface*) {}

// The compositor sends a key held down as one press (the client would make its repeats, which
// the window does not): a key held down is one request.
void keyboard_key(void*, wl_keyboard*, uint32_t serial, uint32_t, uint32_t code, uint32_t state) {
    keys.serial = serial;
    if (state == WL_KEYBOARD_KEY_STATE_PRESSED) key_pressed(code);
}

void keyboard_modifiers(void*, wl_keyboard*, uint32_t serial, uint32_t depressed, uint32_t latched,
                        uint32_t locked, uint32_t group) {
    keys.serial  = serial;
    keys.mods[0] = depressed;
    keys.mods[1] = latched;
    keys.mods[2] = locked;
    keys.mods[3] = group;
    if (keys.state != nullptr) {
        xkb_state_update_mask(keys.state, depressed, latched, locked, 0, 0, group);
    }
}

void keyboard_repeat(void*, wl_keyboard*, int32_t, int32_t) {}

const wl_keyboard_listener keyboard_listener = {keyboard_keymap,    keyboard_enter,
                                                keyboard_leave,     keyboard_key,
                                                keyboard_modifiers, keyboard_repeat};

}  // namespace

void keys_seat_capabilities(wl_seat* seat, uint32_t capabilities) {
    const bool has = (capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
    if (has && keys.keyboard == nullptr) {
        keys.keyboard = wl_seat_get_keyboard(seat);
        wl_keyboard_add_listener(keys.keyboard, &keyboard_listener, nullptr);
    } else if (!has && keys.keyboard != nullptr) {
        release(keys.keyboard, wl_keyboard_release);
    }
}

uint32_t keys_serial() { return keys.serial; }

void keys_release() {
    release(keys.state, xkb_state_unref);
    release(keys.keymap, xkb_keymap_unref);
    release(keys.xkb, xkb_context_unref);
    release(keys.keyboard, wl_keyboard_release);
    if (keys.keymap_fd >= 0) close(keys.keymap_fd);
    keys = {};
}
