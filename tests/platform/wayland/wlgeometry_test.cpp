// The native Wayland window's arithmetic (wlgeometry.h): the scale it draws at, where it
// stays on its output, the margins that put it there, pointer coordinates, and the
// picture's resampling into buffers of another scale.
#include "platform/wayland/wlgeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace numora::platform::wayland;

TEST(WlGeometry, WholeScaleAboveAFractionalOne)
{
    // The fractional-scale protocol's 120ths: never a smaller whole scale than asked.
    const struct {
        std::int32_t scale120, whole;
    } cases[] = {{-120, 1}, {0, 1}, {60, 1}, {120, 1}, {121, 2}, {150, 2}, {180, 2},
                 {240, 2}, {241, 3}, {300, 3}, {360, 3}, {961, 9}};
    for (const auto& c : cases)
        EXPECT_EQ(wholeScaleAbove(c.scale120), c.whole) << "scale120 " << c.scale120;
}

TEST(WlGeometry, LogicalExtentRoundsUp)
{
    const struct {
        std::int32_t pixels, ratio, logical;
    } cases[] = {{130, 1, 130}, {130, 2, 65}, {131, 2, 66}, {1, 3, 1}, {0, 2, 1},
                 {-5, 1, 1},    {7, 0, 7},    {7, -2, 7}};
    for (const auto& c : cases)
        EXPECT_EQ(logicalExtent(c.pixels, c.ratio), c.logical)
            << c.pixels << " pixels at ratio " << c.ratio;
}

TEST(WlGeometry, KeptOnOutput)
{
    constexpr std::int64_t huge = std::numeric_limits<std::int64_t>::max();
    const struct {
        std::int64_t x, y;
        std::int32_t width, height, outputWidth, outputHeight;
        SurfacePlace kept;
    } cases[] = {
        {100, 50, 130, 90, 1024, 768, {100, 50}},  // on it already
        {-40, -1, 130, 90, 1024, 768, {0, 0}},     // past the top-left corner
        {1000, 700, 130, 90, 1024, 768, {894, 678}}, // past the bottom-right corner
        {huge, -huge, 130, 90, 1024, 768, {894, 0}},
        {300, 300, 2000, 900, 1024, 768, {0, 0}},  // larger than the output: its corner
        {382, 16, 130, 90, 512, 384, {382, 16}},   // the right edge at scale 2
        {5, 5, 130, 90, 0, 0, {0, 0}},             // an output of no size yet
    };
    for (const auto& c : cases)
        EXPECT_EQ(keptOnOutput(c.x, c.y, c.width, c.height, c.outputWidth, c.outputHeight),
                  c.kept)
            << "(" << c.x << ", " << c.y << ") on " << c.outputWidth << "x" << c.outputHeight;
}

TEST(WlGeometry, MarginsFromTheTopAndRightEdges)
{
    const struct {
        SurfacePlace place;
        std::int32_t width, outputWidth, top, right;
    } cases[] = {{{878, 16}, 130, 1024, 16, 16}, // where it starts
                 {{894, 41}, 130, 1024, 41, 0},
                 {{366, 16}, 130, 512, 16, 16},
                 {{1000, 0}, 130, 1024, 0, 0}}; // past the edge: no negative margin
    for (const auto& c : cases) {
        const TopRightMargins m = marginsFor(c.place, c.width, c.outputWidth);
        EXPECT_EQ(m.top, c.top) << c.place.x << ", " << c.place.y;
        EXPECT_EQ(m.right, c.right) << c.place.x << ", " << c.place.y;
    }
}

TEST(WlGeometry, PointerCoordinates)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr std::int32_t most = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t least = std::numeric_limits<std::int32_t>::min();
    const struct {
        double logical;
        std::int32_t ratio, program;
    } cases[] = {{10.0, 1, 10}, {10.5, 1, 11}, {-0.5, 1, -1}, {3.25, 2, 7}, {3.2, 2, 6},
                 {5.0, 0, 5},   {inf, 1, most}, {-inf, 1, least}, {1e300, 2, most},
                 {std::nan(""), 1, least}};
    for (const auto& c : cases)
        EXPECT_EQ(programCoordinate(c.logical, c.ratio), c.program)
            << c.logical << " at ratio " << c.ratio;
    const struct {
        std::int64_t program;
        std::int32_t ratio;
        std::int64_t logical;
    } back[] = {{7, 1, 7}, {7, 2, 4}, {6, 2, 3}, {-7, 2, -4}, {-6, 2, -3}, {8, 3, 3}, {9, 0, 9}};
    for (const auto& c : back)
        EXPECT_EQ(logicalCoordinate(c.program, c.ratio), c.logical)
            << c.program << " at ratio " << c.ratio;
}

// A picture of 3 x 2 program pixels, each its own value.
constexpr std::uint32_t picture[] = {1, 2, 3, 4, 5, 6};
constexpr std::uint32_t fill = 0xEE;

std::vector<std::uint32_t> resampled(std::int32_t ratio, std::int32_t bufferWidth,
                                     std::int32_t bufferHeight, std::int32_t scale,
                                     const std::uint32_t* from = picture)
{
    std::vector<std::uint32_t> buffer(std::size_t(bufferWidth) * std::size_t(bufferHeight), 0);
    resample(from, 3, 2, ratio, buffer.data(), bufferWidth, bufferHeight, scale, fill);
    return buffer;
}

TEST(WlGeometry, Resampling)
{
    using Pixels = std::vector<std::uint32_t>;
    // At the picture's own ratio: a copy, and the fill where the buffer reaches past it.
    EXPECT_EQ(resampled(1, 4, 3, 1), (Pixels{1, 2, 3, fill, 4, 5, 6, fill, fill, fill, fill, fill}));
    // Twice the scale: every pixel a square of four, sharp.
    EXPECT_EQ(resampled(1, 6, 4, 2), (Pixels{1, 1, 2, 2, 3, 3, 1, 1, 2, 2, 3, 3,
                                             4, 4, 5, 5, 6, 6, 4, 4, 5, 5, 6, 6}));
    // Three times, the next whole scale above a fractional 2.5.
    EXPECT_EQ(resampled(1, 9, 1, 3), (Pixels{1, 1, 1, 2, 2, 2, 3, 3, 3}));
    // A picture drawn at ratio 2 into a buffer at scale 1: the pixel under each corner.
    EXPECT_EQ(resampled(2, 2, 1, 1), (Pixels{1, 3}));
    // No picture: all fill; a buffer of no size: untouched, no write.
    EXPECT_EQ(resampled(1, 2, 2, 2, nullptr), (Pixels{fill, fill, fill, fill}));
    EXPECT_TRUE(resampled(1, 0, 0, 2).empty());
}

} // namespace
