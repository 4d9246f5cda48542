// The Wayland window's clipboard: the picture offered as image/png through the compositor's data
// device, made at the first copy, each paste served without holding up the window.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "backend.h"
#include "picture_file.h"
#include "wayland_window.h"

namespace {

// The picture's bytes on their way to one paste.
struct Send {
    int                                fd;
    std::shared_ptr<const std::string> png;
    size_t                             done;
};

struct Clipboard {
    wl_event_queue*                    queue           = nullptr;
    wl_data_device_manager*            manager         = nullptr;
    wl_data_device*                    device          = nullptr;
    wl_data_source*                    offered         = nullptr;
    bool                               offer_cancelled = false;
    std::shared_ptr<const std::string> offered_png;
    std::vector<Send>                  sends;
    std::vector<wl_data_offer*>        offers;  // made by the compositor, never read
} clip;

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
    if (source != clip.offered || std::strcmp(mime, "image/png") != 0) {
        close(fd);
        return;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    Send s{fd, clip.offered_png, 0};
    if (send_more(s)) clip.sends.push_back(s);
}

void source_cancelled(void*, wl_data_source* source) {
    // Another program took the clipboard.
    if (source == clip.offered) {
        clip.offered         = nullptr;
        clip.offer_cancelled = true;
        clip.offered_png.reset();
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
void device_offer(void*, wl_data_device*, wl_data_offer* offer) { clip.offers.push_back(offer); }
void drop_offers() {
    for (wl_data_offer* o : clip.offers) wl_data_offer_destroy(o);
    clip.offers.clear();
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

}  // namespace

bool clipboard_copy(const uint8_t* picture, char* why, size_t size) {
    if (wayland.clipboard_name == 0) {
        return core_reason(why, size,
                           "the Wayland compositor offers no clipboard (wl_data_device_manager)");
    }
    if (wayland.seat == nullptr)
        return core_reason(why, size, "the Wayland compositor offers no seat");
    if (clip.manager == nullptr) {
        // Its own queue: the compositor's answers are awaited without serving the window's events.
        clip.queue    = wl_display_create_queue(wayland.display);
        auto* manager = static_cast<wl_data_device_manager*>(
            wl_registry_bind(wayland.registry, wayland.clipboard_name,
                             &wl_data_device_manager_interface, wayland.clipboard_version));
        wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(manager), clip.queue);
        clip.manager = manager;
        clip.device  = wl_data_device_manager_get_data_device(clip.manager, wayland.seat);
        wl_data_device_add_listener(clip.device, &device_listener, nullptr);
    }
    if (clip.offered != nullptr) wl_data_source_destroy(clip.offered);
    clip.offered_png = std::make_shared<const std::string>(
        png_file(picture, KIT_WIDTH, KIT_HEIGHT, core_palette, 16));
    clip.offered         = wl_data_device_manager_create_data_source(clip.manager);
    clip.offer_cancelled = false;
    wl_data_source_add_listener(clip.offered, &source_listener, nullptr);
    wl_data_source_offer(clip.offered, "image/png");
    // The key's serial: a compositor takes a selection only from the input it came with.
    wl_data_device_set_selection(clip.device, clip.offered, keys_serial());
    // A compositor that refuses the selection (a stale serial) cancels the source at once.
    const Answer answer = wayland_roundtrip(clip.queue, answer_ms);
    if (answer == Answer::lost) wayland_connection_lost();
    if (answer == Answer::late) {
        return core_reason(why, size, "the Wayland compositor does not answer");
    }
    if (clip.offer_cancelled || clip.offered == nullptr) {
        return core_reason(why, size,
                           "the Wayland compositor did not take the picture as the clipboard");
    }
    return true;
}

void clipboard_pollfds(std::vector<pollfd>& fds) {
    for (const Send& s : clip.sends) fds.push_back({s.fd, POLLOUT, 0});
}

void clipboard_serve(const std::vector<pollfd>& fds, size_t first) {
    for (size_t i = first; i < fds.size(); ++i) {
        if (fds[i].revents == 0) continue;
        auto s = std::find_if(clip.sends.begin(), clip.sends.end(),
                              [&](const Send& each) { return each.fd == fds[i].fd; });
        if (s != clip.sends.end() && !send_more(*s)) clip.sends.erase(s);
    }
    if (clip.queue != nullptr &&
        wl_display_dispatch_queue_pending(wayland.display, clip.queue) < 0) {
        wayland_connection_lost();
    }
}

void clipboard_release() {
    for (const Send& s : clip.sends) close(s.fd);
    clip.sends.clear();
    clip.offered_png.reset();
    release(clip.offered, wl_data_source_destroy);
    drop_offers();
    release(clip.device, wl_data_device_release);
    release(clip.manager, wl_data_device_manager_destroy);
    release(clip.queue, wl_event_queue_destroy);
    clip = {};
}
