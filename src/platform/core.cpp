// The core of our Win32 subset: its one state object, the registry of handles, window
// records, the message queue, message sending and the desktop's events. Everything runs on
// the thread that runs the program; sent messages are plain calls of the window procedure.
#include "platform/core.h"
#include "platform/subset.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <new>
#include <strings.h>

namespace numora::platform {

namespace {

// Holds the process's one Core behind a replaceable pointer and carries desktop events to window
// procedures. pumpDesktop drains the desktop: pointer input joins the input queue, while moves and
// close requests call the window procedure at once and clipboard changes go to the Extensions.
// retrieveMessage later serves the queues and makes up WM_PAINT and WM_QUIT from window and quit
// state. A window procedure may destroy windows, so code finds a window again by its handle
// instead of keeping a Window pointer across a call.
std::unique_ptr<Core>& current()
{
    // Built on the first call, so core() works before installDesktop; that first core has no
    // desktop.
    static std::unique_ptr<Core> state = std::make_unique<Core>();
    return state;
}

// Serial handle values: never 0, never small enough to pass for a resource number or
// HWND_BOTTOM, never reused.
std::atomic<std::uintptr_t> nextHandle{0x10000};

// Larger requests fail as an exhausted heap would.
constexpr SIZE_T maxGlobalBlock = SIZE_T{1} << 30;

// Tells every Extension of an event. The core is looked up afresh for each: an Extension
// may send messages, and a window procedure may make more Extensions.
template <class Event> void announce(Event event)
{
    // Indexed, with the size read again on each turn: an event that adds an Extension may
    // reallocate the vector, which would break iterators. The newcomer is then told too.
    for (std::size_t i = 0; i < core().extensions.size(); ++i)
        event(*core().extensions[i]);
}

DWORD messageTime()
{
    using namespace std::chrono;
    // The count wraps after 2^32 ms, about 49.7 days, so two times compare only by unsigned
    // difference. The steady clock does not jump when the wall clock is set.
    return static_cast<DWORD>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

int32_t clampExtent(int64_t extent)
{
    // Takes 64 bits so that a caller's subtraction cannot overflow before the clamp: -5 gives 0,
    // 20000 gives 16384.
    return static_cast<int32_t>(std::clamp<int64_t>(extent, 0, maxWindowExtent));
}

bool filterMatches(const MSG& m, HWND filter, UINT first, UINT last)
{
    // A filter of -1 lets through only messages that belong to no window.
    if (filter == reinterpret_cast<HWND>(-1)) {
        if (m.hwnd)
            return false;
    } else if (filter && m.hwnd != filter) {
        return false;
    }
    // Both bounds 0 means no range; otherwise both ends are included, so first 5 with last 0
    // matches nothing.
    return (first == 0 && last == 0) || (m.message >= first && m.message <= last);
}

bool takeFrom(std::deque<MSG>& queue, MSG& out, HWND filter, UINT first, UINT last, bool remove)
{
    // Finds the oldest match; messages skipped over keep their places for a later call with
    // another filter.
    auto it = std::find_if(queue.begin(), queue.end(), [&](const MSG& m) {
        return filterMatches(m, filter, first, last);
    });
    if (it == queue.end())
        return false;
    out = *it;
    if (remove)
        queue.erase(it);
    return true;
}

void queueInput(const MSG& message)
{
    Core& c = core();
    // Moves are coalesced as Win32 does: only the latest position waits in the queue.
    if (message.message == WM_MOUSEMOVE && !c.input.empty() &&
        c.input.back().message == WM_MOUSEMOVE && c.input.back().hwnd == message.hwnd) {
        // Only the newest entry is ever replaced, so move, press, move stays three messages and
        // the press keeps its place between the positions.
        c.input.back() = message;
        return;
    }
    if (c.input.size() < maxQueueLength)
        c.input.push_back(message);
}

WPARAM buttonFlag(Button button)
{
    switch (button) {
    case Button::left:
        return MK_LBUTTON;
    case Button::right:
        return MK_RBUTTON;
    case Button::middle:
        return MK_MBUTTON;
    }
    // Reached only by a value outside the enum; 0 leaves the button state as it was.
    return 0;
}

UINT buttonMessage(Button button, bool pressed)
{
    switch (button) {
    case Button::left:
        return pressed ? WM_LBUTTONDOWN : WM_LBUTTONUP;
    case Button::right:
        return pressed ? WM_RBUTTONDOWN : WM_RBUTTONUP;
    case Button::middle:
        return pressed ? WM_MBUTTONDOWN : WM_MBUTTONUP;
    }
    return WM_NULL;
}

// Pointer input goes to the capturing window, else to the window whose client area
// holds the pointer.
void pointerInput(const DesktopEvent& event, UINT message)
{
    Core& c = core();
    // Recorded before a target is sought, so later messages carry this position even when the
    // event reaches no window.
    c.cursor = {event.x, event.y};
    // The captured window may have ended since; its handle is then no longer found and the window
    // under the pointer is tried.
    HWND target = findWindow(c.capture) ? c.capture : nullptr;
    if (!target) {
        HWND under = windowOfNative(event.window);
        Window* w = findWindow(under);
        // The right and bottom edges are excluded: clientX 100 with clientWidth 50 accepts 100 to
        // 149. The sums are 64-bit so that a window near the end of the range cannot overflow
        // them.
        if (!w || event.x < w->clientX() || event.y < w->clientY() ||
            int64_t{event.x} >= int64_t{w->clientX()} + w->clientWidth() ||
            int64_t{event.y} >= int64_t{w->clientY()} + w->clientHeight())
            return;
        target = under;
    }
    Window* w = findWindow(target);
    // Client coordinates travel as signed 16-bit words, as Win32 packs them.
    auto cx = static_cast<WORD>(static_cast<uint32_t>(event.x - w->clientX()) & 0xFFFF);
    // During a capture the pointer may be above the client area: 3 pixels above gives -3, sent as
    // 0xFFFD, which the receiver must sign-extend.
    auto cy = static_cast<WORD>(static_cast<uint32_t>(event.y - w->clientY()) & 0xFFFF);
    queueInput(makeMessage(target, message, c.buttons, MAKELPARAM(cx, cy)));
}

void handleEvent(const DesktopEvent& event)
{
    Core& c = core();
    switch (event.kind) {
    case DesktopEvent::Kind::pointerMoved:
        pointerInput(event, WM_MOUSEMOVE);
        break;
    case DesktopEvent::Kind::buttonPressed:
        // Changed before the message is made, so a left press already carries MK_LBUTTON and its
        // release no longer does.
        c.buttons |= buttonFlag(event.button);
        pointerInput(event, buttonMessage(event.button, true));
        break;
    case DesktopEvent::Kind::buttonReleased:
        c.buttons &= ~buttonFlag(event.button);
        pointerInput(event, buttonMessage(event.button, false));
        break;
    case DesktopEvent::Kind::windowMoved:
        if (Window* w = findWindow(windowOfNative(event.window))) {
            // The event gives the client origin but the record holds the outer one: client x 108
            // with a left frame of 8 gives outer x 100.
            placeRecord(*w, clampToInt32(int64_t{event.x} - w->frame.left),
                        clampToInt32(int64_t{event.y} - w->frame.top), w->width, w->height);
            // Sent after the record is placed, so the procedure finds the new position. It may
            // destroy the window, so w is not used afterwards.
            sendMessage(w->handle, WM_MOVE, 0,
                        MAKELPARAM(static_cast<WORD>(event.x & 0xFFFF),
                                   static_cast<WORD>(event.y & 0xFFFF)));
        }
        break;
    case DesktopEvent::Kind::closeRequested:
        if (HWND h = windowOfNative(event.window))
            sendMessage(h, WM_CLOSE, 0, 0);
        break;
    case DesktopEvent::Kind::clipboardChanged:
        announce([](Extension& e) { e.clipboardChangedElsewhere(); });
        break;
    }
}

// Counts one nested send for as long as it lives; the destructor takes it back even when the
// procedure throws. A copy would count down twice, hence none is allowed.
struct SendDepth {
    SendDepth() { ++core().sendDepth; }
    ~SendDepth() { --core().sendDepth; }
    SendDepth(const SendDepth&) = delete;
    SendDepth& operator=(const SendDepth&) = delete;
};

} // namespace

void* Registry::add(std::unique_ptr<Object> object)
{
    // The counter lives outside the Core, so handles of a replaced core match nothing in the next.
    // Values run 0x10000, 0x10004 and so on.
    std::uintptr_t key = nextHandle.fetch_add(4);
    objects_.emplace(key, std::move(object));
    return reinterpret_cast<void*>(key);
}

// The reference holds only until installDesktop replaces the core.
Core& core() { return *current(); }

Registry& registry() { return core().objects; }

// ---------------------------------------------------------------- setting up

void installDesktop(std::unique_ptr<Desktop> desktop)
{
    // Windows, queued messages, handles and Extensions all go with the old core; nothing is
    // carried over.
    auto fresh = std::make_unique<Core>();
    fresh->desktop = std::move(desktop);
    current() = std::move(fresh);
}

Desktop* currentDesktop() { return core().desktop.get(); }

bool desktopWasMissed() { return core().desktopMissed; }

HINSTANCE programModule()
{
    Core& c = core();
    // Made on first request, and made again if the stored handle no longer finds a module.
    if (!c.objects.find<ModuleObject>(c.module))
        c.module = toHandle<HINSTANCE>(c.objects.add(std::make_unique<ModuleObject>()));
    return c.module;
}

HGLOBAL newGlobalBlock(SIZE_T bytes, unsigned char fill)
{
    if (bytes > maxGlobalBlock)
        return nullptr;
    try {
        auto block = std::make_unique<GlobalBlock>();
        // At least one byte, so that a lock always has an address.
        block->bytes.assign(std::max<SIZE_T>(bytes, 1), fill);
        // The size asked for, not that of the buffer: a request for 0 bytes has a one-byte buffer
        // and size 0.
        block->size = bytes;
        return registry().add(std::move(block));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// ---------------------------------------------------------------- windows

Window* findWindow(HWND window) { return registry().find<Window>(window); }

HWND windowOfNative(NativeWindow native)
{
    // A record without a native window also holds 0, so without this check 0 would match it.
    if (native == 0)
        return nullptr;
    for (HWND handle : core().windows)
        if (Window* w = findWindow(handle); w && w->native == native)
            return handle;
    return nullptr;
}

HWND addWindow(std::unique_ptr<Window> record)
{
    // Moving the unique_ptr leaves the record itself in place, so this reference stays good after
    // the registry takes ownership.
    Window& w = *record;
    HWND handle = toHandle<HWND>(registry().add(std::move(record)));
    w.handle = handle;
    core().windows.push_back(handle);
    return handle;
}

void removeWindow(HWND window)
{
    Core& c = core();
    auto forWindow = [window](const MSG& m) { return m.hwnd == window; };
    std::erase_if(c.posted, forWindow);
    std::erase_if(c.input, forWindow);
    if (Window* gone = findWindow(window)) {
        for (HDC dc : gone->dcs)
            registry().remove<DeviceContext>(dc);
    }
    // Must come before the record is removed, since Extensions may still look the handle up during
    // the call.
    announce([window](Extension& e) { e.windowDestroyed(window); });
    std::erase(core().windows, window);
    registry().remove<Window>(window);
}

bool placeRecord(Window& w, int32_t x, int32_t y, int32_t width, int32_t height)
{
    w.x = x;
    w.y = y;
    w.width = clampExtent(width);
    w.height = clampExtent(height);
    // Outer width 300 with frames of 8 and 8 leaves 284; a frame wider than the window leaves 0.
    int32_t cw = clampExtent(int64_t{w.width} - w.frame.left - w.frame.right);
    int32_t ch = clampExtent(int64_t{w.height} - w.frame.top - w.frame.bottom);
    // A plain move ends here, with pixels and update region untouched.
    if (cw == w.pixelWidth && ch == w.pixelHeight)
        return false;
    std::vector<uint32_t> pixels(static_cast<size_t>(cw) * static_cast<size_t>(ch), 0);
    // Rows are copied one by one because the stride changes: going from 4 to 6 wide, row 1 moves
    // from index 4 to index 6. Pixels gained are 0, those cut off are lost.
    for (int32_t row = 0; row < std::min(ch, w.pixelHeight); ++row)
        std::copy_n(w.pixels.begin() + std::ptrdiff_t{row} * w.pixelWidth,
                    std::min(cw, w.pixelWidth), pixels.begin() + std::ptrdiff_t{row} * cw);
    w.pixels = std::move(pixels);
    w.pixelWidth = cw;
    w.pixelHeight = ch;
    w.dirty = true;
    // The update rectangle is only cut to the new size; a caller that wants gained area painted
    // must add it, going by the return value.
    if (w.updatePending) {
        w.update.right = std::min(w.update.right, cw);
        w.update.bottom = std::min(w.update.bottom, ch);
    }
    return true;
}

void presentWindow(Window& window)
{
    Desktop* desktop = currentDesktop();
    // Without a native window or a desktop the window stays dirty, so its picture is shown by a
    // later call.
    if (!window.dirty || !window.native || !desktop)
        return;
    window.dirty = false;
    desktop->present(window.native, window.pixels.data(), window.pixelWidth, window.pixelHeight);
}

void presentAll()
{
    for (HWND handle : core().windows)
        if (Window* w = findWindow(handle))
            presentWindow(*w);
}

bool paintable(const Window& w) { return w.visible && w.updatePending && !w.destroying; }

NativeWindow nativeWindowOf(HWND window)
{
    Window* w = findWindow(window);
    return w ? w->native : 0;
}

HWND windowOfNativeWindow(NativeWindow native) { return windowOfNative(native); }

HWND findWindowOfClass(const std::string& className)
{
    for (HWND handle : core().windows)
        if (Window* w = findWindow(handle);
            w && !w->destroying && strcasecmp(w->className.c_str(), className.c_str()) == 0)
            return handle;
    return nullptr;
}

// ---------------------------------------------------------------- messages

MSG makeMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return MSG{window, message, wParam, lParam, messageTime(), core().cursor};
}

LRESULT sendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    Window* w = findWindow(window);
    if (!w || core().sendDepth >= maxSendDepth)
        return 0;
    // Copied out first, and w is not used after the call, because the procedure may destroy its
    // own window.
    WNDPROC proc = w->proc;
    SendDepth depth;
    return proc(window, message, wParam, lParam);
}

bool postMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // A null window is accepted: the message then belongs to no window.
    if (window && !findWindow(window))
        return false;
    Core& c = core();
    if (c.posted.size() >= maxQueueLength)
        return false;
    c.posted.push_back(makeMessage(window, message, wParam, lParam));
    return true;
}

void postQuit(int exitCode)
{
    Core& c = core();
    // A flag and not a queue entry, so repeated calls yield one WM_QUIT with the latest code.
    c.quitPending = true;
    c.quitCode = exitCode;
}

// Win32's order: posted messages, then input, then WM_PAINT for windows with an update
// region, then WM_QUIT once PostQuitMessage was called and nothing else is waiting.
bool retrieveMessage(MSG& out, HWND filter, UINT first, UINT last, bool remove)
{
    Core& c = core();
    if (takeFrom(c.posted, out, filter, first, last, remove) ||
        takeFrom(c.input, out, filter, first, last, remove))
        return true;
    for (HWND h : c.windows) {
        Window* w = findWindow(h);
        // Never queued, and remove does not clear it: it comes back until the window stops being
        // paintable.
        MSG paint = makeMessage(h, WM_PAINT, 0, 0);
        if (w && paintable(*w) && filterMatches(paint, filter, first, last)) {
            out = paint;
            return true;
        }
    }
    MSG quit = makeMessage(nullptr, WM_QUIT, static_cast<WPARAM>(c.quitCode), 0);
    HWND quitFilter = filter == reinterpret_cast<HWND>(-1) ? nullptr : filter;
    // WM_QUIT has no window, so a filter naming one holds it back, and it stays pending.
    if (c.quitPending && filterMatches(quit, quitFilter, first, last)) {
        out = quit;
        if (remove)
            c.quitPending = false;
        return true;
    }
    return false;
}

bool messageWaiting()
{
    Core& c = core();
    // Takes no filter, so true does not promise that a filtered retrieveMessage finds something.
    if (!c.posted.empty() || !c.input.empty() || c.quitPending)
        return true;
    return std::any_of(c.windows.begin(), c.windows.end(), [](HWND h) {
        Window* w = findWindow(h);
        return w && paintable(*w);
    });
}

void pumpDesktop()
{
    Desktop* desktop = currentDesktop();
    DesktopEvent event;
    while (desktop && desktop->pollEvent(event)) {
        handleEvent(event);
        // Looked up again because a procedure called by the event may have installed another
        // desktop, which destroys the old one.
        desktop = currentDesktop();
    }
}

} // namespace numora::platform
