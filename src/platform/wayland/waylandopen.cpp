// The display backend of the program's main() where Wayland is built: the X11 desktop on
// the user's display, with screen readers where ATK is built, and the compositor's
// clipboard watched beside it.
#include "platform/subset.h"
#include "platform/wayland/waylanddesktop.h"
#include "platform/x11/displaydesktop.h"
#ifdef NUMORA_SCREEN_READERS
#include "platform/atk/atkdesktop.h"
#endif

std::unique_ptr<numora::platform::Desktop>
numora::platform::openSystemDesktop(std::string& why)
{
    std::unique_ptr<x11::DisplayDesktop> display = x11::openDisplayDesktop(why);
#ifdef NUMORA_SCREEN_READERS
    display = atk::withScreenReaders(std::move(display));
#endif
    return wayland::withClipboardWatcher(std::move(display));
}
