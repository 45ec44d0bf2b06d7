// What the copy-to-pixels benchmarks share: the pixels a row of numora's window must show
// for a text, drawn from the font's glyph cells, and whether the window shows them now.
#pragma once

#include "util/bitmap.h"
#include "xclient.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace numora::benchx11 {

inline double millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The glyph cells of the font, to know the pixels a row of text must show.
struct GlyphFont {
    std::vector<std::uint8_t> rows;
    int width = 0;
    int height = 0;
    std::uint32_t at(int x, int y) const
    {
        const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
        const std::size_t i = static_cast<std::size_t>(height - 1 - y) * stride + static_cast<std::size_t>(x) * 3;
        return std::uint32_t{rows.at(i + 2)} << 16 | std::uint32_t{rows.at(i + 1)} << 8 | rows.at(i);
    }
};

// Reads the font file into font; false when it is no font numora could read either.
inline bool loadGlyphFont(const std::string& fontFile, GlyphFont& font)
{
    numora::BitmapFile file = numora::readBitmapFile(fontFile);
    if (file.empty() || !numora::convertTo24Bit(file.pixelData(), file.colourTable(), file.bitCount,
                                                file.width, file.height, font.rows))
        return false;
    font.width = file.width;
    font.height = std::abs(file.height);
    return true;
}

// The 120 x 8 pixels of one text row as numora must draw it.
inline std::vector<std::uint32_t> expectedRow(const GlyphFont& font, const std::string& text)
{
    std::vector<std::uint32_t> pixels(120 * 8, 0x7F9F00);
    for (std::size_t c = 0; c < text.size() && c < 20; ++c) {
        auto glyph = static_cast<unsigned char>(text[c]);
        for (int dy = 0; dy < 8; ++dy)
            for (int dx = 0; dx < 6; ++dx)
                pixels[static_cast<std::size_t>(dy) * 120 + c * 6 + static_cast<std::size_t>(dx)] =
                    font.at(glyph % 16 * 8 + dx, glyph / 16 * 8 + dy);
    }
    return pixels;
}

// Whether the row shows the pixels. A compositor leaves its pointer where it likes, often
// over the window: a row under it is underlined, its bottom line black.
inline bool rowShows(Window window, int row, const std::vector<std::uint32_t>& expected)
{
    XImage* image = XGetImage(display, window, 5, 5 + row * 8, 120, 8, AllPlanes, ZPixmap);
    if (!image)
        return false;
    bool underlined = true;
    for (int x = 0; x < 120 && underlined; ++x)
        underlined = (XGetPixel(image, x, 7) & 0xFFFFFF) == 0;
    bool same = true;
    for (int y = 0; y < (underlined ? 7 : 8) && same; ++y)
        for (int x = 0; x < 120 && same; ++x)
            same = (XGetPixel(image, x, y) & 0xFFFFFF) == expected[static_cast<std::size_t>(y) * 120 + static_cast<std::size_t>(x)];
    XDestroyImage(image);
    return same;
}

} // namespace numora::benchx11
