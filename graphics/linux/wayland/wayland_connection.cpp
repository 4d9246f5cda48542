// The Wayland window's connection: the compositor's globals, waits on it that end within
// answer_ms, and its loss said in the kit's own words.
#include <sys/un.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "backend.h"
#include "fractional-scale-v1-client-protocol.h"
#include "linux_backend.h"
#include "viewporter-client-protocol.h"
#include "wayland_window.h"
#include "xdg-decoration-client-protocol.h"
#include "xdg-output-client-protocol.h"
#include "xdg-shell-client-protocol.h"

// Opens the connection to the compositor, gathers its globals into the shared `wayland`, and
// bounds the waits for its answers. wayland_connect adds the registry listener and makes one
// roundtrip, during which `global` binds what the window uses. The roundtrip rests on
// wayland_dispatch_until, which reports whether the awaited thing came, was late, or the
// connection was lost. What follows from late or lost is left to the caller, and
// wayland_disconnect undoes a connection, a half-made one included.
WaylandGlobals wayland;

namespace {

// What libwayland would have printed on stderr, kept for the kit's own words.
std::string library_words;

// Formats twice, first only to measure. That pass uses up its va_list, hence the copy. A format
// that fails (negative length) leaves an empty text, and each message replaces the one before.
void keep_library_words(const char* format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(static_cast<size_t>(std::max(length, 0)) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(static_cast<size_t>(std::max(length, 0)));
    while (!text.empty() && text.back() == '\n') text.pop_back();
    library_words = text;
}

// A compositor may take a window that leaves its pings unanswered for hung.
void wm_ping(void*, xdg_wm_base* base, uint32_t serial) { xdg_wm_base_pong(base, serial); }
const xdg_wm_base_listener wm_base_listener = {wm_ping};

void seat_capabilities(void*, wl_seat* s, uint32_t capabilities) {
    keys_seat_capabilities(s, capabilities);
}
void                   seat_name(void*, wl_seat*, const char*) {}
const wl_seat_listener seat_listener = {seat_capabilities, seat_name};

// Runs once for each global announced. A bind takes the lower of the version offered and the
// highest wanted here: a seat offered at 9 is bound at 5, one offered at 3 at 3. Asking for more
// than is offered is a protocol error, which ends the connection.
void global(void*, wl_registry* r, uint32_t name, const char* interface, uint32_t version) {
    auto bind = [&](const wl_interface& i, uint32_t most) {
        return wl_registry_bind(r, name, &i, std::min(version, most));
    };
    auto is = [&](const wl_interface& i) { return std::strcmp(interface, i.name) == 0; };
    if (is(wl_compositor_interface)) {
        wayland.compositor = static_cast<wl_compositor*>(bind(wl_compositor_interface, 4));
    } else if (is(wl_shm_interface)) {
        wayland.shm = static_cast<wl_shm*>(bind(wl_shm_interface, 1));
    } else if (is(xdg_wm_base_interface)) {
        wayland.wm_base = static_cast<xdg_wm_base*>(bind(xdg_wm_base_interface, 2));
        xdg_wm_base_add_listener(wayland.wm_base, &wm_base_listener, nullptr);
    } else if (is(zxdg_decoration_manager_v1_interface)) {
        wayland.decorator =
            static_cast<zxdg_decoration_manager_v1*>(bind(zxdg_decoration_manager_v1_interface, 1));
    } else if (is(wl_seat_interface) && wayland.seat == nullptr) {
        // The first seat announced is kept; later ones fall through unbound.
        wayland.seat = static_cast<wl_seat*>(bind(wl_seat_interface, 5));
        wl_seat_add_listener(wayland.seat, &seat_listener, nullptr);
    } else if (is(wl_output_interface) && version >= 2) {
        // Version 2 of wl_output is the first to send its scale.
        outputs_add(name, version);
    } else if (is(wp_viewporter_interface)) {
        wayland.viewporter = static_cast<wp_viewporter*>(bind(wp_viewporter_interface, 1));
    } else if (is(wp_fractional_scale_manager_v1_interface)) {
        wayland.fractional = static_cast<wp_fractional_scale_manager_v1*>(
            bind(wp_fractional_scale_manager_v1_interface, 1));
    } else if (is(zxdg_output_manager_v1_interface) && version >= 2) {
        wayland.xdg_output =
            static_cast<zxdg_output_manager_v1*>(bind(zxdg_output_manager_v1_interface, 3));
        // Globals come in no promised order, so outputs may have been added before this manager.
        outputs_follow_logical_sizes();
    } else if (is(wl_data_device_manager_interface)) {
        // Only noted here: clipboard_copy binds it at the first copy, and reads a name of 0 as no
        // clipboard offered.
        wayland.clipboard_name    = name;
        wayland.clipboard_version = std::min(version, 3u);
    }
}

void global_remove(void*, wl_registry*, uint32_t name) {
    if (outputs_remove(name)) picture_rescale();
}

const wl_registry_listener registry_listener = {global, global_remove};

// `data` is the flag on wayland_roundtrip's stack, so the callback must not outlive that call.
void sync_done(void* data, wl_callback*, uint32_t) { *static_cast<bool*>(data) = true; }
const wl_callback_listener sync_listener = {sync_done};

// Why libwayland found no compositor at the socket, in the kit's words where it has its own.
std::string no_compositor_detail() {
    const std::string name    = wayland_socket_name();
    const char*       runtime = std::getenv("XDG_RUNTIME_DIR");
    // An absolute name is the whole path. Looking at its first character is sound because
    // wayland_socket_name never returns an empty string.
    const std::string path =
        name[0] == '/' ? name : std::string(runtime != nullptr ? runtime : "") + "/" + name;
    // sun_path also holds the closing zero: with Linux's 108 bytes, a path of 107 fits and one of
    // 108 is reported.
    if (path.size() >= sizeof(sockaddr_un::sun_path)) {
        return "a socket's path has " + std::to_string(sizeof(sockaddr_un::sun_path) - 1) +
               " bytes at most, this one " + std::to_string(path.size());
    }
    if (!library_words.empty()) return library_words;
    return errno != 0 ? std::strerror(errno) : "no reason given";
}

}  // namespace

// A variable that is unset or empty gives the default name.
std::string wayland_socket_name() {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    return name != nullptr && name[0] != '\0' ? name : "wayland-0";
}

void wayland_connection_lost() {
    const int   error = wl_display_get_error(wayland.display);
    std::string reason =
        "the Wayland compositor at " + wayland_socket_name() + " closed the window's connection";
    // EPROTO means that the compositor sent a protocol error, whose interface and code libwayland
    // keeps. EPIPE and ECONNRESET add nothing to "closed the connection", so only other errors are
    // spelled out.
    if (error == EPROTO) {
        const wl_interface* interface = nullptr;
        uint32_t            id        = 0;
        const uint32_t      code = wl_display_get_protocol_error(wayland.display, &interface, &id);
        reason                   = "the Wayland compositor refused a request of the window (" +
                 std::string(interface != nullptr ? interface->name : "unknown") + " error " +
                 std::to_string(code) + ")";
    } else if (error != 0 && error != EPIPE && error != ECONNRESET) {
        reason += std::string(" (") + std::strerror(error) + ")";
    }
    desktop_display_lost(reason.c_str());
}

// Dispatches events of `queue` (the default one if null) until `done` holds. The deadline is fixed
// once, so a stream of unrelated events cannot stretch the wait.
Answer wayland_dispatch_until(const std::function<bool()>& done, wl_event_queue* queue, int ms) {
    wl_display* d       = wayland.display;
    const auto  end     = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    auto        pending = [&] {
        return queue != nullptr ? wl_display_dispatch_queue_pending(d, queue)
                                       : wl_display_dispatch_pending(d);
    };
    // Events already read may satisfy `done` without any wait, even with `ms` at 0.
    if (pending() < 0) return Answer::lost;
    while (!done()) {
        // Rounded up: 0.4 ms left counts as 1, where cutting it to 0 would give up early.
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return Answer::late;
        // Preparing to read fails while the queue holds undispatched events. Emptying it first
        // keeps poll from sleeping on an answer that has already arrived.
        while ((queue != nullptr ? wl_display_prepare_read_queue(d, queue)
                                 : wl_display_prepare_read(d)) != 0) {
            if (pending() < 0) return Answer::lost;
        }
        // Unsent requests would get no answer. EAGAIN means the socket is full: poll then also
        // waits for room, and the next turn flushes again.
        const bool flushed = wl_display_flush(d) >= 0;
        if (!flushed && errno != EAGAIN) {
            wl_display_cancel_read(d);
            return Answer::lost;
        }
        pollfd fd = {wl_display_get_fd(d), static_cast<short>(POLLIN | (flushed ? 0 : POLLOUT)), 0};
        const int got = poll(&fd, 1, static_cast<int>(left.count()));
        if (got > 0 && (fd.revents & (POLLIN | POLLERR | POLLHUP)) != 0) {
            if (wl_display_read_events(d) < 0) return Answer::lost;
        } else {
            // Every prepared read must end in a read or a cancel. Here poll timed out, failed or
            // found only room to write; the loop looks at the clock again.
            wl_display_cancel_read(d);
        }
        if (pending() < 0) return Answer::lost;
    }
    return Answer::came;
}

// The compositor answers a sync after the requests sent before it, so their immediate events have
// arrived by then.
Answer wayland_roundtrip(wl_event_queue* queue, int ms) {
    // The sync's answer comes on `queue`, through a wrapper of the display set to it.
    auto* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(wayland.display));
    // Set before the sync is made, since the callback inherits its queue from the wrapper; the
    // display itself keeps its own.
    if (queue != nullptr) wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), queue);
    bool         done = false;
    wl_callback* sync = wl_display_sync(wrapper);
    wl_proxy_wrapper_destroy(wrapper);
    wl_callback_add_listener(sync, &sync_listener, &done);
    const Answer answer = wayland_dispatch_until([&] { return done; }, queue, ms);
    // Answered or not, the callback's proxy is the client's to free.
    wl_callback_destroy(sync);
    return answer;
}

