// The X11 desktop with the Wayland clipboard watched beside it. The window stays an X11
// window (through XWayland); the clipboard is the compositor's: XWayland bridges the
// copies of focused X11 programs into it, so it is the one place every copy shows up.
// While the watcher runs, the X11 desktop's own clipboard notices are not passed on;
// should the compositor go, the X11 desktop carries on alone.
#pragma once

#include "platform/desktop.h"
#include "platform/wayland/watcher.h"
#include "platform/x11/x11desktop.h"

#include <memory>

namespace numora::platform::wayland {

class WaylandClipboardDesktop final : public Desktop {
public:
    WaylandClipboardDesktop(std::unique_ptr<x11::DisplayDesktop> display,
                            std::unique_ptr<ClipboardWatcher> watcher);

    NativeWindow createWindow(const WindowSpec& spec) override;
    void destroyWindow(NativeWindow window) override;
    void placeWindow(NativeWindow window, const ScreenRect& client) override;
    void restackWindow(NativeWindow window, Stacking stacking) override;
    void present(NativeWindow window, const std::uint32_t* pixels, std::int32_t width,
                 std::int32_t height) override;
    void capturePointer(NativeWindow window) override;
    bool pollEvent(DesktopEvent& event) override;
    bool waitEvents() override;
    std::optional<std::string> clipboardText() override;
    void publishClipboard(const std::optional<std::string>& text) override;
    void showError(const std::string& caption, const std::string& text) override;
    std::string programPath() override;
    std::int32_t dotsPerInch() override;
    void pause(std::uint32_t milliseconds) override;

private:
    // The watcher, or null once the compositor has gone.
    ClipboardWatcher* watcher();

    std::unique_ptr<x11::DisplayDesktop> display_;
    std::unique_ptr<ClipboardWatcher> watcher_;
};

// The X11 desktop of DISPLAY, with the clipboard watched through WAYLAND_DISPLAY's
// compositor where that offers data-control. Null as openDisplayDesktop says.
std::unique_ptr<Desktop> openLinuxDesktop(std::string& why);

} // namespace numora::platform::wayland
