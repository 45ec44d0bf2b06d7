// The clipboard viewer and clipboard text transfer.
#pragma once

#include "framework/window.h"
#include "util/types.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace numora {

// Acts for the main window in the clipboard viewer chain; never creates a window of its
// own. The main window hands it every message it does not handle itself.
class CClipboardViewer : public IWindow {
public:
    using Callback = std::function<void()>;

    bool handleMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
    virtual void startWatching(HWND hwnd, Callback callback);
    virtual BOOL stopWatching();

    HWND next() const { return nextViewer; }

protected:
    HWND nextViewer = nullptr;
    Callback onChange;
};

// The first line of the clipboard's text of the format: its bytes up to the first line
// end (CR or LF) or zero byte, and of a longer line no more than keep bytes. Nothing
// after the first line is ever used, so nothing after it is copied. Empty when there is
// no text or the clipboard cannot be opened.
Text getClipboardText(UINT format, std::size_t keep = SIZE_MAX);

// Replaces the clipboard's contents by the text; false when the clipboard cannot be opened.
// The viewer chain hears of the change before this returns.
bool setClipboardText(const Text& text, UINT format);

} // namespace numora
