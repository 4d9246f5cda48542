// clang-format off
/* What the kit's layers say to each other. Not part of the program's contract (graphics.h): only
 * the kit's own files and its tests include it.
 *
 * The layers, each a folder of graphics/ and a library of the build:
 *   core/     every build, platform-free: the pixel store and the four BGI calls, the picture
 *             shown, names and words, what a key means and the one shortcut table, the print
 *             widths, the scale rule, PNG and BMP bytes. It starts no thread and takes no lock.
 *   desktop/  Linux and Windows: the window loop on a thread of its own (frame pacing, the start
 *             handshake, every way the process ends), the print queue and its thread, saving files.
 *   linux/, windows/, web/: one backend each, which owns only the window: opening it, waiting for
 *             its events, presenting a picture, printing, and its keys turned into core_shortcut's
 *             terms. In a browser the page's own event loop serves the window, and the web backend
 *             plays desktop/'s part too.
 * core/backend_template.cpp is the backend a new platform starts from: every backend_ call with
 * an empty body, what it must do and on which thread.
 *
 * The prefix of a call says who implements it:
 *
 *   call                       implemented by          called by                 on the thread
 *   backend_program_name       each backend            every layer               any
 *   backend_prepare            each backend            initgraph                 the program's, alone
 *   backend_open               each backend            the window loop           window
 *   backend_present            each backend            core_present              window
 *   backend_wake               each backend            putpixel                  any
 *   backend_close              each backend            the window loop           window
 *   backend_wait               desktop backends        the window loop           window
 *   backend_exit               desktop backends        desktop/                  any
 *   backend_print              desktop backends        the print queue           print
 *   backend_alert              desktop backends        desktop/                  window or print
 *   backend_copy               desktop backends        host_copy                 window
 *   host_start                 desktop/, web backend   initgraph                 the program's
 *   host_save, host_print,     desktop/, web backend   core_shortcut, menus      window
 *     host_copy
 *   desktop_save_as            desktop/                a backend's Save dialog   window
 *   desktop_free_name          desktop/                a backend's Save dialog   window
 *   desktop_modal              desktop/                desktop backends          window
 *   desktop_user_closed        desktop/                desktop backends          window
 *   desktop_display_lost       desktop/                desktop backends          window
 *   core_*                     core/                   backends, desktop/        window (core_tell,
 *                                                                                core_say and the
 *                                                                                pure ones: any)
 *
 * "Window" is the window loop's thread on the desktops and the page's one thread in a browser.
 * Every name and text passed between the layers is UTF-8. */
// clang-format on
#ifndef KIT_BACKEND_H
#define KIT_BACKEND_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    KIT_WIDTH     = 640,
    KIT_HEIGHT    = 480,
    KIT_MAX_SCALE = 8, /* the window's largest scale: 5120 x 3840, beyond any desktop's */
};

/* ==== Each backend ==== */

/* The running program's name without folder or extension, for messages and saved files, passed
 * through core_program_name. Settled in backend_prepare: later calls, from any thread, only read
 * it. */
const char *backend_program_name(void);

/* On the program's thread, while the process is still single-threaded: whatever the platform
 * must settle before the window's thread exists (the environment, say). */
void backend_prepare(void);

/* Opens the window, black, on screen when it returns true. On false it writes why into
 * `reason` (never left empty) and may have opened part of it; backend_close follows either way. */
bool backend_open(char *reason, size_t size);

/* Shows `picture` (KIT_WIDTH x KIT_HEIGHT colour indices, row by row) in the window. On false
 * it writes why into `reason`, never left empty. */
bool backend_present(const uint8_t *picture, char *reason, size_t size);

/* From any thread, when a pixel is set after a refresh: has the window loop refresh soon (a
 * backend_wait under way, or the next one, returns). */
void backend_wake(void);

/* Releases the window and all the backend holds; a window whose release would cost more than
 * the process's end (one presented through GL, say) may be left for that end. */
void backend_close(void);

/* ==== Each desktop backend (the web backend has none of these) ==== */

/* Waits up to `timeout_us` microseconds (-1: without limit) for an event of the window or a
 * backend_wake, then handles every event that has come: keys through core_shortcut, the window's
 * close and its display going away through desktop_user_closed and desktop_display_lost. */
void backend_wait(int timeout_us);

/* Ends the process at once with `status`: no exit handler runs and no stream is flushed. */
[[noreturn]] void backend_exit(int status);

/* How a print ended. */
enum backend_print_outcome {
    BACKEND_PRINTED,   /* handed to the print system */
    BACKEND_PAUSED,    /* handed to the print system, whose queue is paused: it waits there */
    BACKEND_CANCELLED, /* the user cancelled the printer dialog */
    BACKEND_FAILED,    /* not printed */
};

