// numora-xwdrows: reads numora's window from an xwd dump and prints what its text rows
// show, decoded with the window's own font, so that a shell script can check them.
//
//   numora-xwdrows FONT FILE [SCALE]
//
// FILE is an xwd dump (XWayland's windows) or a binary PPM (grim -t ppm, a screenshot of a
// native Wayland window). At SCALE N (default 1) the picture is numora's at N times the
// size, and each N x N block of it must be of one colour: a picture scaled up smoothly, or
// drawn smaller and blown up unevenly, is refused (exit status 3).
//
// Prints one line per text row, top down: the row's text as the font's glyph cells show
// it, trailing blanks cut, a cell that is no glyph as '?'. The row under the pointer is
// underlined; its line ends in a tab and "underlined" (the underline covers the cells'
// bottom line, so those are matched on the lines above it). Exit status 0; 2 when a file
// cannot be read or is not the window of numora (130 x 90 pixels at scale 1).
#include "util/bitmap.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr int frameWidth = 1;
constexpr int margin = 4;
constexpr int columns = 20;
constexpr int rows = 10;
constexpr std::uint32_t screenColour = 0x7F9F00;

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels; // 0x00RRGGBB, top down
    std::uint32_t at(int x, int y) const
    {
        return pixels.at(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                         static_cast<std::size_t>(x));
    }
};

std::uint32_t bigEndian(const std::string& bytes, std::size_t at)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value = value << 8 | static_cast<unsigned char>(bytes.at(at + i));
    return value;
}

// The colour at the mask's bits, scaled to 8 bits.
std::uint32_t channel(std::uint32_t pixel, std::uint32_t mask)
{
    if (mask == 0)
        return 0;
    int shift = 0;
    while (!(mask >> shift & 1))
        ++shift;
    const std::uint32_t top = mask >> shift;
    return static_cast<std::uint32_t>(((pixel & mask) >> shift) * 255 / top);
}

// An xwd file of version 7: a header of 25 big-endian words (and the window's name), the
// colour map, then ZPixmap rows of 24 or 32 bits per pixel in the header's byte order.
bool readXwd(const std::string& fileName, Picture& picture)
{
    std::ifstream in(fileName, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (bytes.size() < 100)
        return false;
    auto word = [&](int index) { return bigEndian(bytes, static_cast<std::size_t>(index) * 4); };
    const std::uint32_t headerSize = word(0);
    const std::uint32_t version = word(1);
    const std::uint32_t format = word(2);
    const std::uint32_t width = word(4);
    const std::uint32_t height = word(5);
    const std::uint32_t byteOrder = word(7); // 0: least significant byte first
    const std::uint32_t bitsPerPixel = word(11);
    const std::uint32_t bytesPerLine = word(12);
    const std::uint32_t redMask = word(14);
    const std::uint32_t greenMask = word(15);
    const std::uint32_t blueMask = word(16);
    const std::uint32_t colours = word(19);
    if (version != 7 || format != 2 || (bitsPerPixel != 24 && bitsPerPixel != 32) ||
        width == 0 || height == 0 || width > 4096 || height > 4096 ||
        bytesPerLine < width * bitsPerPixel / 8)
        return false;
    const std::size_t data = std::size_t{headerSize} + std::size_t{colours} * 12;
    if (bytes.size() < data + std::size_t{bytesPerLine} * height)
        return false;
    picture.width = static_cast<int>(width);
    picture.height = static_cast<int>(height);
    picture.pixels.clear();
    const std::size_t size = bitsPerPixel / 8;
    for (std::size_t y = 0; y < height; ++y) {
        for (std::size_t x = 0; x < width; ++x) {
            const std::size_t at = data + y * bytesPerLine + x * size;
            std::uint32_t pixel = 0;
            for (std::size_t i = 0; i < size; ++i) {
                const std::size_t byte = byteOrder == 0 ? size - 1 - i : i;
                pixel = pixel << 8 | static_cast<unsigned char>(bytes[at + byte]);
            }
            picture.pixels.push_back(channel(pixel, redMask) << 16 |
                                     channel(pixel, greenMask) << 8 | channel(pixel, blueMask));
        }
    }
    return true;
}

// A binary PPM (P6) of 8-bit channels.
bool readPpm(const std::string& fileName, Picture& picture)
{
    std::ifstream in(fileName, std::ios::binary);
    std::string magic;
    int width = 0, height = 0, maximum = 0;
    if (!(in >> magic >> width >> height >> maximum) || magic != "P6" || maximum != 255 ||
        width <= 0 || height <= 0 || width > 8192 || height > 8192)
        return false;
    in.get();
    std::vector<unsigned char> bytes(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())))
        return false;
    picture.width = width;
    picture.height = height;
    picture.pixels.clear();
    for (std::size_t i = 0; i < bytes.size(); i += 3)
        picture.pixels.push_back(std::uint32_t{bytes[i]} << 16 | std::uint32_t{bytes[i + 1]} << 8 |
                                 bytes[i + 2]);
    return true;
}

