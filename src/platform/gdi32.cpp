// gdi32 of our Win32 subset: device contexts, DIB sections and BitBlt, kept in memory.
// A window's DC draws into that window's client pixels; a memory DC into the DIB
// selected into it.
#include "platform/state.h"
#include "platform/subset.h"
#include "platform/win32.h"
#include "util/error.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

using namespace numora::platform;

namespace {

constexpr const char* module = "gdi32";

HDC newDC(DcKind kind)
{
    auto dc = std::make_unique<DeviceContext>();
    dc->kind = kind;
    return toHandle<HDC>(registry().add(std::move(dc)));
}

// What a DC draws on, resolved for one BitBlt.
class Canvas {
public:
    static std::optional<Canvas> of(HDC hdc)
    {
        DeviceContext* dc = registry().find<DeviceContext>(hdc);
        if (!dc)
            return std::nullopt;
        Canvas canvas;
        if (dc->kind == DcKind::memory) {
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

    int32_t width() const { return dib_ ? dib_->width : window_->clientWidth(); }
    int32_t height() const { return dib_ ? dib_->height : window_->clientHeight(); }
    const RECT& clip() const { return clip_; }

    uint32_t get(int32_t x, int32_t y) const
    {
        if (window_) {
            size_t at = pixelIndex(x, y);
            return window_->pixels[at];
        }
        const unsigned char* p = dib_->bits.data() + dibOffset(x, y);
        return uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | uint32_t{p[0]};
    }

    void set(int32_t x, int32_t y, uint32_t colour)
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

private:
    size_t pixelIndex(int32_t x, int32_t y) const
    {
        std::ptrdiff_t at = std::ptrdiff_t{y} * window_->pixelWidth + x;
        numora::checkIndex(at, static_cast<std::ptrdiff_t>(window_->pixels.size()), module);
        return static_cast<size_t>(at);
    }
    // DIB rows are stored bottom-up unless the header's height was negative.
    size_t dibOffset(int32_t x, int32_t y) const
    {
        std::ptrdiff_t row = dib_->topDown ? y : dib_->height - 1 - y;
        std::ptrdiff_t at = row * dib_->stride + std::ptrdiff_t{3} * x;
        numora::checkRange(at, 3, static_cast<std::ptrdiff_t>(dib_->bits.size()), module);
        return static_cast<size_t>(at);
    }

    DibSection* dib_ = nullptr;
    Window* window_ = nullptr;
    RECT clip_{};
};

} // namespace

namespace numora::platform {

// Fills the part of a window's client area inside the DC's clip with a colour.
void fillWindowDC(HDC hdc, uint32_t colour)
{
    std::optional<Canvas> canvas = Canvas::of(hdc);
    if (!canvas)
        return;
    const RECT& clip = canvas->clip();
    fillDC(hdc, clip, colour);
}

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

} // namespace numora::platform

HDC CreateDCA(LPCSTR driver, LPCSTR, LPCSTR, const void*)
{
    if (!driver || std::strcmp(driver, "DISPLAY") != 0)
        return nullptr;
    return newDC(DcKind::display);
}

HDC CreateCompatibleDC(HDC hdc)
{
    if (hdc && !registry().find<DeviceContext>(hdc))
        return nullptr;
    return newDC(DcKind::memory);
}

BOOL DeleteDC(HDC dc)
{
    DeviceContext* context = registry().find<DeviceContext>(dc);
    if (!context || context->kind == DcKind::window)
        return FALSE; // window DCs go back through ReleaseDC or EndPaint
    if (DibSection* dib = registry().find<DibSection>(context->selected))
        dib->selectedInto = nullptr;
    registry().remove<DeviceContext>(dc);
    return TRUE;
}

HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                         DWORD)
{
    if (bits)
        *bits = nullptr;
    if (!registry().find<DeviceContext>(dc) || !info || usage != DIB_RGB_COLORS || section)
        return nullptr;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biBitCount != 24 || h.biCompression != BI_RGB ||
        h.biWidth <= 0 || h.biHeight == 0 || h.biWidth > maxWindowExtent ||
        h.biHeight > maxWindowExtent || h.biHeight < -maxWindowExtent)
        return nullptr;
    auto bitmap = std::make_unique<DibSection>();
    bitmap->width = h.biWidth;
    bitmap->height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    bitmap->topDown = h.biHeight < 0;
    bitmap->stride = ((h.biWidth * 24 + 31) / 32) * 4;
    bitmap->bits.assign(static_cast<size_t>(bitmap->stride) * static_cast<size_t>(bitmap->height),
                        0);
    void* memory = bitmap->bits.data();
    HBITMAP handle = toHandle<HBITMAP>(registry().add(std::move(bitmap)));
    if (bits)
        *bits = memory;
    return handle;
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h)
{
    DeviceContext* dc = registry().find<DeviceContext>(hdc);
    if (!dc || dc->kind != DcKind::memory)
        return nullptr;
    HGDIOBJ previous = dc->selected ? static_cast<HGDIOBJ>(dc->selected) : stockBitmap();
    if (registry().find<StockBitmap>(h)) {
        if (DibSection* old = registry().find<DibSection>(dc->selected))
            old->selectedInto = nullptr;
        dc->selected = nullptr;
        return previous;
    }
    DibSection* dib = registry().find<DibSection>(h);
    if (!dib || (dib->selectedInto && dib->selectedInto != hdc))
        return nullptr; // a bitmap is drawn on through one DC at a time
    if (DibSection* old = registry().find<DibSection>(dc->selected))
        old->selectedInto = nullptr;
    dib->selectedInto = hdc;
    dc->selected = static_cast<HBITMAP>(h);
    return previous;
}

