// The window's icon as _NET_WM_ICON: for each size its width, its height and its pixels,
// 0xAARRGGBB, one CARDINAL each (which Xlib hands over as longs).
#include "platform/x11/xdesktop.h"

#include <X11/Xatom.h>

namespace numora::platform::x11 {

namespace {
constexpr std::int32_t maxIconSide = 256;
}

void XDesktop::setIcon(Window window, const std::vector<IconImage>& icon)
{
    std::vector<long> values;
    for (const IconImage& image : icon) {
        const auto pixels = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
        if (image.width <= 0 || image.height <= 0 || image.width > maxIconSide ||
            image.height > maxIconSide || image.pixels.size() != pixels)
            continue;
        values.push_back(image.width);
        values.push_back(image.height);
        for (std::uint32_t pixel : image.pixels)
            values.push_back(static_cast<long>(pixel));
    }
    if (values.empty())
        return;
    Display* d = display_.get();
    XChangeProperty(d, window, atoms_.netWmIcon, XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(values.data()),
                    static_cast<int>(values.size()));
}

} // namespace numora::platform::x11
