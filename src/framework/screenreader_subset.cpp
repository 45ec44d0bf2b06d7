// Screen readers where the system is our Win32 subset: the subset keeps what they are
// told (platform/accessible.h) and its desktop takes it to the system's accessibility.
#include "framework/screenreader.h"

#include "platform/accessible.h"

namespace numora {

void describeLines(HWND window, const std::vector<ReadableRow>& lines)
{
    platform::describeLines(window, lines);
}

void announce(HWND window, const Text& phrase) { platform::announce(window, phrase); }

bool answerScreenReader(HWND, UINT, WPARAM, LPARAM, LRESULT&) { return false; }

// The subset forgets a window's readout when its record ends.
void forgetLines(HWND) {}

} // namespace numora
