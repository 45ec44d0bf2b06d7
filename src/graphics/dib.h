// CDIBSurface: a 24-bit device-independent bitmap whose rows we read and write as bytes
// and which the platform can draw, because its memory belongs to a Win32 DIB section.
//
// Pixels are blue, green, red; rows are padded to 4 bytes and stored bottom-up, so the
// image's top row is the last in memory. Coordinates count from the top-left corner.
// Nothing clips: a byte range outside the pixels raises BoundsError naming "dib".
#pragma once

#include "platform/win32.h"
#include "util/types.h"

#include <cstdint>
#include <span>

namespace numora {

class CDIBSurface {
public:
    using PixelBytes = std::span<std::uint8_t>;
    using ColourFunction = COLORREF (*)(COLORREF);

    CDIBSurface();
    CDIBSurface(std::int32_t width, std::int32_t height);
    explicit CDIBSurface(const Text& fileName);
    CDIBSurface(const CDIBSurface&) = delete;
    CDIBSurface& operator=(const CDIBSurface&) = delete;

    virtual ~CDIBSurface();
    virtual bool createBitmap(std::int32_t width, std::int32_t height);
    virtual bool createBitmapOnDC(HDC dc, std::int32_t width, std::int32_t height);
    virtual void release();
    virtual bool load(const Text& fileName);
    virtual void blit(std::int32_t dx, std::int32_t dy, std::int32_t w, std::int32_t h,
                      const CDIBSurface& src, std::int32_t sx, std::int32_t sy);
    virtual void transformRect(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                               ColourFunction fn);
    virtual std::int32_t pixelOffset(std::int32_t x, std::int32_t y) const;
    virtual COLORREF getPixel(std::int32_t x, std::int32_t y) const;
    virtual PixelBytes rowBytes(std::int32_t y) const;
    virtual COLORREF setPixel(COLORREF colour, std::int32_t x, std::int32_t y);
    virtual PixelBytes fillRow(COLORREF colour, std::int32_t y);
    virtual PixelBytes getPixels() const;
    virtual PixelBytes fill(COLORREF colour);
    virtual HBITMAP bitmapHandle() const;

    std::int32_t getWidth() const noexcept { return width; }
    std::int32_t getHeight() const noexcept { return height; }
    std::int32_t getStride() const noexcept { return stride; }
    const BITMAPINFO& getBitmapInfo() const noexcept { return bitmapInfo; }

protected:
    BITMAPINFO bitmapInfo{};   // the header handed to the platform; colour entry stays zero
    HBITMAP dibSection{};      // 0 when there is none
    PixelBytes pixels;         // the DIB section's memory; empty when there is no picture
    std::int32_t width = 0;
    std::int32_t height = 0;   // positive: rows are bottom-up
    std::int32_t stride = 0;   // bytes per row, a multiple of 4
};

// Draws source into target with every pixel as a factor x factor block (nearest
// neighbour: no blending, the colours stay exactly the source's). target must be exactly
// factor times as wide and as high as source; anything else raises the bounds error.
void magnify(CDIBSurface& target, const CDIBSurface& source, std::int32_t factor);

} // namespace numora
