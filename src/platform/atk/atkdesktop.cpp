// The X11 desktop with screen readers (atkdesktop.h): everything is the display's, but
// for the window's description, the announcements and the wait.
#include "platform/atk/atkdesktop.h"

#include "platform/atk/atkbridge.h"

#include <utility>
#include <vector>

namespace numora::platform::atk {

namespace {

class ScreenReaderDesktop final : public x11::DisplayDesktop {
public:
    explicit ScreenReaderDesktop(std::unique_ptr<x11::DisplayDesktop> display)
        : display_(std::move(display))
    {
    }

    NativeWindow createWindow(const WindowSpec& spec) override
    {
        const NativeWindow window = display_->createWindow(spec);
        // The program's one window is the first it makes; error boxes are the desktop's own.
        if (window != 0 && window_ == 0) {
            window_ = window;
            client_ = spec.client;
            visible_ = spec.visible;
            bridge_.describeWindow(spec.title, client_, visible_);
            title_ = spec.title;
        }
        return window;
    }
    void destroyWindow(NativeWindow window) override
    {
        display_->destroyWindow(window);
        if (window == window_ && window != 0) {
            visible_ = false;
            bridge_.describeWindow(title_, client_, false);
        }
    }
    void placeWindow(NativeWindow window, const ScreenRect& client) override
    {
        display_->placeWindow(window, client);
        moved(window, client.x, client.y, client.width, client.height);
    }
    void restackWindow(NativeWindow window, Stacking stacking) override
    {
        display_->restackWindow(window, stacking);
    }
    void present(NativeWindow window, const std::uint32_t* pixels, std::int32_t width,
                 std::int32_t height) override
    {
        display_->present(window, pixels, width, height);
        if (window == window_ && visible_)
            shown_ = true;
    }
    void capturePointer(NativeWindow window) override { display_->capturePointer(window); }
    bool pollEvent(DesktopEvent& event) override
    {
        if (!display_->pollEvent(event))
            return false;
        if (event.kind == DesktopEvent::Kind::windowMoved)
            moved(event.window, event.x, event.y, client_.width, client_.height);
        return true;
    }
    bool waitEvents() override { return waitEventsOr({}, std::nullopt); }
    bool waitEventsOr(std::span<pollfd> fds, std::optional<Clock::time_point> deadline) override
    {
        if (shown_ && !tried_) {
            // The first picture is still in the connection's buffer: this wait sends it
            // (and takes whatever came meanwhile) without blocking; the next one connects.
            if (!pictureSent_) {
                pictureSent_ = true;
                return display_->waitEventsOr(fds, Clock::now());
            }
            tried_ = true;
            if (accessibilityBusReachable())
                bridge_.start();
        }
        if (!bridge_.started())
            return display_->waitEventsOr(fds, deadline);
        std::vector<pollfd> all(fds.begin(), fds.end());
        bridge_.prepareWait(all, deadline);
        for (pollfd& p : all)
            p.revents = 0;
        const bool alive = display_->waitEventsOr(all, deadline);
        for (std::size_t i = 0; i < fds.size(); ++i)
            fds[i].revents = all[i].revents;
        bridge_.dispatch(std::vector<pollfd>(all.begin() + static_cast<std::ptrdiff_t>(fds.size()),
                                             all.end()));
        return alive;
    }
    void markOwnSelection(const std::string& targetName) override
    {
        display_->markOwnSelection(targetName);
    }
    bool ownedByWindowManager(NativeWindow owner) override
    {
        return display_->ownedByWindowManager(owner);
    }
    bool x11WindowActive() override { return display_->x11WindowActive(); }
    std::optional<std::string> clipboardText() override { return display_->clipboardText(); }
    void publishClipboard(const std::optional<std::string>& text) override
    {
        display_->publishClipboard(text);
    }
    void describeLines(NativeWindow window, const std::vector<AccessibleLine>& lines) override
    {
        if (window == window_ && window != 0)
            bridge_.describeLines(lines);
    }
    void announce(NativeWindow window, const std::string& phrase) override
    {
        if (window == window_ && window != 0)
            bridge_.announce(phrase);
    }
    void showError(const std::string& caption, const std::string& text) override
    {
        display_->showError(caption, text);
    }
    std::string programPath() override { return display_->programPath(); }
    std::int32_t dotsPerInch() override { return display_->dotsPerInch(); }
    void pause(std::uint32_t milliseconds) override { display_->pause(milliseconds); }

private:
    void moved(NativeWindow window, std::int32_t x, std::int32_t y, std::int32_t width,
               std::int32_t height)
    {
        if (window != window_ || window == 0)
            return;
        client_ = {x, y, width, height};
        bridge_.describeWindow(title_, client_, visible_);
    }

    // Declared first, released last: the bridge lets go of the bus before the display goes.
    std::unique_ptr<x11::DisplayDesktop> display_;
    Bridge bridge_;
    NativeWindow window_ = 0;
    std::string title_;
    ScreenRect client_;
    bool visible_ = false;
    bool shown_ = false;       // the window's first picture was presented
    bool pictureSent_ = false; // and a wait has sent it to the display
    bool tried_ = false;       // the bridge was started, or found no bus
};

} // namespace

std::unique_ptr<x11::DisplayDesktop> withScreenReaders(std::unique_ptr<x11::DisplayDesktop> display)
{
    if (!display)
        return display;
    return std::make_unique<ScreenReaderDesktop>(std::move(display));
}

} // namespace numora::platform::atk
