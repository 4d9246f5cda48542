// The Linux backend's own Wayland road: the window's calls over its parts (the connection, the
// outputs, the picture, the shell, the keys, the clipboard), and the wake-up that putpixel and
// the program's end send it from other threads.
#include "wayland_window.h"

#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <vector>

#include "backend.h"
#include "linux_backend.h"

namespace {

// The window thread's wake-up, written from any thread: made and closed under the lock, so that
// a wake-up at the program's end never lands in a descriptor closed, or reused, meanwhile.
struct Wake {
    std::mutex lock;
    int        fd = -1;
} wake;

bool wayland_open(char* reason, size_t size) {
    {
        std::lock_guard<std::mutex> hold(wake.lock);
        wake.fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wake.fd < 0)
            return core_reason(reason, size, "cannot make the window's wake-up descriptor");
    }
    // A paster that closes its end early must not end the process: the window's thread keeps
    // SIGPIPE blocked, and each write says EPIPE instead.
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
    // The outputs' scales and logical sizes, and the keyboard, before the window is made.
    const Answer answer = wayland_roundtrip(nullptr, answer_ms);
    if (answer == Answer::lost) wayland_connection_lost();
    if (answer == Answer::late) {
        std::snprintf(reason, size, "the Wayland compositor at %s does not answer",
                      wayland_socket_name().c_str());
        return false;
    }
    if (!shell_open(reason, size)) return false;
    if (wl_display_flush(wayland.display) < 0 && errno != EAGAIN) wayland_connection_lost();
    return true;
}

bool wayland_present(const uint8_t* picture, char* reason, size_t size) {
    return picture_show(picture, reason, size);
}

void wayland_wait(int timeout_us) {
    wl_display* d = wayland.display;
    while (wl_display_prepare_read(d) != 0) {
        if (wl_display_dispatch_pending(d) < 0) wayland_connection_lost();
    }
    const bool flushed = wl_display_flush(d) >= 0;
    if (!flushed && errno != EAGAIN) {
        wl_display_cancel_read(d);
        wayland_connection_lost();
    }
    std::vector<pollfd> fds = {
        {wl_display_get_fd(d), static_cast<short>(POLLIN | (flushed ? 0 : POLLOUT)), 0},
        {wake.fd, POLLIN, 0}};
    clipboard_pollfds(fds);
    const int got = poll_for(fds.data(), fds.size(), timeout_us);
    if (got > 0 && (fds[0].revents & (POLLIN | POLLERR | POLLHUP)) != 0) {
        if (wl_display_read_events(d) < 0) wayland_connection_lost();
    } else {
        wl_display_cancel_read(d);
    }
    if (wl_display_dispatch_pending(d) < 0) wayland_connection_lost();
    if (got > 0 && (fds[1].revents & POLLIN) != 0) {
        uint64_t count = 0;
        if (read(wake.fd, &count, sizeof count) < 0) count = 0;
    }
    clipboard_serve(fds, 2);
}

void wayland_wake() {
    std::lock_guard<std::mutex> hold(wake.lock);
    const uint64_t              one = 1;
    if (wake.fd >= 0 && write(wake.fd, &one, sizeof one) < 0) {
        // A counter that is full wakes the window already.
    }
}

void wayland_close() {
    clipboard_release();
    shell_release();
    keys_release();
    wayland_disconnect();
    std::lock_guard<std::mutex> hold(wake.lock);
    if (wake.fd >= 0) close(wake.fd);
    wake.fd = -1;
}

bool wayland_copy(const uint8_t* picture, char* why, size_t size) {
    return clipboard_copy(picture, why, size);
}

}  // namespace

const LinuxRoad wayland_road = {wayland_open, wayland_present, wayland_wait,
                                wayland_wake, wayland_close,   wayland_copy};
