// The display backend of the program's main(): the X11 desktop on the user's display,
// with screen readers where ATK is built.
#include "platform/subset.h"
#include "platform/x11/displaydesktop.h"
#ifdef NUMORA_SCREEN_READERS
#include "platform/atk/atkdesktop.h"
#endif

std::unique_ptr<numora::platform::Desktop>
numora::platform::openSystemDesktop(std::string& why, const std::string& backend)
{
    if (backend == "wayland") {
        why = "this numora was built without its Wayland window (--backend wayland)";
        return nullptr;
    }
#ifdef NUMORA_SCREEN_READERS
    return atk::withScreenReaders(x11::openDisplayDesktop(why));
#else
    return x11::openDisplayDesktop(why);
#endif
}