BOOL DeleteObject(HGDIOBJ object)
{
    if (registry().find<StockBitmap>(object))
        return TRUE; // stock objects stay
    DibSection* dib = registry().find<DibSection>(object);
    if (!dib || dib->selectedInto)
        return FALSE; // still selected: deleting it would pull it from under the DC
    return registry().remove<DibSection>(object) ? TRUE : FALSE;
}

BOOL BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop)
{
    if (rop != SRCCOPY)
        return FALSE;
    std::optional<Canvas> target = Canvas::of(hdc);
    std::optional<Canvas> source = Canvas::of(hdcSrc);
    if (!target || !source)
        return FALSE;
    if (cx <= 0 || cy <= 0)
        return TRUE;
    // The destination rectangle, cut to the target's clip and to what the source has.
    const RECT& clip = target->clip();
    int64_t left = std::max({int64_t{x}, int64_t{clip.left}, int64_t{x} - x1});
    int64_t top = std::max({int64_t{y}, int64_t{clip.top}, int64_t{y} - y1});
    int64_t right = std::min({int64_t{x} + cx, int64_t{clip.right},
                              int64_t{x} - x1 + source->width()});
    int64_t bottom = std::min({int64_t{y} + cy, int64_t{clip.bottom},
                               int64_t{y} - y1 + source->height()});
    if (left >= right || top >= bottom)
        return TRUE;
    // Read everything first: source and target may be the same pixels.
    const auto w = static_cast<int32_t>(right - left);
    const auto h = static_cast<int32_t>(bottom - top);
    const auto sx = static_cast<int32_t>(left - x + x1);
    const auto sy = static_cast<int32_t>(top - y + y1);
    std::vector<uint32_t> copy(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (int32_t r = 0; r < h; ++r)
        for (int32_t c = 0; c < w; ++c)
            copy[static_cast<size_t>(r) * static_cast<size_t>(w) + static_cast<size_t>(c)] =
                source->get(sx + c, sy + r);
    for (int32_t r = 0; r < h; ++r)
        for (int32_t c = 0; c < w; ++c)
            target->set(static_cast<int32_t>(left) + c, static_cast<int32_t>(top) + r,
                        copy[static_cast<size_t>(r) * static_cast<size_t>(w) +
                             static_cast<size_t>(c)]);
    return TRUE;
}

int GetDeviceCaps(HDC hdc, int index)
{
    if (!registry().find<DeviceContext>(hdc))
        return 0;
    if (index != LOGPIXELSX && index != LOGPIXELSY)
        return 0;
    Desktop* desktop = currentDesktop();
    return desktop ? desktop->dotsPerInch() : 96;
}
