#include "util/bitmap.h"

#include "util/error.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace numora {

namespace {

constexpr const char* module = "bitmap";

// Header fields we read; everything else in the two headers is ignored.
constexpr std::ptrdiff_t widthField = 18;
constexpr std::ptrdiff_t heightField = 22;
constexpr std::ptrdiff_t bitCountField = 28;
constexpr std::ptrdiff_t compressionField = 30;
constexpr std::ptrdiff_t coloursUsedField = 46;

std::ptrdiff_t ssize(std::span<const std::uint8_t> bytes)
{
    return static_cast<std::ptrdiff_t>(bytes.size());
}

std::uint32_t readLittleEndian(std::span<const std::uint8_t> bytes, std::ptrdiff_t offset, int size)
{
    checkRange(offset, size, ssize(bytes), module);
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = (value << 8) | bytes[static_cast<std::size_t>(offset + i)];
    return value;
}

// Appends blue, green and red of colour-table entry `index`; a missing entry is a bounds
// error, the way a damaged font shows itself.
void appendEntry(Bytes& out, std::span<const std::uint8_t> table, unsigned index)
{
    const std::ptrdiff_t at = 4 * static_cast<std::ptrdiff_t>(index);
    checkRange(at, 3, ssize(table), module);
    const std::uint8_t* entry = table.data() + at;
    out.insert(out.end(), entry, entry + 3);
}

// Expands `count` pixels starting at the first byte of `source`.
void convertPixels(std::span<const std::uint8_t> source, std::int64_t count,
                   std::span<const std::uint8_t> table, std::uint32_t bitCount, Bytes& out)
{
    switch (bitCount) {
    case 24:
        checkRange(0, 3 * count, ssize(source), module);
        out.insert(out.end(), source.begin(), source.begin() + static_cast<std::ptrdiff_t>(3 * count));
        break;
    case 8:
        checkRange(0, count, ssize(source), module);
        for (std::int64_t i = 0; i < count; ++i)
            appendEntry(out, table, source[static_cast<std::size_t>(i)]);
        break;
    default: // 1 bit, most significant bit first
        checkRange(0, (count + 7) / 8, ssize(source), module);
        for (std::int64_t i = 0; i < count; ++i) {
            const unsigned byte = source[static_cast<std::size_t>(i / 8)];
            appendEntry(out, table, (byte >> (7 - i % 8)) & 1u);
        }
        break;
    }
}

} // namespace

std::span<const std::uint8_t> BitmapFile::colourTable() const
{
    if (bytes.empty())
        return {};
    const auto size = static_cast<std::ptrdiff_t>(4 * colourCount);
    checkRange(static_cast<std::ptrdiff_t>(headerSize), size, std::ssize(bytes), module);
    return std::span<const std::uint8_t>(bytes).subspan(headerSize, 4 * colourCount);
}

std::span<const std::uint8_t> BitmapFile::pixelData() const
{
    if (bytes.empty())
        return {};
    // The pixel data is taken to follow the colour table directly; the offset field of the
    // file header is not trusted.
    const std::size_t start = headerSize + 4 * colourCount;
    checkRange(static_cast<std::ptrdiff_t>(start), 0, std::ssize(bytes), module);
    return std::span<const std::uint8_t>(bytes).subspan(start);
}

BitmapFile readBitmapFile(const Text& fileName)
{
    std::ifstream in(fileName, std::ios::binary);
    if (!in)
        throw FileError(fileName, "Cannot open file");
    Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        throw FileError(fileName, "Cannot read file");
    return parseBitmapBytes(std::move(file));
}

BitmapFile parseBitmapBytes(Bytes file)
{
    const std::span<const std::uint8_t> bytes(file);
    if (bytes.size() < BitmapFile::headerSize)
        return {};
    if (bytes[0] != 'B' || bytes[1] != 'M')
        return {};
    if (readLittleEndian(bytes, compressionField, 4) != 0)
        return {};

    BitmapFile result;
    result.width = static_cast<std::int32_t>(readLittleEndian(bytes, widthField, 4));
    result.height = static_cast<std::int32_t>(readLittleEndian(bytes, heightField, 4));
    result.bitCount = readLittleEndian(bytes, bitCountField, 2);
    if (result.bitCount == 8 || result.bitCount == 1) {
        std::uint64_t count = readLittleEndian(bytes, coloursUsedField, 4);
        if (count == 0)
            count = std::uint64_t{1} << result.bitCount;
        if (BitmapFile::headerSize + 4 * count > bytes.size())
            return {};
        result.colourCount = static_cast<std::size_t>(count);
    }
    result.bytes = std::move(file);
    return result;
}

bool convertTo24Bit(std::span<const std::uint8_t> pixelData,
                    std::span<const std::uint8_t> colourTable, std::uint32_t bitCount,
                    std::int32_t width, std::int32_t height, Bytes& result)
{
    result.clear();
    if (bitCount != 1 && bitCount != 8 && bitCount != 24)
        return false;

    const std::int64_t rowBits = std::int64_t{width} * bitCount;
    const bool topDown = height < 0;
    const bool rowsPadded = bitCount != 24 && rowBits % 32 != 0;
    if (width <= 0 || height == 0 || (!topDown && !rowsPadded)) {
        // Rows without padding of their own: the bytes convert as one run, and the result
        // has the row layout of the 24-bit surface.
        if (bitCount == 24) {
            result.assign(pixelData.begin(), pixelData.end());
        } else {
            const std::int64_t count = ssize(pixelData) * 8 / bitCount;
            result.reserve(static_cast<std::size_t>(count * 3));
            convertPixels(pixelData, count, colourTable, bitCount, result);
        }
        return true;
    }

    // Row by row: each source row is padded to 4 bytes, each result row too. Only complete
    // source rows are converted (the last may lack its padding); the result is bottom-up.
    const std::int64_t rows = topDown ? -std::int64_t{height} : height;
    const std::int64_t sourceStride = (rowBits + 31) / 32 * 4;
    const std::int64_t sourceRowBytes = (rowBits + 7) / 8;
    const std::int64_t resultStride = (std::int64_t{width} * 24 + 31) / 32 * 4;
    const std::int64_t available = ssize(pixelData);
    const std::int64_t complete =
        available < sourceRowBytes
            ? 0
            : std::min(rows, (available - sourceRowBytes) / sourceStride + 1);
    result.reserve(static_cast<std::size_t>(complete * resultStride));
    for (std::int64_t i = 0; i < complete; ++i) {
        const std::int64_t row = topDown ? complete - 1 - i : i;
        const std::int64_t start = row * sourceStride;
        checkRange(start, sourceRowBytes, available, module);
        convertPixels(pixelData.subspan(static_cast<std::size_t>(start)), width, colourTable,
                      bitCount, result);
        result.resize(static_cast<std::size_t>((i + 1) * resultStride), 0);
    }
    return true;
}

} // namespace numora
