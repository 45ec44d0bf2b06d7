// Built when no display backend is: the program cannot show a window.
#include "platform/subset.h"

#include <cstdio>

std::unique_ptr<numora::platform::Desktop> numora::platform::openSystemDesktop()
{
    std::fputs("numora: no display to show a window on\n", stderr);
    return nullptr;
}
