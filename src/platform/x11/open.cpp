// The display backend of the program's main(): the X11 desktop on the user's display.
#include "platform/subset.h"
#include "platform/x11/x11desktop.h"

#include <cstdio>

std::unique_ptr<numora::platform::Desktop> numora::platform::openSystemDesktop()
{
    std::string why;
    std::unique_ptr<Desktop> desktop = x11::openDisplayDesktop(why);
    if (!desktop)
        std::fprintf(stderr, "numora: %s\n", why.c_str());
    return desktop;
}
