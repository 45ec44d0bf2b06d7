// The program's icon as its resource 1, from the runs that tools/make_icon.py wrote with
// the icon files: Windows takes the same drawing from numora.ico in the program file.
#include "platform/icon_data.h"
#include "platform/icon.h"

namespace numora::platform {

std::vector<IconImage> programIconImages()
{
    std::vector<IconImage> images;
    for (const icon::Size& size : icon::sizes) {
        IconImage image;
        image.width = size.size;
        image.height = size.size;
        const auto pixels = static_cast<std::size_t>(size.size) * static_cast<std::size_t>(size.size);
        image.pixels.reserve(pixels);
        for (unsigned long i = 0; i + 1 < size.length; i += 2) {
            const unsigned char index = size.runs[i + 1];
            const std::uint32_t colour =
                index < std::size(icon::palette) ? icon::palette[index] : 0;
            image.pixels.insert(image.pixels.end(), size.runs[i], colour);
        }
        // The data is ours, made with the program; a short or long run list would be a
        // broken build, shown as a transparent icon rather than trusted.
        image.pixels.resize(pixels, 0);
        images.push_back(std::move(image));
    }
    return images;
}

} // namespace numora::platform
