// Every way the process ends on the desktops: the program's normal end, which lets prints reach
// the print system and the window loop stop, and the window's close and its display's loss, which
// end it at once.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "backend.h"
#include "desktop.h"

namespace {

// Set as the normal end's handlers begin: the program's status is then its own.
std::atomic<bool> ending{false};

void note_the_end() { ending.store(true); }

// The process is about to end at once: a print still to be handed over may be lost, so say so.
void warn_unfinished_prints() {
    const std::size_t left = prints_left();
    if (left > 0) {
        core_tell(
            ("the window closed with " + std::to_string(left) + " print(s) not yet handed over")
                .c_str());
    }
}

}  // namespace

void arm_normal_end() {
    std::atexit(stop_window_loop);
    // Registered later, so run first: prints finish while the window still answers (and can
    // still show a late print's failure).
    std::atexit(finish_prints);
    std::atexit(note_the_end);
}

// The program's thread may be blocked reading standard input and holding that stream's lock,
// so no exit handler and no stream but stdout is touched.
extern "C" void desktop_user_closed(void) {
    if (core_dirty()) core_refresh();
    warn_unfinished_prints();
    std::fflush(stdout);
    backend_exit(0);
}

extern "C" void desktop_display_lost(const char* reason) {
    // Its line may be out already ("status = 0"): a display lost now changes neither the words
    // nor the status of an end under way.
    if (ending.load() || core_graphics_left()) stop_for_good();
    core_say("the display went away", reason);
    warn_unfinished_prints();
    std::fflush(stdout);
    backend_exit(1);
}
