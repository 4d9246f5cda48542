// Reads a PNG file's pixels back, for tests that check saved pictures and screenshots.
#ifndef PNG_READ_H
#define PNG_READ_H

#include <cstdint>
#include <string>
#include <vector>

// The pixels of a PNG file as 0xRRGGBB, decoded by libpng; empty if it cannot be read.
std::vector<std::uint32_t> read_png(const std::string& path, int& width, int& height);

// Where the PNG file at `path` differs from the program's 640 x 480 picture, one pixel a pixel:
// its size or its first differing pixel; empty when it is the picture.
std::string png_difference_from_picture(const std::string& path);

#endif  // PNG_READ_H
