// The picture the program must paint, as checked in under tests/data, and comparison with it.
#ifndef PICTURE_H
#define PICTURE_H

#include <string>
#include <vector>

namespace picture {

constexpr int width  = 640;  // the kit's surface
constexpr int height = 480;

// Colour indices of a whole surface, row by row.
using Surface = std::vector<int>;

// Colour of field pixel (x, y), x 1 to 299 and y 1 to 199, as tests/data/intensite_field.txt
// holds it; -1 outside the field.
int field(int x, int y);

// The surface as the program leaves it: the field, black around it.
const Surface& painted();

// A surface of one colour.
Surface filled(int colour);

// The first pixel, row by row, where `got` differs from `expected`, as
// "pixel (x, y) is G, expected E"; empty when they agree.
std::string first_difference(const Surface& got, const Surface& expected);

}  // namespace picture

#endif  // PICTURE_H
