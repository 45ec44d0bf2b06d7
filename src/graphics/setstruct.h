// Fills the Win32 bitmap headers for an uncompressed bottom-up picture.
#pragma once

#include "platform/win32.h"

#include <cstdint>

namespace numora {

// Fills `header` (and `fileHeader` when given) for a width x height picture of bitCount
// bits per pixel and returns the row stride in bytes, a multiple of 4.
std::int32_t setBitmapInfo(BITMAPINFOHEADER& header, BITMAPFILEHEADER* fileHeader,
                           std::int32_t width, std::int32_t height, std::int32_t bitCount);

} // namespace numora
