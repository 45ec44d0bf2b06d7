// The program's accessible objects in ATK, and ATK's bridge to AT-SPI, through which
// screen readers (Orca) read the window and hear its announcements. The only code of ours
// that includes GLib and ATK; nothing of either is seen from here.
//
// GLib's default main context carries the bridge's D-Bus traffic. Nothing runs it on a
// thread of its own: the desktop's one wait polls its descriptors beside the display's
// (prepareWait, then dispatch), so everything happens on the program's one thread.
#pragma once

#include "platform/desktop.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <poll.h>

namespace numora::platform::atk {

using Clock = std::chrono::steady_clock;

// Whether an accessibility bus can be reached at all: a session bus named in the
// environment (DBUS_SESSION_BUS_ADDRESS, or its usual socket in XDG_RUNTIME_DIR), or an
// accessibility bus named directly (AT_SPI_BUS_ADDRESS). Without one the bridge is never
// started, and the program runs as it does with no screen reader.
bool accessibilityBusReachable();

// Accessible names and texts are UTF-8; the window's bytes are one glyph each, the upper
// half Latin-1's.
std::string utf8FromBytes(const std::string& bytes);

class Bridge {
public:
    // Nothing is connected yet: the tree is kept, the bus untouched, until start().
    Bridge();
    ~Bridge();
    Bridge(const Bridge&) = delete;
    Bridge& operator=(const Bridge&) = delete;

    // Builds the objects and connects to the accessibility bus (atk_bridge_adaptor_init,
    // which makes a few calls on the bus and waits for their answers). False when the
    // bridge could not connect: the program carries on without it. Once only.
    bool start();
    bool started() const;

    // The window ---------------------------------------------------------------------
    // The frame of the application's one window: its title and its client area on the
    // screen; showing or not.
    void describeWindow(const std::string& title, const ScreenRect& client, bool showing);
    // The window's lines, top down; bounds relative to the client area.
    void describeLines(const std::vector<AccessibleLine>& lines);
    // Says phrase: ATK's announcement signal on the frame, for the screen readers that
    // follow it, and a notification object shown with phrase as its name, which Orca 43
    // speaks as "notification PHRASE" (it does not follow the announcement signal yet).
    // The notification hides again a few seconds later.
    void announce(const std::string& phrase);

    // The wait -----------------------------------------------------------------------
    // Appends the descriptors that GLib's sources wait on and brings deadline forward to
    // the first of their timeouts. Nothing before start().
    void prepareWait(std::vector<pollfd>& fds, std::optional<Clock::time_point>& deadline);
    // After the wait: fds are the ones prepareWait appended, with their revents set. Runs
    // whatever became ready (the bridge answering a screen reader).
    void dispatch(const std::vector<pollfd>& fds);

    struct Tree;

private:
    std::unique_ptr<Tree> tree_;
};

} // namespace numora::platform::atk
