/*
 * Tests the bitmap module in two stages: splitting a BMP file into header values, colour table and
 * pixel data, then expanding those pixels to 24 bits. Most tests run a table of named cases, with
 * input built by bmpFile or from numbered bytes, so that a wrong offset or colour index shows up
 * in the result. The last test joins both stages, feeding what the parser returns straight into
 * the conversion.
 */
#include "util/bitmap.h"

#include "support/bmp_writer.h"
#include "util/error.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>

namespace numora {
namespace {

using test::BmpHeader;
using test::bmpFile;

// Counts up from first, wrapping after 255, so neighbouring bytes differ and a shifted or
// reordered copy does not compare equal.
Bytes sequence(std::size_t count, std::uint8_t first = 0)
{
    Bytes bytes(count);
    std::iota(bytes.begin(), bytes.end(), first);
    return bytes;
}

// A colour table whose entry i is blue 3i, green 3i + 1, red 3i + 2, reserved 0xAA, so a
// converted pixel names the entry it came from.
Bytes numberedTable(std::size_t entries)
{
    // The values wrap at 256: entry 255 gives 765, 766 and 767, stored as 253, 254 and 255. Since
    // 3i modulo 256 does not repeat within 256 entries, each entry of a full table still has its
    // own blue value.
    Bytes table;
    for (std::size_t i = 0; i < entries; ++i)
        for (std::uint8_t b : {std::uint8_t(3 * i), std::uint8_t(3 * i + 1), std::uint8_t(3 * i + 2),
                               std::uint8_t(0xAA)})
            table.push_back(b);
    return table;
}

// The 24-bit pixels expected for these table indices: three bytes per index, without the reserved
// 0xAA. Index 7 gives 21, 22, 23.
Bytes entries(std::initializer_list<int> indices)
{
    Bytes out;
    for (int i : indices)
        for (int k = 0; k < 3; ++k)
            out.push_back(static_cast<std::uint8_t>(3 * i + k));
    return out;
}

// The fields after accepted are compared only for accepted files, so rejected cases leave them at
// zero.
struct HeaderCase {
    const char* name;
    Bytes file;
    bool accepted;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint32_t bitCount = 0;
    std::size_t tableBytes = 0;
    std::size_t pixelStart = 0;
};

// Takes the file by value, so the shared base file stays unchanged and calls can be nested to
// alter several bytes.
Bytes withByte(Bytes file, std::size_t at, std::uint8_t value)
{
    file.at(at) = value;
    return file;
}

TEST(BitmapRead, ChecksHeadersAndSplitsTheFile)
{
    // A row of two 24-bit pixels is 6 bytes, padded to 8, and three rows make 24. With the 54
    // header bytes the file has 78.
    const Bytes plain24 = bmpFile({2, 3, 24}, {}, sequence(24));
    // 256 entries of 4 bytes take 1024, so the pixels start at 54 + 1024 = 1078 and the file has
    // 1082 bytes. Cutting it to 1077 splits the last entry; cutting it to 1078 keeps the table
    // whole and leaves no pixel data, which is still accepted.
    const Bytes full8 = bmpFile({4, 1, 8}, numberedTable(256), sequence(4));
    // Colours used 0 stands for the full table of the depth: 1024 bytes at 8 bits, 8 bytes at 1
    // bit. A count of 2 at 8 bits gives 8 bytes and pixels at 62. At 4 bits no table is split off
    // even with a count of 16, so the pixels start at 54.
    const HeaderCase cases[] = {
        {"53 bytes", Bytes(plain24.begin(), plain24.begin() + 53), false},
        {"54-byte 24-bit file", bmpFile({0, 0, 24}, {}, {}), true, 0, 0, 24, 0, 54},
        {"24-bit", plain24, true, 2, 3, 24, 0, 54},
        {"signature BA", withByte(plain24, 1, 0x41), false},
        {"signature MB", withByte(withByte(plain24, 0, 'M'), 1, 'B'), false},
        {"compression 1", bmpFile({2, 3, 24, 1}, {}, sequence(24)), false},
        {"8-bit, colours used 0", full8, true, 4, 1, 8, 1024, 1078},
        {"8-bit, table past the end", Bytes(full8.begin(), full8.begin() + 1077), false},
        {"8-bit, table just fits", Bytes(full8.begin(), full8.begin() + 1078), true, 4, 1, 8, 1024, 1078},
        {"8-bit, colours used 2", bmpFile({4, 1, 8, 0, 2}, numberedTable(2), sequence(4)), true, 4, 1, 8, 8, 62},
        {"1-bit, colours used 0", bmpFile({32, 1, 1}, numberedTable(2), sequence(4)), true, 32, 1, 1, 8, 62},
        {"4-bit has no table", bmpFile({8, 1, 4, 0, 16}, {}, sequence(4)), true, 8, 1, 4, 0, 54},
        {"top-down height as stored", bmpFile({1, -2, 24}, {}, sequence(8)), true, 1, -2, 24, 0, 54},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        const BitmapFile bmp = parseBitmapBytes(c.file);
        // An assertion, not an expectation: the checks below make sense only when acceptance is as
        // expected.
        ASSERT_EQ(!bmp.empty(), c.accepted);
        if (!c.accepted) {
            // A rejected file must give zeros throughout, not the header values read before the
            // rejection.
            EXPECT_EQ(bmp.width, 0);
            EXPECT_EQ(bmp.height, 0);
            EXPECT_EQ(bmp.bitCount, 0u);
            EXPECT_TRUE(bmp.pixelData().empty());
            continue;
        }
        EXPECT_EQ(bmp.bytes, c.file);
        EXPECT_EQ(bmp.width, c.width);
        EXPECT_EQ(bmp.height, c.height);
        EXPECT_EQ(bmp.bitCount, c.bitCount);
        EXPECT_EQ(bmp.colourTable().size(), c.tableBytes);
        // Without a table the view is empty and its pointer carries no meaning, so only its size
        // is checked.
        if (c.tableBytes) {
            EXPECT_EQ(bmp.colourTable().data(), bmp.bytes.data() + 54);
        }
        // Comparing addresses shows that the pixel data is a view into bmp.bytes and not a copy.
        // It runs to the end of the file, whatever size the header implies.
        EXPECT_EQ(bmp.pixelData().data(), bmp.bytes.data() + c.pixelStart);
        EXPECT_EQ(bmp.pixelData().size(), c.file.size() - c.pixelStart);
    }
}

TEST(BitmapRead, ReadsTheWholeFileAndNamesAMissingOne)
{
    test::TempFolder folder;
    const Bytes file = bmpFile({1, 1, 24}, {}, {1, 2, 3, 0});
    EXPECT_EQ(readBitmapFile(folder.file("a.bmp", file)).bytes, file);

    const std::string missing = (folder.path() / "missing.bmp").string();
    try {
        readBitmapFile(missing);
        // Reached only when nothing was thrown. An exception of another type is not caught here
        // and fails the test as well.
        FAIL() << "no error for a missing file";
    } catch (const FileError& error) {
        // The error must carry the path exactly as it was passed, and its message must contain it
        // too.
        EXPECT_EQ(error.fileName(), missing);
        EXPECT_NE(std::string(error.what()).find(missing), std::string::npos);
    }
}

// The inputs of one convertTo24Bit call with its expected return value and output. A negative
// height marks rows stored top-down.
struct ConvertCase {
    const char* name;
    std::uint32_t bitCount;
    std::int32_t width;
    std::int32_t height;
    Bytes table;
    Bytes pixels;
    bool converts;
    Bytes expected;
};

Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(BitmapConvert, ExpandsEachDepth)
{
    // Output rows are padded with zeros to a multiple of 4 bytes: 3 pixels take 9 bytes and need 3
    // more, 5 pixels take 15 and need 1.
    const Bytes pad1 = Bytes(1, 0), pad3 = Bytes(3, 0);
    // In padded rows 0xEE is index 238, far outside the 8-entry table, so padding must be skipped
    // and not looked up. A last row lacking only its padding is kept, but one with too few pixels
    // is dropped. Top-down input comes out bottom-up: 0x80, 0x40, 0xC0 at 2 pixels wide are the
    // rows 10, 01, 11 and are expected as 11, 01, 10.
    const ConvertCase cases[] = {
        {"24-bit is a copy", 24, 2, 2, {}, sequence(16), true, sequence(16)},
        {"24-bit, empty data", 24, 0, 0, {}, {}, true, {}},
        {"8-bit picks entries", 8, 4, 1, numberedTable(256), {0, 1, 255, 7}, true,
         entries({0, 1, 255, 7})},
        {"8-bit, value 255 is bytes 1020-1022", 8, 4, 1, numberedTable(256), {255, 255, 255, 255},
         true, concat({Bytes{253, 254, 255}, {253, 254, 255}, {253, 254, 255}, {253, 254, 255}})},
        {"8-bit, two-entry table", 8, 4, 1, numberedTable(2), {1, 0, 0, 1}, true, entries({1, 0, 0, 1})},
        {"1-bit byte 0x80", 1, 8, 1, numberedTable(2), {0x80}, true, entries({1, 0, 0, 0, 0, 0, 0, 0})},
        {"1-bit, 32 wide, msb first", 1, 32, 1, numberedTable(2), {0x01, 0, 0, 0x80}, true,
         concat({entries({0, 0, 0, 0, 0, 0, 0, 1}), entries({0, 0, 0, 0, 0, 0, 0, 0}),
                 entries({0, 0, 0, 0, 0, 0, 0, 0}), entries({1, 0, 0, 0, 0, 0, 0, 0})})},
        {"unpadded 8-bit converts trailing bytes too", 8, 4, 1, numberedTable(8), {1, 2, 3, 4, 5},
         true, entries({1, 2, 3, 4, 5})},
        {"8-bit rows with padding", 8, 3, 2, numberedTable(8), {1, 2, 3, 0xEE, 4, 5, 6, 0xEE}, true,
         concat({entries({1, 2, 3}), pad3, entries({4, 5, 6}), pad3})},
        {"8-bit, last row without its padding", 8, 3, 2, numberedTable(8), {1, 2, 3, 0xEE, 4, 5, 6},
         true, concat({entries({1, 2, 3}), pad3, entries({4, 5, 6}), pad3})},
        {"8-bit, incomplete row dropped", 8, 3, 2, numberedTable(8), {1, 2, 3, 0xEE, 4, 5}, true,
         concat({entries({1, 2, 3}), pad3})},
        {"1-bit rows with padding", 1, 3, 2, numberedTable(2), {0xA0, 0xFF, 0xFF, 0xFF, 0x40, 0, 0, 0},
         true, concat({entries({1, 0, 1}), pad3, entries({0, 1, 0}), pad3})},
        {"1-bit, 5 wide", 1, 5, 1, numberedTable(2), {0xF8, 0xFF, 0xFF, 0xFF}, true,
         concat({entries({1, 1, 1, 1, 1}), pad1})},
        {"24-bit top-down", 24, 1, -2, {}, {1, 2, 3, 0xEE, 4, 5, 6, 0xEE}, true,
         {4, 5, 6, 0, 1, 2, 3, 0}},
        {"8-bit top-down, unpadded", 8, 4, -2, numberedTable(8), {0, 1, 2, 3, 4, 5, 6, 7}, true,
         entries({4, 5, 6, 7, 0, 1, 2, 3})},
        {"1-bit top-down, padded", 1, 2, -3, numberedTable(2),
         {0x80, 0, 0, 0, 0x40, 0, 0, 0, 0xC0, 0, 0, 0}, true,
         concat({entries({1, 1}), Bytes(2, 0), entries({0, 1}), Bytes(2, 0), entries({1, 0}), Bytes(2, 0)})},
        {"4-bit does not convert", 4, 8, 1, {}, sequence(4), false, {}},
        {"32-bit does not convert", 32, 1, 1, {}, sequence(4), false, {}},
    };
    for (const ConvertCase& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes result{9, 9}; // overwritten, never appended to
        // The depths that do not convert expect an empty result as well, so the two old bytes must
        // be cleared even when the call returns false.
        EXPECT_EQ(convertTo24Bit(c.pixels, c.table, c.bitCount, c.width, c.height, result), c.converts);
        EXPECT_EQ(result, c.expected);
    }
}

// A pixel whose index has no table entry must raise BoundsError, whether rows are padded or not.
TEST(BitmapConvert, MissingColourEntryIsABoundsErrorOfTheModule)
{
    struct Case {
        const char* name;
        std::uint32_t bitCount;
        std::int32_t width;
        Bytes table;
        Bytes pixels;
    };
    // Two entries fill 8 bytes, so value 2 would need bytes 8 to 10. In the 32-pixel row only the
    // last bit is set, so 31 pixels find entry 0 before the final one asks for the absent entry 1.
    // With no table even index 0 fails.
    const Case cases[] = {
        {"8-bit value 2, two entries", 8, 4, numberedTable(2), {0, 1, 2, 0}},
        {"8-bit, padded rows", 8, 3, numberedTable(2), {0, 1, 2, 0}},
        {"1-bit set bit, one entry", 1, 32, numberedTable(1), {0x00, 0x00, 0x00, 0x01}},
        {"1-bit, no table", 1, 8, {}, {0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes result;
        try {
            convertTo24Bit(c.pixels, c.table, c.bitCount, c.width, 1, result);
            // Records the failure without leaving the test, so the remaining cases still run.
            ADD_FAILURE() << "no bounds error";
        } catch (const BoundsError& error) {
            // The message must name the bitmap module, which tells this error from a bounds error
            // raised elsewhere.
            EXPECT_NE(std::string(error.what()).find("bitmap"), std::string::npos) << error.what();
        }
    }
}

TEST(BitmapConvert, PixelDataOfAReadFile)
{
    // 8-bit with colours used 0: pixels start at 1078 whatever the offset field says.
    const BitmapFile bmp = parseBitmapBytes(bmpFile({4, 1, 8}, numberedTable(256), {9, 8, 7, 6}));
    Bytes result;
    // Here bmpFile stores 54 in the offset field. Pixels taken from there would begin with the
    // table bytes 0, 1, 2, 0xAA and not with 9, 8, 7, 6.
    ASSERT_TRUE(convertTo24Bit(bmp.pixelData(), bmp.colourTable(), bmp.bitCount, bmp.width,
                               bmp.height, result));
    EXPECT_EQ(result, entries({9, 8, 7, 6}));
}

} // namespace
} // namespace numora
