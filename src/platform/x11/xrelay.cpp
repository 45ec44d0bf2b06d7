// The X11 desktop's side of XWayland's clipboard relay, for the Wayland watcher beside
// it (wayland/): the mark on our own selection, the relay's own windows, and whether an
// X11 window is the active one.
#include "platform/x11/xdesktop.h"

namespace numora::platform::x11 {

void XDesktop::markOwnSelection(const std::string& targetName)
{
    ownMark_ = XInternAtom(display_.get(), targetName.c_str(), False);
}

// The window manager names a window of its own in _NET_SUPPORTING_WM_CHECK. The ids of one
// client's windows share the bits above the server's resource mask, which tell them from
// any other client's.
bool XDesktop::ownedByWindowManager(NativeWindow owner)
{
    if (owner == None)
        return false;
    const Window manager = rootWindowProperty("_NET_SUPPORTING_WM_CHECK").value_or(None);
    // The server gives each client the ids under one base; the bits below it are the
    // connection's resource mask, the same for every client (Xlib keeps it in private4).
    const XID mask = reinterpret_cast<_XPrivDisplay>(display_.get())->private4;
    return manager != None && (owner & ~mask) == (manager & ~mask);
}

bool XDesktop::x11WindowActive()
{
    if (std::optional<Window> active = rootWindowProperty("_NET_ACTIVE_WINDOW"))
        return *active != None;
    Window focus = None;
    int revert = 0;
    XGetInputFocus(display_.get(), &focus, &revert);
    return focus != None && focus != PointerRoot;
}

} // namespace numora::platform::x11
