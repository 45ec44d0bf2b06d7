// The process entry on systems without WinMain: opens the display, hands the command
// line to the program's WinMain as Windows would, and returns its exit code.
//
// A display that cannot be opened is not fatal at once: a program asked only for its
// help or version shows no window. Only when the program did want a window or a message
// box is the reason told, once, and the run counts as failed.
#include "platform/subset.h"
#include "platform/win32.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    std::string why;
    std::unique_ptr<numora::platform::Desktop> desktop = numora::platform::openSystemDesktop(why);
    const bool shown = desktop != nullptr;
    numora::platform::installDesktop(std::move(desktop));
    // Windows passes the words after the program name as one line.
    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            commandLine += ' ';
        commandLine += argv[i];
    }
    const int exitCode =
        WinMain(GetModuleHandleA(nullptr), nullptr, commandLine.data(), SW_SHOWDEFAULT);
    if (!shown && numora::platform::desktopWasMissed()) {
        std::fprintf(stderr, "numora: %s\n", why.c_str());
        return 1;
    }
    return exitCode;
}
