// Reading PNG files through libpng's simplified interface.
#include "support/png_image.h"

#include <png.h>

#include <cstring>

// Reads in libpng's two steps, first the header for the size, then the pixels. The result is
// filled only after both succeed, so either failure returns it still 0 x 0.
RgbaImage readPng(const std::string& path, std::string* why)
{
    RgbaImage result;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        if (why)
            *why = image.message;
        return result;
    }
    // Set before PNG_IMAGE_SIZE, which depends on it: at 4 bytes a pixel, 10 x 5 needs 200.
    image.format = PNG_FORMAT_RGBA;
    std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0) {
        if (why)
            *why = image.message;
        png_image_free(&image);
        return result;
    }
    result.width = static_cast<int>(image.width);
    result.height = static_cast<int>(image.height);
    result.pixels = std::move(pixels);
    return result;
}
