// The Wayland clipboard as a client with data-control sees it: every new selection, from
// any program, whether or not one of ours has the focus. Compositors that pass the
// clipboard to X11 programs only while one of them has the focus (KWin, sway and the other
// wlroots compositors) would otherwise hide every copy made elsewhere from the window.
//
// No Wayland header is seen from here: the connection and its objects live in the
// implementation. Everything runs on the program's one thread; nothing here blocks for
// longer than one read's deadline.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <poll.h>

namespace numora::platform::wayland {

using Clock = std::chrono::steady_clock;

// The MIME type by which the program knows its own selection when the compositor (or a
// relay such as XWayland's) reports it back. Unique to this process.
std::string ownSelectionMark();

class ClipboardWatcher {
public:
    // Connects to the compositor named by displayName, or by WAYLAND_DISPLAY when null.
    // Null, silently, where there is no compositor, or one without data-control (either
    // ext_data_control_manager_v1, preferred, or zwlr_data_control_manager_v1).
    static std::unique_ptr<ClipboardWatcher> open(const char* displayName = nullptr);
    ~ClipboardWatcher();
    ClipboardWatcher(const ClipboardWatcher&) = delete;
    ClipboardWatcher& operator=(const ClipboardWatcher&) = delete;

    // Which protocol the compositor gave: "ext" or "wlr".
    const char* protocolName() const;
    // False once the compositor has gone (or broke the protocol): nothing more will come.
    bool active() const;

    // Takes in, without blocking, what the compositor sent, and serves readers of our own
    // text that can take more.
    void pump();
    // Whether another program changed the selection since the last call (or since the last
    // clipboardText(), which covers the changes before it). A burst is one change.
    bool takeChange();
    // Whether a change waits to be taken, without taking it.
    bool changePending() const;
    // The descriptors to wait on until pump() has something to do, and the time by which
    // it must be called even if none becomes ready; after a wait, call pump().
    std::vector<pollfd> waitFds();
    std::optional<Clock::time_point> wakeBy() const;

    // The newest selection's text: its first line (up to CR, LF or a zero byte) and at most
    // clipboardLineKept bytes of it; none when it offers no text, or is marked as a secret.
    // One deadline covers the whole transfer: an owner that stops writing gives what came,
    // and one that gives no complete line in time an empty text. A change announced during
    // the read is announced again (takeChange), so the newest copy is always read.
    // whileWaiting, when given, is called every few milliseconds of the wait: the program
    // keeps serving its other connection meanwhile.
    std::optional<std::string> clipboardText(const std::function<void()>& whileWaiting = {});
    // Our text becomes the selection (none: we give up ours). Readers are served from the
    // event loop without blocking.
    void publish(const std::optional<std::string>& text);

    struct Connection;

private:
    explicit ClipboardWatcher(std::unique_ptr<Connection> connection);
    std::unique_ptr<Connection> connection_;
};

} // namespace numora::platform::wayland
