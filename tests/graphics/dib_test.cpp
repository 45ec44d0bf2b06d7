/*
 * Checks a 24-bit bitmap surface and the header builder beneath it by comparing returned values
 * and raw pixel bytes with numbers worked out by hand. Callers count rows from the top, while
 * memory holds the bottom row first and pads each row to a multiple of four bytes, so many checks
 * pair a coordinate with its byte offset. The drawing tests first fill the surface or give its
 * pixels distinct colours, then read every pixel back to catch stray writes as well as wrong ones.
 * The loading tests encode a small picture into a temporary file and compare the loaded pixels
 * with it. Refused sizes, bad files and coordinates out of range are covered too.
 */
#include "graphics/dib.h"
#include "graphics/setstruct.h"

#include "support/bmp_writer.h"
#include "util/error.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace numora {
namespace {

// A COLORREF holds red in its low byte, so this is red 0x7F, green 0x9F and blue 0x00. The three
// channels differ, which makes a swapped byte order visible.
constexpr COLORREF fillColour = 0x9F7F;

TEST(SetBitmapInfo, StrideAndHeaders)
{
    struct Case {
        std::int32_t width, height, bitCount, stride;
    };
    // The stride is the row's bits rounded up to whole 32-bit units: 5 pixels of 24 bits take 15
    // bytes and so 16, 33 pixels of 8 bits take 36, and 128 pixels of 1 bit take exactly 16. A
    // zero width gives zero.
    const Case cases[] = {
        {120, 80, 24, 360}, {5, 1, 24, 16}, {1, 3, 24, 4}, {4, 2, 24, 12},
        {128, 128, 1, 16},  {3, 1, 8, 4},   {0, 0, 24, 0}, {33, 1, 8, 36},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " at " +
                     std::to_string(c.bitCount));
        // Both headers start uninitialised, so the zero fields checked below must be written by
        // the call and can't be left to the caller.
        BITMAPINFOHEADER header;
        BITMAPFILEHEADER fileHeader;
        EXPECT_EQ(setBitmapInfo(header, &fileHeader, c.width, c.height, c.bitCount), c.stride);
        const auto imageSize = static_cast<DWORD>(c.stride * c.height);
        EXPECT_EQ(header.biSize, 40u);
        EXPECT_EQ(header.biWidth, c.width);
        EXPECT_EQ(header.biHeight, c.height);
        EXPECT_EQ(header.biPlanes, 1);
        EXPECT_EQ(header.biBitCount, c.bitCount);
        EXPECT_EQ(header.biCompression, BI_RGB);
        EXPECT_EQ(header.biSizeImage, imageSize);
        EXPECT_EQ(header.biXPelsPerMeter, 0);
        EXPECT_EQ(header.biClrUsed, 0u);
        // The file header is packed: its fields are copied out, not bound to references.
        EXPECT_EQ(WORD{fileHeader.bfType}, 0x4D42);
        // The pixels follow a 14-byte file header and a 40-byte info header with no colour table
        // between, hence 54. For 5 x 1 the file size is 54 + 16 = 70.
        EXPECT_EQ(DWORD{fileHeader.bfSize}, 54 + imageSize);
        EXPECT_EQ(WORD{fileHeader.bfReserved1}, 0);
        EXPECT_EQ(DWORD{fileHeader.bfOffBits}, 54u);
        // The file header is optional: a null pointer must be accepted and leave the stride
        // unchanged.
        EXPECT_EQ(setBitmapInfo(header, nullptr, c.width, c.height, c.bitCount), c.stride);
    }
}

TEST(DIBSurface, ScreenSizedSurfaceLayout)
{
    CDIBSurface surface(120, 80);
    ASSERT_NE(surface.bitmapHandle(), nullptr);
    EXPECT_EQ(surface.getStride(), 360);
    EXPECT_EQ(surface.getPixels().size(), 28800u);
    EXPECT_EQ(surface.getBitmapInfo().bmiHeader.biSizeImage, 28800u);
    struct Case {
        std::int32_t x, y, offset;
    };
    // The offset is (height - 1 - y) * stride + 3 * x. So (0, 0) lies at 79 * 360 = 28440, and (1,
    // 78) at 360 + 3 = 363.
    for (const Case& c : {Case{0, 0, 28440}, Case{119, 79, 357}, Case{0, 79, 0}, Case{1, 78, 363},
                          Case{119, 0, 28797}}) {
        EXPECT_EQ(surface.pixelOffset(c.x, c.y), c.offset) << "(" << c.x << ", " << c.y << ")";
    }
}

