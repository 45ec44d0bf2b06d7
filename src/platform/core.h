// The core of our Win32 subset: the registry of handles, the window records, the message
// queue and message sending, and the events the desktop reports. One per process,
// replaced wholesale by installDesktop. Internal to src/platform.
//
// user32, gdi32 (with canvas.h), kernel32 and the clipboard (clipbook.cpp) build on the
// core and never on one another. What one of them must hear of that another causes (a
// window ends, another program changed the clipboard) the core announces to the
// Extensions that registered for it; the core itself names none of them.
#pragma once

#include "platform/desktop.h"
#include "platform/objects.h"
#include "platform/win32.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

namespace numora::platform {

// State that a unit keeps beside the core's (user32's classes, the clipboard's formats):
// made, and so registered, on first use by extension<T>; dropped with the core when
// installDesktop starts afresh; told of the core's events. Until a unit has used its
// Extension it holds nothing to keep in step, so it misses nothing by hearing nothing.
class Extension {
public:
    virtual ~Extension() = default;
    // The window's record ends; its handle still finds it during the call.
    virtual void windowDestroyed(HWND) {}
    // Another program changed the system clipboard.
    virtual void clipboardChangedElsewhere() {}
};

struct Core {
    std::unique_ptr<Desktop> desktop;
    Registry objects;
    std::vector<HWND> windows; // creation order
    std::deque<MSG> posted;
    std::deque<MSG> input;
    bool quitPending = false;
    int quitCode = 0;
    HWND capture = nullptr;
    WPARAM buttons = 0;
    POINT cursor{};
    int sendDepth = 0;
    HINSTANCE module = nullptr;
    bool desktopMissed = false; // a window or a message box was asked for without a desktop
    std::vector<std::unique_ptr<Extension>> extensions;
};

Core& core();
Registry& registry();

// The unit's Extension of type T, made on first use.
template <class T> T& extension()
{
    std::vector<std::unique_ptr<Extension>>& extensions = core().extensions;
    for (const std::unique_ptr<Extension>& e : extensions)
        if (auto* found = dynamic_cast<T*>(e.get()))
            return *found;
    extensions.push_back(std::make_unique<T>());
    return static_cast<T&>(*extensions.back());
}

// Limits that keep a misbehaving caller from exhausting memory or the stack.
constexpr size_t maxQueueLength = 10000;
constexpr int maxSendDepth = 256;
constexpr int32_t maxWindowExtent = 0x4000;

// Saturating conversion for coordinates computed in 64 bits.
inline int32_t clampToInt32(int64_t value)
{
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

// The program's module: the instance handle of the program file.
HINSTANCE programModule();

// A global memory block of bytes bytes, each set to fill; null when it is larger than a
// heap would give or memory is exhausted.
HGLOBAL newGlobalBlock(SIZE_T bytes, unsigned char fill);

// ---------------------------------------------------------------- windows

Window* findWindow(HWND window);
HWND windowOfNative(NativeWindow native);
// Registers a new window record and returns its handle.
HWND addWindow(std::unique_ptr<Window> record);
// Ends a window's record: its queued messages and its DCs go, the Extensions hear of it,
// and its handle is refused from then on.
void removeWindow(HWND window);
// Sets the outer rectangle and keeps the client pixels in step with the client size.
// Returns whether the client size changed.
bool placeRecord(Window& window, int32_t x, int32_t y, int32_t width, int32_t height);
// Shows what the program drew since the window was last shown.
void presentWindow(Window& window);
void presentAll();
// Visible, alive and with an update region: WM_PAINT is due.
bool paintable(const Window& window);

// ---------------------------------------------------------------- messages

MSG makeMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// A plain call of the window procedure; 0 for an unknown window or too deep a nesting.
LRESULT sendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
bool postMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void postQuit(int exitCode);
// The next message that passes the filter, in Win32's order; with remove it leaves the
// queue.
bool retrieveMessage(MSG& out, HWND filter, UINT first, UINT last, bool remove);
// Whether anything is waiting to be retrieved.
bool messageWaiting();
// Takes every event the desktop has pending: input is queued, moves and close requests
// are sent, clipboard changes are announced.
void pumpDesktop();

} // namespace numora::platform
