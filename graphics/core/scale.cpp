// The window's whole-number scale, the one rule of every platform: from what a desktop says of its
// density, then as large as the screen's room allows.
#include <cmath>

#include "backend.h"

extern "C" int core_scale_from_factor(double factor) {
    if (!std::isfinite(factor) || factor < 1) return 1;
    if (factor >= static_cast<double>(KIT_MAX_SCALE)) return KIT_MAX_SCALE;
    return static_cast<int>(std::floor(factor));
}

extern "C" int core_scale_from_dpi(double dpi) { return core_scale_from_factor(dpi / 96); }

extern "C" int core_scale_to_fit(int scale, int room_width, int room_height, int frame_width,
                                 int frame_height) {
    // In 64 bits: a room or frame of any int, times a scale up to the cap, cannot overflow.
    const auto fits = [&](int s) {
        const long long wide = static_cast<long long>(KIT_WIDTH) * s + frame_width;
        const long long high = static_cast<long long>(KIT_HEIGHT) * s + frame_height;
        return (room_width <= 0 || wide <= room_width) && (room_height <= 0 || high <= room_height);
    };
    int s = scale < 1 ? 1 : scale > KIT_MAX_SCALE ? KIT_MAX_SCALE : scale;
    while (s > 1 && !fits(s)) --s;
    return s;
}