TEST(DIBSurface, FiveWideRowsHaveOnePaddingByte)
{
    CDIBSurface surface(5, 2);
    EXPECT_EQ(surface.getStride(), 16);
    EXPECT_EQ(surface.rowBytes(0).size(), 16u);
    EXPECT_EQ(surface.rowBytes(0).data(), surface.getPixels().data() + 16); // top row is last
    surface.fill(fillColour);
    // Steps through the green bytes 1, 4, ... 13 of the bottom row. Byte 15 is padding, and its
    // value is left open.
    for (std::size_t i = 0; i < 15; i += 3)
        EXPECT_EQ(surface.rowBytes(1)[i + 1], 0x9F);
}

TEST(DIBSurface, FillSetAndGetPixel)
{
    CDIBSurface surface(7, 3);
    EXPECT_EQ(surface.fill(fillColour).data(), surface.getPixels().data());
    for (std::int32_t y = 0; y < 3; ++y)
        for (std::int32_t x = 0; x < 7; ++x) {
            // Memory order is blue, green, red, the reverse of reading the COLORREF from its low
            // byte up.
            const auto* p = surface.getPixels().data() + surface.pixelOffset(x, y);
            ASSERT_EQ((std::array<int, 3>{p[0], p[1], p[2]}), (std::array<int, 3>{0x00, 0x9F, 0x7F}))
                << "(" << x << ", " << y << ")";
        }

    EXPECT_EQ(surface.setPixel(0xFF, 2, 0), 0xFF);
    // Seven pixels take 21 bytes, padded to 24, so (2, 0) starts at 2 * 24 + 6 = 54. Pure red must
    // land in the third byte.
    const auto* p = surface.getPixels().data() + 2 * surface.getStride() + 6; // top row is last
    EXPECT_EQ((std::array<int, 3>{p[0], p[1], p[2]}), (std::array<int, 3>{0x00, 0x00, 0xFF}));
    EXPECT_EQ(surface.getPixel(2, 0), 0xFF);
    // This is the last pixel of its row; the left neighbour is read afterwards to show that
    // exactly three bytes changed.
    surface.setPixel(0x123456, 6, 2);
    EXPECT_EQ(surface.getPixel(6, 2), 0x123456);
    EXPECT_EQ(surface.getPixel(5, 2), fillColour);
}

TEST(DIBSurface, TransformRectTouchesExactlyTheRectangle)
{
    CDIBSurface surface(10, 6);
    surface.fill(fillColour);
    // An identity transform must change nothing, so reading a pixel and writing it back has to
    // keep the channel order.
    surface.transformRect(2, 1, 3, 4, [](COLORREF c) { return c; });
    for (std::int32_t y = 0; y < 6; ++y)
        for (std::int32_t x = 0; x < 10; ++x)
            ASSERT_EQ(surface.getPixel(x, y), fillColour);

    surface.setPixel(0x010203, 4, 4);
    surface.transformRect(4, 4, 1, 1, [](COLORREF c) { return c + 0x010101; }); // sees the COLORREF
    EXPECT_EQ(surface.getPixel(4, 4), 0x020304);

    surface.transformRect(2, 1, 3, 4, [](COLORREF) { return COLORREF{0}; });
    // Counted apart from the comparison: the fill colour is not zero, so black pixels come from
    // the transform alone, and 3 * 4 gives 12. The earlier edit at (4, 4) lies inside the
    // rectangle and is overwritten.
    int black = 0;
    for (std::int32_t y = 0; y < 6; ++y)
        for (std::int32_t x = 0; x < 10; ++x) {
            const bool inside = x >= 2 && x < 5 && y >= 1 && y < 5;
            EXPECT_EQ(surface.getPixel(x, y), inside ? 0 : fillColour) << "(" << x << ", " << y << ")";
            black += surface.getPixel(x, y) == 0;
        }
    EXPECT_EQ(black, 12);
}

// Every source pixel gets its own colour, so a flipped or shifted copy shows.
COLORREF marker(std::int32_t x, std::int32_t y)
{
    // x fills the low byte and y the bits above it, so x must stay below 256 to keep colours
    // unique. The high bit keeps every marker different from black and from the fill colour; (8,
    // 4) gives 0x100408.
    return static_cast<COLORREF>(0x100000 | y << 8 | x);
}

TEST(DIBSurface, BlitKeepsOrientation)
{
    CDIBSurface source(16, 16);
    for (std::int32_t y = 0; y < 16; ++y)
        for (std::int32_t x = 0; x < 16; ++x)
            source.setPixel(marker(x, y), x, y);
    CDIBSurface target(20, 12);
    target.fill(fillColour);

    // The arguments are target corner, size, source and source corner. Target (3, 2) therefore
    // takes source (8, 4), and the last copied pixel (8, 9) takes (13, 11).
    target.blit(3, 2, 6, 8, source, 8, 4);
    for (std::int32_t y = 0; y < 12; ++y)
        for (std::int32_t x = 0; x < 20; ++x) {
            const bool inside = x >= 3 && x < 9 && y >= 2 && y < 10;
            EXPECT_EQ(target.getPixel(x, y), inside ? marker(x - 3 + 8, y - 2 + 4) : fillColour)
                << "(" << x << ", " << y << ")";
        }
}

