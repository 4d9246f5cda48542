// The kit's window in a web browser: a canvas on the page, served by the browser's own event
// loop, so that this backend is the host as well. The page's script (web_backend.js) draws, hears
// the keys and hands over saved and printed pictures; this file is the kit's side of it.
#include <emscripten.h>

#include <string>

#include "backend.h"
#include "picture_file.h"

extern "C" {
// From web_backend.js.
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
    return web_open(core_title, core_palette, reason, size) != 0 &&
           backend_present(core_picture(), reason, size);
}

extern "C" bool backend_present(const uint8_t* picture, char*, size_t) {
    web_present(picture);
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

// A key of the page, as its script reads it: to the one shortcut table.
extern "C" EMSCRIPTEN_KEEPALIVE int web_key(int meaning, int modifiers, int repeat) {
    return core_shortcut(static_cast<char>(meaning), static_cast<unsigned>(modifiers), repeat != 0);
}

// The page's animation frame after a backend_wake.
extern "C" EMSCRIPTEN_KEEPALIVE void web_frame(void) {
    if (core_dirty()) core_refresh();
}

extern "C" void host_save(void) {
    char name[512];
    core_saved_name(++saves, name, sizeof name);
    core_refresh();
    const std::string png = png_file(core_picture(), KIT_WIDTH, KIT_HEIGHT, core_palette, 16);
    web_download(png.data(), png.size(), name);
    core_tell((std::string("saved ") + name + " to the browser's downloads").c_str());
}

extern "C" void host_print(int hundredths, bool) {
    char wide[32];
    core_width_text(hundredths, wide, sizeof wide);
    core_refresh();
    core_tell((std::string("printing ") + wide + " through the browser").c_str());
    web_print(hundredths);
}

// To be built: the picture through the browser's Clipboard API.
extern "C" void host_copy(void) {
    core_tell("cannot copy the picture: this page has no clipboard yet");
}
