// Builds BMP files for the graphics tests: raw files with any header values, pictures
// encoded at 1, 8 or 24 bits, and a temporary folder to put them in.
#pragma once

#include "platform/win32.h"
#include "util/bitmap.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace numora::test {

inline void putLittleEndian(Bytes& bytes, std::size_t offset, std::uint32_t value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes.at(offset + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(value >> (8 * i));
}

struct BmpHeader {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint16_t bitCount = 24;
    std::uint32_t compression = 0;
    std::uint32_t coloursUsed = 0;
};

// Headers, then the colour table, then the pixel data. The offset field is set to 54 on
// purpose: the reader must place the pixels after the table whatever the field says.
inline Bytes bmpFile(const BmpHeader& h, const Bytes& colourTable, const Bytes& pixelData)
{
    Bytes file(54, 0);
    file[0] = 'B';
    file[1] = 'M';
    putLittleEndian(file, 2, static_cast<std::uint32_t>(54 + colourTable.size() + pixelData.size()), 4);
    putLittleEndian(file, 10, 54, 4);
    putLittleEndian(file, 14, 40, 4);
    putLittleEndian(file, 18, static_cast<std::uint32_t>(h.width), 4);
    putLittleEndian(file, 22, static_cast<std::uint32_t>(h.height), 4);
    putLittleEndian(file, 26, 1, 2);
    putLittleEndian(file, 28, h.bitCount, 2);
    putLittleEndian(file, 30, h.compression, 4);
    putLittleEndian(file, 46, h.coloursUsed, 4);
    file.insert(file.end(), colourTable.begin(), colourTable.end());
    file.insert(file.end(), pixelData.begin(), pixelData.end());
    return file;
}

inline void appendBgr(Bytes& out, COLORREF colour)
{
    const auto c = static_cast<std::uint32_t>(colour);
    out.push_back(static_cast<std::uint8_t>(c >> 16));
    out.push_back(static_cast<std::uint8_t>(c >> 8));
    out.push_back(static_cast<std::uint8_t>(c));
}

// A picture of width x height COLORREFs, top row first.
struct Picture {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<COLORREF> colours;
    COLORREF at(std::int32_t x, std::int32_t y) const
    {
        return colours.at(static_cast<std::size_t>(y * width + x));
    }
};

// Encodes the picture as a BMP of 1, 8 or 24 bits, rows padded to 4 bytes, bottom-up or
// top-down (negative height). The palette lists the picture's colours as they appear.
inline Bytes encodePicture(const Picture& p, int bitCount, bool topDown)
{
    std::vector<COLORREF> palette;
    if (bitCount != 24)
        for (COLORREF c : p.colours)
            if (std::find(palette.begin(), palette.end(), c) == palette.end())
                palette.push_back(c);
    if (bitCount != 24 && palette.size() > (std::size_t{1} << bitCount))
        throw std::invalid_argument("too many colours for the depth");

    Bytes table;
    if (bitCount != 24)
        for (COLORREF c : palette) {
            appendBgr(table, c);
            table.push_back(0);
        }
    Bytes data;
    for (std::int32_t i = 0; i < p.height; ++i) {
        const std::int32_t y = topDown ? i : p.height - 1 - i;
        Bytes row;
        for (std::int32_t x = 0; x < p.width; ++x) {
            const COLORREF c = p.at(x, y);
            if (bitCount == 24) {
                appendBgr(row, c);
                continue;
            }
            const auto index = static_cast<std::uint8_t>(
                std::find(palette.begin(), palette.end(), c) - palette.begin());
            if (bitCount == 8)
                row.push_back(index);
            else {
                if (x % 8 == 0)
                    row.push_back(0);
                row.back() = static_cast<std::uint8_t>(row.back() | index << (7 - x % 8));
            }
        }
        row.resize((row.size() + 3) / 4 * 4, 0xEE); // padding bytes that are not pixels
        data.insert(data.end(), row.begin(), row.end());
    }
    BmpHeader h{p.width, topDown ? -p.height : p.height, static_cast<std::uint16_t>(bitCount)};
    h.coloursUsed = bitCount == 24 ? 0 : static_cast<std::uint32_t>(palette.size());
    return bmpFile(h, table, data);
}

inline void writeFile(const std::filesystem::path& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder {
public:
    TempFolder()
    {
        static int counter = 0;
        path_ = std::filesystem::temp_directory_path() /
                ("numora-gfx-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::create_directories(path_);
    }
    ~TempFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name, const Bytes& bytes) const
    {
        writeFile(path_ / name, bytes);
        return (path_ / name).string();
    }

private:
    std::filesystem::path path_;
};

} // namespace numora::test
