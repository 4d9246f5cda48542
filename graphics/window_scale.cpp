// The window's whole-number scale, from what a desktop says of its density: a ratio of device
// pixels to the desktop's own, a DPI, or the texts X11 desktops leave in their settings.
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "graphics_backend.h"

namespace {

// A whole text as a finite number; false for an empty, partial or out-of-range one.
bool number_in(const char* text, double& value) {
    if (text == nullptr) return false;
    while (*text == ' ' || *text == '\t') ++text;
    if (*text == '\0') return false;
    char* end = nullptr;
    errno     = 0;
    value     = std::strtod(text, &end);
    while (*end == ' ' || *end == '\t') ++end;
    return *end == '\0' && errno == 0 && std::isfinite(value);
}

}  // namespace

extern "C" int kit_scale_from_factor(double factor) {
    if (!std::isfinite(factor) || factor < 1) return 1;
    if (factor >= KIT_MAX_SCALE) return KIT_MAX_SCALE;
    return static_cast<int>(std::floor(factor));
}

extern "C" int kit_scale_from_dpi(double dpi) { return kit_scale_from_factor(dpi / 96); }

extern "C" int kit_scale_from_x11_texts(const char* xft_dpi, const char* gdk_scale) {
    double value = 0;
    // GDK_SCALE overrides the resource database, as in GTK; a value below 1 counts as unset.
    if (number_in(gdk_scale, value) && value >= 1) return kit_scale_from_factor(value);
    if (number_in(xft_dpi, value)) return kit_scale_from_dpi(value);
    return 1;
}
