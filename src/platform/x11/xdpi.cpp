// The screen's resolution: the user's Xft.dpi setting when there is one, as desktop
// environments set it for their scaling, else what the screen's size in millimetres says.
#include "platform/x11/displaydesktop.h"
#include "platform/x11/xdesktop.h"

#include <X11/Xresource.h>

#include <cmath>
#include <cstdlib>

namespace numora::platform::x11 {

namespace {

constexpr double millimetresPerInch = 25.4;
constexpr std::int32_t classicDotsPerInch = 96;
constexpr double maxDotsPerInch = 10000; // beyond any screen: a broken setting

struct XrmDestroyer {
    void operator()(XrmDatabase database) const noexcept { XrmDestroyDatabase(database); }
};

// Gives the Xft.dpi entry of a resource string as a number, or none when the string is null, lacks
// the entry or holds an unusable value, so that the caller falls back to the measured size.
std::optional<double> resourceValue(const char* resources)
{
    if (resources == nullptr)
        return std::nullopt;
    XrmInitialize();
    std::unique_ptr<std::remove_pointer_t<XrmDatabase>, XrmDestroyer> database(
        XrmGetStringDatabase(resources));
    if (!database)
        return std::nullopt;
    char* type = nullptr;
    XrmValue value{};
    if (!XrmGetResource(database.get(), "Xft.dpi", "Xft.Dpi", &type, &value) ||
        value.addr == nullptr)
        return std::nullopt;
    // The size Xrm reports counts the terminating null: "96" comes with size 3 and gives two
    // characters.
    const std::string text(value.addr, value.size > 0 ? value.size - 1 : 0);
    char* end = nullptr;
    const double dpi = std::strtod(text.c_str(), &end);
    // Written as a negated range so that NaN, which fails every comparison, is refused along with
    // zero, negatives and infinity. Text after the number is ignored.
    if (end == text.c_str() || !(dpi > 0 && dpi < maxDotsPerInch))
        return std::nullopt;
    return dpi;
}

} // namespace

std::int32_t dotsPerInchOf(const char* resources, const ScreenSize& size)
{
    if (std::optional<double> set = resourceValue(resources))
        return static_cast<std::int32_t>(std::lround(*set));
    double sum = 0;
    int measured = 0;
    // An axis without a known size is left out of the average. 1920 pixels over 508 mm give 1920 *
    // 25.4 / 508 = 96.
    if (size.widthMillimetres > 0 && size.widthPixels > 0) {
        sum += size.widthPixels * millimetresPerInch / size.widthMillimetres;
        ++measured;
    }
    if (size.heightMillimetres > 0 && size.heightPixels > 0) {
        sum += size.heightPixels * millimetresPerInch / size.heightMillimetres;
        ++measured;
    }
    // Testing measured first keeps the division from running with zero.
    if (measured == 0 || !(sum / measured < maxDotsPerInch))
        return classicDotsPerInch;
    return static_cast<std::int32_t>(std::lround(sum / measured));
}

std::int32_t XDesktop::dotsPerInch()
{
    Display* d = display_.get();
    const ScreenSize size{DisplayWidth(d, screen_), DisplayWidthMM(d, screen_),
                          DisplayHeight(d, screen_), DisplayHeightMM(d, screen_)};
    // Xlib owns this string, which it read when the connection opened; it is null when the server
    // has no resources set.
    return dotsPerInchOf(XResourceManagerString(d), size);
}

} // namespace numora::platform::x11
