#include "framework/winmain.h"

#include "framework/callback.h"
#include "util/process.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <stdexcept>

namespace numora {

namespace {

bool isCommandLineBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace

std::optional<int> Application::answerCommandLine(const Arguments&) { return std::nullopt; }

void tellUser(const Text& caption, const Text& text, bool isError)
{
#ifdef _WIN32
    MessageBoxA(nullptr, text.c_str(), caption.c_str(),
                MB_OK | (isError ? MB_ICONEXCLAMATION : MB_ICONINFORMATION));
#else
    (void)caption;
    std::FILE* stream = isError ? stderr : stdout;
    std::fwrite(text.data(), 1, text.size(), stream);
    if (text.empty() || text.back() != '\n')
        std::fputc('\n', stream);
    std::fflush(stream);
#endif
}

Arguments commandLineArguments(const Text& programPath, const char* commandLine)
{
    Arguments args{programPath};
    if (commandLine == nullptr)
        return args;
    const char* p = commandLine;
    while (*p != '\0') {
        while (*p != '\0' && isCommandLineBlank(*p))
            ++p;
        const char* start = p;
        while (*p != '\0' && !isCommandLineBlank(*p))
            ++p;
        if (p != start)
            args.emplace_back(start, p);
    }
    return args;
}

void initializeAndCreate(const Arguments& args)
{
    mainWindow()->initialize(args);
    const bool created = registerAndCreate();
    // What the window's creation messages raised comes first: a failed creation may be
    // its consequence.
    raiseKeptError();
    if (!created)
        throw std::runtime_error("Fail to create window");
}

bool messageLoop()
{
    IMainWindow* app = mainWindow();
    HWND hwnd = app->getHandle();
    HACCEL accelerators = app->params().accelerators;
    bool quit = false;
    WPARAM exitCode = 0;
    MSG msg{};
    // An error kept by a window procedure ends the loop before the next message: the
    // system may have called it from any of the calls below (a message sent by another
    // program arrives inside PeekMessageA or WaitMessage), and nothing more is handled
    // after it.
    for (;;) {
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            raiseKeptError();
            if (msg.message == WM_QUIT) {
                quit = true;
                exitCode = msg.wParam;
            }
            if (TranslateAcceleratorA(hwnd, accelerators, &msg) != 0)
                continue;
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        raiseKeptError();
        if (quit)
            return exitCode == 0;
        if (!app->onIdle())
            PostMessageA(hwnd, idleMessage, 0, 0);
        // Fails only when no input can ever arrive again (the display is gone): end
        // rather than spin.
        const bool waited = WaitMessage() != 0;
        raiseKeptError();
        if (!waited)
            return false;
    }
}

int run(const Arguments& args)
{
    IMainWindow* app = mainWindow();
    if (app == nullptr)
        return -1;
    initializeAndCreate(args);
    if (!messageLoop())
        throw std::runtime_error("Failure in main loop");
    app->onExit();
    return 0;
}

} // namespace numora

// The one error guard of the program: whatever escapes start-up, or a message handler by
// way of the error its window procedure kept (framework/callback.h), ends here, is shown in an owner-less "Error" box, and ends the program with exit code 1, so
// that a launcher or a start-up script can tell a failure from a normal quit.
int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE, LPSTR lpCmdLine, int)
{
    using namespace numora;
    int exitCode = 0;
    prepareProcess();
    forgetKeptError();
    // The application outlives the guard: after an error the "Error" box is shown while
    // it still stands, as it was when the error arose.
    std::unique_ptr<Application> application;
    try {
        application = makeApplication();
        // The command line is read first: help and version need neither the language
        // nor a window.
        char buffer[4096] = {};
        GetModuleFileNameA(nullptr, buffer, sizeof buffer);
        Text path(buffer, std::find(buffer, buffer + sizeof buffer, '\0'));
        const Arguments args = commandLineArguments(path, lpCmdLine);
        if (std::optional<int> answered = application->answerCommandLine(args))
            return *answered;

        setMainWindow(application->createMainWindow());
        setInstance(hInstance);
        setModulePath(path);

        exitCode = run(args);
        setMainWindow(nullptr);
        application.reset();
    } catch (const std::exception& error) {
        MessageBoxA(nullptr, error.what(), "Error", MB_ICONEXCLAMATION);
        exitCode = failureExitCode;
    } catch (...) {
        MessageBoxA(nullptr, "Unknown error", "Error", MB_ICONEXCLAMATION);
        exitCode = failureExitCode;
    }
    setMainWindow(nullptr);
    return exitCode;
}
