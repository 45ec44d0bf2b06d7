// What the program tells screen readers where the system is our Win32 subset: the one
// pair of calls besides the subset's own that the program makes (the framework's
// screenreader_subset.cpp is their caller; on Windows the framework speaks MSAA and UI
// Automation itself). They pass on to the installed Desktop, which maps them to the
// system's accessibility (ATK on Linux) or records them (headless).
#pragma once

#include "platform/desktop.h"
#include "platform/win32.h"

#include <string>
#include <vector>

namespace numora::platform {

// The window's lines of text, top down, bounds in client coordinates. Only a change from
// what the desktop was last told reaches it; a window the desktop does not show yet
// (its creation messages) tells it nothing.
void describeLines(HWND window, const std::vector<AccessibleLine>& lines);
// Has screen readers say phrase now; nothing for an unknown or not yet shown window.
void announce(HWND window, const std::string& phrase);

} // namespace numora::platform
