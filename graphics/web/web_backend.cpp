// The kit's window in a web browser: a canvas on the page, served by the browser's own event
// loop, so that this backend is the host as well. The page's script (web_backend.js) draws, hears
// the keys and hands over saved, printed and copied pictures; this file is the kit's side of it.
#include <emscripten.h>

#include <string>

#include "backend.h"
#include "picture_file.h"

extern "C" {
// From web_backend.js.
int  web_open(const char* title, char* reason, size_t size);
void web_present(const uint32_t* pixels, int width, int height);
void web_wake(void);
void web_save_name(const char* program, char* name, size_t size);
void web_download(const char* bytes, size_t size, const char* name);
void web_print(int hundredths);
void web_copy(const char* bytes, size_t size, char* why, size_t why_size);
void web_tell(const char* line, int done);
}

namespace {

// The kit's lines go to the page's console, which shows what was done apart from what failed.
bool telling_done = false;

void to_console(const char* line) { web_tell(line, telling_done ? 1 : 0); }

void tell_done(const std::string& text) {
    telling_done = true;
    core_tell(text.c_str());
    telling_done = false;
}

// The canvas's pixels as its ImageData holds them (the bytes red, green, blue, opaque), which the
// page's script hands to the canvas where they are: made here, the conversion takes a fraction of
// what a script's loop over them takes before the browser has optimised it.
uint32_t canvas_pixels[KIT_WIDTH * KIT_HEIGHT];
uint32_t canvas_colours[16];

// Why the browser refused the last copy, written by the page's script.
char copy_why[512];

// The picture shown, as the kit's PNG file: what a save downloads and a copy puts on the
// clipboard.
std::string shown_png() {
    core_refresh();
    return png_file(core_picture(), KIT_WIDTH, KIT_HEIGHT, core_palette, 16);
}

}  // namespace

extern "C" const char* backend_program_name(void) { return KIT_PROGRAM_NAME; }

extern "C" void backend_prepare(void) { core_error_output = to_console; }

// The canvas starts black, as the picture does: the first frame is the first to show a pixel.
extern "C" bool backend_open(char* reason, size_t size) {
    for (int i = 0; i < 16; ++i) {
        const auto channel = [i](int c) { return static_cast<uint32_t>(core_palette[i][c]); };
        canvas_colours[i]  = channel(0) | channel(1) << 8 | channel(2) << 16 | 0xffU << 24;
    }
    return web_open(core_title, reason, size) != 0;
}

extern "C" bool backend_present(const uint8_t* picture, char*, size_t) {
    for (int i = 0; i < KIT_WIDTH * KIT_HEIGHT; ++i)
        canvas_pixels[i] = canvas_colours[picture[i] & 15];
    web_present(canvas_pixels, KIT_WIDTH, KIT_HEIGHT);
    return true;
}

extern "C" void backend_wake(void) { web_wake(); }

// The browser's event loop is the window loop: the canvas is there as soon as it is drawn on.
extern "C" bool host_start(void) {
    char reason[512] = "";
    if (backend_open(reason, sizeof reason)) return true;
    core_say("cannot start graphics", reason);
    return false;
}

// A key of the page, as its script reads it, or one of its buttons: to the one shortcut table.
extern "C" EMSCRIPTEN_KEEPALIVE int web_key(int meaning, int modifiers, int repeat) {
    return core_shortcut(static_cast<char>(meaning), static_cast<unsigned>(modifiers), repeat != 0);
}

// The page's animation frame after a backend_wake.
extern "C" EMSCRIPTEN_KEEPALIVE void web_frame(void) {
    if (core_dirty()) core_refresh();
}

// The browser, not the kit, knows what its downloads folder holds: a name of the save's own time
// is one the browser writes as it is, whatever the page's origin, tabs and storage.
extern "C" void host_save(void) {
    char name[512];
    web_save_name(backend_program_name(), name, sizeof name);
    const std::string png = shown_png();
    web_download(png.data(), png.size(), name);
    tell_done(std::string("saved ") + name + " to the browser's downloads");
}

extern "C" void host_print(int hundredths, bool) {
    char wide[32];
    core_width_text(hundredths, wide, sizeof wide);
    core_refresh();
    tell_done(std::string("printing ") + wide + " through the browser");
    web_print(hundredths);
}

// The browser's clipboard answers later: web_copied says how it went, and why not in copy_why.
extern "C" void host_copy(void) {
    const std::string png = shown_png();
    web_copy(png.data(), png.size(), copy_why, sizeof copy_why);
}

extern "C" EMSCRIPTEN_KEEPALIVE void web_copied(int done) {
    if (done != 0) {
        tell_done("copied the picture to the clipboard");
    } else {
        core_say("cannot copy the picture", copy_why);
    }
}
