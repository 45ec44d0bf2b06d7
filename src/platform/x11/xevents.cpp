// The X11 desktop's events: what concerns only X is answered here, what the subset must
// hear of is queued for it.
#include "platform/x11/xdesktop.h"

#include <X11/extensions/Xfixes.h>

namespace numora::platform::x11 {

void XDesktop::dispatch(XEvent& event)
{
    Display* d = display_.get();
    if (event.type == fixesEventBase_ + XFixesSelectionNotify) {
        ownerChanged(event);
        return;
    }
    switch (event.type) {
    case MotionNotify:
        noteTime(event.xmotion.time);
        lastPointer_ = {event.xmotion.x, event.xmotion.y, event.xmotion.x_root,
                        event.xmotion.y_root};
        pointerEvent(DesktopEvent::Kind::pointerMoved, event.xmotion.window, event.xmotion.x,
                     event.xmotion.y, event.xmotion.x_root, event.xmotion.y_root, 0);
        break;
    case ButtonPress:
        noteTime(event.xbutton.time);
        pointerEvent(DesktopEvent::Kind::buttonPressed, event.xbutton.window, event.xbutton.x,
                     event.xbutton.y, event.xbutton.x_root, event.xbutton.y_root,
                     event.xbutton.button);
        break;
    case ButtonRelease:
        noteTime(event.xbutton.time);
        pointerEvent(DesktopEvent::Kind::buttonReleased, event.xbutton.window, event.xbutton.x,
                     event.xbutton.y, event.xbutton.x_root, event.xbutton.y_root,
                     event.xbutton.button);
        break;
    case EnterNotify:
        noteTime(event.xcrossing.time);
        if (event.xcrossing.detail != NotifyInferior)
            pointerEvent(DesktopEvent::Kind::pointerMoved, event.xcrossing.window,
                         event.xcrossing.x, event.xcrossing.y, event.xcrossing.x_root,
                         event.xcrossing.y_root, 0);
        break;
    case LeaveNotify:
        noteTime(event.xcrossing.time);
        leaveEvent(event.xcrossing);
        break;
    case Expose:
        if (event.xexpose.count == 0)
            if (NativeRecord* r = find(event.xexpose.window))
                copyToWindow(*r);
        break;
    case ConfigureNotify:
        configureEvent(event.xconfigure);
        break;
    case MapNotify:
        if (NativeRecord* r = find(event.xmap.window))
            r->mapped = true;
        break;
    case UnmapNotify:
        if (NativeRecord* r = find(event.xunmap.window))
            r->mapped = false;
        break;
    case ReparentNotify:
        if (NativeRecord* r = find(event.xreparent.window))
            r->reparented = event.xreparent.parent != root_;
        break;
    case ClientMessage: {
        const XClientMessageEvent& message = event.xclient;
        if (message.message_type != atoms_.wmProtocols || message.format != 32 ||
            !find(message.window))
            break;
        auto protocol = static_cast<Atom>(message.data.l[0]);
        if (protocol == atoms_.wmDeleteWindow) {
            DesktopEvent close;
            close.kind = DesktopEvent::Kind::closeRequested;
            close.window = message.window;
            pending_.push_back(close);
        } else if (protocol == atoms_.netWmPing) {
            XEvent reply = event;
            reply.xclient.window = root_;
            XSendEvent(d, root_, False, SubstructureNotifyMask | SubstructureRedirectMask,
                       &reply);
        }
        break;
    }
    case MappingNotify:
        XRefreshKeyboardMapping(&event.xmapping);
        break;
    case SelectionRequest:
        noteTime(event.xselectionrequest.time);
        selectionRequest(event.xselectionrequest);
        break;
    case SelectionClear:
        selectionClear(event.xselectionclear);
        break;
    case PropertyNotify:
        noteTime(event.xproperty.time);
        requestorProperty(event.xproperty);
        break;
    case DestroyNotify:
        requestorGone(event.xdestroywindow.window);
        break;
    default:
        break;
    }
}

void XDesktop::pointerEvent(DesktopEvent::Kind kind, Window window, int x, int y, int rootX,
                            int rootY, unsigned button)
{
    NativeRecord* r = find(window);
    if (!r)
        return;
    DesktopEvent event;
    event.kind = kind;
    if (kind != DesktopEvent::Kind::pointerMoved) {
        switch (button) {
        case Button1:
            event.button = Button::left;
            break;
        case Button2:
            event.button = Button::middle;
            break;
        case Button3:
            event.button = Button::right;
            break;
        default:
            return; // wheel steps and extra buttons mean nothing here
        }
        unsigned flag = 1u << (button - Button1);
        buttonsHeld_ = kind == DesktopEvent::Kind::buttonPressed ? buttonsHeld_ | flag
                                                                  : buttonsHeld_ & ~flag;
        if (button == Button1)
            r->dragFrom.reset();
    }
    // While a button is held the window keeps getting the pointer outside its area.
    bool inside = x >= 0 && y >= 0 && x < r->outerWidth && y < r->outerHeight;
    event.window = inside ? window : 0;
    event.x = rootX;
    event.y = rootY;
    pending_.push_back(event);
}

// Without a grab no more motion comes once the pointer has left, so the subset is told
// of a position outside the window: what it shows for the pointer must go.
void XDesktop::leaveEvent(const XCrossingEvent& crossing)
{
    NativeRecord* r = find(crossing.window);
    if (!r || crossing.detail == NotifyInferior)
        return;
    int rootX = crossing.x_root;
    int rootY = crossing.y_root;
    bool inside = crossing.x >= 0 && crossing.y >= 0 && crossing.x < r->outerWidth &&
                  crossing.y < r->outerHeight;
    // Covered by another window, or taken by another client's grab: the pointer may still
    // lie within our rectangle. While dragging, the real position is what counts.
    if (inside && buttonsHeld_ == 0) {
        rootX = clampCoordinate(std::int64_t{crossing.x_root} - crossing.x - 1);
        rootY = crossing.y_root;
    }
    DesktopEvent event;
    event.kind = DesktopEvent::Kind::pointerMoved;
    event.window = 0;
    event.x = rootX;
    event.y = rootY;
    pending_.push_back(event);
}

// Where the window really is, reported when it is not where the program last put it: a
// window manager placed or moved it. Our own moves come back here too; those are already
// known, and older ones are past.
void XDesktop::configureEvent(const XConfigureEvent& configure)
{
    NativeRecord* r = find(configure.window);
    if (!r)
        return;
    int outerX = configure.x;
    int outerY = configure.y;
    if (!configure.send_event && r->reparented) {
        Window child = 0;
        if (!XTranslateCoordinates(display_.get(), configure.window, root_, 0, 0, &outerX,
                                   &outerY, &child))
            return;
    }
    std::int32_t clientX = clampCoordinate(std::int64_t{outerX} + r->frame.left);
    std::int32_t clientY = clampCoordinate(std::int64_t{outerY} + r->frame.top);
    // The window left where the drag found it: our moves are let through.
    if (r->dragFrom && configure.serial >= r->dragFrom->serial &&
        (clientX != r->dragFrom->x || clientY != r->dragFrom->y))
        r->dragFrom->moved = true;
    if (buttonsHeld_ != 0 || configure.serial < r->lastMoveSerial)
        return; // a drag in progress positions the window itself
    if (clientX == r->spec.client.x && clientY == r->spec.client.y)
        return;
    r->spec.client.x = clientX;
    r->spec.client.y = clientY;
    queueWindowMoved(configure.window, clientX, clientY);
}

void XDesktop::queueWindowMoved(Window window, std::int32_t clientX, std::int32_t clientY)
{
    DesktopEvent event;
    event.kind = DesktopEvent::Kind::windowMoved;
    event.window = window;
    event.x = clientX;
    event.y = clientY;
    pending_.push_back(event);
}

} // namespace numora::platform::x11
