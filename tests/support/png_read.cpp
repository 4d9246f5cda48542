// PNG files decoded by libpng's simplified reader.
#include "png_read.h"

#include <png.h>

#include "picture.h"
#include "x11_screen.h"

std::vector<std::uint32_t> read_png(const std::string& path, int& width, int& height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return {};
    // This must come between the two read calls: the first fills in the file's own format, and the
    // second converts to the one set here. PNG_IMAGE_SIZE depends on it too, giving three bytes a
    // pixel.
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> rgb(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) == 0) return {};
    width  = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    std::vector<std::uint32_t> out(rgb.size() / 3);
    for (size_t i = 0; i < out.size(); ++i) {
        out[i] =
            static_cast<std::uint32_t>(rgb[3 * i] << 16 | rgb[3 * i + 1] << 8 | rgb[3 * i + 2]);
    }
    return out;
}

std::string png_difference_from_picture(const std::string& path) {
    int        width = 0, height = 0;
    const auto pixels = read_png(path, width, height);
    // read_png() sets the size only after a complete decode, so an unreadable file is reported
    // here as 0x0 and its empty pixels are never compared.
    if (width != picture::width || height != picture::height) {
        return path + " is " + std::to_string(width) + "x" + std::to_string(height);
    }
    return first_difference_at_scale(pixels, picture::painted(), 1);
}
