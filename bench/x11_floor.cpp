// The floor for a whole run: the same field shown once in a 640x480 window through plain Xlib,
// with nothing between the program and the X server, which then waits for a line as the program
// does. X11_FLOOR_SCALE=S shows it S times as large, each pixel an S x S block, as the program
// does on a desktop of that scale.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "Intrf5tr.h"
#include "graphics.h"

namespace {

constexpr int width  = 640;
constexpr int height = 480;

// The kit's 16 colours as 0xRRGGBB.
constexpr unsigned long palette[16] = {
    0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0xc0c0c0,
    0x808080, 0x8080ff, 0x80ff80, 0x80ffff, 0xff8080, 0xff80ff, 0xffff00, 0xffffff,
};

// Places an 8-bit channel under a TrueColor mask, whatever the visual's layout.
unsigned long channel(unsigned long value, unsigned long mask) {
    int shift = 0;
    while (shift < 32 && ((mask >> shift) & 1) == 0) ++shift;
    int bits = 0;
    while (shift + bits < 32 && ((mask >> (shift + bits)) & 1) != 0) ++bits;
    return ((value >> (8 - bits)) << shift) & mask;
}

unsigned long pixel_of(const Visual* v, unsigned long rgb) {
    return channel((rgb >> 16) & 0xff, v->red_mask) | channel((rgb >> 8) & 0xff, v->green_mask) |
           channel(rgb & 0xff, v->blue_mask);
}

XImage*       image = nullptr;
unsigned long colours[16];
int           scale = 1;

}  // namespace

// interf() paints through the kit's calls; here putpixel writes straight into the image, so the
// floor runs the program's own raster. The other calls only satisfy the linker.
extern "C" void putpixel(int x, int y, int color) {
    for (int dy = 0; dy < scale; ++dy) {
        for (int dx = 0; dx < scale; ++dx) {
            XPutPixel(image, x * scale + dx, y * scale + dy, colours[color & 15]);
        }
    }
}
extern "C" void initgraph(int*, int*, const char*) { std::abort(); }
extern "C" int  graphresult(void) { return grOk; }
extern "C" void restorecrtmode(void) {}

int main() {
    if (const char* s = std::getenv("X11_FLOOR_SCALE")) scale = std::max(1, std::atoi(s));
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr) {
        std::fprintf(stderr, "x11_floor: cannot open the display\n");
        return 1;
    }
    const int screen = DefaultScreen(d);
    Visual*   visual = DefaultVisual(d, screen);
    const int depth  = DefaultDepth(d, screen);
    if (visual->c_class != TrueColor || depth < 15) {
        std::fprintf(stderr, "x11_floor: needs a TrueColor screen\n");
        return 1;
    }
    const Window w =
        XCreateSimpleWindow(d, RootWindow(d, screen), 0, 0, static_cast<unsigned>(width * scale),
                            static_cast<unsigned>(height * scale), 0, 0, BlackPixel(d, screen));
    XStoreName(d, w, "Windows BGI");
    XSelectInput(d, w, StructureNotifyMask);
    XMapWindow(d, w);
    // Like initgraph, the picture goes out only once the window is on screen.
    for (XEvent e;;) {
        XNextEvent(d, &e);
        if (e.type == MapNotify) break;
    }

    image = XCreateImage(d, visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr,
                         static_cast<unsigned>(width * scale),
                         static_cast<unsigned>(height * scale), 32, 0);
    // Zeroed memory is black on a TrueColor visual; XDestroyImage frees it.
    image->data = static_cast<char*>(
        std::calloc(static_cast<std::size_t>(image->bytes_per_line) * height * scale, 1));
    if (image->data == nullptr) {
        std::fprintf(stderr, "x11_floor: out of memory\n");
        return 1;
    }
    for (int i = 0; i < 16; ++i) colours[i] = pixel_of(visual, palette[i]);
    interf();
    XPutImage(d, w, DefaultGC(d, screen), image, 0, 0, 0, 0, static_cast<unsigned>(width * scale),
              static_cast<unsigned>(height * scale));
    XSync(d, False);
    // Like the program, it waits for a line with the picture on screen.
    char line[256];
    if (std::fgets(line, sizeof line, stdin) == nullptr) line[0] = '\0';
    XDestroyImage(image);
    XCloseDisplay(d);
    // The program's closing line, so that the whole-run script checks both runs alike.
    std::printf("status = 0\n");
    return 0;
}
