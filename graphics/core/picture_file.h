// Pictures of colour indices as the bytes of a PNG or a BMP file: the kit's saved, printed and
// downloaded pictures.
#ifndef PICTURE_FILE_H
#define PICTURE_FILE_H

#include <cstdint>
#include <string>

// `pixels` holds width x height colour indices row by row, each below `colours`; `palette` gives
// each colour's red, green and blue. Both return the whole file.

// An 8-bit palette PNG, compressed with zlib.
std::string png_file(const std::uint8_t* pixels, int width, int height,
                     const std::uint8_t (*palette)[3], int colours);

// An uncompressed 8-bit BMP with a palette of `colours` entries.
std::string bmp_file(const std::uint8_t* pixels, int width, int height,
                     const std::uint8_t (*palette)[3], int colours);

#endif  // PICTURE_FILE_H
