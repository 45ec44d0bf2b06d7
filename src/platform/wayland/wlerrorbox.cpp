// The native error box's picture (wlerrorbox.h).
#include "platform/wayland/wlerrorbox.h"

#include "platform/wayland/wlglyphs.h"
#include "platform/x11/displaydesktop.h"

#include <algorithm>

namespace numora::platform::wayland {

namespace {

// Each glyph pixel is drawn as a square of this many logical pixels, so that the text
// reads as well as the X11 box's.
constexpr std::int32_t glyphScale = 2;
// Every character takes the same cell, so a width is a count of bytes times this; the wrapping,
// the centring and the drawing all rely on it.
constexpr std::int32_t advance = glyphWidth * glyphScale;
// The extra 2 pixels are the gap between one line's glyphs and the next line's.
constexpr std::int32_t lineHeight = glyphHeight * glyphScale + 2;
constexpr std::int32_t band = lineHeight + 8; // the caption's
using namespace x11::errorbox;
constexpr std::int32_t okWidth = buttonWidth;
constexpr std::int32_t okHeight = buttonHeight;

// The X11 box's look, and a caption band in the classic title colours.
constexpr std::uint32_t bandColour = 0x000080;
constexpr std::uint32_t bandTextColour = 0xFFFFFF;

// Counts bytes, as Canvas::text advances once per byte, so the measured and the drawn widths agree
// even for multi-byte characters. The cap at 4096 keeps the cast and the product small for a huge
// text; anything longer measures as 4096 characters.
std::int32_t textWidth(std::string_view text)
{
    return static_cast<std::int32_t>(std::min<std::size_t>(text.size(), 4096)) * advance;
}

// Draws into a vector it only borrows, which must hold width × height pixels and outlive it.
struct Canvas {
    std::vector<std::uint32_t>& pixels;
    std::int32_t width;
    std::int32_t height;

    // Clips the rectangle to the canvas, so callers may pass one that hangs over an edge. The
    // count is held at zero because a rectangle wholly to the right would otherwise give a
    // negative one.
    void fill(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, std::uint32_t colour)
    {
        const std::int32_t x0 = std::max(x, 0), y0 = std::max(y, 0);
        const std::int32_t x1 = std::min(x + w, width), y1 = std::min(y + h, height);
        for (std::int32_t row = y0; row < y1; ++row)
            std::fill_n(&pixels[std::size_t(row) * std::size_t(width) + std::size_t(x0)],
                        std::max(0, x1 - x0), colour);
    }
    // A one-pixel outline that lies inside the rectangle, hence the -1 on the far sides.
    void edge(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, std::uint32_t colour)
    {
        fill(x, y, w, 1, colour);
        fill(x, y + h - 1, w, 1, colour);
        fill(x, y, 1, h, colour);
        fill(x + w - 1, y, 1, h, colour);
    }
    // Bytes outside printable ASCII show as a question mark.
    void text(std::int32_t x, std::int32_t y, std::string_view line, std::uint32_t colour)
    {
        // Unsigned, so that bytes from 0x80 up compare as large values and not as negative ones.
        for (unsigned char c : line) {
            if (x >= width)
                break;
            const unsigned char shown = c >= firstGlyph && c < 0x7F ? c : '?';
            const std::uint8_t* rows = glyphRows[shown - firstGlyph];
            // The leftmost pixel of a glyph row is the highest of its glyphWidth bits; the shift
            // binds tighter than the mask.
            for (std::int32_t gy = 0; gy < glyphHeight; ++gy)
                for (std::int32_t gx = 0; gx < glyphWidth; ++gx)
                    if (rows[gy] >> (glyphWidth - 1 - gx) & 1)
                        fill(x + gx * glyphScale, y + gy * glyphScale, glyphScale, glyphScale,
                             colour);
            x += advance;
        }
    }
};

} // namespace

ErrorBox layOutErrorBox(const std::string& caption, const std::string& text)
{
    ErrorBox box;
    box.caption = caption;
    box.lines = x11::wrapText(text, maxTextWidth, textWidth);
    // The caption widens the box but is never wrapped; what goes past the widest box is cut off by
    // the canvas.
    std::int32_t widest = textWidth(caption);
    for (const std::string& line : box.lines)
        widest = std::max(widest, textWidth(line));
    box.width = std::clamp(widest + 2 * margin, minWidth, maxTextWidth + 2 * margin);
    const std::int32_t textHeight = static_cast<std::int32_t>(box.lines.size()) * lineHeight;
    // From the top: band, gap, text, gap, button, gap. drawErrorBox starts the text at band +
    // margin and must keep to the same sum.
    box.height = band + margin + textHeight + margin + okHeight + margin;
    box.buttonWidth = okWidth;
    box.buttonHeight = okHeight;
    box.buttonX = (box.width - okWidth) / 2;
    box.buttonY = box.height - margin - okHeight;
    return box;
}

std::vector<std::uint32_t> drawErrorBox(const ErrorBox& box, bool held)
{
    std::vector<std::uint32_t> pixels(std::size_t(box.width) * std::size_t(box.height), faceColour);
    Canvas canvas{pixels, box.width, box.height};
    canvas.fill(0, 0, box.width, band, bandColour);
    canvas.text(margin / 2, (band - glyphHeight * glyphScale) / 2, box.caption, bandTextColour);
    std::int32_t y = band + margin;
    for (const std::string& line : box.lines) {
        canvas.text(margin, y, line, textColour);
        y += lineHeight;
    }
    // Face, then edge, then label, since each is painted over the one before.
    canvas.fill(box.buttonX, box.buttonY, box.buttonWidth, box.buttonHeight,
                held ? heldColour : buttonColour);
    canvas.edge(box.buttonX, box.buttonY, box.buttonWidth, box.buttonHeight,
                held ? heldEdgeColour : edgeColour);
    // The label moves one pixel right and down while the button is held, so that it looks pressed
    // in.
    canvas.text(box.buttonX + (box.buttonWidth - textWidth("OK")) / 2 + (held ? 1 : 0),
                box.buttonY + (box.buttonHeight - glyphHeight * glyphScale) / 2 + (held ? 1 : 0),
                "OK", textColour);
    // Drawn last so that the outline also runs over the caption band.
    canvas.edge(0, 0, box.width, box.height, edgeColour);
    return pixels;
}

bool keyAnswersErrorBox(std::uint32_t key)
{
    // These codes name keys by position, before any keyboard layout applies; the keypad's Enter
    // has a code of its own.
    constexpr std::uint32_t escape = 1, enter = 28, space = 57, padEnter = 96;
    return key == enter || key == padEnter || key == space || key == escape;
}

} // namespace numora::platform::wayland
