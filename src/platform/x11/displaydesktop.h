// The X11 desktop, as the rest of the platform sees it: a Desktop and no Xlib. Xlib's
// macros (None, Bool, Status, ...) would collide with win32.h, so nothing outside x11/
// includes the headers that define them.
#pragma once

#include "platform/desktop.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <poll.h>

namespace numora::platform::x11 {

struct ScreenSize {
    int widthPixels = 0;
    int widthMillimetres = 0;
    int heightPixels = 0;
    int heightMillimetres = 0;
};

// The resolution a screen of this size has, in dots per inch: the Xft.dpi resource of
// resources (the text of the display's RESOURCE_MANAGER, or null) when it holds a sound
// one, rounded to a whole number; else the mean of what the width and the height in
// millimetres say; else 96.
std::int32_t dotsPerInchOf(const char* resources, const ScreenSize& size);

// The lines of an error box's text: broken at the text's own line breaks, and where a
// line would grow wider than maxWidth, at the space before the word that does not fit
// (that space is dropped). A word wider than maxWidth on its own is broken where it must
// be, between folders if it is a path. width measures a piece of text. At most 40 lines.
std::vector<std::string> wrapText(const std::string& text, int maxWidth,
                                  const std::function<int(std::string_view)>& width);

// The error box's look, the same on every desktop that draws one: its margins and widths
// in pixels, its OK button, and the classic dialog's colours (0xRRGGBB), whose button
// edge turns dark while the button is held.
namespace errorbox {
constexpr int margin = 12;
constexpr int minWidth = 200;
constexpr int maxTextWidth = 480;
constexpr int buttonWidth = 75;
constexpr int buttonHeight = 23;
constexpr std::uint32_t faceColour = 0xF0F0F0;
constexpr std::uint32_t textColour = 0x000000;
constexpr std::uint32_t buttonColour = 0xE1E1E1;
constexpr std::uint32_t heldColour = 0xC4C4C4;
constexpr std::uint32_t edgeColour = 0x7A7A7A;
constexpr std::uint32_t heldEdgeColour = 0x000000;
} // namespace errorbox

// The X11 desktop as a clipboard source beside it (wayland/) uses it: a Desktop whose wait
// also watches the other source's descriptors, and whose selection carries a mark that
// the other source knows as ours.
class DisplayDesktop : public Desktop {
public:
    // As waitEvents(), and also returns when one of fds is ready as its events ask (poll()
    // sets their revents), or when deadline passes.
    virtual bool waitEventsOr(std::span<pollfd> fds,
                              std::optional<std::chrono::steady_clock::time_point> deadline) = 0;
    // Our CLIPBOARD also lists a target of this name, which carries nothing. A relay that
    // passes our selection on to another clipboard (XWayland's) names its types after the
    // targets, so the copy that comes back from there shows it is ours.
    virtual void markOwnSelection(const std::string& targetName) = 0;
    // Whether owner (a clipboardChanged event's window) is a window of the window
    // manager's client: under XWayland, its relay handing the Wayland clipboard on to
    // X11 programs.
    virtual bool ownedByWindowManager(NativeWindow owner) = 0;
    // Whether an X11 window is the active one, as the window manager says
    // (_NET_ACTIVE_WINDOW), or where it says nothing, whether one has the input focus.
    virtual bool x11WindowActive() = 0;
};

// The base of a decorator around a display desktop that is a display desktop itself
// (atk/): as ForwardingDesktop, with the display's own operations passed on too, and the
// plain wait as the wait for nothing else, so that a decorator that changes the wait
// overrides waitEventsOr alone.
class ForwardingDisplayDesktop : public ForwardingDesktop<DisplayDesktop, DisplayDesktop> {
public:
    bool waitEvents() override { return waitEventsOr({}, std::nullopt); }
    bool waitEventsOr(std::span<pollfd> fds,
                      std::optional<std::chrono::steady_clock::time_point> deadline) override
    {
        return inner().waitEventsOr(fds, deadline);
    }
    void markOwnSelection(const std::string& targetName) override
    {
        inner().markOwnSelection(targetName);
    }
    bool ownedByWindowManager(NativeWindow owner) override
    {
        return inner().ownedByWindowManager(owner);
    }
    bool x11WindowActive() override { return inner().x11WindowActive(); }

protected:
    using ForwardingDesktop::ForwardingDesktop;
};

// Connects to the display named by DISPLAY. Null when there is none to show windows on;
// why then says what went wrong, in words for the user.
std::unique_ptr<DisplayDesktop> openDisplayDesktop(std::string& why);

} // namespace numora::platform::x11
