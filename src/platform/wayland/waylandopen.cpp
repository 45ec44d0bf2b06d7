// The display backend of the program's main() where Wayland is built, and the one place
// where it is chosen. On a Wayland session (WAYLAND_DISPLAY set) whose compositor offers
// layer-shell and data-control, the native window (wldesktop.h); otherwise the X11 desktop
// on DISPLAY (XWayland on GNOME, or an X11 session), with the compositor's clipboard
// watched beside it. --backend x11 or wayland takes that one or none. Screen readers are
// served on either, where ATK is built.
#include "platform/subset.h"
#include "platform/wayland/waylanddesktop.h"
#include "platform/x11/displaydesktop.h"
#ifdef NUMORA_NATIVE_WAYLAND
#include "platform/wayland/wldesktop.h"
#endif
#ifdef NUMORA_SCREEN_READERS
#include "platform/atk/atkdesktop.h"
#endif

#include <cstdlib>

namespace {

using numora::platform::x11::DisplayDesktop;

std::unique_ptr<DisplayDesktop> withScreenReaders(std::unique_ptr<DisplayDesktop> display)
{
#ifdef NUMORA_SCREEN_READERS
    return numora::platform::atk::withScreenReaders(std::move(display));
#else
    return display;
#endif
}

std::unique_ptr<DisplayDesktop> openNative(std::string& why)
{
#ifdef NUMORA_NATIVE_WAYLAND
    return numora::platform::wayland::openLayerDesktop(why);
#else
    why = "this numora was built without its Wayland window";
    return nullptr;
#endif
}

std::unique_ptr<numora::platform::Desktop> openX11(std::string& why)
{
    std::unique_ptr<DisplayDesktop> display = numora::platform::x11::openDisplayDesktop(why);
    return numora::platform::wayland::withClipboardWatcher(withScreenReaders(std::move(display)));
}

} // namespace

std::unique_ptr<numora::platform::Desktop>
numora::platform::openSystemDesktop(std::string& why, const std::string& backend)
{
    if (backend == "x11")
        return openX11(why);
    if (backend == "wayland") {
        std::unique_ptr<DisplayDesktop> native = openNative(why);
        if (!native)
            why = "no Wayland window (--backend wayland): " + why;
        return withScreenReaders(std::move(native));
    }
    const char* session = std::getenv("WAYLAND_DISPLAY");
    // Without a Wayland session only X11 is tried, and only its reason is told.
    std::string whyNative;
    if (session && *session) {
        if (std::unique_ptr<DisplayDesktop> native = openNative(whyNative))
            return withScreenReaders(std::move(native));
    }
    std::unique_ptr<Desktop> x11 = openX11(why);
    if (!x11 && !whyNative.empty())
        why = "no Wayland window: " + whyNative + "; and " + why;
    return x11;
}
