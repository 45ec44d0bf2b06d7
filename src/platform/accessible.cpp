// The screen reader calls of the subset: they keep the window's readout and tell the
// desktop of its native window when it changed. Builds on the core alone.
#include "platform/accessible.h"

#include "platform/core.h"

#include <map>

using namespace numora::platform;

namespace {

// Each window's readout, from its first description to the end of its record (after the
// desktop's destroyWindow, as desktop.h promises). A map: a readout stays where it is
// while others come and go, for the desktops that keep a pointer to it.
struct Readouts : Extension {
    std::map<HWND, numora::Readout> of;
    void windowDestroyed(HWND window) override { of.erase(window); }
};

// The window's native window, where the desktop shows it; 0 otherwise.
NativeWindow shown(HWND window)
{
    Window* w = findWindow(window);
    return w && !w->destroying && core().desktop ? w->native : 0;
}

} // namespace

namespace numora::platform {

void describeLines(HWND window, const std::vector<ReadableRow>& lines)
{
    const NativeWindow native = shown(window);
    if (native == 0)
        return;
    Readout& readout = extension<Readouts>().of[window];
    if (readout.describe(lines))
        core().desktop->readoutChanged(native, readout);
}

void announce(HWND window, const std::string& phrase)
{
    const NativeWindow native = shown(window);
    if (native == 0)
        return;
    Readout& readout = extension<Readouts>().of[window];
    readout.announce(phrase);
    core().desktop->readoutChanged(native, readout);
}

} // namespace numora::platform
