// The arithmetic of the native Wayland window (wldesktop.cpp), apart from any protocol so
// that tests reach it: where a layer surface is on its output, and how the program's
// picture becomes a buffer at the output's scale.
//
// The program draws in its own pixels, `ratio` of them to a logical (surface-local)
// pixel: the whole scale of the output it started on, or what --scale asked for. Screen
// coordinates that the desktop reports are logical ones times the ratio, so a drag that
// moves the pointer d logical pixels moves the window d logical pixels too.
#pragma once

#include <cstdint>
#include <vector>

namespace numora::platform::wayland {

// How far in from the output's top and right edges the window starts, in logical pixels.
constexpr std::int32_t startMargin = 16;

// The whole scale to draw at for a preferred scale in 120ths (the fractional-scale
// protocol's unit): the next whole number at or above it, at least 1. Drawing larger and
// letting the compositor scale down keeps the picture sharp; the other way it blurs.
std::int32_t wholeScaleAbove(std::int32_t scale120);

// The logical size of a picture of `pixels` program pixels: rounded up, at least 1.
std::int32_t logicalExtent(std::int32_t pixels, std::int32_t ratio);

struct SurfacePlace {
    std::int32_t x = 0; // the surface's top-left corner on its output, logical pixels
    std::int32_t y = 0;
    friend bool operator==(const SurfacePlace&, const SurfacePlace&) = default;
};

// Where a surface of width × height asked to be at (x, y) stays on an output of
// outputWidth × outputHeight: wholly on it where it fits, else at its top-left corner.
SurfacePlace keptOnOutput(std::int64_t x, std::int64_t y, std::int32_t width, std::int32_t height,
                          std::int32_t outputWidth, std::int32_t outputHeight);

// The margins that put a surface anchored to the top and right edges at place.
struct TopRightMargins {
    std::int32_t top = 0;
    std::int32_t right = 0;
};
TopRightMargins marginsFor(const SurfacePlace& place, std::int32_t width,
                           std::int32_t outputWidth);

// A program pixel coordinate for a logical one: c × ratio, rounded to the nearest, halves
// away from zero (the pointer reports fractions of a logical pixel).
std::int32_t programCoordinate(double logical, std::int32_t ratio);
// The logical coordinate of a program one, rounded to the nearest.
std::int64_t logicalCoordinate(std::int64_t program, std::int32_t ratio);

// Fills buffer (bufferWidth × bufferHeight, rows top down) from picture (width × height
// program pixels at `ratio` to the logical pixel) for a buffer of `scale` pixels to the
// logical pixel: nearest neighbour, each buffer pixel taking the picture pixel under its
// top-left corner, and `fill` where the buffer reaches past the picture. At scale ==
// ratio a row is a copy; a whole multiple repeats each pixel.
void resample(const std::uint32_t* picture, std::int32_t width, std::int32_t height,
              std::int32_t ratio, std::uint32_t* buffer, std::int32_t bufferWidth,
              std::int32_t bufferHeight, std::int32_t scale, std::uint32_t fill);

} // namespace numora::platform::wayland
