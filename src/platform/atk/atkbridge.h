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

// The bridge lives in a module of its own (numora-atk.so), which the desktop loads only
// once it starts the bridge: the program itself links neither GLib nor ATK, and starts as
// fast as without them. The module's one entry, bridgeEntry, makes a Bridge.
class Bridge {
public:
    virtual ~Bridge() = default;

    // Builds the objects from what they were told so far and connects to the
    // accessibility bus (atk_bridge_adaptor_init, which makes a few calls on the bus and
    // waits for their answers). False when the bridge could not connect: the program
    // carries on without it. Once only, and in one Bridge of the process only.
    virtual bool start() = 0;
    virtual bool started() const = 0;

    // The window ---------------------------------------------------------------------
    // The frame of the application's one window: its title and its client area on the
    // screen; showing or not.
    virtual void describeWindow(const std::string& title, const ScreenRect& client,
                                bool showing) = 0;
    // The window's readout (util/readout.h, kept by the subset) changed, or is this one
    // from now on: the lines are its rows, top down, read from it whenever a screen reader
    // asks (bounds relative to the client area), and its changes are taken here. A new
    // announcement is said: ATK's announcement signal on the frame, for the screen
    // readers that follow it, and a notification object shown with the phrase as its
    // name, which Orca 43 speaks as "notification PHRASE" (it does not follow the
    // announcement signal yet); the notification hides again a few seconds later. Before
    // start() nothing is said, and start() builds the lines from the rows. Null: the
    // readout is gone (the window was destroyed), and the lines read as empty.
    virtual void readoutChanged(Readout* readout) = 0;

    // The wait -----------------------------------------------------------------------
    // Appends the descriptors that GLib's sources wait on and brings deadline forward to
    // the first of their timeouts. Nothing before start().
    virtual void prepareWait(std::vector<pollfd>& fds,
                             std::optional<Clock::time_point>& deadline) = 0;
    // After the wait: fds are the ones prepareWait appended, with their revents set. Runs
    // whatever became ready (the bridge answering a screen reader).
    virtual void dispatch(const std::vector<pollfd>& fds) = 0;
};

// The module's file name, and its entry: a new Bridge, or null when memory runs out.
constexpr const char* bridgeModule = "numora-atk.so";
constexpr const char* bridgeEntry = "numora_atk_make_bridge";
using MakeBridge = Bridge* (*)();

} // namespace numora::platform::atk
