// Every way the process ends on the desktops: the program's normal end, which lets prints reach
// the print system and the window loop stop, and the window's close and its display's loss, which
// end it at once.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "backend.h"
#include "desktop.h"

namespace {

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
}

// The program's thread may be blocked reading standard input and holding that stream's lock,
// so no exit handler and no stream but stdout is touched.
extern "C" void desktop_user_closed(void) {
    warn_unfinished_prints();
    std::fflush(stdout);
    backend_exit(0);
}

extern "C" void desktop_display_lost(const char* reason) {
    core_say("the display went away", reason);
    warn_unfinished_prints();
    std::fflush(stdout);
    backend_exit(1);
}
