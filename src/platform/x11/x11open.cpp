// The display backend of the program's main(): the X11 desktop on the user's display.
#include "platform/subset.h"
#include "platform/x11/x11desktop.h"

std::unique_ptr<numora::platform::Desktop>
numora::platform::openSystemDesktop(std::string& why)
{
    return x11::openDisplayDesktop(why);
}
