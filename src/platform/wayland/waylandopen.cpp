// The display backend of the program's main() where Wayland is built: the X11 desktop on
// the user's display, with the compositor's clipboard watched beside it.
#include "platform/subset.h"
#include "platform/wayland/waylanddesktop.h"

std::unique_ptr<numora::platform::Desktop>
numora::platform::openSystemDesktop(std::string& why)
{
    return wayland::openLinuxDesktop(why);
}
