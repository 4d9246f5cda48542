// Finds the picture in a compositor's screenshot, as the window tests read it back.
#include "screenshot_picture.h"

#include <chrono>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "child_process.h"
#include "picture.h"

// Goes through every top-left corner at which the whole scaled picture still fits, tests four
// pixels there, and only then compares the full area pixel for pixel. wait_for_shot repeats this
// search on fresh shots until it matches; field_seen instead measures what is there, so it also
// copes with blocks of uneven size.
std::string find_picture(const Shot& shot, int scale, Geometry& where) {
    const int w = shot.width, h = shot.height, s = scale;
    const int wide = picture::width * s, high = picture::height * s;
    auto      at = [&](int x, int y) { return shot.pixels[static_cast<size_t>(y * w + x)]; };
    // The drawing area's top-left: black, with the field's first pixel (yellow) inside it.
    const std::uint32_t corner = palette_rgb[picture::field(1, 1)];
    std::string         diff   = "the picture's corner is nowhere on the screen";
    for (int y = 0; y + high <= h; ++y) {
        for (int x = 0; x + wide <= w; ++x) {
            // The two pixels just before the yellow block pin its edges. At scale 2 the yellow
            // must begin at (x + 2, y + 2) with black at (x + 1, y + 2) and (x + 2, y + 1), so a
            // corner one pixel off is rejected.
            if (at(x + s, y + s) != corner || at(x, y) != 0 || at(x + s, y + s - 1) != 0 ||
                at(x + s - 1, y + s) != 0) {
                continue;
            }
            std::vector<std::uint32_t> area;
            area.reserve(static_cast<size_t>(wide * high));
            for (int r = 0; r < high; ++r) {
                const auto row = shot.pixels.begin() + (y + r) * w + x;
                area.insert(area.end(), row, row + wide);
            }
            diff  = first_difference_at_scale(area, picture::painted(), s);
            where = {x, y, wide, high};
            if (diff.empty()) return diff;
        }
    }
    return diff;
}

FieldSeen field_seen(const Shot& shot) {
    const int w = shot.width, h = shot.height;
    auto      at = [&](int x, int y) {
        // Outside the shot gives a colour that is neither black nor yellowish, so the screen's
        // edge never passes for the black around the field.
        return x < 0 || y < 0 || x >= w || y >= h ? 0x123456u
                                                       : shot.pixels[static_cast<size_t>(y * w + x)];
    };
    // A range rather than the exact palette colour, since resampling may shift it: 0xFFFF55
    // passes, with blue at 85.
    auto yellowish = [](std::uint32_t c) {
        return (c >> 16) >= 200 && ((c >> 8) & 255) >= 200 && (c & 255) <= 150;
    };
    // The field's first pixel: black to its left, above it and on the diagonal.
    int x0 = -1, y0 = -1;
    for (int y = 1; y < h && x0 < 0; ++y) {
        for (int x = 1; x < w; ++x) {
            if (yellowish(at(x, y)) && at(x - 1, y) == 0 && at(x, y - 1) == 0 &&
                at(x - 1, y - 1) == 0 && at(x + 1, y - 1) == 0) {
                x0 = x;
                y0 = y;
                break;
            }
        }
    }
    FieldSeen seen;
    if (x0 < 0) return seen;
    // To the first three black pixels in a row (the field has no black).
    auto black3 = [&](int x, int y, int dx, int dy) {
        return at(x, y) == 0 && at(x + dx, y + dy) == 0 && at(x + 2 * dx, y + 2 * dy) == 0;
    };
    // Both ends are exclusive, so xe - x0 is the width. Without black after the field, the walk
    // stops at the shot's edge.
    int xe = x0, ye = y0;
    while (xe < w && !black3(xe, y0 + 2, 1, 0)) ++xe;
    while (ye < h && !black3(x0 + 2, ye, 0, 1)) ++ye;
    const std::set<std::uint32_t> palette(std::begin(palette_rgb), std::end(palette_rgb));
    for (int y = y0; y < ye; ++y) {
        for (int x = x0; x < xe; ++x) seen.off_palette += palette.count(at(x, y)) == 0 ? 1 : 0;
    }
    // The runs between device columns (rows) that differ from the one before.
    auto runs = [&](bool columns) {
        std::map<int, int> count;
        const int          from = columns ? x0 : y0, to = columns ? xe : ye;
        int                last = from;
        for (int i = from + 1; i <= to; ++i) {
            // The end counts as a change, which closes the last run and keeps the loop below from
            // reading past the field.
            bool changed = i == to;
            for (int j = columns ? y0 : x0; j < (columns ? ye : xe) && !changed; ++j) {
                changed = columns ? at(i, j) != at(i - 1, j) : at(j, i) != at(j, i - 1);
            }
            if (changed) {
                ++count[i - last];
                last = i;
            }
        }
        std::ostringstream text;
        for (const auto& [size, n] : count)
            text << (text.tellp() > 0 ? " " : "") << size << ":" << n;
        return text.str();
    };
    seen.size    = std::to_string(xe - x0) + "x" + std::to_string(ye - y0);
    seen.widths  = runs(true);
    seen.heights = runs(false);
    return seen;
}

std::string wait_for_shot(const std::function<Shot()>& take, int scale, Geometry& where,
                          const Due& due, double seconds) {
    const auto  end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    GiveUp      give_up(due);
    std::string diff = "no screenshot";
    do {
        const Shot shot = take();
        // An empty shot leaves the last real difference in place for the report.
        if (!shot.pixels.empty()) {
            diff = find_picture(shot, scale, where);
            if (diff.empty()) return diff;
        }
        if (give_up.now(shot.pixels)) return diff + ", unchanged for 2 s since the picture was due";
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < end);
    return diff;
}

// Starts a new client for each try, as one that failed has exited. The 60 s limit when a try may
// begin, not how long the last one takes.
bool answers(const ChildOptions& client) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    do {
        ChildProcess info("/usr/bin/weston-info", client);
        if (exited_with(info.wait(30), 0)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < end);
    return false;
}