// Every source pixel becomes a factor x factor block of exactly its colour; sizes that do
// not match the factor are refused.
TEST(DIBSurface, MagnifyDrawsEachPixelAsABlock)
{
    CDIBSurface source(5, 3); // odd widths: rows of both surfaces carry padding
    // The multiplier runs from 1 to 15, so the largest colour is 0x0F1E2D: no channel carries into
    // the next, and all fifteen colours differ.
    for (std::int32_t y = 0; y < 3; ++y)
        for (std::int32_t x = 0; x < 5; ++x)
            source.setPixel(static_cast<COLORREF>(0x010203 * (1 + x + 5 * y)), x, y);
    for (std::int32_t factor : {1, 2, 3, 8}) {
        SCOPED_TRACE("factor " + std::to_string(factor));
        CDIBSurface target(5 * factor, 3 * factor);
        target.fill(fillColour);
        magnify(target, source, factor);
        for (std::int32_t y = 0; y < 3 * factor; ++y)
            for (std::int32_t x = 0; x < 5 * factor; ++x)
                ASSERT_EQ(target.getPixel(x, y), source.getPixel(x / factor, y / factor))
                    << "(" << x << ", " << y << ")";
    }
    struct Mismatch {
        std::int32_t width, height, factor;
    };
    // From a 5 x 3 source, factor 3 needs 15 x 9 and factor 2 needs 10 x 6. The second and third
    // cases miss by one row and by one column; the last has the source's own size but a factor of
    // zero.
    for (Mismatch m : {Mismatch{10, 6, 3}, Mismatch{10, 5, 2}, Mismatch{11, 6, 2}, Mismatch{5, 3, 0}}) {
        CDIBSurface target(m.width, m.height);
        EXPECT_THROW(magnify(target, source, m.factor), BoundsError)
            << m.width << " x " << m.height << " at " << m.factor;
    }
}

TEST(DIBSurface, EmptyAndReleasedSurfaces)
{
    CDIBSurface empty;
    EXPECT_EQ(empty.bitmapHandle(), nullptr);
    EXPECT_TRUE(empty.getPixels().empty());
    // Releasing a surface that owns nothing must be harmless, and the header stays a valid 24-bit
    // one of zero width.
    empty.release();
    EXPECT_EQ(empty.getBitmapInfo().bmiHeader.biSize, 40u);
    EXPECT_EQ(empty.getBitmapInfo().bmiHeader.biBitCount, 24);
    EXPECT_EQ(empty.getBitmapInfo().bmiHeader.biWidth, 0);

    CDIBSurface surface(4, 4);
    ASSERT_NE(surface.bitmapHandle(), nullptr);
    // Both sizes need 48 bytes, 4 * 12 and 2 * 24, so the byte count can't tell old from new; the
    // width checked below does.
    ASSERT_TRUE(surface.createBitmap(8, 2)); // replaces the first section
    EXPECT_EQ(surface.getPixels().size(), 48u);
    EXPECT_EQ(surface.getBitmapInfo().bmiHeader.biWidth, 8);
    surface.release();
    EXPECT_EQ(surface.bitmapHandle(), nullptr);
    EXPECT_TRUE(surface.getPixels().empty());
    EXPECT_EQ(surface.getBitmapInfo().bmiHeader.biSizeImage, 0u);

    for (auto [w, h] : {std::pair{0, 4}, std::pair{4, 0}, std::pair{-3, 4}, std::pair{4, -3}}) {
        EXPECT_FALSE(surface.createBitmap(w, h)) << w << " x " << h;
        EXPECT_EQ(surface.bitmapHandle(), nullptr);
        EXPECT_TRUE(surface.getPixels().empty());
    }
}

