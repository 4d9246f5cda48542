// The Linux backend's own calls, whichever road its window takes: the program's name, the
// standard descriptors, the process's end, and the window's calls handed to the road chosen.
#include "linux_backend.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

#include "backend.h"

namespace {

// Set on the window's thread in backend_open, before putpixel can wake it from another.
std::atomic<const LinuxRoad*> road{nullptr};

}  // namespace

extern "C" const char* backend_program_name(void) { return program_invocation_short_name; }

extern "C" void backend_prepare(void) {
    // A standard descriptor closed at start would be taken by the display's socket or a saved
    // picture, which the console reads and writes would then reach: park each on /dev/null.
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            const int got = open("/dev/null", O_RDWR);
            if (got >= 0 && got != fd) close(got);
        }
    }
    sdl_prepare();
}

extern "C" bool backend_open(char* reason, size_t size) {
    road.store(&sdl_road);
    return road.load()->open(reason, size);
}

extern "C" bool backend_present(const uint8_t* picture, char* reason, size_t size) {
    return road.load()->present(picture, reason, size);
}

extern "C" void backend_wait(int timeout_ms) { road.load()->wait(timeout_ms); }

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
