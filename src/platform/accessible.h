// What the program tells screen readers where the system is our Win32 subset: the one
// pair of calls besides the subset's own that the program makes (the framework's
// screenreader_subset.cpp is their caller; on Windows the framework speaks MSAA and UI
// Automation itself). The subset keeps each window's readout (util/readout.h), the one
// place its rows live, and tells the installed Desktop when it changed; the desktop maps
// it to the system's accessibility (ATK on Linux, which reads the rows from it) or
// records it (headless).
#pragma once

#include "platform/desktop.h"
#include "platform/win32.h"

#include <string>
#include <vector>

namespace numora::platform {

// The window's lines of text, top down, bounds in client coordinates. Only a change from
// what the desktop was last told reaches it; a window the desktop does not show yet
// (its creation messages) tells it nothing.
void describeLines(HWND window, const std::vector<ReadableRow>& lines);
// Has screen readers say phrase now; nothing for an unknown or not yet shown window.
void announce(HWND window, const std::string& phrase);

} // namespace numora::platform
