// gdi32 of our Win32 subset: device contexts, DIB sections and BitBlt, kept in memory.
// A window's DC draws into that window's client pixels; a memory DC into the DIB
// selected into it (canvas.h).
#include "platform/canvas.h"
#include "platform/core.h"
#include "platform/subset.h"
#include "platform/win32.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

using namespace numora::platform;

namespace {

// The 1 × 1 bitmap every memory DC starts with, made when first asked for.
struct StockObjects : Extension {
    HBITMAP bitmap = nullptr;
};

HBITMAP stockBitmap()
{
    // The reference points into the extension itself, so a new handle stored through it is found
    // on the next call. A null or outdated handle fails the lookup and leads to a fresh bitmap.
    HBITMAP& bitmap = extension<StockObjects>().bitmap;
    if (!registry().find<StockBitmap>(bitmap))
        bitmap = toHandle<HBITMAP>(registry().add(std::make_unique<StockBitmap>()));
    return bitmap;
}

} // namespace

HDC CreateDCA(LPCSTR driver, LPCSTR, LPCSTR, const void*)
{
    if (!driver || std::strcmp(driver, "DISPLAY") != 0)
        return nullptr;
    return newDeviceContext(DcKind::display);
}

HDC CreateCompatibleDC(HDC hdc)
{
    // A null handle is accepted and gives a memory DC all the same; only a handle that names no
    // known DC is refused.
    if (hdc && !registry().find<DeviceContext>(hdc))
        return nullptr;
    return newDeviceContext(DcKind::memory);
}

BOOL DeleteDC(HDC dc)
{
    DeviceContext* context = registry().find<DeviceContext>(dc);
    if (!context || context->kind == DcKind::window)
        return FALSE; // window DCs go back through ReleaseDC or EndPaint
    // The DIB outlives the DC. Its back link must be cleared here, or DeleteObject would go on
    // refusing it and SelectObject would refuse it for every other DC.
    if (DibSection* dib = registry().find<DibSection>(context->selected))
        dib->selectedInto = nullptr;
    registry().remove<DeviceContext>(dc);
    return TRUE;
}

HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                         DWORD)
{
    // Cleared before the checks, so a caller sees null bits after each refusal below.
    if (bits)
        *bits = nullptr;
    if (!registry().find<DeviceContext>(dc) || !info || usage != DIB_RGB_COLORS || section)
        return nullptr;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    // The height is bounded on both sides because a negative one means rows stored top down. The
    // lower bound also keeps the negation below from overflowing.
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biBitCount != 24 || h.biCompression != BI_RGB ||
        h.biWidth <= 0 || h.biHeight == 0 || h.biWidth > maxWindowExtent ||
        h.biHeight > maxWindowExtent || h.biHeight < -maxWindowExtent)
        return nullptr;
    auto bitmap = std::make_unique<DibSection>();
    bitmap->width = h.biWidth;
    bitmap->height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    bitmap->topDown = h.biHeight < 0;
    // Rows are padded to a multiple of four bytes. A width of 5 needs 120 bits: (120 + 31) / 32 =
    // 4 words, so 16 bytes for 15 bytes of pixels.
    bitmap->stride = ((h.biWidth * 24 + 31) / 32) * 4;
    bitmap->bits.assign(static_cast<size_t>(bitmap->stride) * static_cast<size_t>(bitmap->height),
                        0);
    // Fetched before the move, which leaves the local pointer empty. Only ownership of the bitmap
    // passes on, so the address stays good while the bitmap exists and its vector is not resized.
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
    // A null selection stands for the stock bitmap. Its handle is returned instead of null, so a
    // caller can restore the first state by selecting what it got back.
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
    // The old link is cleared before the new one is set. When the same bitmap is selected again,
    // old and dib are one object, and the other order would leave it marked as free.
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
    // x - x1 is where the source's column 0 lands on the target. With x = 10 and x1 = -3 that is
    // 13, so nothing is copied to columns 10 to 12. The sums are 64 bits wide because extreme
    // coordinates would overflow int.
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
    // Turns the cut corner back into source coordinates: in the example above, left = 13 gives 13
    // - 10 - 3 = 0, the first source column.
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
    // Without a desktop the answer is 96, so layout code still gets a usable resolution.
    Desktop* desktop = currentDesktop();
    return desktop ? desktop->dotsPerInch() : 96;
}
