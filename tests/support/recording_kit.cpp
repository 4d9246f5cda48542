// A stand-in graphics kit that records calls and keeps a 640x480 screen in memory.
#include "recording_kit.h"

#include <cstdio>

#include "graphics.h"

namespace {

std::vector<KitCall> log;
int                  screen[480][640];
int                  start_outcome = grOk;
int                  outcome       = grOk;

void record(KitCall call) {
    // The offset is -1 when standard input cannot seek, as with a pipe.
    call.input_offset = std::ftell(stdin);
    log.push_back(call);
}

}  // namespace

namespace recording_kit {

void reset(int outcome_after_start) {
    log.clear();
    for (auto& row : screen) {
        for (int& p : row) p = BLACK;
    }
    start_outcome = outcome_after_start;
    outcome       = grOk;
}

// Refers to the live log: later kit calls add to it and reset empties it.
const std::vector<KitCall>& calls() { return log; }

int pixel(int x, int y) { return screen[y][x]; }

}  // namespace recording_kit

extern "C" void initgraph(int* graphdriver, int* graphmode, const char*) {
    // Logged before the writes below, so the log keeps the driver and mode the caller passed.
    record({KitCall::initgraph, *graphdriver, *graphmode});
    *graphdriver = VGA;
    *graphmode   = VGAHI;
    // The outcome given to reset counts only from here; a graphresult before initgraph returns
    // grOk.
    outcome      = start_outcome;
}

extern "C" int graphresult(void) {
    record({KitCall::graphresult});
    const int last = outcome;
    // Reading clears the outcome: after a failed start, a second graphresult returns grOk.
    outcome        = grOk;
    return last;
}

extern "C" void putpixel(int x, int y, int color) {
    record({KitCall::putpixel, x, y, color});
    // A pixel outside, such as x = 640, is logged but leaves the screen unchanged.
    if (x >= 0 && x < 640 && y >= 0 && y < 480) screen[y][x] = color;
}

extern "C" void restorecrtmode(void) { record({KitCall::restorecrtmode}); }
