// The X11 desktop with the Wayland clipboard watched beside it.
#include "platform/wayland/waylanddesktop.h"

namespace numora::platform::wayland {

WaylandClipboardDesktop::WaylandClipboardDesktop(std::unique_ptr<x11::DisplayDesktop> display,
                                                 std::unique_ptr<ClipboardWatcher> watcher)
    : display_(std::move(display)), watcher_(std::move(watcher))
{
    // The X11 copy of our text comes back through XWayland under this mark.
    display_->markOwnSelection(ownSelectionMark());
}

ClipboardWatcher* WaylandClipboardDesktop::watcher()
{
    if (watcher_ && !watcher_->active())
        watcher_.reset(); // from now on X11 alone, quietly
    return watcher_.get();
}

NativeWindow WaylandClipboardDesktop::createWindow(const WindowSpec& spec)
{
    return display_->createWindow(spec);
}

void WaylandClipboardDesktop::destroyWindow(NativeWindow window)
{
    display_->destroyWindow(window);
}

void WaylandClipboardDesktop::placeWindow(NativeWindow window, const ScreenRect& client)
{
    display_->placeWindow(window, client);
}

void WaylandClipboardDesktop::restackWindow(NativeWindow window, Stacking stacking)
{
    display_->restackWindow(window, stacking);
}

void WaylandClipboardDesktop::present(NativeWindow window, const std::uint32_t* pixels,
                                      std::int32_t width, std::int32_t height)
{
    display_->present(window, pixels, width, height);
}

void WaylandClipboardDesktop::capturePointer(NativeWindow window)
{
    display_->capturePointer(window);
}

bool WaylandClipboardDesktop::pollEvent(DesktopEvent& event)
{
    if (ClipboardWatcher* w = watcher()) {
        w->pump();
        if (w->takeChange()) {
            event = DesktopEvent{};
            event.kind = DesktopEvent::Kind::clipboardChanged;
            return true;
        }
    }
    while (display_->pollEvent(event)) {
        // XWayland brings X11 programs' copies into the compositor's clipboard, where
        // the watcher sees them; X11's own notice of them would be a second one.
        if (event.kind == DesktopEvent::Kind::clipboardChanged && watcher())
            continue;
        return true;
    }
    return false;
}

bool WaylandClipboardDesktop::waitEvents()
{
    ClipboardWatcher* w = watcher();
    if (!w)
        return display_->waitEvents();
    // What the compositor sent meanwhile may be a change already: no wait for it.
    w->pump();
    if (!w->active() || w->changePending())
        return true;
    std::vector<pollfd> fds = w->waitFds();
    return display_->waitEventsOr(fds, w->wakeBy());
}

std::optional<std::string> WaylandClipboardDesktop::clipboardText()
{
    if (ClipboardWatcher* w = watcher())
        return w->clipboardText();
    return display_->clipboardText();
}

void WaylandClipboardDesktop::publishClipboard(const std::optional<std::string>& text)
{
    // X11 programs paste from the X11 selection, Wayland programs from the compositor's.
    display_->publishClipboard(text);
    if (ClipboardWatcher* w = watcher())
        w->publish(text);
}

void WaylandClipboardDesktop::showError(const std::string& caption, const std::string& text)
{
    display_->showError(caption, text);
}

std::string WaylandClipboardDesktop::programPath()
{
    return display_->programPath();
}

std::int32_t WaylandClipboardDesktop::dotsPerInch()
{
    return display_->dotsPerInch();
}

void WaylandClipboardDesktop::pause(std::uint32_t milliseconds)
{
    display_->pause(milliseconds);
}

std::unique_ptr<Desktop> openLinuxDesktop(std::string& why)
{
    std::unique_ptr<x11::DisplayDesktop> display = x11::openDisplayDesktop(why);
    if (!display)
        return nullptr;
    std::unique_ptr<ClipboardWatcher> watcher = ClipboardWatcher::open();
    if (!watcher)
        return display;
    return std::make_unique<WaylandClipboardDesktop>(std::move(display), std::move(watcher));
}

} // namespace numora::platform::wayland
