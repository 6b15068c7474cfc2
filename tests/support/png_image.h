// Pictures the renderers wrote, read back for the tests with libpng: the
// pixels as 8-bit RGBA rows.
#pragma once

#include <array>
#include <string>
#include <vector>

struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels;  // width x height x 4, row after row

    std::array<int, 4> at(int x, int y) const
    {
        const unsigned char* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
};

// Reads a PNG file of any colour type into RGBA; an empty image (0 x 0)
// when it cannot be read, with the reason in why.
RgbaImage readPng(const std::string& path, std::string* why = nullptr);
