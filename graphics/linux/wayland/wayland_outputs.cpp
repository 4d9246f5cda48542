// The compositor's outputs as the Wayland window needs them: each one's ratio of device pixels to
// the desktop's own (its mode against its logical size, which a fractional scale such as 1.5
// gives, where wl_output's whole scale says 2), and which the window is on.
#include <algorithm>
#include <cmath>
#include <vector>

#include "wayland_window.h"
#include "xdg-output-client-protocol.h"

namespace {

struct Output {
    wl_output*      output     = nullptr;
    uint32_t        name       = 0;
    int             scale      = 1;                   // wl_output's, a whole number
    int             mode_width = 0, mode_height = 0;  // the current mode, in device pixels
    bool            turned        = false;            // a quarter or three quarters round
    zxdg_output_v1* logical       = nullptr;
    int             logical_width = 0, logical_height = 0;

    // Device pixels to the desktop's own, to the 1/120 that compositors' scales come in.
    double factor() const {
        const int device = turned ? mode_height : mode_width;
        if (device <= 0 || logical_width <= 0) return scale;
        return std::round(120.0 * device / logical_width) / 120.0;
    }
};

struct Outputs {
    std::vector<Output>     all;
    std::vector<wl_output*> entered;  // the outputs the window is on
} outputs;

Output* find(wl_output* output) {
    for (Output& o : outputs.all) {
        if (o.output == output) return &o;
    }
    return nullptr;
}

void output_geometry(void*, wl_output* output, int32_t, int32_t, int32_t, int32_t, int32_t,
                     const char*, const char*, int32_t transform) {
    if (Output* o = find(output)) o->turned = (transform & 1) != 0;
}
void output_mode(void*, wl_output* output, uint32_t flags, int32_t width, int32_t height, int32_t) {
    Output* o = find(output);
    if (o != nullptr && (flags & WL_OUTPUT_MODE_CURRENT) != 0) {
        o->mode_width  = width;
        o->mode_height = height;
    }
}
void output_done(void*, wl_output*) { picture_rescale(); }
void output_scale(void*, wl_output* output, int32_t factor) {
    if (Output* o = find(output)) o->scale = std::max(factor, 1);
}
void                     output_text(void*, wl_output*, const char*) {}
const wl_output_listener output_listener = {output_geometry, output_mode, output_done,
                                            output_scale,    output_text, output_text};

void logical_position(void*, zxdg_output_v1*, int32_t, int32_t) {}
void logical_size(void* data, zxdg_output_v1*, int32_t width, int32_t height) {
    const auto name = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(data));
    for (Output& o : outputs.all) {
        if (o.name == name) {
            o.logical_width  = width;
            o.logical_height = height;
        }
    }
}
// Version 3 sends wl_output.done alone; earlier ones this too.
void                          logical_done(void*, zxdg_output_v1*) { picture_rescale(); }
void                          logical_text(void*, zxdg_output_v1*, const char*) {}
const zxdg_output_v1_listener logical_listener = {logical_position, logical_size, logical_done,
                                                  logical_text, logical_text};

void follow_logical_size(Output& o) {
    if (wayland.xdg_output == nullptr || o.logical != nullptr) return;
    o.logical = zxdg_output_manager_v1_get_xdg_output(wayland.xdg_output, o.output);
    zxdg_output_v1_add_listener(o.logical, &logical_listener,
                                reinterpret_cast<void*>(static_cast<uintptr_t>(o.name)));
}

}  // namespace

void outputs_add(uint32_t name, uint32_t version) {
    Output o;
    o.output = static_cast<wl_output*>(
        wl_registry_bind(wayland.registry, name, &wl_output_interface, std::min(version, 2u)));
    o.name = name;
    wl_output_add_listener(o.output, &output_listener, nullptr);
    outputs.all.push_back(o);
    follow_logical_size(outputs.all.back());
}

bool outputs_remove(uint32_t name) {
    for (auto o = outputs.all.begin(); o != outputs.all.end(); ++o) {
        if (o->name != name) continue;
        auto& in = outputs.entered;
        in.erase(std::remove(in.begin(), in.end(), o->output), in.end());
        release(o->logical, zxdg_output_v1_destroy);
        wl_output_destroy(o->output);
        outputs.all.erase(o);
        return true;
    }
    return false;
}

void outputs_follow_logical_sizes() {
    for (Output& o : outputs.all) follow_logical_size(o);
}

void outputs_entered(wl_output* output, bool entered) {
    auto& in = outputs.entered;
    in.erase(std::remove(in.begin(), in.end(), output), in.end());
    if (entered && find(output) != nullptr) in.push_back(output);
    picture_rescale();
}

double outputs_factor(int& whole) {
    double factor = 0;
    whole         = 0;
    for (const Output& o : outputs.all) {
        if (std::find(outputs.entered.begin(), outputs.entered.end(), o.output) !=
            outputs.entered.end()) {
            factor = std::max(factor, o.factor());
            whole  = std::max(whole, o.scale);
        }
    }
    // Before the window is on any output, the largest of them is the best guess.
    if (whole == 0) {
        for (const Output& o : outputs.all) {
            factor = std::max(factor, o.factor());
            whole  = std::max(whole, o.scale);
        }
    }
    whole = std::max(whole, 1);
    return std::max(factor, 1.0);
}

void outputs_release() {
    for (Output& o : outputs.all) {
        release(o.logical, zxdg_output_v1_destroy);
        wl_output_destroy(o.output);
    }
    outputs.all.clear();
    outputs.entered.clear();
}
