// A window of "another program" for the tests: it can join the clipboard viewer chain,
// follows the chain protocol and records what it is told.
#pragma once

#include "platform/win32.h"

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace numora::headless {

// A plain invisible window, made on the installed desktop.
class ChainViewer {
public:
    ChainViewer();
    ~ChainViewer(); // leaves the chain if it joined, then goes away
    ChainViewer(const ChainViewer&) = delete;
    ChainViewer& operator=(const ChainViewer&) = delete;

    void join();  // SetClipboardViewer
    void leave(); // ChangeClipboardChain with its next viewer

    HWND handle() const { return handle_; }
    HWND next() const { return next_; }
    // CF_TEXT read at each WM_DRAWCLIPBOARD (none when there was no text).
    const std::vector<std::optional<std::string>>& notifications() const { return seen_; }
    // (removed, next) of each WM_CHANGECBCHAIN received.
    const std::vector<std::pair<HWND, HWND>>& chainChanges() const { return changes_; }

private:
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static std::map<HWND, ChainViewer*>& viewers();

    HWND handle_ = nullptr;
    HWND next_ = nullptr;
    bool joined_ = false;
    std::vector<std::optional<std::string>> seen_;
    std::vector<std::pair<HWND, HWND>> changes_;
};

} // namespace numora::headless
