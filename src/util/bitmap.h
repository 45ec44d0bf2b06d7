// The BMP reader: checks the headers of an uncompressed Windows BMP file, splits it into
// its dimensions, colour table and pixel data, and expands the pixels to 24-bit
// blue-green-red rows, the one format our surfaces hold.
#pragma once

#include "util/types.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace numora {

using Bytes = std::vector<std::uint8_t>;

// A file that passed the header checks. `bytes` is the whole file, or empty when the file
// was not accepted; the other fields stay zero until the checks that lead to them pass.
// The colour table and pixel data are views computed from offsets, so a copy stays valid.
struct BitmapFile {
    static constexpr std::size_t headerSize = 54; // file header and a 40-byte info header

    Bytes bytes;
    std::int32_t width = 0;
    std::int32_t height = 0; // as stored: negative for a top-down file
    std::uint32_t bitCount = 0;
    std::size_t colourCount = 0; // entries of 4 bytes; 0 for depths other than 1 and 8

    bool empty() const noexcept { return bytes.empty(); }
    std::span<const std::uint8_t> colourTable() const;
    std::span<const std::uint8_t> pixelData() const;
};

// Reads the whole file and checks it. A missing or unreadable file raises FileError naming
// it; a file that is not an accepted BMP gives an empty result.
BitmapFile readBitmapFile(const Text& fileName);

// The checks of readBitmapFile on bytes already in memory (tests and the fuzzer use it).
BitmapFile parseBitmapBytes(Bytes file);

// Expands pixel data of 1, 8 or 24 bits to 3 bytes per pixel (blue, green, red), into
// bottom-up rows padded to 4 bytes. Returns false with an empty `result` for any other
// depth. width and height are the file's: rows that carry padding of their own and
// top-down files are converted row by row; unpadded bottom-up data is converted as one
// run of bytes, trailing bytes included. A pixel whose colour-table entry is missing
// raises BoundsError naming "bitmap".
bool convertTo24Bit(std::span<const std::uint8_t> pixelData,
                    std::span<const std::uint8_t> colourTable, std::uint32_t bitCount,
                    std::int32_t width, std::int32_t height, Bytes& result);

} // namespace numora
