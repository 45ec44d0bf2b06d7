// Program start-up, the message loop and the one error report.
//
// WinMain itself is the Win32 entry point; on systems without one our platform layer's
// main builds the command line and calls it.
#pragma once

#include "framework/window.h"

#include <memory>
#include <optional>

namespace numora {

// The exit code after an error reached the one error report; a normal quit gives 0.
constexpr int failureExitCode = 1;

// Posted to the main window each time the queue runs empty and onIdle answered false.
constexpr UINT idleMessage = WM_USER + 1000;

// What WinMain runs: the program's application, as the one factory function below makes
// it. The program is linked with exactly one definition of makeApplication (numora's is in
// src/app; a test of the framework brings its own).
class Application {
public:
    virtual ~Application() = default;

    // Before anything starts, the program may answer the command line itself: its help,
    // its version, or a word it does not know. An answer is the program's exit code, and
    // nothing starts; none lets the program start as usual.
    virtual std::optional<int> answerCommandLine(const Arguments& args);

    // The main window object and whatever it needs first (the language's tables, the
    // font), kept by the application until it ends. WinMain calls this inside its error
    // guard, so a failure to start (the font cannot be read) is reported in the "Error"
    // box before any window exists. None gives a program without a main window.
    virtual IMainWindow* createMainWindow() = 0;
};

std::unique_ptr<Application> makeApplication();

// Words for the user outside any window of the program's (its help, its version, a word
// of the command line it does not know): standard output, or standard error for an error,
// where a program has them; on Windows, whose window programs have neither, a message box
// with the caption.
void tellUser(const Text& caption, const Text& text, bool isError);

// The program path followed by the words of the command line: maximal runs of bytes other
// than space, tab, LF, VT, FF and CR. Quotes have no special meaning.
Arguments commandLineArguments(const Text& programPath, const char* commandLine);

int run(const Arguments& args);
// Both raise the first error that a window procedure kept (framework/callback.h) while
// they ran: the window's creation messages, or any message of the loop.
void initializeAndCreate(const Arguments& args);
// Whether the loop ended with WM_QUIT of exit code 0.
bool messageLoop();

} // namespace numora