/* On the kit's print thread, one print at a time, never on the window thread (so it may block
 * for as long as the print system takes, or run a modal dialog). Prints `picture` (KIT_WIDTH x
 * KIT_HEIGHT colour indices, row by row, in core_palette) `hundredths` hundredths of an inch wide
 * and in proportion, its pixels neither smoothed nor rotated: on the default printer, or on one
 * the user picks in the platform's printer dialog when `choose` is true and the platform has one.
 * On BACKEND_PRINTED and BACKEND_PAUSED it writes the printer's or queue's name into `where` and
 * the job number into `*job` (0 when the system gives none); on BACKEND_FAILED it writes why into
 * `where`, never left empty. At the program's end the print queue waits a few seconds for a print
 * under way, then ends the process without it; closing the window ends the process at once. */
int backend_print(const uint8_t *picture, int hundredths, bool choose, char *where, size_t size,
                  int *job);

/* From the window's or the print thread: a save or print the user asked for in the window failed,
 * and `text` says why (as stderr says it, without the program's name). Where the platform's
 * programs show such failures in the window (Windows: a message box it owns), it shows one;
 * returns at once either way. */
void backend_alert(const char *text);

/* On the window's thread: puts `picture` (KIT_WIDTH x KIT_HEIGHT colour indices, row by row, in
 * core_palette) on the platform's clipboard as an image of exactly those pixels, in the formats
 * other programs paste (PNG; on Windows a device-independent bitmap too), and returns true once
 * the clipboard offers it; on false writes why into `why`, never left empty. */
bool backend_copy(const uint8_t *picture, char *why, size_t size);

/* ==== The host: desktop/ on Linux and Windows, the web backend in a browser ==== */

/* From initgraph, on the program's thread, with the pixel store cleared: opens the window
 * (backend_open) where its events will be served, and returns true once it is on screen. On
 * false it has said why on stderr and the window is closed again. */
bool host_start(void);

/* Ctrl+S: refreshes, then saves the picture shown under the first free name, PROGRAM-N.png
 * (core_saved_name): a file of the current folder on the desktops, a download in a browser.
 * Says on stderr where it went, or why not (and through backend_alert then). */
void host_save(void);

/* A print key or menu entry: refreshes, then copies the picture shown and has it printed
 * `hundredths` hundredths of an inch wide (choose: through the printer dialog), and returns at
 * once. On the desktops the print queue's thread says on stderr where it went or why it could not;
 * prints are made in the order asked, four at most waiting behind the one under way: one more is
 * refused, and said so, rather than piled up behind a print system that does not answer. */
void host_print(int hundredths, bool choose);

/* Ctrl+C: refreshes, then puts the picture shown on the clipboard (backend_copy on the desktops,
 * the browser's Clipboard API in a browser). Says on stderr that it did ("copied the picture to
 * the clipboard"), or why not (and through backend_alert then). */
void host_copy(void);

/* ==== desktop/, for the desktop backends ==== */

/* The name host_save would use now (PROGRAM-N.png, the first free N of the current folder). */
const char *desktop_free_name(void);

/* Saves the picture shown (after a refresh) as `path`, replacing the file there all or nothing:
 * a BMP when the name ends in ".bmp" (any case), a PNG otherwise. Reports on stderr, and through
 * backend_alert when it fails; the file there is then as it was. Returns whether it was written. */
bool desktop_save_as(const char *path);

/* The window's thread enters (true) or leaves (false) a modal loop of the platform's, which only
 * the user ends: a dialog, a message box, the system menu, a move of the window. While it is in
 * one, the normal end does not wait for the window loop to stop: the process's end takes the
 * window with it. A dialog answered leaves (false) as soon as the user has answered, so that the
 * end waits for what was asked. Returns false once the normal end has gone on without the
 * window's thread: what the user asks for now would be lost, and is to be refused. */
bool desktop_modal(bool inside);

/* The user closed the window: ends the process now with status 0, the last pixels set presented
 * first. */
[[noreturn]] void desktop_user_closed(void);

/* The window's display went away: says so with `reason` on stderr and ends with status 1. Once
 * the program has left graphics mode (restorecrtmode) or is ending, its status and its words are
 * its own: the window loop then only stops, and the call never returns. */
[[noreturn]] void desktop_display_lost(const char *reason);

/* ==== core/, for every layer ==== */

/* The window's title, and the 16 colours as red, green, blue. */
extern const char *const core_title;
extern const uint8_t     core_palette[16][3];

/* The picture as last presented: KIT_WIDTH x KIT_HEIGHT colour indices. */
const uint8_t *core_picture(void);

/* Presents core_picture() again (the window was exposed, say). A present that fails is said on
 * stderr, once until one works again. */
void core_present(void);

/* Takes every pixel set so far into core_picture() and presents it. */
void core_refresh(void);

/* Whether a pixel was set since the last core_refresh. */
bool core_dirty(void);

/* Whether a pixel was set since the last call of this or the last core_refresh, the first call
 * after a refresh counting the pixels that made it dirty: a painting that has paused shows at
 * once. */
bool core_painted_since(void);

