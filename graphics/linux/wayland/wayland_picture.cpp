// The Wayland window's picture: wl_shm buffers drawn block by block at the window's scale, so
// that the compositor has nothing to resample. At a whole ratio of device pixels to the
// desktop's own the buffer has that buffer scale; at a fractional one (1.5, say) it has buffer
// scale 1 and the viewport's destination in the desktop's units, one device pixel a buffer pixel.
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "backend.h"
#include "fractional-scale-v1-client-protocol.h"
#include "viewporter-client-protocol.h"
#include "wayland_window.h"

namespace {

// A wl_shm buffer of the window at one size, ARGB8888 all opaque: weston 10's pixman renderer
// shows an XRGB8888 one white.
struct Buffer {
    wl_buffer* buffer = nullptr;
    uint32_t*  pixels = nullptr;
    size_t     bytes  = 0;
    bool       busy   = false;  // the compositor holds it until it sends release
};

struct Picture {
    wl_surface*             surface    = nullptr;
    wp_viewport*            viewport   = nullptr;
    wp_fractional_scale_v1* fractional = nullptr;
    int    preferred = 0;  // the compositor's preferred scale for the surface, in 120ths; 0: none
    int    scale     = 1;  // each picture pixel a scale x scale block of device pixels
    int    buffer_scale = 1;      // 1 where the viewport maps the buffer
    bool   viewported   = false;  // the viewport's destination set: a fractional ratio
    int    wide = KIT_WIDTH, high = KIT_HEIGHT;                  // the buffer, in its pixels
    int    logical_wide = KIT_WIDTH, logical_high = KIT_HEIGHT;  // the window, in the desktop's
    Buffer buffers[2];
    int    buffers_wide = 0, buffers_high = 0;  // the size `buffers` were made at
    wl_callback* frame_done = nullptr;          // asked with the last commit; the next waits for it
    bool         to_show    = false;            // core_picture() is newer than what was committed
} picture;

void                     buffer_release(void*, wl_buffer* b);
const wl_buffer_listener buffer_listener = {buffer_release};

void free_buffers() {
    for (Buffer& b : picture.buffers) {
        if (b.buffer != nullptr) wl_buffer_destroy(b.buffer);
        if (b.pixels != nullptr) munmap(b.pixels, b.bytes);
        b = {};
    }
    picture.buffers_wide = picture.buffers_high = 0;
}

// A buffer of the window's size in memory shared with the compositor.
bool make_buffer(Buffer& b, char* reason, size_t size) {
    const int    wide = picture.wide, high = picture.high;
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
    wl_shm_pool* pool = wl_shm_create_pool(wayland.shm, fd, static_cast<int32_t>(bytes));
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
    if (picture.to_show && picture.frame_done == nullptr) core_present();
}

// Copies the picture into `to`, each pixel a scale x scale block of its colour at the top left,
// black beyond it (the part of a device pixel the desktop's units round the window up to).
void copy_at_scale(const uint8_t* indices, uint32_t* to) {
    uint32_t colours[16];
    for (int i = 0; i < 16; ++i) {
        colours[i] = 0xFF000000u | static_cast<uint32_t>(core_palette[i][0]) << 16 |
                     static_cast<uint32_t>(core_palette[i][1]) << 8 | core_palette[i][2];
    }
    const int    scale = picture.scale;
    const size_t wide  = static_cast<size_t>(picture.wide);
    const size_t drawn = static_cast<size_t>(KIT_WIDTH * scale);
    for (int y = 0; y < KIT_HEIGHT; ++y) {
        const uint8_t* from = indices + y * KIT_WIDTH;
        uint32_t*      row  = to + static_cast<size_t>(y * scale) * wide;
        for (int x = 0; x < KIT_WIDTH; ++x) {
            const uint32_t c = colours[from[x] & 15];
            for (int k = 0; k < scale; ++k) row[x * scale + k] = c;
        }
        for (size_t x = drawn; x < wide; ++x) row[x] = 0xFF000000u;
        for (int copy = 1; copy < scale; ++copy) {
            std::memcpy(row + static_cast<size_t>(copy) * wide, row, wide * 4);
        }
    }
    for (size_t y = static_cast<size_t>(KIT_HEIGHT * scale); y < static_cast<size_t>(picture.high);
         ++y) {
        for (size_t x = 0; x < wide; ++x) to[y * wide + x] = 0xFF000000u;
    }
}

void                       frame_shown(void*, wl_callback* callback, uint32_t);
const wl_callback_listener frame_listener = {frame_shown};

void frame_shown(void*, wl_callback* callback, uint32_t) {
    wl_callback_destroy(callback);
    picture.frame_done = nullptr;
    if (picture.to_show) core_present();
}

void preferred_scale(void*, wp_fractional_scale_v1*, uint32_t scale) {
    picture.preferred = static_cast<int>(scale);
    picture_rescale();
}
const wp_fractional_scale_v1_listener fractional_listener = {preferred_scale};

// The smallest whole number of the desktop's units that holds `device` pixels at `factor`.
int units_holding(int device, double factor) {
    return static_cast<int>(std::ceil(device / factor - 1e-9));
}

}  // namespace

