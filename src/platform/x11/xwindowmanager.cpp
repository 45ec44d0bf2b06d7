// The X11 desktop and the window manager: what it says on the root window, and drags
// that it does not let the window make itself, handed over to it (_NET_WM_MOVERESIZE).
#include "platform/x11/xdesktop.h"

#include <X11/Xatom.h>

#include <algorithm>

namespace numora::platform::x11 {

std::vector<unsigned long> XDesktop::rootProperty(const char* name, Atom type, long most)
{
    Display* d = display_.get();
    Atom actualType = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    int status = XGetWindowProperty(d, root_, XInternAtom(d, name, False), 0, most, False, type,
                                    &actualType, &format, &items, &after, &data);
    XMemory<unsigned char> hold(data);
    if (status != Success || actualType != type || format != 32 || !data)
        return {};
    // Format 32 data comes as longs.
    const auto* values = reinterpret_cast<const unsigned long*>(data);
    return {values, values + items};
}

std::optional<Window> XDesktop::rootWindowProperty(const char* name)
{
    std::vector<unsigned long> windows = rootProperty(name, XA_WINDOW, 1);
    if (windows.size() != 1)
        return std::nullopt;
    return static_cast<Window>(windows.front());
}

bool XDesktop::windowManagerRuns()
{
    std::string name = "WM_S" + std::to_string(screen_);
    Atom selection = XInternAtom(display_.get(), name.c_str(), False);
    return XGetSelectionOwner(display_.get(), selection) != None;
}

bool XDesktop::windowManagerSupports(const char* hint)
{
    const Atom wanted = XInternAtom(display_.get(), hint, False);
    std::vector<unsigned long> supported = rootProperty("_NET_SUPPORTED", XA_ATOM, 1024);
    return std::find(supported.begin(), supported.end(), wanted) != supported.end();
}

// A window manager that lets a window move itself answers the drag's first move within
// moments. One that does not (sway's, which does not put its windows into frames of its
// own either) leaves it unanswered: the drag then goes on as the window manager's move.
constexpr auto dragAnswerTime = std::chrono::milliseconds(300);

std::optional<Clock::time_point> XDesktop::dragCheckDue() const
{
    std::optional<Clock::time_point> due;
    for (const auto& [window, r] : windows_)
        if (r.dragFrom && !r.dragFrom->moved && !r.reparented)
            due = std::min(due.value_or(Clock::time_point::max()), r.dragFrom->at + dragAnswerTime);
    return due;
}

void XDesktop::checkDrags()
{
    const Clock::time_point now = Clock::now();
    for (auto& [window, r] : windows_)
        if (r.dragFrom && !r.dragFrom->moved && !r.reparented && (buttonsHeld_ & 1u) != 0 &&
            now >= r.dragFrom->at + dragAnswerTime) {
            handOverDrag(r);
            return; // the records may change with the events this queued
        }
}

void XDesktop::handOverDrag(NativeRecord& r)
{
    const NativeRecord::DragStart from = *r.dragFrom;
    r.dragFrom.reset();
    if (!windowManagerSupports("_NET_WM_MOVERESIZE"))
        return;
    Display* d = display_.get();
    const Window window = r.window.get().id;
    // The window manager takes the pointer only once nobody holds it.
    XUngrabPointer(d, lastTime_);
    XEvent message{};
    message.xclient.type = ClientMessage;
    message.xclient.window = window;
    message.xclient.message_type = XInternAtom(d, "_NET_WM_MOVERESIZE", False);
    message.xclient.format = 32;
    message.xclient.data.l[0] = lastPointer_.rootX;
    message.xclient.data.l[1] = lastPointer_.rootY;
    message.xclient.data.l[2] = 8; // _NET_WM_MOVERESIZE_MOVE
    message.xclient.data.l[3] = Button1;
    message.xclient.data.l[4] = 1; // a normal application asks
    XSendEvent(d, root_, False, SubstructureNotifyMask | SubstructureRedirectMask, &message);
    XFlush(d);
    // The program hears no more of the button: its drag ends with the window where it
    // really is, and the window manager's moves come as moves of the window manager's.
    r.spec.client.x = from.x;
    r.spec.client.y = from.y;
    queueWindowMoved(window, from.x, from.y);
    pointerEvent(DesktopEvent::Kind::buttonReleased, window, lastPointer_.x, lastPointer_.y,
                 lastPointer_.rootX, lastPointer_.rootY, Button1);
}

} // namespace numora::platform::x11
