// The screen reader calls of the subset: they find the window's native window and hand
// on to the desktop. Builds on the core alone.
#include "platform/accessible.h"

#include "platform/core.h"

#include <map>

using namespace numora::platform;

namespace {

// What each window last told the desktop, so that a repaint that changes no text tells
// it nothing.
struct Described : Extension {
    std::map<HWND, std::vector<AccessibleLine>> lines;
    void windowDestroyed(HWND window) override { lines.erase(window); }
};

} // namespace

namespace numora::platform {

void describeLines(HWND window, const std::vector<AccessibleLine>& lines)
{
    Window* w = findWindow(window);
    if (!w || w->destroying || w->native == 0 || !core().desktop)
        return;
    auto& told = extension<Described>().lines;
    auto it = told.find(window);
    if (it != told.end() && it->second == lines)
        return;
    told[window] = lines;
    core().desktop->describeLines(w->native, lines);
}

void announce(HWND window, const std::string& phrase)
{
    Window* w = findWindow(window);
    if (!w || w->destroying || w->native == 0 || !core().desktop)
        return;
    core().desktop->announce(w->native, phrase);
}

} // namespace numora::platform
