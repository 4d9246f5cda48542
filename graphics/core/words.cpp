// The kit's names and words, the same on every platform: the window's title and colours, the
// lines it says on stderr, the names of saved pictures and the widths of prints.
#include <cstdarg>
#include <cstdio>
#include <string>

#include "backend.h"

extern "C" {
const char* const core_title          = "Windows BGI";
const uint8_t     core_palette[16][3] = {
        {0, 0, 0},       {0, 0, 128},     {0, 128, 0},     {0, 128, 128},
        {128, 0, 0},     {128, 0, 128},   {128, 128, 0},   {192, 192, 192},
        {128, 128, 128}, {128, 128, 255}, {128, 255, 128}, {128, 255, 255},
        {255, 128, 128}, {255, 128, 255}, {255, 255, 0},   {255, 255, 255},
};
}

namespace {

void write_as_is(const char* line) { std::fputs(line, stderr); }

}  // namespace

extern "C" {
void (*core_error_output)(const char* line) = write_as_is;
}

extern "C" const char* core_program_name(const char* given) {
    // An empty name would save "-1.png" and start every line with ": ".
    return given != nullptr && given[0] != '\0' ? given : KIT_PROGRAM_NAME;
}

extern "C" void core_tell(const char* text) {
    const std::string line =
        std::string(core_program_name(backend_program_name())) + ": " + text + "\n";
    core_error_output(line.c_str());
}

extern "C" void core_say(const char* what, const char* detail) {
    const char* why = detail != nullptr && detail[0] != '\0' ? detail : "no reason given";
    core_tell((std::string(what) + ": " + why).c_str());
}

extern "C" void core_saved_name(int n, char* name, size_t size) {
    std::snprintf(name, size, "%s-%d.png", core_program_name(backend_program_name()), n);
}

extern "C" void core_width_text(int hundredths, char* text, size_t size) {
    const int whole = hundredths / 100, part = hundredths % 100;
    if (part == 0) {
        std::snprintf(text, size, "%d in wide", whole);
    } else if (part % 10 == 0) {
        std::snprintf(text, size, "%d.%d in wide", whole, part / 10);
    } else {
        std::snprintf(text, size, "%d.%02d in wide", whole, part);
    }
}

extern "C" bool core_reason(char* reason, size_t size, const char* format, ...) {
    if (reason == nullptr || size == 0) return false;
    std::va_list args;
    va_start(args, format);
    std::vsnprintf(reason, size, format, args);
    va_end(args);
    return false;
}
