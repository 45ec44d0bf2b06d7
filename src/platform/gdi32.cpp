// gdi32 of our Win32 subset: device contexts and DIB sections, kept in memory.
#include "platform/win32.h"
#include "platform/objects.h"

#include <cstring>
#include <memory>

namespace numora::platform {

HDC newDisplayDC()
{
    return toHandle<HDC>(registry().add(std::make_unique<DeviceContext>()));
}

} // namespace numora::platform

using namespace numora::platform;

HDC CreateDCA(LPCSTR driver, LPCSTR, LPCSTR, const void*)
{
    if (!driver || std::strcmp(driver, "DISPLAY") != 0)
        return nullptr;
    return newDisplayDC();
}

BOOL DeleteDC(HDC dc)
{
    return registry().remove<DeviceContext>(dc) ? TRUE : FALSE;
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
        h.biWidth <= 0 || h.biHeight == 0 || h.biWidth > 0x4000 || h.biHeight > 0x4000 ||
        h.biHeight < -0x4000)
        return nullptr;
    auto bitmap = std::make_unique<DibSection>();
    bitmap->width = h.biWidth;
    bitmap->height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    bitmap->topDown = h.biHeight < 0;
    bitmap->stride = ((h.biWidth * 24 + 31) / 32) * 4;
    bitmap->bits.assign(static_cast<size_t>(bitmap->stride) * bitmap->height, 0);
    void* memory = bitmap->bits.data();
    HBITMAP handle = toHandle<HBITMAP>(registry().add(std::move(bitmap)));
    if (bits)
        *bits = memory;
    return handle;
}

BOOL DeleteObject(HGDIOBJ object)
{
    return registry().remove<GdiObject>(object) ? TRUE : FALSE;
}
