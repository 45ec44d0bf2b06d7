// Built when no display backend is: the program cannot show a window.
#include "platform/subset.h"

std::unique_ptr<numora::platform::Desktop>
numora::platform::openSystemDesktop(std::string& why, const std::string&)
{
    why = "no display to show a window on";
    return nullptr;
}