/* The window loop is stopping: from now on putpixel ignores every call. */
void core_window_closed(void);

/* Whether the program has called restorecrtmode since its last initgraph: done with the window. */
bool core_graphics_left(void);

/* Writes `line` (one whole line, its end included) to standard error. By default its bytes go
 * out as they are; a backend whose platform shows text otherwise (a Windows console) puts its
 * own here in backend_prepare. Every message of the kit goes through it. */
extern void (*core_error_output)(const char *line);

/* Says "PROGRAM: text" as one line on stderr. */
void core_tell(const char *text);

/* Says "PROGRAM: what: detail" on stderr ("no reason given" for an empty or null detail). */
void core_say(const char *what, const char *detail);

/* The program's name as messages and saved files give it: `given`, the platform's name for the
 * running program, or the program's own ("intrf5tr") where the platform gives none or an empty
 * one (a program started with an empty argv[0]). */
const char *core_program_name(const char *given);

/* The name of the nth saved picture, PROGRAM-n.png, written into `name` (cut to `size`). */
void core_saved_name(int n, char *name, size_t size);

/* A print's width as the kit's messages give it, written into `text` (cut to `size`): 450
 * hundredths as "4.5 in wide", 700 as "7 in wide". */
void core_width_text(int hundredths, char *text, size_t size);

/* Writes a failure's reason, printf-style, into the caller's `reason` (cut to `size`, always
 * ended) and returns false, so that a backend's failing call can end in one line. */
bool core_reason(char *reason, size_t size, const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;

/* ---- Keys: each backend turns its key event into the key's meaning and its modifiers, and
 * core_shortcut decides what the key does ---- */

enum { CORE_KEY_GROUPS = 4 };

/* A pressed key as the keyboard's layouts (XKB groups) give it: its X keysym (xkbcommon's are
 * the same) in each of the first `groups` layouts, unshifted ([0]) and shifted ([1]), 0 where
 * there is none, and which layout is in force. A platform without layouts of its own fills the
 * layout it knows as group 0 and the key's place on a US keyboard as group 1. */
struct core_key {
    uint32_t syms[CORE_KEY_GROUPS][2];
    int      groups;
    int      active;
};

/* What the key means for the kit's shortcuts: a lower-case Latin letter or a digit, 0 for none.
 * The layout in force decides when it gives a letter or a digit (a digit also when only Shift
 * gives it, as on a French top row or the keypad without Num Lock); otherwise the first layout
 * that gives a letter or digit does, as in browsers, so that Ctrl+S saves with a Russian layout
 * in force, while the key that gives "o" on a Dvorak layout is "o". */
char core_key_meaning(const struct core_key *key);

/* The modifiers held with a key, as core_shortcut reads them. */
enum core_modifier {
    CORE_CTRL  = 1 << 0,
    CORE_SHIFT = 1 << 1,
    CORE_ALT   = 1 << 2, /* Alt, or Option on an Apple keyboard */
    CORE_ALTGR = 1 << 3, /* AltGr, the key of a layout's third level */
    CORE_CMD   = 1 << 4, /* Command, where the platform's programs take it for Ctrl (a browser
                            on an Apple machine); other platforms never set it */
};

/* The one shortcut table. A key of meaning `meaning` (core_key_meaning's, or the platform's own
 * where its keys come as Latin letters and digits) was pressed with `modifiers`; `repeat` when it
 * is the key's own repeat while held down. With Ctrl (or Command) and neither Alt nor AltGr, Shift
 * counting for nothing: S saves (host_save); 2, 4 and P, 7 print 2, 4.5 and 7 inches wide on the
 * default printer (host_print); C copies the picture (host_copy). A repeat does nothing: a key held
 * down is one request. Returns whether the key is a shortcut (repeats included), so that a platform
 * can keep it from doing anything else. */
bool core_shortcut(char meaning, unsigned modifiers, bool repeat);

/* ---- The window's scale ----
 * At scale s the window shows the picture s times as wide and high, each picture pixel an s x s
 * block of device pixels; the picture itself stays KIT_WIDTH x KIT_HEIGHT. */

/* The largest whole number not above `factor`, the desktop's ratio of device pixels to its own
 * (Wayland's output scale, say), at least 1 and at most KIT_MAX_SCALE. */
int core_scale_from_factor(double factor);

/* The same from a DPI, 96 being scale 1 (Windows' and X11's convention). */
int core_scale_from_dpi(double dpi);

/* `scale`, made smaller as far as needed (never below 1) for the window, KIT_WIDTH x KIT_HEIGHT at
 * that scale plus `frame_width` x `frame_height` of frame, to fit in `room_width` x `room_height`
 * (the screen's work area, all in device pixels). A room of 0 or less is unknown: no limit. */
int core_scale_to_fit(int scale, int room_width, int room_height, int frame_width,
                      int frame_height);

#ifdef __cplusplus
}
#endif

#endif /* KIT_BACKEND_H */
