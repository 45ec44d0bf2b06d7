// The program's icon, its resource 1: numora.rc gives it to the program file on Windows,
// icon_data.h to our subset here. Internal to src/platform.
#pragma once

#include "platform/desktop.h"

#include <vector>

namespace numora::platform {

// Every size the icon comes in.
std::vector<IconImage> programIconImages();

} // namespace numora::platform
