// The X11 desktop with the Wayland clipboard watched beside it. The window stays an X11
// window (through XWayland); copies are seen in both clipboards, which XWayland relays
// while an X11 window has the focus. A Wayland copy passed on to X11 is taken there by the
// relay, a window of the window manager's client, and that notice is dropped. An X11
// program's copy passed on to Wayland reaches us on both sides: the second read finds the
// text the first one gave moments before and shows nothing. An X11 copy that nothing
// relays (its program has no focus) is announced and read on X11. Should the compositor
// go, the X11 desktop carries on alone.
#pragma once

#include "platform/desktop.h"
#include "platform/wayland/watcher.h"
#include "platform/x11/displaydesktop.h"

#include <deque>
#include <memory>
#include <utility>

namespace numora::platform::wayland {

class WaylandClipboardDesktop final : public ForwardingDesktop<x11::DisplayDesktop> {
public:
    WaylandClipboardDesktop(std::unique_ptr<x11::DisplayDesktop> display,
                            std::unique_ptr<ClipboardWatcher> watcher);

    // The events and the clipboard are both sides'; everything else is the X11 desktop's.
    bool pollEvent(DesktopEvent& event) override;
    bool waitEvents() override;
    std::optional<std::string> clipboardText() override;
    void publishClipboard(const std::optional<std::string>& text) override;

private:
    // The watcher, or null once the compositor has gone.
    ClipboardWatcher* watcher();
    // event becomes the clipboard change the program hears of, read on the side named.
    bool reportChange(DesktopEvent& event, bool fromWayland);
    // The next event of the X11 desktop, and when it came.
    bool nextX11(DesktopEvent& event, Clock::time_point& came);
    // Takes in the X11 desktop's events while a Wayland read waits, so that it serves
    // other programs meanwhile (XWayland among them) and nothing is lost.
    void holdX11Events();

    x11::DisplayDesktop& display_; // the X11 desktop, inner()
    std::unique_ptr<ClipboardWatcher> watcher_;
    std::optional<Clock::time_point> waylandAt_; // when the compositor last reported a change
    struct Read {
        std::string text;
        bool fromWayland = false;
        Clock::time_point at;
    };
    std::optional<Read> lastRead_; // the newest read that gave text
    bool readWayland_ = true; // where the newest announced change is read
    std::deque<std::pair<DesktopEvent, Clock::time_point>> held_;
};

// The X11 desktop of DISPLAY, with the clipboard watched through WAYLAND_DISPLAY's
// compositor where that offers data-control. Null as openDisplayDesktop says.
std::unique_ptr<Desktop> openLinuxDesktop(std::string& why);
// The same on a display desktop already open (null stays null).
std::unique_ptr<Desktop> withClipboardWatcher(std::unique_ptr<x11::DisplayDesktop> display);

} // namespace numora::platform::wayland
