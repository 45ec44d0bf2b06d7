// The process entry on systems without WinMain: opens the display, hands the command
// line to the program's WinMain as Windows would, and returns its exit code.
#include "platform/subset.h"
#include "platform/win32.h"

#include <string>

int main(int argc, char** argv)
{
    std::unique_ptr<numora::platform::Desktop> desktop = numora::platform::openSystemDesktop();
    if (!desktop)
        return 1; // the opener has said why on standard error
    numora::platform::installDesktop(std::move(desktop));
    // Windows passes the words after the program name as one line.
    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            commandLine += ' ';
        commandLine += argv[i];
    }
    return WinMain(GetModuleHandleA(nullptr), nullptr, commandLine.data(), SW_SHOWDEFAULT);
}
