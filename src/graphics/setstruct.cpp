#include "graphics/setstruct.h"

namespace numora {

std::int32_t setBitmapInfo(BITMAPINFOHEADER& header, BITMAPFILEHEADER* fileHeader,
                           std::int32_t width, std::int32_t height, std::int32_t bitCount)
{
    constexpr DWORD headersSize = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
    // Whole bytes of pixels rounded up to 32-bit words: exact for the 8- and 24-bit rows we
    // create. 64-bit so no width overflows here (callers refuse pictures whose size does
    // not fit the 32-bit header fields).
    const std::int64_t stride = (((std::int64_t{width} * bitCount) >> 3) + 3) & ~std::int64_t{3};
    const auto imageSize = static_cast<DWORD>(stride * height);

    header = BITMAPINFOHEADER{};
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = static_cast<WORD>(bitCount);
    header.biCompression = BI_RGB;
    header.biSizeImage = imageSize;

    if (fileHeader) {
        *fileHeader = BITMAPFILEHEADER{};
        fileHeader->bfType = 0x4D42; // "BM"
        fileHeader->bfSize = headersSize + imageSize;
        fileHeader->bfOffBits = headersSize;
    }
    return static_cast<std::int32_t>(stride);
}

} // namespace numora
