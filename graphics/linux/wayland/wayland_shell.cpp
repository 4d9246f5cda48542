// The Wayland window's shell: an xdg_toplevel of a fixed size, framed by the compositor where it
// offers that (zxdg_decoration_manager_v1: KDE, sway) and by libdecor elsewhere (weston, GNOME).
#include <libdecor.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "backend.h"
#include "wayland_window.h"
#include "xdg-decoration-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace {

// The application id: the desktop entry's name, whose icon the compositor shows.
constexpr const char* app_id = "intrf5tr";

struct Shell {
    wl_surface*                  surface    = nullptr;
    xdg_surface*                 xdg        = nullptr;
    xdg_toplevel*                toplevel   = nullptr;
    zxdg_toplevel_decoration_v1* decoration = nullptr;
    libdecor*                    decor      = nullptr;
    libdecor_frame*              frame      = nullptr;
    std::string                  decor_error;  // libdecor's own words when it gave up
    bool                         configured = false;
    bool                         redrawing  = false;  // libdecor's bar, drawn once more
} shell;

// A configure acknowledged takes effect with the window's next commit: the first brings the
// picture; a later one (the window activated, say, whose title bar libdecor draws anew) is
// committed at once, not after the frame a picture may be waiting for.
void configure_done() {
    if (shell.configured) {
        wl_surface_commit(shell.surface);
        return;
    }
    shell.configured = true;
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

void surface_enter(void*, wl_surface*, wl_output* output) { outputs_entered(output, true); }
void surface_leave(void*, wl_surface*, wl_output* output) { outputs_entered(output, false); }
const wl_surface_listener surface_listener = {surface_enter, surface_leave};

void decor_failed(libdecor*, libdecor_error, const char* message) {
    shell.decor_error = message != nullptr ? message : "libdecor gave no reason";
}
libdecor_interface decor_interface = [] {
    libdecor_interface i{};
    i.error = decor_failed;
    return i;
}();

void frame_configure(libdecor_frame* f, libdecor_configuration* configuration, void*) {
    int wide = KIT_WIDTH, high = KIT_HEIGHT;
    picture_logical_size(wide, high);
    libdecor_state* state = libdecor_state_new(wide, high);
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
    if (shell.redrawing) return;
    shell.redrawing          = true;
    const std::string nudged = std::string(core_title) + " ";
    // Each draw replaces the bar's buffer and destroys the one before, which must have reached
    // the compositor by then: a draw still waiting for the window's commit would leave no bar.
    libdecor_frame_set_title(shell.frame, nudged.c_str());
    wl_surface_commit(shell.surface);
    libdecor_frame_set_title(shell.frame, core_title);
    shell.redrawing = false;
}

// libdecor drew its title bar, a subsurface, which the window's next commit shows.
void frame_commit(libdecor_frame*, void*) {
    wl_surface_commit(shell.surface);
    redraw_decorations();
    wl_surface_commit(shell.surface);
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

// libdecor writes on stderr itself that it found no plugin to draw the title bar ("No plugins
// found, falling back on no decorations"): what it writes while it starts is kept, and the kit
// says that in its own words instead. The window's thread is the only one at work then.
libdecor* start_libdecor() {
    const int kept  = memfd_create("intrf5tr-libdecor", MFD_CLOEXEC);
    const int saved = kept >= 0 ? dup(2) : -1;
    if (saved >= 0) dup2(kept, 2);
    libdecor*   decor = libdecor_new(wayland.display, &decor_interface);
    std::string said;
    if (saved >= 0) {
        dup2(saved, 2);
        close(saved);
        char    chunk[256];
        ssize_t n = 0;
        while ((n = pread(kept, chunk, sizeof chunk, static_cast<off_t>(said.size()))) > 0) {
            said.append(chunk, static_cast<size_t>(n));
        }
    }
    if (kept >= 0) close(kept);
    size_t start = 0;
    while (start < said.size()) {
        size_t end = said.find('\n', start);
        if (end == std::string::npos) end = said.size();
        const std::string line = said.substr(start, end - start);
        if (line.find("No plugins found") != std::string::npos) {
            core_tell(
                "the window has no title bar: libdecor finds no plugin to draw one (install "
                "libdecor-0-plugin-1-cairo)");
        } else if (!line.empty()) {
            core_error_output((line + "\n").c_str());
        }
        start = end + 1;
    }
    return decor;
}

}  // namespace

bool shell_open(char* reason, size_t size) {
    shell.surface = wl_compositor_create_surface(wayland.compositor);
    wl_surface_add_listener(shell.surface, &surface_listener, nullptr);
    picture_surface_made(shell.surface);
    int wide = KIT_WIDTH, high = KIT_HEIGHT;
    picture_logical_size(wide, high);
    if (wayland.decorator != nullptr) {
        shell.xdg      = xdg_wm_base_get_xdg_surface(wayland.wm_base, shell.surface);
        shell.toplevel = xdg_surface_get_toplevel(shell.xdg);
        xdg_surface_add_listener(shell.xdg, &xdg_listener, nullptr);
        xdg_toplevel_add_listener(shell.toplevel, &toplevel_listener, nullptr);
        xdg_toplevel_set_title(shell.toplevel, core_title);
        xdg_toplevel_set_app_id(shell.toplevel, app_id);
        shell_resize(wide, high);
        shell.decoration =
            zxdg_decoration_manager_v1_get_toplevel_decoration(wayland.decorator, shell.toplevel);
        zxdg_toplevel_decoration_v1_set_mode(shell.decoration,
                                             ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE);
        wl_surface_commit(shell.surface);
    } else {
        // The compositor draws no frame (weston, GNOME): libdecor's title bar, its close button.
        shell.decor = start_libdecor();
        if (shell.decor == nullptr) return core_reason(reason, size, "libdecor cannot start");
        shell.frame = libdecor_decorate(shell.decor, shell.surface, &frame_interface, nullptr);
        if (shell.frame == nullptr)
            return core_reason(reason, size, "libdecor cannot frame the window");
        libdecor_frame_set_title(shell.frame, core_title);
        libdecor_frame_set_app_id(shell.frame, app_id);
        shell_resize(wide, high);
        libdecor_frame_unset_capabilities(
            shell.frame, static_cast<libdecor_capabilities>(LIBDECOR_ACTION_RESIZE |
                                                            LIBDECOR_ACTION_FULLSCREEN));
        libdecor_frame_map(shell.frame);
    }
    // On screen once the first picture is committed, which the first configure brings.
    const Answer answer = wayland_dispatch_until(
        [] { return shell.configured || !shell.decor_error.empty(); }, nullptr, answer_ms);
    if (answer == Answer::lost) wayland_connection_lost();
    if (!shell.decor_error.empty()) {
        return core_reason(reason, size, "libdecor cannot frame the window: %s",
                           shell.decor_error.c_str());
    }
    if (answer == Answer::late) {
        return core_reason(reason, size,
                           "the Wayland compositor at %s does not show the window (%d s without "
                           "a configure)",
                           wayland_socket_name().c_str(), answer_ms / 1000);
    }
    return true;
}

bool shell_configured() { return shell.configured; }

wl_surface* shell_surface() { return shell.surface; }

void shell_resize(int width, int height) {
    // A fixed size: the compositor floats the window and offers no maximise.
    if (shell.toplevel != nullptr) {
        xdg_toplevel_set_min_size(shell.toplevel, width, height);
        xdg_toplevel_set_max_size(shell.toplevel, width, height);
    }
    if (shell.frame != nullptr) {
        libdecor_frame_set_min_content_size(shell.frame, width, height);
        libdecor_frame_set_max_content_size(shell.frame, width, height);
        if (shell.configured) {
            libdecor_state* state = libdecor_state_new(width, height);
            libdecor_frame_commit(shell.frame, state, nullptr);
            libdecor_state_free(state);
        }
    }
    // Opaque: the compositor need not blend what lies behind it.
    if (shell.surface != nullptr) {
        wl_region* whole = wl_compositor_create_region(wayland.compositor);
        wl_region_add(whole, 0, 0, width, height);
        wl_surface_set_opaque_region(shell.surface, whole);
        wl_region_destroy(whole);
    }
}

void shell_release() {
    release(shell.frame, libdecor_frame_unref);
    release(shell.decoration, zxdg_toplevel_decoration_v1_destroy);
    release(shell.toplevel, xdg_toplevel_destroy);
    release(shell.xdg, xdg_surface_destroy);
    picture_release();
    release(shell.surface, wl_surface_destroy);
    release(shell.decor, libdecor_unref);
    shell = {};
}
