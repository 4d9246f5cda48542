// The backend a new platform starts from: every backend_ call of core/backend.h with an empty
// body, and above it what the call must do, on which thread, and what the core and desktop/ give
// it to do so. Copy this file into graphics/<platform>/, fill the bodies, and add the folder's
// library to graphics/CMakeLists.txt. The build compiles it, linked into nothing, so that it
// stays in step with the contract.
//
// A desktop backend (one whose window loop is desktop/'s) fills every call; a backend whose
// platform runs the event loop itself (the web one) fills the first six and plays desktop/'s
// part: host_start, host_save, host_print and host_copy.
#include <cstdlib>

#include "backend.h"

// Any thread. The running program's name without folder or extension, through
// core_program_name (which gives the program's own where the platform's is empty). Settle it in
// backend_prepare: later calls only read it.
extern "C" const char* backend_program_name(void) { return core_program_name(""); }

// The program's thread, in initgraph, before any thread of the kit's: whatever must be settled
// while the process is single-threaded (the environment, the program's name, core_error_output
// for a console that takes its own text).
extern "C" void backend_prepare(void) {}

// The window's thread. Opens the window at KIT_WIDTH x KIT_HEIGHT times its scale (the desktop's
// density through core_scale_from_dpi or core_scale_from_factor, then core_scale_to_fit for the
// screen's work area), fixed in size, titled core_title, and returns true once it is on screen
// showing core_picture(). On false writes why into `reason`, never left empty: the window loop
// says it ("cannot start graphics: ...") and calls backend_close. core_reason writes it and
// returns false in one call.
extern "C" bool backend_open(char* reason, size_t size) {
    return core_reason(reason, size, "this backend opens no window yet");
}

// The window's thread. Shows `picture`, KIT_WIDTH x KIT_HEIGHT indices into core_palette row by
// row, each pixel a block of scale x scale device pixels, exact, unsmoothed. On false writes why
// into `reason`: core_present says it once until a present works again.
extern "C" bool backend_present(const uint8_t* /*picture*/, char* /*reason*/, size_t /*size*/) {
    return false;
}

// Any thread (putpixel's, the program's end's). Makes a backend_wait under way, or the next one,
// return soon: a wake-up of the platform's own (a pipe, an event descriptor, a posted message)
// that never goes through the display's connection, so that a display which stops answering
// cannot hold the program's end.
extern "C" void backend_wake(void) {}

// The window's thread, last. Releases what backend_open made, whether it succeeded or not; what
// the process's end takes more cheaply may be left to it.
extern "C" void backend_close(void) {}

// The window's thread. Waits up to `timeout_us` microseconds (-1: without limit) for the window's
// events or a backend_wake, never waking by itself while nothing comes, then handles every event
// that came: a key as core_key (its symbols in each layout) through core_key_meaning, and its
// modifiers, to core_shortcut (a key's own repeat flagged); an expose through core_present; the
// close button through desktop_user_closed; a display or compositor gone through
// desktop_display_lost; a modal loop of the platform's (a dialog, a menu, a move) between
// desktop_modal(true) and (false).
extern "C" void backend_wait(int /*timeout_us*/) {}

// Any thread. Ends the process at once with `status`: no exit handler, no stream flushed.
extern "C" [[noreturn]] void backend_exit(int status) { std::_Exit(status); }

// The print queue's thread, one print at a time, never the window's: it may block as long as the
// print system takes, or run the platform's printer dialog when `choose` is true. Prints `picture`
// `hundredths` hundredths of an inch wide and in proportion, unsmoothed and unrotated, on the
// default printer or the one chosen. Returns a backend_print_outcome: with the printer's or
// queue's name in `where` and the job number in `*job` (0 for none) when printed or paused, why
// in `where` when it failed.
extern "C" int backend_print(const uint8_t* /*picture*/, int /*hundredths*/, bool /*choose*/,
                             char* where, size_t size, int* /*job*/) {
    if (size > 0) where[0] = '\0';
    return BACKEND_FAILED;
}

// The window's or the print queue's thread, at once. A save or print the user asked for failed,
// `text` says why: shown in the window where the platform's programs show such failures (a
// message box on Windows); nothing where they do not (stderr has it already).
extern "C" void backend_alert(const char* /*text*/) {}

// The window's thread. Puts `picture` on the platform's clipboard as an image of exactly its
// pixels, in the formats other programs paste (PNG through png_file, picture_file.h), and returns
// true once the clipboard offers it; on false writes why into `why`, never left empty.
extern "C" bool backend_copy(const uint8_t* /*picture*/, char* /*why*/, size_t /*size*/) {
    return false;
}
