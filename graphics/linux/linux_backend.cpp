// The Linux backend's own calls, whichever road its window takes: the program's name, the
// standard descriptors, the process's end, and the window's calls handed to the road chosen.
#include "linux_backend.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "backend.h"

namespace {

// Set on the window's thread in backend_open, before putpixel can wake it from another.
std::atomic<const LinuxRoad*> road{nullptr};

bool set(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0';
}

// The kit's own Wayland window is the road wherever WAYLAND_DISPLAY names a socket libwayland can
// look for; its X11 window otherwise, or where no compositor answers.
bool wayland_first() {
    if (!set("WAYLAND_DISPLAY")) return false;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    return std::getenv("WAYLAND_DISPLAY")[0] == '/' || (runtime != nullptr && runtime[0] == '/');
}

// Xlib writes what a refusing X server says straight to stderr: while it connects, what reaches
// descriptor 2 is kept instead, for the kit's own line. The window's
// thread is the only one at work then (the program's waits for the window).
class StderrKept {
  public:
    StderrKept() {
        file_  = memfd_create("intrf5tr-stderr", MFD_CLOEXEC);
        saved_ = file_ >= 0 ? dup(2) : -1;
        if (saved_ >= 0) dup2(file_, 2);
    }
    ~StderrKept() { text(); }
    // What was written, its lines joined by "; "; stderr is itself again.
    std::string text() {
        std::string kept;
        if (saved_ >= 0) {
            dup2(saved_, 2);
            close(saved_);
            saved_ = -1;
            char    chunk[256];
            ssize_t n = 0;
            while ((n = pread(file_, chunk, sizeof chunk, static_cast<off_t>(kept.size()))) > 0) {
                kept.append(chunk, static_cast<size_t>(n));
            }
        }
        if (file_ >= 0) close(file_);
        file_ = -1;
        std::string joined;
        size_t      start = 0;
        while (start < kept.size()) {
            size_t end = kept.find('\n', start);
            if (end == std::string::npos) end = kept.size();
            if (end > start)
                joined += (joined.empty() ? "" : "; ") + kept.substr(start, end - start);
            start = end + 1;
        }
        return joined;
    }

  private:
    int file_ = -1, saved_ = -1;
};

// The X11 window where DISPLAY names a server that takes the connection; `wayland_why` says why
// the Wayland road was not taken, where it was tried.
bool open_x11(const char* wayland_why, char* reason, size_t size) {
    std::string why;
    if (!set("DISPLAY")) {
        why = set("WAYLAND_DISPLAY") && wayland_why[0] == '\0'
                  ? "no X11 or Wayland display is reachable; set DISPLAY or XDG_RUNTIME_DIR, the "
                    "folder of WAYLAND_DISPLAY's socket"
                  : "no X11 or Wayland display is reachable; set DISPLAY or WAYLAND_DISPLAY";
        if (wayland_why[0] != '\0') why = std::string(wayland_why) + "; and DISPLAY is not set";
    } else {
        StderrKept        kept;
        const bool        connected = x11_connect(reason, size);
        const std::string said      = kept.text();
        if (connected) {
            if (!said.empty()) core_tell(said.c_str());
            road.store(&x11_road);
            return x11_road.open(reason, size);
        }
        why = said.empty() ? std::string(reason)
                           : "the X server at " + std::string(std::getenv("DISPLAY")) +
                                 " refused the connection: " + said;
        if (wayland_why[0] != '\0') why = std::string(wayland_why) + "; " + why;
    }
    std::snprintf(reason, size, "%s", why.c_str());
    return false;
}

}  // namespace

extern "C" const char* backend_program_name(void) {
    return core_program_name(program_invocation_short_name);
}

extern "C" void backend_prepare(void) {
    // A standard descriptor closed at start would be taken by the display's socket or a saved
    // picture, which the console reads and writes would then reach: park each on /dev/null.
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            const int got = open("/dev/null", O_RDWR);
            if (got >= 0 && got != fd) close(got);
        }
    }
}

extern "C" bool backend_open(char* reason, size_t size) {
    char wayland_why[512] = "";
    if (wayland_first()) {
        if (wayland_connect(wayland_why, sizeof wayland_why)) {
            road.store(&wayland_road);
            return wayland_road.open(reason, size);
        }
    }
    return open_x11(wayland_why, reason, size);
}

extern "C" bool backend_present(const uint8_t* picture, char* reason, size_t size) {
    return road.load()->present(picture, reason, size);
}

extern "C" void backend_wait(int timeout_us) { road.load()->wait(timeout_us); }

int poll_for(pollfd* fds, nfds_t count, int timeout_us) {
    if (timeout_us < 0) return ppoll(fds, count, nullptr, nullptr);
    const timespec timeout = {timeout_us / 1'000'000, (timeout_us % 1'000'000) * 1000L};
    return ppoll(fds, count, &timeout, nullptr);
}

extern "C" void backend_wake(void) {
    if (const LinuxRoad* r = road.load()) r->wake();
}

extern "C" void backend_close(void) {
    if (const LinuxRoad* r = road.load()) r->close();
}

extern "C" bool backend_copy(const uint8_t* picture, char* why, size_t size) {
    return road.load()->copy(picture, why, size);
}

extern "C" void backend_exit(int status) { std::_Exit(status); }

// A Linux desktop's programs say such failures where they were started: stderr has said it.
extern "C" void backend_alert(const char* /*text*/) {}
