// The clipboard viewer and clipboard text transfer.
#pragma once

#include "framework/window.h"
#include "util/types.h"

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

// The clipboard's text of the format, cut at its first zero byte; empty when there is none
// or the clipboard cannot be opened.
Text getClipboardText(UINT format);

// Replaces the clipboard's contents by the text; false when the clipboard cannot be opened.
// The viewer chain hears of the change before this returns.
bool setClipboardText(const Text& text, UINT format);

} // namespace numora
