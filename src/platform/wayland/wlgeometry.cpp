// The native window's arithmetic (wlgeometry.h).
#include "platform/wayland/wlgeometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace numora::platform::wayland {

// 120 and below, zero and negatives included, give 1. Adding 119 before the division rounds up:
// 150 gives 269 / 120 = 2, while an exact 240 gives 359 / 120 and stays 2.
std::int32_t wholeScaleAbove(std::int32_t scale120)
{
    if (scale120 <= 120)
        return 1;
    return (scale120 + 119) / 120;
}

std::int32_t logicalExtent(std::int32_t pixels, std::int32_t ratio)
{
    ratio = std::max(ratio, 1);
    if (pixels <= 0)
        return 1;
    // Rounded up so that the last, partly filled logical pixel is still covered: 101 pixels at
    // ratio 2 give 51. The sum is taken in 64 bits as it could overflow 32.
    return static_cast<std::int32_t>((std::int64_t{pixels} + ratio - 1) / ratio);
}

SurfacePlace keptOnOutput(std::int64_t x, std::int64_t y, std::int32_t width, std::int32_t height,
                          std::int32_t outputWidth, std::int32_t outputHeight)
{
    const auto keep = [](std::int64_t at, std::int32_t extent, std::int32_t room) {
        // The furthest start that still fits: an extent of 300 in 1920 gives 1620, so 1700 becomes
        // 1620 and -5 becomes 0. A surface larger than the output gets 0, which also keeps the
        // clamp's bounds in order.
        const std::int64_t last = std::max<std::int64_t>(0, std::int64_t{room} - extent);
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(at, 0, last));
    };
    return {keep(x, width, outputWidth), keep(y, height, outputHeight)};
}

TopRightMargins marginsFor(const SurfacePlace& place, std::int32_t width,
                           std::int32_t outputWidth)
{
    // What is left to the right of the surface: 1920 - 300 - 1604 = 16. It is not allowed to go
    // below zero.
    const std::int64_t right = std::int64_t{outputWidth} - width - place.x;
    return {place.y, static_cast<std::int32_t>(std::max<std::int64_t>(0, right))};
}

std::int32_t programCoordinate(double logical, std::int32_t ratio)
{
    const double value = std::round(logical * std::max(ratio, 1));
    constexpr double low = std::numeric_limits<std::int32_t>::min();
    constexpr double high = std::numeric_limits<std::int32_t>::max();
    // The comparison is negated because NaN fails every comparison; NaN ends up as the lowest
    // value. Converting a double outside the 32-bit range would be undefined, so both ends are
    // held before the cast.
    if (!(value >= low)) // NaN too
        return value > 0 ? std::numeric_limits<std::int32_t>::max()
                         : std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(std::min(value, high));
}

std::int64_t logicalCoordinate(std::int64_t program, std::int32_t ratio)
{
    ratio = std::max(ratio, 1);
    const std::int64_t half = ratio / 2;
    // Division truncates towards zero, so negatives are rounded by their magnitude to mirror the
    // positives: at ratio 2, 5 gives 3 and -5 gives -3, where (-5 + 1) / 2 would give -2.
    return program >= 0 ? (program + half) / ratio : -((-program + half) / ratio);
}

void resample(const std::uint32_t* picture, std::int32_t width, std::int32_t height,
              std::int32_t ratio, std::uint32_t* buffer, std::int32_t bufferWidth,
              std::int32_t bufferHeight, std::int32_t scale, std::uint32_t fill)
{
    if (bufferWidth <= 0 || bufferHeight <= 0)
        return;
    ratio = std::max(ratio, 1);
    scale = std::max(scale, 1);
    const auto row = [&](std::int32_t y) { return buffer + std::size_t(y) * std::size_t(bufferWidth); };
    // The picture's column under each buffer column, -1 past its edge.
    std::vector<std::int32_t> columns(static_cast<std::size_t>(bufferWidth));
    // Worked out once, as the mapping is the same for every row. At ratio 2 and scale 3, buffer
    // columns 0 to 5 take picture columns 0, 0, 1, 2, 2, 3.
    for (std::int32_t x = 0; x < bufferWidth; ++x) {
        const std::int64_t source = std::int64_t{x} * ratio / scale;
        columns[std::size_t(x)] = source < width ? static_cast<std::int32_t>(source) : -1;
    }
    const std::int32_t copied = std::clamp(width, 0, bufferWidth);
    std::int64_t previous = -1;
    for (std::int32_t y = 0; y < bufferHeight; ++y) {
        const std::int64_t source = std::int64_t{y} * ratio / scale;
        std::uint32_t* out = row(y);
        // A null picture paints the whole buffer with fill.
        if (source >= height || !picture) {
            std::fill(out, out + bufferWidth, fill);
        } else if (source == previous) {
            // The row above came from the same picture row and already has its fill at the right,
            // so it is copied whole.
            std::memcpy(out, row(y - 1), std::size_t(bufferWidth) * sizeof *out);
        } else {
            const std::uint32_t* in = picture + std::size_t(source) * std::size_t(width);
            if (scale == ratio) {
                std::memcpy(out, in, std::size_t(copied) * sizeof *out);
                std::fill(out + copied, out + bufferWidth, fill);
            } else {
                for (std::int32_t x = 0; x < bufferWidth; ++x) {
                    const std::int32_t c = columns[std::size_t(x)];
                    out[x] = c >= 0 ? in[c] : fill;
                }
            }
        }
        // Neither -1 at the start nor -2 after a filled row can equal a source row, so the copy
        // above is taken only after a row drawn from the picture.
        previous = source < height ? source : -2;
    }
}

} // namespace numora::platform::wayland
