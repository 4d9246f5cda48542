// The kit's PNG and BMP bytes, taken apart by hand field by field, and writing them out.
#include "picture_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The kit's 16 colours, written out again here so that a wrong entry there shows.
constexpr std::uint8_t palette[16][3] = {
    {0, 0, 0},       {0, 0, 128},     {0, 128, 0},     {0, 128, 128},
    {128, 0, 0},     {128, 0, 128},   {128, 128, 0},   {192, 192, 192},
    {128, 128, 128}, {128, 128, 255}, {128, 255, 128}, {128, 255, 255},
    {255, 128, 128}, {255, 128, 255}, {255, 255, 0},   {255, 255, 255},
};

struct Size {
    int width, height;
};
// The kit's own size, and one whose BMP rows need three bytes of padding.
constexpr Size sizes[] = {{640, 480}, {5, 4}};

// Every colour, in a pattern that tells rows and columns apart.
std::vector<std::uint8_t> test_picture(Size s) {
    std::vector<std::uint8_t> p;
    for (int y = 0; y < s.height; ++y) {
        for (int x = 0; x < s.width; ++x) p.push_back(static_cast<std::uint8_t>((x + 5 * y) % 16));
    }
    return p;
}

std::uint32_t be32(const std::string& f, size_t at) {
    std::uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<std::uint8_t>(f.at(at + i));
    return v;
}

std::uint32_t le(const std::string& f, size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) {
        v = v << 8 | static_cast<std::uint8_t>(f.at(at + static_cast<size_t>(i)));
    }
    return v;
}

struct Chunk {
    std::string type, data;
};

// The chunks of a PNG file after its signature; "bad CRC" as the type of a damaged one.
std::vector<Chunk> chunks(const std::string& f) {
    std::vector<Chunk> out;
    for (size_t at = 8; at + 12 <= f.size();) {
        const size_t      length = be32(f, at);
        const std::string typed  = f.substr(at + 4, 4 + length);
        const auto*       bytes  = reinterpret_cast<const Bytef*>(typed.data());
        const auto        crc    = crc32(0, bytes, static_cast<uInt>(typed.size()));
        const bool        sound  = at + 12 + length <= f.size() && crc == be32(f, at + 8 + length);
        out.push_back({sound ? typed.substr(0, 4) : "bad CRC", typed.substr(4)});
        at += 12 + length;
    }
    return out;
}

std::string palette_bytes(int colours) {
    std::string p;
    for (int i = 0; i < colours; ++i) p.append(reinterpret_cast<const char*>(palette[i]), 3);
    return p;
}

TEST(picture_file, png_holds_the_whole_palette_and_every_index_unfiltered) {
    for (const Size s : sizes) {
        SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height));
        const auto        pixels = test_picture(s);
        const std::string f      = png_file(pixels.data(), s.width, s.height, palette, 16);
        ASSERT_EQ(f.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
        const auto c = chunks(f);
        ASSERT_EQ(c.size(), 4u);
        EXPECT_EQ(c[0].type, "IHDR");
        EXPECT_EQ(c[1].type, "PLTE");
        EXPECT_EQ(c[2].type, "IDAT");
        EXPECT_EQ(c[3].type, "IEND");
        EXPECT_EQ(c[3].data, "");
        // Width, height, then 8 bits of palette index a pixel, no interlace.
        ASSERT_EQ(c[0].data.size(), 13u);
        EXPECT_EQ(be32(c[0].data, 0), static_cast<std::uint32_t>(s.width));
        EXPECT_EQ(be32(c[0].data, 4), static_cast<std::uint32_t>(s.height));
        EXPECT_EQ(c[0].data.substr(8), std::string("\x08\x03\x00\x00\x00", 5));
        EXPECT_EQ(c[1].data, palette_bytes(16)) << "a palette of " << c[1].data.size() / 3;
        // Each row: filter type 0, then the row's indices as they are.
        std::string expected;
        for (int y = 0; y < s.height; ++y) {
            expected += '\0';
            expected.append(pixels.begin() + y * s.width, pixels.begin() + (y + 1) * s.width);
        }
        std::string raw(expected.size() + 1, '\0');
        uLongf      raw_size = static_cast<uLongf>(raw.size());
        ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(raw.data()), &raw_size,
                             reinterpret_cast<const Bytef*>(c[2].data.data()),
                             static_cast<uLong>(c[2].data.size())),
                  Z_OK);
        raw.resize(raw_size);
        EXPECT_TRUE(raw == expected) << "the rows differ";
    }
}

// The X11 clipboard hands the PNG over in one request, which every X server takes up to 256 KiB
// long: a picture of 16 colours in noise, the least compressible there is, stays well within.
TEST(picture_file, png_of_any_640x480_picture_fits_in_one_x_request) {
    std::vector<std::uint8_t> noise(640 * 480);
    std::uint32_t             state = 1;
    for (auto& p : noise) {
        state = state * 1664525u + 1013904223u;
        p     = static_cast<std::uint8_t>(state >> 28);
    }
    EXPECT_LT(png_file(noise.data(), 640, 480, palette, 16).size(), 200u * 1024u);
}

TEST(picture_file, bmp_is_bottom_up_with_the_whole_palette_and_rows_padded_to_4_bytes) {
    for (const Size s : sizes) {
        SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height));
        const auto          pixels = test_picture(s);
        const std::string   f      = bmp_file(pixels.data(), s.width, s.height, palette, 16);
        const std::uint32_t stride = (static_cast<std::uint32_t>(s.width) + 3) / 4 * 4;
        const std::uint32_t offset = 14 + 40 + 16 * 4;
        ASSERT_EQ(f.size(), offset + stride * static_cast<std::uint32_t>(s.height));
        EXPECT_EQ(f.substr(0, 2), "BM");
        EXPECT_EQ(le(f, 2, 4), f.size());
        EXPECT_EQ(le(f, 10, 4), offset);
        EXPECT_EQ(le(f, 14, 4), 40u);
        EXPECT_EQ(le(f, 18, 4), static_cast<std::uint32_t>(s.width));
        // A positive height: the bottom row comes first.
        EXPECT_EQ(le(f, 22, 4), static_cast<std::uint32_t>(s.height));
        EXPECT_EQ(le(f, 26, 2), 1u);
        EXPECT_EQ(le(f, 28, 2), 8u);
        EXPECT_EQ(le(f, 30, 4), 0u) << "compressed";
        EXPECT_EQ(le(f, 34, 4), stride * static_cast<std::uint32_t>(s.height));
        EXPECT_EQ(le(f, 46, 4), 16u) << "colours used";
        std::string colours;
        for (const auto& rgb : palette) {
            colours += {static_cast<char>(rgb[2]), static_cast<char>(rgb[1]),
                        static_cast<char>(rgb[0]), '\0'};
        }
        EXPECT_EQ(f.substr(54, 64), colours);
        std::string rows;
        for (int y = s.height - 1; y >= 0; --y) {
            rows.append(pixels.begin() + y * s.width, pixels.begin() + (y + 1) * s.width);
            rows.append(stride - static_cast<std::uint32_t>(s.width), '\0');
        }
        EXPECT_TRUE(f.substr(offset) == rows) << "the rows differ";
    }
}

}  // namespace
