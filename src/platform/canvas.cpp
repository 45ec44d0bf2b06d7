// Device contexts and the pixels they draw on.
#include "platform/canvas.h"
#include "util/error.h"

#include <algorithm>

namespace numora::platform {

namespace {
constexpr const char* module = "gdi32";
} // namespace

// The registry owns the context and the handle is only the key to it. The window is not looked up
// here but each time Canvas::of resolves the handle.
HDC newDeviceContext(DcKind kind, HWND window)
{
    auto dc = std::make_unique<DeviceContext>();
    dc->kind = kind;
    dc->window = window;
    return toHandle<HDC>(registry().add(std::move(dc)));
}

// Resolves the handle afresh on each call. The canvas holds plain pointers to the bitmap or window
// and owns neither, so it must not outlive them.
std::optional<Canvas> Canvas::of(HDC hdc)
{
    DeviceContext* dc = registry().find<DeviceContext>(hdc);
    if (!dc)
        return std::nullopt;
    Canvas canvas;
    if (dc->kind == DcKind::memory) {
        // A memory context has no pixels of its own: until a DIB section is selected into it there
        // is no canvas.
        canvas.dib_ = registry().find<DibSection>(dc->selected);
        if (!canvas.dib_)
            return std::nullopt;
        canvas.clip_ = {0, 0, canvas.dib_->width, canvas.dib_->height};
        return canvas;
    }
    if (dc->kind == DcKind::window) {
        canvas.window_ = findWindow(dc->window);
        if (!canvas.window_)
            return std::nullopt;
        canvas.clip_ = {0, 0, canvas.window_->clientWidth(), canvas.window_->clientHeight()};
        // Intersects the client area with the paint clip: a 200 by 100 client and a clip of 150,
        // 50, 300, 80 leave 150, 50, 200, 80. Without overlap the edges cross, and fillDC's loops
        // draw nothing.
        if (dc->paintClip) {
            canvas.clip_.left = std::max(canvas.clip_.left, dc->clip.left);
            canvas.clip_.top = std::max(canvas.clip_.top, dc->clip.top);
            canvas.clip_.right = std::min(canvas.clip_.right, dc->clip.right);
            canvas.clip_.bottom = std::min(canvas.clip_.bottom, dc->clip.bottom);
        }
        return canvas;
    }
    return std::nullopt; // the display itself shows nothing of ours
}

int32_t Canvas::width() const { return dib_ ? dib_->width : window_->clientWidth(); }

int32_t Canvas::height() const { return dib_ ? dib_->height : window_->clientHeight(); }

uint32_t Canvas::get(int32_t x, int32_t y) const
{
    if (window_)
        return window_->pixels[pixelIndex(x, y)];
    const unsigned char* p = dib_->bits.data() + dibOffset(x, y);
    return uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | uint32_t{p[0]};
}

// Does not consult the clip; callers do that first, as fillDC does. A window keeps all 32 bits, a
// DIB only the low 24, lowest byte first: 0x112233 is stored as 33 22 11.
void Canvas::set(int32_t x, int32_t y, uint32_t colour)
{
    if (window_) {
        window_->pixels[pixelIndex(x, y)] = colour;
        window_->dirty = true;
        return;
    }
    unsigned char* p = dib_->bits.data() + dibOffset(x, y);
    p[0] = static_cast<unsigned char>(colour);
    p[1] = static_cast<unsigned char>(colour >> 8);
    p[2] = static_cast<unsigned char>(colour >> 16);
}

size_t Canvas::pixelIndex(int32_t x, int32_t y) const
{
    // Rows are pixelWidth apart, which need not be the client width. The check covers the whole
    // buffer, not the row, so x must already lie within the row.
    std::ptrdiff_t at = std::ptrdiff_t{y} * window_->pixelWidth + x;
    numora::checkIndex(at, static_cast<std::ptrdiff_t>(window_->pixels.size()), module);
    return static_cast<size_t>(at);
}

// DIB rows are stored bottom-up unless the header's height was negative.
size_t Canvas::dibOffset(int32_t x, int32_t y) const
{
    // With height 4 and stride 12, pixel (2, 0) of a bottom-up bitmap is in stored row 3, at byte
    // 3 * 12 + 3 * 2 = 42.
    std::ptrdiff_t row = dib_->topDown ? y : dib_->height - 1 - y;
    std::ptrdiff_t at = row * dib_->stride + std::ptrdiff_t{3} * x;
    numora::checkRange(at, 3, static_cast<std::ptrdiff_t>(dib_->bits.size()), module);
    return static_cast<size_t>(at);
}

// Right and bottom are exclusive. A rectangle wholly outside the clip still returns true; false
// means only that the handle gave no canvas.
bool fillDC(HDC hdc, const RECT& rect, uint32_t colour)
{
    std::optional<Canvas> canvas = Canvas::of(hdc);
    if (!canvas)
        return false;
    const RECT& clip = canvas->clip();
    const int32_t left = std::max(rect.left, clip.left);
    const int32_t top = std::max(rect.top, clip.top);
    const int32_t right = std::min(rect.right, clip.right);
    const int32_t bottom = std::min(rect.bottom, clip.bottom);
    for (int32_t y = top; y < bottom; ++y)
        for (int32_t x = left; x < right; ++x)
            canvas->set(x, y, colour);
    return true;
}

void fillWindowDC(HDC hdc, uint32_t colour)
{
    std::optional<Canvas> canvas = Canvas::of(hdc);
    if (!canvas)
        return;
    fillDC(hdc, canvas->clip(), colour);
}

} // namespace numora::platform