TEST(DIBSurface, OutOfRangeIsABoundsErrorOfTheModule)
{
    CDIBSurface surface(6, 4);
    CDIBSurface empty;
    // Any other exception type passes through the handler and fails the test. A missing exception
    // is recorded without stopping, so the remaining calls still run.
    const auto expectBounds = [](const char* name, auto action) {
        try {
            action();
            ADD_FAILURE() << name << ": no bounds error";
        } catch (const BoundsError& error) {
            EXPECT_NE(std::string(error.what()).find("dib"), std::string::npos) << name;
        }
    };
    expectBounds("getPixel below", [&] { surface.getPixel(0, 4); });
    // Rows are 20 bytes here and the top row starts at 60, so x = 7 gives offset 81 in a buffer of
    // 80 bytes.
    expectBounds("setPixel past the last byte", [&] { surface.setPixel(0, 7, 0); });
    expectBounds("rowBytes above", [&] { surface.rowBytes(-1); });
    expectBounds("transformRect", [&] { surface.transformRect(4, 0, 3, 1, [](COLORREF c) { return c; }); });
    expectBounds("blit past the bottom", [&] { surface.blit(0, 2, 2, 3, surface, 0, 0); });
    expectBounds("blit from an empty surface", [&] { surface.blit(0, 0, 1, 1, empty, 0, 0); });
    // Both 3 * x and the flipped row number exceed 32 bits, so the range check must not depend on
    // a product that has already overflowed.
    expectBounds("huge coordinate", [&] { surface.getPixel(0x7FFFFFFF, -0x7FFFFFFF); });
}

// A picture whose colours fit every depth under test: two colours for 1 bit.
test::Picture picture(std::int32_t width, std::int32_t height, bool twoColours)
{
    test::Picture p{width, height, {}};
    // Rows are appended from the top down. The two-colour pattern repeats every five pixels, out
    // of step with the eight pixels in a byte, so a wrong bit order shows.
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x)
            p.colours.push_back(twoColours ? ((x * 7 + y * 3) % 5 < 2 ? 0x102030 : 0x9F7F)
                                           : marker(x, y));
    return p;
}

TEST(DIBSurface, LoadsEveryDepthAndLayout)
{
    struct Case {
        const char* name;
        int bitCount;
        std::int32_t width, height;
        bool topDown;
    };
    // The padded widths need filling up to four bytes: 7 pixels of 8 bits take 8 bytes, and 13
    // pixels of 1 bit take 2, stored as 4.
    const Case cases[] = {
        {"24-bit", 24, 5, 3, false},
        {"24-bit top-down", 24, 5, 3, true},
        {"8-bit, width a multiple of 4", 8, 8, 4, false},
        {"8-bit padded", 8, 7, 4, false},
        {"8-bit padded top-down", 8, 6, 3, true},
        {"1-bit, width a multiple of 32", 1, 32, 3, false},
        {"1-bit padded", 1, 13, 5, false},
        {"1-bit padded top-down", 1, 40, 2, true},
    };
    test::TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const test::Picture p = picture(c.width, c.height, c.bitCount == 1);
        const std::string file = folder.file("p.bmp", test::encodePicture(p, c.bitCount, c.topDown));
        CDIBSurface surface;
        ASSERT_TRUE(surface.load(file));
        ASSERT_NE(surface.bitmapHandle(), nullptr);
        ASSERT_EQ(surface.getWidth(), c.width);
        ASSERT_EQ(surface.getHeight(), c.height);
        EXPECT_EQ(surface.getPixels().size(),
                  static_cast<std::size_t>(surface.getStride() * surface.getHeight()));
        for (std::int32_t y = 0; y < c.height; ++y)
            for (std::int32_t x = 0; x < c.width; ++x)
                ASSERT_EQ(surface.getPixel(x, y), p.at(x, y)) << "(" << x << ", " << y << ")";

        CDIBSurface constructed(file);
        // The top right corner alone shows both a flipped picture and a row cut short.
        EXPECT_EQ(constructed.getPixel(c.width - 1, 0), p.at(c.width - 1, 0));
    }
}

TEST(DIBSurface, FailedLoadsLeaveNoPixels)
{
    test::TempFolder folder;
    struct Case {
        const char* name;
        Bytes file;
    };
    // Four 24-bit pixels fill 12 bytes without padding, so the byte cut off belongs to a pixel.
    Bytes shortData = test::encodePicture(picture(4, 4, false), 24, false);
    shortData.resize(shortData.size() - 1);
    const Case cases[] = {
        {"not a BMP", Bytes(60, 'x')},
        {"32 bits per pixel", test::bmpFile({1, 1, 32}, {}, {1, 2, 3, 4})},
        {"no pixels at all", test::bmpFile({0, 0, 24}, {}, {})},
        {"pixel data one byte short", shortData},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = folder.file("bad.bmp", c.file);
        // Starts with pixels of its own, so a failed load must also drop the earlier picture.
        CDIBSurface surface(3, 3);
        EXPECT_FALSE(surface.load(file));
        EXPECT_TRUE(surface.getPixels().empty());
        EXPECT_TRUE(CDIBSurface(file).getPixels().empty());
    }
    // A missing file throws from the constructor, whereas unusable contents above leave an empty
    // surface.
    EXPECT_THROW(CDIBSurface((folder.path() / "none.bmp").string()), FileError);
}

} // namespace
} // namespace numora
