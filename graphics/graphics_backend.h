/* What the kit's parts say to each other. Not part of the program's contract: only the kit's own
 * files include it.
 *
 * The core (graphics_core.cpp) owns what every platform shares and no thread needs: the pixel
 * store, the four BGI calls, the picture shown, the names of saved pictures and the words of the
 * kit's messages. On the desktops the window loop (window_thread.cpp) serves the window from a
 * thread of its own, with its frame pacing, the print thread and every way the process ends,
 * and picture_save.cpp writes saved pictures to files; where the platform has its own event loop
 * (a browser's), the backend plays both parts. A backend owns only the window: opening it,
 * waiting for its events, presenting a picture of colour indices, and printing one. Every
 * backend_ call except backend_prepare, backend_wake, backend_print and backend_alert is made on
 * the window's thread; every kit_ call a backend makes must be made there too. */
#ifndef GRAPHICS_BACKEND_H
#define GRAPHICS_BACKEND_H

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

/* The window's title, and the 16 colours as red, green, blue. */
extern const char *const kit_title;
extern const uint8_t     kit_palette[16][3];

/* ---- Implemented once per platform; backend_wait, backend_close, backend_exit, backend_print
 * and backend_alert only where window_thread.cpp serves the window ---- */

/* The running program's name without folder or extension, for messages and saved files; UTF-8,
 * as every name and text the kit's parts pass to each other. */
const char *backend_program_name(void);

/* On the program's thread, before the window thread exists: whatever the platform must settle
 * while the process is still single-threaded (the environment, say). */
void backend_prepare(void);

/* Opens the window, black, on screen when it returns true. On false it writes why into
 * `reason` (never left empty) and may have opened part of it; backend_close follows either way. */
bool backend_open(char *reason, size_t size);

/* Shows `picture` (KIT_WIDTH x KIT_HEIGHT colour indices, row by row) in the window. On false
 * it writes why into `reason`, never left empty. */
bool backend_present(const uint8_t *picture, char *reason, size_t size);

/* Waits up to `timeout_ms` (-1: without limit) for an event of the window or a backend_wake,
 * then handles every event that has come, calling back kit_ functions as they ask. */
void backend_wait(int timeout_ms);

/* From any thread, when a pixel is set after a refresh: has the window loop refresh soon (a
 * backend_wait under way, or the next one, returns). */
void backend_wake(void);

/* Releases the window and all the backend holds; a window whose release would cost more than
 * the process's end (one presented through GL, say) may be left for that end. */
void backend_close(void);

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
 * KIT_HEIGHT colour indices, row by row, in kit_palette) `hundredths` hundredths of an inch wide
 * and in proportion, its pixels neither smoothed nor rotated: on the default printer, or on one
 * the user picks in the platform's printer dialog when `choose` is true and the platform has one.
 * On BACKEND_PRINTED and BACKEND_PAUSED it writes the printer's or queue's name into `where` and
 * the job number into `*job` (0 when the system gives none); on BACKEND_FAILED it writes why into
 * `where`, never left empty. At the program's end the core waits a few seconds for a print under
 * way, then ends the process without it; closing the window ends the process at once. */
int backend_print(const uint8_t *picture, int hundredths, bool choose, char *where, size_t size,
                  int *job);

/* From the window's or the print thread: a save or print the user asked for in the window failed,
 * and `text` says why (as stderr says it, without the program's name). Where the platform's
 * programs show such failures in the window (Windows: a message box it owns), it shows one;
 * returns at once either way. */
void backend_alert(const char *text);

/* ---- Implemented by the window loop: window_thread.cpp, or the backend of a platform whose
 * own event loop serves the window ---- */

/* From initgraph, on the program's thread, with the pixel store cleared: opens the window
 * (backend_open) where its events will be served, and returns true once it is on screen. On
 * false it has said why on stderr and the window is closed again. */
bool loop_start(void);

/* A print key or menu entry: refreshes, then copies the picture shown and asks the print thread
 * to print it `hundredths` hundredths of an inch wide (choose: through the printer dialog), and
 * returns at once. The print thread says on stderr where it went or why it could not. Prints are
 * made in the order asked, four at most waiting behind the one under way: one more is refused,
 * and said so, rather than piled up behind a print system that does not answer. */
void kit_print(int hundredths, bool choose);

/* The user closed the window: ends the process now with status 0. (Not in a browser, whose page
 * has no window to close and no display to lose: nothing there calls these two.) */
[[noreturn]] void kit_user_closed(void);

