// A window program of the framework whose message handlers raise, for the Windows driver
// (gui_driver.cpp): whichever way the system delivers the message, the error must stay
// on the program's side of the window procedure and reach WinMain's "Error" box with exit
// code 1. Its window (class "Tesk") raises
// - on raiseMessage, posted or sent by another program: "raised by message N", N its wParam;
// - when another program copies (it watches the clipboard as numora does): "raised by a
//   clipboard change".
#include "framework/clipboard.h"
#include "framework/winmain.h"

#include <memory>
#include <stdexcept>
#include <string>

namespace numora {

namespace {

constexpr UINT raiseMessage = WM_USER + 7;

class RaisingWindow final : public IMainWindow {
public:
    bool handleMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        switch (msg) {
        case WM_CREATE:
            viewer_.startWatching(hwnd, [] {
                throw std::runtime_error("raised by a clipboard change");
            });
            return true;
        case WM_DESTROY:
            viewer_.stopWatching();
            return true;
        case raiseMessage:
            throw std::runtime_error("raised by message " + std::to_string(wParam));
        default:
            return viewer_.handleMessage(hwnd, msg, wParam, lParam);
        }
    }

private:
    CClipboardViewer viewer_;
};

class RaisingApplication final : public Application {
public:
    IMainWindow* createMainWindow() override
    {
        window_ = std::make_unique<RaisingWindow>();
        return window_.get();
    }

private:
    std::unique_ptr<RaisingWindow> window_;
};

} // namespace

std::unique_ptr<Application> makeApplication() { return std::make_unique<RaisingApplication>(); }

} // namespace numora
