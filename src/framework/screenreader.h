// What screen readers are told of a window that draws its text as a picture: its lines,
// top down, and phrases to say at once. The window says so here; the model of it is one
// for every system (util/readout.h), and each system maps it to its own accessibility
// (screenreader_win32.cpp: MSAA and UI Automation; screenreader_subset.cpp: our Win32
// subset, whose desktop gives it to ATK on Linux).
#pragma once

#include "platform/win32.h"
#include "util/readout.h"
#include "util/types.h"

#include <vector>

namespace numora {

// What the window calls. ---------------------------------------------------------------

// The window now shows these lines (their bytes, one glyph each, and where they are in
// client coordinates). Called after every change; a call that changes nothing tells the
// system nothing.
void describeLines(HWND window, const std::vector<ReadableRow>& lines);
// Has screen readers say phrase now, whether the window has the focus or not.
void announce(HWND window, const Text& phrase);

// What the framework's window procedure calls for every window (window.cpp). ----------

// The answer to a message that screen readers send the window (WM_GETOBJECT on Windows);
// false when the message is none of theirs, and always false elsewhere.
bool answerScreenReader(HWND window, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);
// The window is going (WM_DESTROY): what was told of it is forgotten, and objects handed
// out for it answer that it is gone.
void forgetLines(HWND window);

} // namespace numora
