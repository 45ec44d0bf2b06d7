// Setting up our Win32 subset on a Desktop, and looking inside it: the subset's face
// towards the program's main(), the desktops and the tests; the program itself only sees
// win32.h. Its functions are defined by the units that hold what they report.
#pragma once

#include "platform/desktop.h"
#include "platform/win32.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace numora::platform {

// Starts the subset afresh on desktop: no windows, classes, messages, clipboard contents
// or viewer chain. Handles from before stay refused. Not to be called from inside a
// window procedure.
void installDesktop(std::unique_ptr<Desktop> desktop);
// The installed desktop, or null.
Desktop* currentDesktop();

// The display system's desktop, or null when there is none to show windows on; why then
// says what went wrong, in words for the user. backend is what the command line asks for
// (--backend: "x11" or "wayland"), empty for the system's choice. Defined by the display
// backend that is linked in (x11/, wayland/), or by nodisplay.cpp.
std::unique_ptr<Desktop> openSystemDesktop(std::string& why, const std::string& backend);

// Whether the program asked for something only a desktop gives (a window, a message box)
// while none was installed.
bool desktopWasMissed();

// Inspection.
NativeWindow nativeWindowOf(HWND window);
HWND windowOfNativeWindow(NativeWindow native);
// The first live window of a class (by name, as registered), or null.
HWND findWindowOfClass(const std::string& className);
// The bytes of the block the program put on the clipboard in format, as they are;
// none when it holds no such block.
std::optional<std::vector<unsigned char>> clipboardBlock(UINT format);
// The head of the clipboard viewer chain.
HWND clipboardViewer();

} // namespace numora::platform