/* The window's display went away: says so with `reason` on stderr and ends with status 1. */
[[noreturn]] void kit_display_lost(const char *reason);

/* The window's thread enters (true) or leaves (false) a modal loop of the platform's, which only
 * the user ends: a dialog, a message box, the system menu, a move of the window. While it is in
 * one, the normal end does not wait for the window loop to stop: the process's end takes the
 * window with it. */
void kit_modal(bool inside);

/* ---- Implemented by the core, for the backend and the window loop ---- */

/* The picture as last presented: KIT_WIDTH x KIT_HEIGHT colour indices. */
const uint8_t *kit_picture(void);

/* Presents kit_picture() again (the window was exposed, say). A present that fails is said on
 * stderr, once until one works again. */
void kit_present(void);

/* Takes every pixel set so far into kit_picture() and presents it. */
void kit_refresh(void);

/* Whether a pixel was set since the last kit_refresh. */
bool kit_dirty(void);

/* The window loop is stopping: from now on putpixel ignores every call. */
void kit_window_closed(void);

/* Writes `line` (one whole line, its end included) to standard error. By default its bytes go
 * out as they are; a backend whose platform shows text otherwise (a Windows console) puts its
 * own here in backend_prepare. Every message of the kit goes through it. */
extern void (*kit_error_output)(const char *line);

/* Says "PROGRAM: text" as one line on stderr. */
void kit_tell(const char *text);

/* Says "PROGRAM: what: detail" on stderr ("no reason given" for an empty or null detail). */
void kit_say(const char *what, const char *detail);

/* The name of the nth saved picture, PROGRAM-n.png, written into `name` (cut to `size`). */
void kit_saved_name(int n, char *name, size_t size);

/* A print's width as the kit's messages give it, written into `text` (cut to `size`): 450
 * hundredths as "4.5 in wide", 700 as "7 in wide". */
void kit_width_text(int hundredths, char *text, size_t size);

/* ---- Implemented by key_meaning.cpp, for backends whose keys come as layout symbols ---- */

enum { KIT_KEY_GROUPS = 4 };

/* A pressed key as the keyboard's layouts (XKB groups) give it: its X keysym in each of the
 * first `groups` layouts, unshifted ([0]) and shifted ([1]), 0 where there is none, and which
 * layout is in force. */
struct kit_key {
    uint32_t syms[KIT_KEY_GROUPS][2];
    int      groups;
    int      active;
};

/* What the key means for the kit's shortcuts: a lower-case Latin letter or a digit, 0 for none.
 * The layout in force decides when it gives a letter or a digit (a digit also when only Shift
 * gives it, as on a French top row or the keypad without Num Lock); otherwise the first layout
 * that gives a letter or digit does, as in browsers, so that Ctrl+S saves with a Russian layout
 * in force, while the key that gives "o" on a Dvorak layout is "o". */
char kit_key_meaning(const struct kit_key *key);

/* ---- Implemented by picture_save.cpp, on the desktops: saved pictures as files ---- */

/* Ctrl+S: refreshes, then saves the picture shown under the first free name; reports on stderr,
 * and through backend_alert when it fails. In a browser the web backend has its own: a download
 * named PROGRAM-N.png, N counted in the page. */
void kit_save(void);

/* The name kit_save would use now (PROGRAM-N.png, the first free N of the current folder). */
const char *kit_free_name(void);

/* Saves the picture shown (after a refresh) as `path`, replacing the file there all or nothing:
 * a BMP when the name ends in ".bmp" (any case), a PNG otherwise. Reports on stderr, and through
 * backend_alert when it fails; the file there is then as it was. Returns whether it was written. */
bool kit_save_as(const char *path);

/* ---- Implemented by window_scale.cpp, for the backends: the window's scale ----
 * At scale s the window shows the picture s times as wide and high, each picture pixel an s x s
 * block of device pixels; the picture itself stays KIT_WIDTH x KIT_HEIGHT. The scale is the
 * largest whole number not above the desktop's own, at least 1 and at most KIT_MAX_SCALE. */

/* From the desktop's ratio of device pixels to its own (Wayland's output scale, say). */
int kit_scale_from_factor(double factor);

/* From a DPI, 96 being scale 1 (Windows' and X11's convention). */
int kit_scale_from_dpi(double dpi);

/* On X11: GDK_SCALE's value where it is a number from 1, else the resource database's Xft.dpi
 * over 96, else 1; either text may be null (not set). */
int kit_scale_from_x11_texts(const char *xft_dpi, const char *gdk_scale);

#ifdef __cplusplus
}
#endif

#endif /* GRAPHICS_BACKEND_H */