// The picture at 1/scale of its size, when each scale x scale block is of one colour.
bool shrink(Picture& picture, int scale)
{
    Picture small;
    small.width = picture.width / scale;
    small.height = picture.height / scale;
    for (int y = 0; y < small.height; ++y)
        for (int x = 0; x < small.width; ++x) {
            const std::uint32_t colour = picture.at(x * scale, y * scale);
            for (int dy = 0; dy < scale; ++dy)
                for (int dx = 0; dx < scale; ++dx)
                    if (picture.at(x * scale + dx, y * scale + dy) != colour)
                        return false;
            small.pixels.push_back(colour);
        }
    picture = std::move(small);
    return true;
}

struct Font {
    std::vector<std::uint8_t> rows; // bottom-up, blue green red, padded to 4 bytes
    int width = 0;
    int height = 0;
    std::uint32_t at(int x, int y) const
    {
        const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
        const std::size_t i = static_cast<std::size_t>(height - 1 - y) * stride +
                              static_cast<std::size_t>(x) * 3;
        return std::uint32_t{rows.at(i + 2)} << 16 | std::uint32_t{rows.at(i + 1)} << 8 |
               rows.at(i);
    }
};

// Whether the cell at (left, top) of the picture shows the glyph on its first `lines` lines.
bool cellShows(const Picture& picture, const Font& font, int left, int top, int glyph, int lines)
{
    for (int dy = 0; dy < lines; ++dy)
        for (int dx = 0; dx < 6; ++dx)
            if (picture.at(left + dx, top + dy) != font.at(glyph % 16 * 8 + dx, glyph / 16 * 8 + dy))
                return false;
    return true;
}

bool cellBlank(const Picture& picture, int left, int top, int lines)
{
    for (int dy = 0; dy < lines; ++dy)
        for (int dx = 0; dx < 6; ++dx)
            if (picture.at(left + dx, top + dy) != screenColour)
                return false;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const int scale = argc == 4 ? std::atoi(argv[3]) : 1;
    if ((argc != 3 && argc != 4) || scale < 1 || scale > 8) {
        std::fputs("usage: numora-xwdrows FONT FILE [SCALE]\n", stderr);
        return 2;
    }
    Font font;
    numora::BitmapFile file = numora::readBitmapFile(argv[1]);
    if (file.empty() || !numora::convertTo24Bit(file.pixelData(), file.colourTable(), file.bitCount,
                                                file.width, file.height, font.rows) ||
        file.width < 128 || std::abs(file.height) < 128) {
        std::fprintf(stderr, "numora-xwdrows: cannot read the font %s\n", argv[1]);
        return 2;
    }
    font.width = file.width;
    font.height = std::abs(file.height);

    Picture picture;
    if (!readXwd(argv[2], picture) && !readPpm(argv[2], picture)) {
        std::fprintf(stderr, "numora-xwdrows: %s is no xwd picture of 24 or 32 bits, nor a PPM\n",
                     argv[2]);
        return 2;
    }
    if (picture.width != 130 * scale || picture.height != 90 * scale) {
        std::fprintf(stderr, "numora-xwdrows: the picture is %d x %d, not numora's %d x %d\n",
                     picture.width, picture.height, 130 * scale, 90 * scale);
        return 2;
    }
    if (!shrink(picture, scale)) {
        std::fprintf(stderr, "numora-xwdrows: the picture is not sharp at scale %d\n", scale);
        return 3;
    }
    if (picture.width != 130 || picture.height != 90) {
        std::fprintf(stderr, "numora-xwdrows: the picture is %d x %d, not numora's 130 x 90\n",
                     picture.width, picture.height);
        return 2;
    }
    for (int row = 0; row < rows; ++row) {
        const int top = frameWidth + margin + row * 8;
        bool underlined = true;
        for (int x = frameWidth + margin; x < frameWidth + margin + columns * 6 && underlined; ++x)
            underlined = picture.at(x, top + 7) == 0;
        const int lines = underlined ? 7 : 8;
        std::string text;
        for (int column = 0; column < columns; ++column) {
            const int left = frameWidth + margin + column * 6;
            char shown = '?';
            if (cellBlank(picture, left, top, lines)) {
                shown = ' ';
            } else {
                for (int glyph = 33; glyph < 127 && shown == '?'; ++glyph)
                    if (cellShows(picture, font, left, top, glyph, lines))
                        shown = static_cast<char>(glyph);
            }
            text += shown;
        }
        text.erase(text.find_last_not_of(' ') + 1);
        std::printf("%s%s\n", text.c_str(), underlined ? "\tunderlined" : "");
    }
    return 0;
}
