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

namespace {

// The display backend the command line asks for: the word after --backend, or after
// --backend=. The program's own options check it again; this only picks the desktop.
std::string requestedBackend(int argc, char** argv)
{
    const std::string option = "--backend";
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == option && i + 1 < argc)
            return argv[i + 1];
        if (word.starts_with(option + "="))
            return word.substr(option.size() + 1);
    }
    return {};
}

} // namespace

int main(int argc, char** argv)
{
    std::string why;
    std::unique_ptr<numora::platform::Desktop> desktop =
        numora::platform::openSystemDesktop(why, requestedBackend(argc, argv));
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
