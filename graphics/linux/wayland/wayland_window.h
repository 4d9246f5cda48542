// What the parts of the kit's Wayland window say to each other. Each part keeps its own state in
// its own file: the connection and the compositor's globals (wayland_connection.cpp), the outputs
// and the window's scale (wayland_outputs.cpp), the picture in shared-memory buffers
// (wayland_picture.cpp), the shell and the window's frame (wayland_shell.cpp), the keys
// (wayland_keys.cpp), the clipboard (wayland_clipboard.cpp); wayland_window.cpp is the road that
// linux_backend.cpp takes. Only this folder includes Wayland's headers.
#ifndef WAYLAND_WINDOW_H
#define WAYLAND_WINDOW_H

#include <poll.h>
#include <wayland-client.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct xdg_wm_base;
struct zxdg_decoration_manager_v1;
struct wp_viewporter;
struct wp_fractional_scale_manager_v1;
struct zxdg_output_manager_v1;

// ---- The connection: wayland_connection.cpp ----

// How long the compositor may take to answer any request the window waits on, the first
// configure included: a compositor that accepts the connection and then says nothing (stopped,
// say) is said as such instead of holding the program for ever.
constexpr int answer_ms = 4000;

// The compositor's globals the window binds, null where it offers none.
struct WaylandGlobals {
    wl_display*                     display        = nullptr;
    wl_registry*                    registry       = nullptr;
    wl_compositor*                  compositor     = nullptr;
    wl_shm*                         shm            = nullptr;
    xdg_wm_base*                    wm_base        = nullptr;
    zxdg_decoration_manager_v1*     decorator      = nullptr;  // the compositor draws frames
    wl_seat*                        seat           = nullptr;
    wp_viewporter*                  viewporter     = nullptr;
    wp_fractional_scale_manager_v1* fractional     = nullptr;
    zxdg_output_manager_v1*         xdg_output     = nullptr;
    uint32_t                        clipboard_name = 0, clipboard_version = 0;  // not yet bound
};
extern WaylandGlobals wayland;

// WAYLAND_DISPLAY as libwayland reads it.
std::string wayland_socket_name();

// The compositor went away or refused a request: says which through desktop_display_lost.
[[noreturn]] void wayland_connection_lost();

// How a wait on the compositor ended.
enum class Answer { came, late, lost };

// Serves the events of `queue` (the default one when null) until `done` says so, for `ms` at
// most.
Answer wayland_dispatch_until(const std::function<bool()>& done, wl_event_queue* queue, int ms);

// A round trip on `queue`, bounded by `ms`.
Answer wayland_roundtrip(wl_event_queue* queue, int ms);

// Releases every global and the connection.
void wayland_disconnect();

// ---- The outputs: wayland_outputs.cpp ----

// A wl_output offered as global `name` (of `version`): bound, and followed.
void outputs_add(uint32_t name, uint32_t version);

// Global `name` went: true when it was an output.
bool outputs_remove(uint32_t name);

// Each output's logical size, once the compositor offers zxdg_output_manager_v1.
void outputs_follow_logical_sizes();

// The window's surface entered (or left) `output`.
void outputs_entered(wl_output* output, bool entered);

// The ratio of device pixels to the desktop's own that the window is shown at: the largest of
// the outputs it is on (of all of them before it is on one), each the ratio of its mode to its
// logical size where the compositor says both, else its whole scale. `whole` gets the largest
// whole wl_output scale instead, which a buffer of buffer scale s must use.
double outputs_factor(int& whole);

void outputs_release();

// ---- The picture: wayland_picture.cpp ----

// The window's surface is made: its viewport and fractional scale where offered.
void picture_surface_made(wl_surface* surface);

// The window's size in the desktop's units at the scale now in force.
void picture_logical_size(int& width, int& height);

// Settles the scale from the outputs (and the compositor's preferred scale); shows the picture
// anew, and has the shell resize the window, when it changed.
void picture_rescale();

// Puts `indices` on screen once the window is configured: at once, or when a buffer and a frame
// are free. False with why when the picture cannot be made.
bool picture_show(const uint8_t* indices, char* reason, size_t size);

void picture_release();

// ---- The shell: wayland_shell.cpp ----

// Makes the window (framed by the compositor or by libdecor) and waits, bounded, for its first
// configure; false with why.
bool shell_open(char* reason, size_t size);

// Whether the compositor configured the window, so that a picture may be committed.
bool shell_configured();

// The window's size in the desktop's units changed.
void shell_resize(int width, int height);

// The surface's commit, after libdecor's title bar (when there is one) is drawn.
wl_surface* shell_surface();

void shell_release();

// ---- The keys: wayland_keys.cpp ----

// The seat's capabilities changed: a keyboard to follow, or none.
void keys_seat_capabilities(wl_seat* seat, uint32_t capabilities);

// The serial of the last key event, which the clipboard's request must carry.
uint32_t keys_serial();

void keys_release();

// ---- The clipboard: wayland_clipboard.cpp ----

bool clipboard_copy(const uint8_t* picture, char* why, size_t size);

// The descriptors of pastes under way, to wait on for room to write.
void clipboard_pollfds(std::vector<pollfd>& fds);

// Writes more to the pastes whose descriptors (`fds` from `first` on) have room; serves the
// clipboard's own queue.
void clipboard_serve(const std::vector<pollfd>& fds, size_t first);

void clipboard_release();

// Destroys what `p` holds, if anything, with `destroy`, and forgets it.
template <typename T>
void release(T*& p, void (*destroy)(T*)) {
    if (p != nullptr) destroy(p);
    p = nullptr;
}

#endif  // WAYLAND_WINDOW_H
