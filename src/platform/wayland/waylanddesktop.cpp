// The X11 desktop with the Wayland clipboard watched beside it.
#include "platform/wayland/waylanddesktop.h"

namespace numora::platform::wayland {

namespace {

// How soon after a Wayland change the X11 clipboard let go of counts as the relay's doing.
constexpr auto relayTime = std::chrono::milliseconds(150);

// How soon after a read the same text read from the other side counts as the same copy
// having crossed the relay, not as a copy of its own.
constexpr auto sameCopyTime = std::chrono::seconds(1);

} // namespace

WaylandClipboardDesktop::WaylandClipboardDesktop(std::unique_ptr<x11::DisplayDesktop> display,
                                                 std::unique_ptr<ClipboardWatcher> watcher)
    : ForwardingDesktop(std::move(display)), display_(inner()), watcher_(std::move(watcher))
{
    // The X11 copy of our text comes back through XWayland under this mark.
    display_.markOwnSelection(ownSelectionMark());
}

ClipboardWatcher* WaylandClipboardDesktop::watcher()
{
    if (watcher_ && !watcher_->active())
        watcher_.reset(); // from now on X11 alone, quietly
    return watcher_.get();
}

bool WaylandClipboardDesktop::reportChange(DesktopEvent& event, bool fromWayland)
{
    readWayland_ = fromWayland;
    event = DesktopEvent{};
    event.kind = DesktopEvent::Kind::clipboardChanged;
    return true;
}

bool WaylandClipboardDesktop::nextX11(DesktopEvent& event, Clock::time_point& came)
{
    if (!held_.empty()) {
        event = held_.front().first;
        came = held_.front().second;
        held_.pop_front();
        return true;
    }
    came = Clock::now();
    return display_.pollEvent(event);
}

void WaylandClipboardDesktop::holdX11Events()
{
    DesktopEvent event;
    while (display_.pollEvent(event))
        held_.emplace_back(event, Clock::now());
}

bool WaylandClipboardDesktop::pollEvent(DesktopEvent& event)
{
    if (ClipboardWatcher* w = watcher()) {
        w->pump();
        if (w->takeChange()) {
            waylandAt_ = Clock::now();
            return reportChange(event, true);
        }
    }
    Clock::time_point came;
    while (nextX11(event, came)) {
        if (event.kind != DesktopEvent::Kind::clipboardChanged)
            return true;
        if (!watcher())
            return reportChange(event, false);
        // A Wayland copy that XWayland passes on to X11 is no second copy: the relay that
        // takes the X11 clipboard for it is a window of the window manager's client, just
        // after the Wayland change or whenever an X11 window gets the focus. The owner is
        // the one the notice names: by the time it is taken in, the relay may hold the
        // clipboard again though the notice was an X11 program's copy. A notice without
        // an owner (the clipboard let go) counts as the relay's when it comes just after
        // a Wayland change.
        if (event.window != 0 ? display_.ownedByWindowManager(event.window)
                              : waylandAt_ && came - *waylandAt_ < relayTime)
            continue;
        return reportChange(event, false);
    }
    return false;
}

bool WaylandClipboardDesktop::waitEvents()
{
    ClipboardWatcher* w = watcher();
    if (!held_.empty())
        return true;
    if (!w)
        return display_.waitEvents();
    // What the compositor sent meanwhile may be a change already: no wait for it.
    w->pump();
    if (!w->active() || w->changePending())
        return true;
    std::vector<pollfd> fds = w->waitFds();
    return display_.waitEventsOr(fds, w->wakeBy());
}

std::optional<std::string> WaylandClipboardDesktop::clipboardText()
{
    ClipboardWatcher* w = watcher();
    if (!w)
        return display_.clipboardText();
    const bool fromWayland = readWayland_;
    std::optional<std::string> text =
        fromWayland ? w->clipboardText([this] { holdX11Events(); }) : display_.clipboardText();
    if (!text)
        return text;
    // An X11 program's copy that XWayland passes on to the compositor reaches us on both
    // sides, moments apart and in either order: the same text again from the other side
    // so soon is that one copy.
    const Clock::time_point now = Clock::now();
    if (lastRead_ && lastRead_->fromWayland != fromWayland && lastRead_->text == *text &&
        now - lastRead_->at < sameCopyTime) {
        lastRead_.reset();
        return std::nullopt;
    }
    lastRead_ = Read{*text, fromWayland, now};
    return text;
}

void WaylandClipboardDesktop::publishClipboard(const std::optional<std::string>& text)
{
    // X11 programs paste from the X11 selection, Wayland programs from the compositor's.
    // While an X11 window is active (ours, after the click that copies, or another),
    // XWayland's relay passes the X11 copy on to Wayland itself; a copy of our own there
    // as well would race it, and the relay would take the X11 clipboard back for ours
    // while passing ours from X11 on, so that each side offered the other's and neither
    // any text.
    display_.publishClipboard(text);
    ClipboardWatcher* w = watcher();
    if (w && (!text || !display_.x11WindowActive()))
        w->publish(text);
}

std::unique_ptr<Desktop> openLinuxDesktop(std::string& why)
{
    return withClipboardWatcher(x11::openDisplayDesktop(why));
}

std::unique_ptr<Desktop> withClipboardWatcher(std::unique_ptr<x11::DisplayDesktop> display)
{
    if (!display)
        return nullptr;
    std::unique_ptr<ClipboardWatcher> watcher = ClipboardWatcher::open();
    if (!watcher)
        return display;
    return std::make_unique<WaylandClipboardDesktop>(std::move(display), std::move(watcher));
}

} // namespace numora::platform::wayland
