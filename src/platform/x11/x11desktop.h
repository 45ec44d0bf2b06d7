// The X11 desktop, as the rest of the platform sees it: a Desktop and no Xlib. Xlib's
// macros (None, Bool, Status, ...) would collide with win32.h, so nothing outside x11/
// includes the headers that define them.
#pragma once

#include "platform/desktop.h"

#include <memory>
#include <string>

namespace numora::platform::x11 {

// Connects to the display named by DISPLAY. Null when there is none to show windows on;
// why then says what went wrong, in words for the user.
std::unique_ptr<Desktop> openDisplayDesktop(std::string& why);

} // namespace numora::platform::x11
