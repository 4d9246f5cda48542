// A stand-in graphics kit, linked in place of the real one, that records every call.
#ifndef RECORDING_KIT_H
#define RECORDING_KIT_H

#include <vector>

struct KitCall {
    enum Kind { initgraph, graphresult, putpixel, restorecrtmode } kind;
    int  a            = 0;  // initgraph: driver passed; putpixel: x
    int  b            = 0;  // initgraph: mode passed; putpixel: y
    int  color        = 0;  // putpixel only
    long input_offset = 0;  // how far standard input had been read at the call
};

namespace recording_kit {

// Forgets all calls, clears the screen and makes the next graphresult after initgraph return
// `start_outcome`.
void reset(int start_outcome);

const std::vector<KitCall>& calls();

// Colour of pixel (x, y) of the 640x480 screen as the calls left it.
int pixel(int x, int y);

}  // namespace recording_kit

#endif  // RECORDING_KIT_H
