// The whole state of our Win32 subset: one per process, replaced wholesale by
// installDesktop. Internal to src/platform.
#pragma once

#include "platform/desktop.h"
#include "platform/objects.h"
#include "platform/win32.h"

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace numora::platform {

struct WindowClass {
    ATOM atom = 0;
    std::string name;
    UINT style = 0;
    WNDPROC proc = nullptr;
    HBRUSH background = nullptr;
    HICON icon = nullptr;
};

struct ClipboardState {
    bool open = false;
    HWND openWindow = nullptr;
    bool changed = false; // written since it was opened
    // The contents belong to another program (the desktop's clipboard); formats then
    // only caches the block handed out for its text.
    bool external = true;
    std::map<UINT, HGLOBAL> formats;
    std::optional<std::optional<std::string>> externalText; // cached until the next change
    HWND viewer = nullptr; // head of the viewer chain
};

struct Subset {
    std::unique_ptr<Desktop> desktop;
    Registry objects;
    std::vector<WindowClass> classes;
    std::vector<HWND> windows; // creation order
    std::deque<MSG> posted;
    std::deque<MSG> input;
    bool quitPending = false;
    int quitCode = 0;
    HWND capture = nullptr;
    WPARAM buttons = 0;
    POINT cursor{};
    int sendDepth = 0;
    ClipboardState clipboard;
    std::map<std::pair<int, WORD>, HANDLE> stockResources;
    HBITMAP stockBitmap = nullptr;
    HINSTANCE module = nullptr;
    HICON programIcon = nullptr;
    bool desktopMissed = false; // a window or a message box was asked for without a desktop
};

Subset& subset();

// Limits that keep a misbehaving caller from exhausting memory or the stack.
constexpr size_t maxQueueLength = 10000;
constexpr int maxSendDepth = 256;
constexpr int32_t maxWindowExtent = 0x4000;

Window* findWindow(HWND window);
HWND windowOfNative(NativeWindow native);
void presentWindow(Window& window);
void presentAll();
void pumpDesktop();
HBITMAP stockBitmap();
// Fills what a window DC may draw on (its client area, cut to the paint clip).
void fillWindowDC(HDC hdc, uint32_t colour);
// Fills a rectangle of what a DC draws on, cut to its clip; false for a DC that draws on
// nothing of ours.
bool fillDC(HDC hdc, const RECT& rect, uint32_t colour);

// Clipboard hooks used by the queue.
void clipboardChangedElsewhere();
void dropClipboardWindow(HWND window);

// The program's icon, resource 1 of the program file: every size it comes in.
std::vector<IconImage> programIconImages();

// Saturating conversion for coordinates computed in 64 bits.
inline int32_t clampToInt32(int64_t value)
{
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

} // namespace numora::platform