// The display goes last: destroying the other objects still needs it.
void wayland_disconnect() {
    release(wayland.decorator, zxdg_decoration_manager_v1_destroy);
    release(wayland.viewporter, wp_viewporter_destroy);
    release(wayland.fractional, wp_fractional_scale_manager_v1_destroy);
    outputs_release();
    release(wayland.xdg_output, zxdg_output_manager_v1_destroy);
    release(wayland.seat, wl_seat_release);
    release(wayland.wm_base, xdg_wm_base_destroy);
    release(wayland.shm, wl_shm_destroy);
    release(wayland.compositor, wl_compositor_destroy);
    release(wayland.registry, wl_registry_destroy);
    release(wayland.display, wl_display_disconnect);
    wayland.clipboard_name = wayland.clipboard_version = 0;
}

bool wayland_connect(char* why, size_t size) {
    // Set before connecting, so that a failed connection's message is caught too.
    wl_log_set_handler_client(keep_library_words);
    library_words.clear();
    errno           = 0;
    wayland.display = wl_display_connect(nullptr);
    if (wayland.display == nullptr) {
        std::snprintf(why, size, "no Wayland compositor answers at %s (%s)",
                      wayland_socket_name().c_str(), no_compositor_detail().c_str());
        return false;
    }
    wayland.registry = wl_display_get_registry(wayland.display);
    wl_registry_add_listener(wayland.registry, &registry_listener, nullptr);
    // The registry announces its present globals ahead of the sync's answer, so afterwards a null
    // pointer means not offered.
    const Answer answer = wayland_roundtrip(nullptr, answer_ms);
    const char*  lacks  = nullptr;
    if (answer == Answer::late) {
        // Said at once, whatever road the window takes next: the user has waited for it.
        core_tell(("the Wayland compositor at " + wayland_socket_name() + " does not answer (" +
                   std::to_string(answer_ms / 1000) + " s without a word)")
                      .c_str());
        // An empty `why` tells this case from the other failures, which write their reason there.
        why[0] = '\0';
        wayland_disconnect();
        return false;
    }
    if (answer == Answer::lost) {
        std::snprintf(why, size, "the Wayland compositor at %s closed the connection unanswered",
                      wayland_socket_name().c_str());
        wayland_disconnect();
        return false;
    }
    // Only these three are required; without the other globals the connection still succeeds.
    if (wayland.compositor == nullptr || wayland.shm == nullptr) {
        lacks = "wl_compositor and wl_shm";
    } else if (wayland.wm_base == nullptr) {
        lacks = "xdg_wm_base";
    }
    if (lacks == nullptr) return true;
    std::snprintf(why, size, "the Wayland compositor at %s gives no %s",
                  wayland_socket_name().c_str(), lacks);
    wayland_disconnect();
    return false;
}
