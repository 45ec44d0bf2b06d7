// Feeds arbitrary bytes to the BMP reader's checks and to the 24-bit conversion. A
// missing colour-table entry is the reader's defined answer (a bounds error naming
// "bitmap"); anything else that escapes, and every memory fault, is a finding.
#include "util/bitmap.h"
#include "util/error.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const numora::BitmapFile bmp = numora::parseBitmapBytes(numora::Bytes(data, data + size));
    if (bmp.empty())
        return 0;
    numora::Bytes pixels;
    try {
        numora::convertTo24Bit(bmp.pixelData(), bmp.colourTable(), bmp.bitCount, bmp.width,
                               bmp.height, pixels);
    } catch (const numora::BoundsError&) {
    }
    return 0;
}