void picture_surface_made(wl_surface* surface) {
    picture.surface = surface;
    if (wayland.viewporter != nullptr) {
        picture.viewport = wp_viewporter_get_viewport(wayland.viewporter, surface);
    }
    if (wayland.fractional != nullptr && picture.viewport != nullptr) {
        picture.fractional =
            wp_fractional_scale_manager_v1_get_fractional_scale(wayland.fractional, surface);
        wp_fractional_scale_v1_add_listener(picture.fractional, &fractional_listener, nullptr);
    }
    picture_rescale();
}

void picture_logical_size(int& width, int& height) {
    width  = picture.logical_wide;
    height = picture.logical_high;
}

void picture_rescale() {
    if (picture.surface == nullptr) return;  // settled once the window's surface is made
    int    whole  = 1;
    double factor = outputs_factor(whole);
    if (picture.preferred > 0) factor = picture.preferred / 120.0;
    const bool fractional = picture.viewport != nullptr && factor != std::floor(factor);
    const int  scale      = core_scale_from_factor(fractional ? factor : whole);
    int        wide = KIT_WIDTH * scale, high = KIT_HEIGHT * scale;
    int        logical_wide = KIT_WIDTH, logical_high = KIT_HEIGHT;
    if (fractional) {
        // Whole units, each device pixel of the buffer one of the screen's; the buffer as
        // the compositor rounds the window's units to device pixels.
        logical_wide = units_holding(wide, factor);
        logical_high = units_holding(high, factor);
        wide         = static_cast<int>(std::lround(logical_wide * factor));
        high         = static_cast<int>(std::lround(logical_high * factor));
    }
    if (scale == picture.scale && wide == picture.wide && high == picture.high &&
        logical_wide == picture.logical_wide && logical_high == picture.logical_high) {
        return;
    }
    const bool resized =
        logical_wide != picture.logical_wide || logical_high != picture.logical_high;
    picture.scale        = scale;
    picture.buffer_scale = fractional ? 1 : scale;
    picture.viewported   = fractional;
    picture.wide         = wide;
    picture.high         = high;
    picture.logical_wide = logical_wide;
    picture.logical_high = logical_high;
    if (resized) shell_resize(logical_wide, logical_high);
    core_present();
}

bool picture_show(const uint8_t* indices, char* reason, size_t size) {
    picture.to_show = true;
    if (!shell_configured() || picture.frame_done != nullptr) return true;
    if (picture.buffers_wide != picture.wide || picture.buffers_high != picture.high) {
        free_buffers();
        picture.buffers_wide = picture.wide;
        picture.buffers_high = picture.high;
    }
    Buffer* free = nullptr;
    for (Buffer& b : picture.buffers) {
        if (!b.busy && (b.buffer != nullptr || free == nullptr)) free = &b;
        if (!b.busy && b.buffer != nullptr) break;
    }
    if (free == nullptr) return true;  // both held: the first released takes the picture
    if (free->buffer == nullptr && !make_buffer(*free, reason, size)) return false;
    copy_at_scale(indices, free->pixels);
    wl_surface* surface = picture.surface;
    wl_surface_set_buffer_scale(surface, picture.buffer_scale);
    if (picture.viewport != nullptr) {
        if (picture.viewported) {
            wp_viewport_set_destination(picture.viewport, picture.logical_wide,
                                        picture.logical_high);
        } else {
            wp_viewport_set_destination(picture.viewport, -1, -1);
        }
    }
    wl_surface_attach(surface, free->buffer, 0, 0);
    wl_surface_damage_buffer(surface, 0, 0, picture.wide, picture.high);
    picture.frame_done = wl_surface_frame(surface);
    wl_callback_add_listener(picture.frame_done, &frame_listener, nullptr);
    wl_surface_commit(surface);
    free->busy      = true;
    picture.to_show = false;
    return true;
}

void picture_release() {
    release(picture.frame_done, wl_callback_destroy);
    release(picture.fractional, wp_fractional_scale_v1_destroy);
    release(picture.viewport, wp_viewport_destroy);
    free_buffers();
    picture = {};
}
