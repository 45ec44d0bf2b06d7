// What screen readers are told of a window that draws its text as a picture: its lines,
// top down, and phrases to say at once. The window says so here once; each system maps
// it to its own accessibility (screenreader_win32.cpp: MSAA and UI Automation;
// screenreader_subset.cpp: our Win32 subset's desktop, ATK on Linux).
#pragma once

#include "platform/win32.h"
#include "util/types.h"

#include <vector>

namespace numora {

struct ReadableLine {
    Text text;   // the bytes the row shows, one glyph each; empty for an empty row
    RECT bounds; // where it is, in client coordinates
};

// The window now shows these lines. Called after every change; a call that changes
// nothing tells the system nothing.
void describeLines(HWND window, const std::vector<ReadableLine>& lines);
// Has screen readers say phrase now, whether the window has the focus or not.
void announce(HWND window, const Text& phrase);
// The answer to a message that screen readers send the window (WM_GETOBJECT on Windows);
// false when the message is none of theirs, and always false elsewhere.
bool answerScreenReader(HWND window, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);
// The window is going: what was told of it is forgotten, and objects handed out for it
// answer that it is gone.
void forgetLines(HWND window);

} // namespace numora
