// Finding the program's picture in a compositor's screenshot, and what a screenshot shows of it.
#ifndef SCREENSHOT_PICTURE_H
#define SCREENSHOT_PICTURE_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "x11_screen.h"

// A screenshot: its pixels row by row as 0xRRGGBB.
struct Shot {
    std::vector<std::uint32_t> pixels;
    int                        width = 0, height = 0;
};

// Where `shot` shows the picture whose drawing area starts at its black top-left, each picture
// pixel a uniform `scale` x `scale` block of exactly its colour: empty on success, with its
// place in `where`; else the last difference seen.
std::string find_picture(const Shot& shot, int scale, Geometry& where);

// What a screenshot shows of the field (the 299 x 199 picture pixels from (1, 1)), found from its
// yellow first pixel wherever the compositor placed or resampled it: its size in device pixels,
// how many of its pixels have none of the 16 colours, and the widths and heights of its blocks
// (device columns and rows between two changes) as "1:150 2:149". Empty `size` if not found.
struct FieldSeen {
    std::string size, widths, heights;
    long        off_palette = 0;
};
FieldSeen field_seen(const Shot& shot);

// Waits up to `seconds`, and less as GiveUp says, for `take` to give a shot showing the picture
// at `scale`; returns the last difference, empty on success.
std::string wait_for_shot(const std::function<Shot()>& take, int scale, Geometry& where,
                          const Due& due, double seconds = 10);

// Whether the compositor that `client` reaches answers a client's round trips (weston-info's)
// within 60 s.
struct ChildOptions;
bool answers(const ChildOptions& client);

#endif  // SCREENSHOT_PICTURE_H
