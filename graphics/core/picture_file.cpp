// PNG and BMP files from colour indices, with zlib as the only library.
#include "picture_file.h"

#include <zlib.h>

#include <stdexcept>
#include <vector>

namespace {

void put_be32(std::string& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
}

void put_le(std::string& out, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A PNG chunk: length, type, data, and the CRC of type and data.
void put_chunk(std::string& out, const char (&type)[5], const std::string& data) {
    put_be32(out, static_cast<std::uint32_t>(data.size()));
    const size_t start = out.size();
    out.append(type, 4);
    out += data;
    const auto* crc_from = reinterpret_cast<const Bytef*>(out.data() + start);
    put_be32(out,
             static_cast<std::uint32_t>(crc32(0, crc_from, static_cast<uInt>(out.size() - start))));
}

}  // namespace

std::string png_file(const std::uint8_t* pixels, int width, int height,
                     const std::uint8_t (*palette)[3], int colours) {
    std::string header;
    put_be32(header, static_cast<std::uint32_t>(width));
    put_be32(header, static_cast<std::uint32_t>(height));
    // 8 bits a pixel, colour type 3 (palette), default compression and filter, no interlace.
    header += std::string("\x08\x03\x00\x00\x00", 5);

    std::string plte;
    for (int i = 0; i < colours; ++i) plte.append(reinterpret_cast<const char*>(palette[i]), 3);

    // Each row is preceded by its filter type, 0 (none): indices compress well as they are.
    const size_t              row = static_cast<size_t>(width);
    std::vector<std::uint8_t> raw;
    raw.reserve((row + 1) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);
        raw.insert(raw.end(), pixels + static_cast<size_t>(y) * row,
                   pixels + static_cast<size_t>(y + 1) * row);
    }
    uLongf             packed_size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<Bytef> packed(packed_size);
    if (compress2(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw.size()), 9) !=
        Z_OK) {
        throw std::runtime_error("zlib cannot compress the picture");
    }

    std::string out("\x89PNG\r\n\x1a\n", 8);
    put_chunk(out, "IHDR", header);
    put_chunk(out, "PLTE", plte);
    put_chunk(out, "IDAT", std::string(reinterpret_cast<const char*>(packed.data()), packed_size));
    put_chunk(out, "IEND", "");
    return out;
}

std::string bmp_file(const std::uint8_t* pixels, int width, int height,
                     const std::uint8_t (*palette)[3], int colours) {
    const std::uint32_t stride = (static_cast<std::uint32_t>(width) + 3u) & ~3u;
    const std::uint32_t offset = 14u + 40u + 4u * static_cast<std::uint32_t>(colours);
    const std::uint32_t size   = stride * static_cast<std::uint32_t>(height);
    std::string         out;
    out.reserve(offset + size);
    // File header: "BM", file size, two reserved words, offset of the pixels.
    out += "BM";
    put_le(out, offset + size, 4);
    put_le(out, 0, 4);
    put_le(out, offset, 4);
    // Info header: a bottom-up 8-bit picture, uncompressed, 2835 pixels a metre (72 dpi).
    put_le(out, 40, 4);
    put_le(out, static_cast<std::uint32_t>(width), 4);
    put_le(out, static_cast<std::uint32_t>(height), 4);
    put_le(out, 1, 2);
    put_le(out, 8, 2);
    put_le(out, 0, 4);
    put_le(out, size, 4);
    put_le(out, 2835, 4);
    put_le(out, 2835, 4);
    put_le(out, static_cast<std::uint32_t>(colours), 4);
    put_le(out, 0, 4);
    for (int i = 0; i < colours; ++i) {
        // Blue, green, red, reserved.
        out += static_cast<char>(palette[i][2]);
        out += static_cast<char>(palette[i][1]);
        out += static_cast<char>(palette[i][0]);
        out += '\0';
    }
    for (int y = height - 1; y >= 0; --y) {
        out.append(reinterpret_cast<const char*>(pixels) + static_cast<size_t>(y * width),
                   static_cast<size_t>(width));
        out.append(stride - static_cast<std::uint32_t>(width), '\0');
    }
    return out;
}
