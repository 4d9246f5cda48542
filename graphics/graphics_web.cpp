// The kit's window in a web browser: a canvas on the page, served by the browser's own event
// loop. The page's script (graphics_web.js) draws, hears the keys and hands over saved and
// printed pictures; this file is the kit's side of it.
#include <emscripten.h>

#include <string>

#include "graphics_backend.h"
#include "picture_file.h"

extern "C" {
// From graphics_web.js.
int  web_open(const char* title, const uint8_t (*palette)[3], char* reason, size_t size);
void web_present(const uint8_t* picture);
void web_wake(void);
void web_download(const char* bytes, size_t size, const char* name);
void web_print(int hundredths);
}

namespace {

// Downloads are counted in the page: the browser, not the kit, knows what its folder holds.
int saves = 0;

}  // namespace

extern "C" const char* backend_program_name(void) { return KIT_PROGRAM_NAME; }

extern "C" void backend_prepare(void) {}

extern "C" bool backend_open(char* reason, size_t size) {
    return web_open(kit_title, kit_palette, reason, size) != 0 &&
           backend_present(kit_picture(), reason, size);
}

extern "C" bool backend_present(const uint8_t* picture, char*, size_t) {
    web_present(picture);
    return true;
}

extern "C" void backend_wake(void) { web_wake(); }

// The browser's event loop is the window loop: the canvas is there as soon as it is drawn on.
extern "C" bool loop_start(void) {
    char reason[512] = "";
    if (backend_open(reason, sizeof reason)) return true;
    kit_say("cannot start graphics", reason);
    return false;
}

// The page's animation frame after a backend_wake.
extern "C" EMSCRIPTEN_KEEPALIVE void web_frame(void) {
    if (kit_dirty()) kit_refresh();
}

extern "C" EMSCRIPTEN_KEEPALIVE void kit_save(void) {
    char name[512];
    kit_saved_name(++saves, name, sizeof name);
    kit_refresh();
    const std::string png = png_file(kit_picture(), KIT_WIDTH, KIT_HEIGHT, kit_palette, 16);
    web_download(png.data(), png.size(), name);
    kit_tell((std::string("saved ") + name + " to the browser's downloads").c_str());
}

extern "C" EMSCRIPTEN_KEEPALIVE void kit_print(int hundredths, bool) {
    char wide[32];
    kit_width_text(hundredths, wide, sizeof wide);
    kit_refresh();
    kit_tell((std::string("printing ") + wide + " through the browser").c_str());
    web_print(hundredths);
}
