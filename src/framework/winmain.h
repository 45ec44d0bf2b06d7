// Program start-up, the message loop and the one error report.
//
// WinMain itself is the Win32 entry point; on systems without one our platform layer's
// main builds the command line and calls it.
#pragma once

#include "framework/window.h"

namespace numora {

// Posted to the main window each time the queue runs empty and onIdle answered false.
constexpr UINT idleMessage = WM_USER + 1000;

// A module's initialisation and finalisation. WinMain runs every registered initialiser,
// in registration order, inside its error guard, so a module that fails to start (the
// application's font cannot be read) is reported in the "Error" box before any window
// exists. Finalisers run in reverse order after a normal run only.
struct ModuleHooks {
    void (*initialize)();
    void (*finalize)();
};

// Registers at static-initialisation time; declare one at namespace scope in the module.
class ModuleRegistration {
public:
    explicit ModuleRegistration(ModuleHooks hooks);
};

void initializeModules();
void finalizeModules();

// The program path followed by the words of the command line: maximal runs of bytes other
// than space, tab, LF, VT, FF and CR. Quotes have no special meaning.
Arguments commandLineArguments(const Text& programPath, const char* commandLine);

int run(const Arguments& args);
void initializeAndCreate(const Arguments& args);
bool messageLoop();

} // namespace numora
