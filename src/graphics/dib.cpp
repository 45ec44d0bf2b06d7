#include "graphics/dib.h"

#include "graphics/setstruct.h"
#include "util/bitmap.h"
#include "util/error.h"

#include <cstring>
#include <limits>

namespace numora {

namespace {

constexpr const char* module = "dib";

// COLORREF is unsigned on Windows and may not be elsewhere; all bit work is unsigned.
std::uint32_t colourBits(COLORREF colour)
{
    return static_cast<std::uint32_t>(colour);
}

COLORREF colourOf(const std::uint8_t* pixel)
{
    return static_cast<COLORREF>(std::uint32_t{pixel[0]} << 16 | std::uint32_t{pixel[1]} << 8 |
                                 pixel[2]);
}

void storeColour(std::uint8_t* pixel, COLORREF colour)
{
    const std::uint32_t bits = colourBits(colour);
    pixel[0] = static_cast<std::uint8_t>(bits >> 16); // blue
    pixel[1] = static_cast<std::uint8_t>(bits >> 8);  // green
    pixel[2] = static_cast<std::uint8_t>(bits);       // red
}

// The offset of pixelOffset without 32-bit wrap-around, so that an absurd coordinate can
// never wrap back into range before the bounds check sees it.
std::int64_t offsetOf(std::int32_t x, std::int32_t y, std::int32_t height, std::int32_t stride)
{
    return (std::int64_t{height} - 1 - y) * stride + 3 * std::int64_t{x};
}

std::ptrdiff_t sizeOf(CDIBSurface::PixelBytes bytes)
{
    return static_cast<std::ptrdiff_t>(bytes.size());
}

} // namespace

CDIBSurface::CDIBSurface()
{
    setBitmapInfo(bitmapInfo.bmiHeader, nullptr, 0, 0, 24);
}

CDIBSurface::CDIBSurface(std::int32_t newWidth, std::int32_t newHeight) : CDIBSurface()
{
    createBitmap(newWidth, newHeight);
}

CDIBSurface::CDIBSurface(const Text& fileName) : CDIBSurface()
{
    load(fileName);
}

CDIBSurface::~CDIBSurface()
{
    release();
}

bool CDIBSurface::createBitmap(std::int32_t newWidth, std::int32_t newHeight)
{
    // The display DC is only needed while the section is made: a DIB section's memory does
    // not depend on the DC that created it, so it is deleted at once rather than held for
    // the surface's lifetime.
    HDC dc = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    const bool created = createBitmapOnDC(dc, newWidth, newHeight);
    if (dc)
        DeleteDC(dc);
    return created;
}

bool CDIBSurface::createBitmapOnDC(HDC dc, std::int32_t newWidth, std::int32_t newHeight)
{
    release();
    // Rows are kept bottom-up with a positive height, and the byte count has to fit the
    // header's 32-bit image size; anything else is refused like a failed allocation.
    const std::int64_t rowSize = (std::int64_t{newWidth} * 3 + 3) / 4 * 4;
    if (newWidth <= 0 || newHeight <= 0 ||
        rowSize * newHeight > std::numeric_limits<std::int32_t>::max())
        return false;

    stride = setBitmapInfo(bitmapInfo.bmiHeader, nullptr, newWidth, newHeight, 24);
    void* memory = nullptr;
    dibSection = CreateDIBSection(dc, &bitmapInfo, DIB_RGB_COLORS, &memory, nullptr, 0);
    if (!dibSection || !memory) {
        release();
        return false;
    }
    width = newWidth;
    height = newHeight;
    pixels = PixelBytes(static_cast<std::uint8_t*>(memory),
                        static_cast<std::size_t>(stride) * static_cast<std::size_t>(height));
    return true;
}

void CDIBSurface::release()
{
    if (dibSection)
        DeleteObject(dibSection);
    stride = setBitmapInfo(bitmapInfo.bmiHeader, nullptr, 0, 0, 24);
    dibSection = nullptr;
    pixels = {};
    width = 0;
    height = 0;
}

bool CDIBSurface::load(const Text& fileName)
{
    const BitmapFile file = readBitmapFile(fileName);
    // A top-down file becomes an ordinary bottom-up surface: the conversion turns its rows.
    if (file.empty() || file.height == std::numeric_limits<std::int32_t>::min()) {
        release(); // a failed load never leaves an older picture behind
        return false;
    }
    const std::int32_t rows = file.height < 0 ? -file.height : file.height;
    if (!createBitmap(file.width, rows))
        return false;

    Bytes converted;
    const bool convertible = convertTo24Bit(file.pixelData(), file.colourTable(), file.bitCount,
                                            file.width, file.height, converted);
    // The converted rows go into the section's own memory, so that what we draw from and
    // what the platform shows are the same picture. Pixel data that does not cover the
    // whole image is refused rather than shown half black.
    if (!convertible || sizeOf(pixels) > std::ssize(converted)) {
        pixels = {};
        return false;
    }
    std::memcpy(pixels.data(), converted.data(), pixels.size());
    return true;
}

void CDIBSurface::blit(std::int32_t dx, std::int32_t dy, std::int32_t w, std::int32_t h,
                       const CDIBSurface& src, std::int32_t sx, std::int32_t sy)
{
    std::int64_t a = offsetOf(dx, dy, height, stride);
    std::int64_t b = offsetOf(sx, sy, src.height, src.stride);
    const std::int64_t count = 3 * std::int64_t{w};
    for (std::int32_t row = 0; row < h; ++row) {
        checkRange(a, count, sizeOf(pixels), module);
        checkRange(b, count, sizeOf(src.pixels), module);
        std::memmove(pixels.data() + a, src.pixels.data() + b, static_cast<std::size_t>(count));
        a -= stride; // one row down in both images
        b -= src.stride;
    }
}

void CDIBSurface::transformRect(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                                ColourFunction fn)
{
    for (std::int32_t row = 0; row < h; ++row) {
        const std::int64_t start = offsetOf(x, y + row, height, stride);
        checkRange(start, 3 * std::int64_t{w}, sizeOf(pixels), module);
        std::uint8_t* pixel = pixels.data() + start;
        for (std::int32_t i = 0; i < w; ++i, pixel += 3)
            storeColour(pixel, fn(colourOf(pixel)));
    }
}

std::int32_t CDIBSurface::pixelOffset(std::int32_t x, std::int32_t y) const
{
    return static_cast<std::int32_t>(offsetOf(x, y, height, stride));
}

COLORREF CDIBSurface::getPixel(std::int32_t x, std::int32_t y) const
{
    const std::int64_t at = offsetOf(x, y, height, stride);
    checkRange(at, 3, sizeOf(pixels), module);
    return colourOf(pixels.data() + at);
}

CDIBSurface::PixelBytes CDIBSurface::rowBytes(std::int32_t y) const
{
    const std::int64_t start = offsetOf(0, y, height, stride);
    checkRange(start, stride, sizeOf(pixels), module);
    return pixels.subspan(static_cast<std::size_t>(start), static_cast<std::size_t>(stride));
}

COLORREF CDIBSurface::setPixel(COLORREF colour, std::int32_t x, std::int32_t y)
{
    const std::int64_t at = offsetOf(x, y, height, stride);
    checkRange(at, 3, sizeOf(pixels), module);
    storeColour(pixels.data() + at, colour);
    return colour;
}

CDIBSurface::PixelBytes CDIBSurface::fillRow(COLORREF colour, std::int32_t y)
{
    const PixelBytes row = rowBytes(y);
    checkRange(0, 3 * std::int64_t{width}, sizeOf(row), module);
    std::uint8_t* pixel = row.data();
    for (std::int32_t x = 0; x < width; ++x, pixel += 3)
        storeColour(pixel, colour);
    return row;
}

CDIBSurface::PixelBytes CDIBSurface::getPixels() const
{
    return pixels;
}

CDIBSurface::PixelBytes CDIBSurface::fill(COLORREF colour)
{
    for (std::int32_t y = 0; y < height; ++y)
        fillRow(colour, y);
    return pixels;
}

HBITMAP CDIBSurface::bitmapHandle() const
{
    return dibSection;
}

void magnify(CDIBSurface& target, const CDIBSurface& source, std::int32_t factor)
{
    const std::int64_t wide = std::int64_t{source.getWidth()} * factor;
    const std::int64_t high = std::int64_t{source.getHeight()} * factor;
    if (factor < 1 || wide != target.getWidth() || high != target.getHeight())
        throw BoundsError(module, __LINE__);
    const std::size_t blockBytes = 3 * static_cast<std::size_t>(factor);
    for (std::int32_t y = 0; y < source.getHeight(); ++y) {
        // One magnified row, then copied into the other rows of its blocks.
        const CDIBSurface::PixelBytes from = source.rowBytes(y);
        const CDIBSurface::PixelBytes first = target.rowBytes(y * factor);
        checkRange(0, 3 * std::int64_t{source.getWidth()}, sizeOf(from), module);
        checkRange(0, 3 * wide, sizeOf(first), module);
        std::uint8_t* out = first.data();
        for (std::int32_t x = 0; x < source.getWidth(); ++x) {
            const std::uint8_t* pixel = from.data() + 3 * static_cast<std::size_t>(x);
            for (std::size_t i = 0; i < blockBytes; i += 3) {
                out[i] = pixel[0];
                out[i + 1] = pixel[1];
                out[i + 2] = pixel[2];
            }
            out += blockBytes;
        }
        for (std::int32_t copy = 1; copy < factor; ++copy) {
            const CDIBSurface::PixelBytes row = target.rowBytes(y * factor + copy);
            std::memcpy(row.data(), first.data(), static_cast<std::size_t>(3 * wide));
        }
    }
}

} // namespace numora
