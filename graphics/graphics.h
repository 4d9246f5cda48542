/* A small BGI-style graphics kit: one 640x480 16-colour window, drawn pixel by pixel.
 *
 * On the desktops the window lives on a thread of the kit's own, and in a browser the page's own
 * event loop serves it; every call below may be made from one other thread (the program's), and
 * none of them blocks on drawing. No type of a platform's appears here. */
#ifndef GRAPHICS_H
#define GRAPHICS_H

#ifdef __cplusplus
extern "C" {
#endif

/* Graphics drivers; the kit knows one kind of screen, VGA. */
enum graphics_drivers {
    DETECT = 0, /* let the kit choose */
    VGA    = 9, /* 640x480 in mode VGAHI */
};

/* Graphics modes of the VGA driver; the kit draws in VGAHI only. */
enum graphics_modes {
    VGAHI = 2, /* 640x480, 16 colours */
};

/* Outcome codes, as graphresult() returns them. */
enum graphics_errors {
    grOk             = 0,   /* success */
    grNoInitGraph    = -1,  /* graphics not started */
    grNotDetected    = -2,  /* no screen to draw on */
    grFileNotFound   = -3,  /* driver file not found */
    grInvalidDriver  = -4,  /* invalid driver */
    grNoLoadMem      = -5,  /* not enough memory to load the driver */
    grNoScanMem      = -6,  /* out of memory in scan fill */
    grNoFloodMem     = -7,  /* out of memory in flood fill */
    grFontNotFound   = -8,  /* font file not found */
    grNoFontMem      = -9,  /* not enough memory to load the font */
    grInvalidMode    = -10, /* invalid mode for the driver */
    grError          = -11, /* graphics error */
    grIOerror        = -12, /* graphics input or output error */
    grInvalidFont    = -13, /* invalid font file */
    grInvalidFontNum = -14, /* invalid font number */
    grInvalidVersion = -18, /* invalid version number */
};

/* The 16 colours; the window shows them with the RGB values in the trailing comments. */
enum COLORS {
    BLACK        = 0,  /*   0,   0,   0 */
    BLUE         = 1,  /*   0,   0, 128 */
    GREEN        = 2,  /*   0, 128,   0 */
    CYAN         = 3,  /*   0, 128, 128 */
    RED          = 4,  /* 128,   0,   0 */
    MAGENTA      = 5,  /* 128,   0, 128 */
    BROWN        = 6,  /* 128, 128,   0 */
    LIGHTGRAY    = 7,  /* 192, 192, 192 */
    DARKGRAY     = 8,  /* 128, 128, 128 */
    LIGHTBLUE    = 9,  /* 128, 128, 255 */
    LIGHTGREEN   = 10, /* 128, 255, 128 */
    LIGHTCYAN    = 11, /* 128, 255, 255 */
    LIGHTRED     = 12, /* 255, 128, 128 */
    LIGHTMAGENTA = 13, /* 255, 128, 255 */
    YELLOW       = 14, /* 255, 255,   0 */
    WHITE        = 15, /* 255, 255, 255 */
};

/* Starts graphics: opens a 640x480 window titled "Windows BGI" at the screen's top-left corner,
 * cleared to black, fixed in size, and returns once it is on screen. Writes VGA and VGAHI back
 * through graphdriver and graphmode whatever they held; pathtodriver is ignored. Sets the outcome
 * to grOk, or to grNotDetected when there is no screen to draw on (no Wayland compositor answers
 * where WAYLAND_DISPLAY says, and SDL cannot start or offers only an invisible window because no
 * X11 or Wayland display is reachable and SDL_VIDEODRIVER does not ask for such a driver; on
 * Windows, the window or its picture cannot be made); on
 * failure it also prints the reason on stderr and opens nothing. A call while the window is open
 * leaves the window as it is and sets grOk.
 *
 * On Linux the window shows the picture on native Wayland (a window of the kit's own wherever
 * WAYLAND_DISPLAY names a compositor that answers and SDL_VIDEODRIVER is unset) and on X11 (at
 * 24, 30, 16 or 15 bits); where it cannot (an 8-bit X screen, say) initgraph says why and sets
 * grNotDetected instead. A
 * standard descriptor (0, 1 or 2) found closed is first opened on /dev/null, so that no display
 * socket or saved picture takes its place. The window reads no text, so where they are unset
 * initgraph sets DBUS_SESSION_BUS_ADDRESS=disabled: (and, when SDL may use X11,
 * XCOMPOSEFILE=/dev/null) in the environment, sparing SDL's start-up a D-Bus launch and the
 * locale's Compose table, and SDL_VIDEO_X11_NODIRECTCOLOR=1, so that a 16-bit X screen shows true
 * colours. Call it before starting threads that read the environment.
 *
 * On Windows the window's system menu ends with the kit's entries, each key beside the entry that
 * does what it does: "Save image" (Ctrl+S), "Save image as...", "Copy image" (Ctrl+C), "Print 2,
 * 4.5 and 7 inches wide" (Ctrl+2, Ctrl+4, Ctrl+7) and the same with "..." through the Print dialog.
 * The standard Save dialog, proposing the name Ctrl+S would take, writes the picture as a PNG, or
 * a BMP when the chosen name ends in ".bmp" (in any case).
 *
 * Once the window is open, closing it (close button, Alt+F4, Close in the system menu, the window
 * manager's close request) ends the process at once with exit status 0, whatever the program is
 * doing; the display going away (the X server or the Wayland compositor ending) ends it with
 * status 1 and one line on stderr.
 *
 * Keys in the window: Ctrl (in a browser on an Apple machine, Command as well) with neither Alt
 * nor AltGr, Shift counting for nothing, and the key as the layout in force gives it, or, where
 * that is no Latin letter or digit, as the first layout that has one gives it (the keypad's digits,
 * with Num Lock on or off, are digits); a key held down acts once, and a key alone does nothing.
 * Ctrl+S saves the picture, every pixel set before the key press, as PROGRAM-N.png in the current
 * directory, PROGRAM being the running program's name without folder or ".exe" (intrf5tr-1.png,
 * intrf5tr-2.png, ...: the first free N), a PNG of the 16 colours. The file is created anew, never
 * overwriting or following an existing name; the kit reports the path saved, or why it could not
 * save, on stderr, and the window goes on either way. Ctrl+2, Ctrl+4 (or Ctrl+P) and Ctrl+7 print
 * the picture shown 2, 4.5 or 7 inches wide on the default printer, its pixels neither smoothed
 * nor rotated, and say on stderr where it went, or why not. Ctrl+C copies the picture shown to
 * the clipboard, 640x480 in the 16 colours exactly, whatever the window's scale, and says so on
 * stderr, or why not; on X11, where a clipboard manager runs, it keeps the picture once the
 * program has ended.
 *
 * In a web browser the window is the page's canvas, and standard input, output and error are the
 * page's console under it; the browser's own loop draws it, so no thread is started. Ctrl+S
 * there downloads the picture shown as PROGRAM-1.png, PROGRAM-2.png, ... (counted in the page),
 * Ctrl+2, Ctrl+4 (or Ctrl+P) and Ctrl+7 print it through the browser 2, 4.5 or 7 inches wide,
 * and a browser that gives the page no 2D canvas sets grNotDetected. */
void initgraph(int *graphdriver, int *graphmode, const char *pathtodriver);

/* Returns the outcome of the last graphics call that set one and resets it to grOk. Before any
 * such call it returns grOk. */
int graphresult(void);

/* Sets pixel (x, y) to colour `color`; (0, 0) is the top-left corner, y grows downwards. Only
 * the low four bits of `color` count, as on 16-colour hardware: 16 draws BLACK, -1 draws WHITE.
 * Pixels outside 640x480 are ignored, and so is every call while no window is open. The pixel,
 * one set alone included, is on screen within one frame (about 16 ms), with no refresh call.
 * Cheap and lock-free, never waiting for the window to draw: it may sit in a loop over every
 * pixel. Sets no outcome. */
void putpixel(int x, int y, int color);

/* Leaves graphics mode in the BGI sense. The window has no text mode to return to, so it stays
 * on screen, showing the picture, until the process ends. Sets no outcome. */
void restorecrtmode(void);

#ifdef __cplusplus
}
#endif

#endif /* GRAPHICS_H */
