// A small Wayland compositor for the tests: a seat and the two data-control managers
// (ext-data-control-v1 and zwlr_data_control_manager_v1 version 2), nothing else. It runs
// on a thread of its own, so that the client under test may block in a read while the
// compositor plays the clipboard's owner: any owner, well-behaved or not, is a function
// that gets the MIME type asked for and the descriptor to write it to.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace numora::wltest {

class TestCompositor {
public:
    struct Globals {
        bool ext = true;
        bool wlr = true;
    };
    // Listens on a socket of its own (in XDG_RUNTIME_DIR, made when not set).
    explicit TestCompositor(Globals globals);
    ~TestCompositor();
    TestCompositor(const TestCompositor&) = delete;
    TestCompositor& operator=(const TestCompositor&) = delete;

    // The name to connect to, as WAYLAND_DISPLAY would give it.
    const std::string& socketName() const;

    // An owner's answer to one request: write the data for mime to fd and close it, or
    // keep it, or anything else. Runs on the compositor's thread; it must not block for
    // long (a large text is written by a thread of the owner's own: see writeInThread).
    using Owner = std::function<void(const std::string& mime, int fd)>;
    // A program takes the clipboard with these types; every client hears of it.
    void setSelection(std::vector<std::string> types, Owner owner);
    // Nobody owns the clipboard.
    void clearSelection();
    // The primary selection changes (clients with data-control only let go of its offer).
    void setPrimarySelection(std::vector<std::string> types);

    // The types of the clipboard's current owner; none when nobody owns it.
    std::optional<std::vector<std::string>> selectionTypes();
    // Whether a client's own data-control source owns the clipboard.
    bool clientOwnsSelection();
    // Asks the owner for the data as mime, as a program that pastes does; the read end of
    // the pipe it writes to, or -1 when nobody owns the clipboard.
    int requestPaste(const std::string& mime);

    // Every client is cut off, as when the compositor ends.
    void disconnectClients();
    // Runs fn on the compositor's thread and waits for it.
    void call(const std::function<void()>& fn);

    // Writes data to fd from a thread that the compositor joins when it ends, then closes
    // fd. For owners of large texts, whose reader takes a while.
    void writeInThread(int fd, std::shared_ptr<const std::string> data);
    // Keeps fd open, unwritten, until the compositor ends: an owner that never answers.
    void keepOpen(int fd);

    struct State;

private:
    std::unique_ptr<State> state_;
};

// An owner that writes text for any type and closes.
TestCompositor::Owner writes(std::string text);

} // namespace numora::wltest
