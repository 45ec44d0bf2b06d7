// Device contexts and what each draws on: a window's client pixels, or the DIB section
// selected into a memory DC. user32 (painting, FillRect) and gdi32 (BitBlt) both draw
// through it. Internal to src/platform; builds on the core.
#pragma once

#include "platform/core.h"

#include <cstdint>
#include <optional>

namespace numora::platform {

// A new device context of kind; a window DC draws on window's client pixels.
HDC newDeviceContext(DcKind kind, HWND window = nullptr);

// What a DC draws on, resolved for one drawing call. Coordinates are the DC's: client
// pixels of a window, or pixels of the DIB.
class Canvas {
public:
    // None for an unknown DC, a memory DC with no DIB selected, and a display DC (the
    // display itself shows nothing of ours).
    static std::optional<Canvas> of(HDC hdc);

    int32_t width() const;
    int32_t height() const;
    // Where drawing may land: the whole picture, cut to the paint clip of a window DC
    // between BeginPaint and EndPaint.
    const RECT& clip() const { return clip_; }

    // 0x00RRGGBB. A pixel outside the picture raises the bounds error.
    uint32_t get(int32_t x, int32_t y) const;
    void set(int32_t x, int32_t y, uint32_t colour);

private:
    size_t pixelIndex(int32_t x, int32_t y) const;
    size_t dibOffset(int32_t x, int32_t y) const;

    DibSection* dib_ = nullptr;
    Window* window_ = nullptr;
    RECT clip_{};
};

// Fills a rectangle of what a DC draws on, cut to its clip; false for a DC that draws on
// nothing of ours.
bool fillDC(HDC hdc, const RECT& rect, uint32_t colour);
// Fills all a DC may draw on (a window DC: its client area, cut to the paint clip).
void fillWindowDC(HDC hdc, uint32_t colour);

} // namespace numora::platform
