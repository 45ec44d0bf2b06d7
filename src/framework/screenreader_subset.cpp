// Screen readers where the system is our Win32 subset: its desktop hears of the lines and
// the phrases (platform/accessible.h) and takes them to the system's accessibility.
#include "framework/screenreader.h"

#include "platform/accessible.h"

namespace numora {

void describeLines(HWND window, const std::vector<ReadableLine>& lines)
{
    std::vector<platform::AccessibleLine> described;
    described.reserve(lines.size());
    for (const ReadableLine& line : lines) {
        const RECT& r = line.bounds;
        described.push_back({line.text, {r.left, r.top, r.right - r.left, r.bottom - r.top}});
    }
    platform::describeLines(window, described);
}

void announce(HWND window, const Text& phrase) { platform::announce(window, phrase); }

bool answerScreenReader(HWND, UINT, WPARAM, LPARAM, LRESULT&) { return false; }

// The subset forgets a window's lines when its record ends.
void forgetLines(HWND) {}

} // namespace numora
