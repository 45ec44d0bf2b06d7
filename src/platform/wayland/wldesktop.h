// The native Wayland desktop: numora's window as a layer surface (zwlr_layer_shell_v1) on
// the overlay layer, above every ordinary window, never taking the keyboard focus;
// anchored to the top and right edges of its output, 16 logical pixels in, and moved by
// its margins. Copies are seen, and the program's own are offered, through the
// data-control watcher (watcher.h). The error box is a layer surface too.
//
// It is a DisplayDesktop so that the screen readers' desktop (atk/) wraps it as it wraps
// the X11 one: the wait also watches other descriptors. The X11 notions of that interface
// (the selection's mark, the window manager's bridge, the active X11 window) have no
// meaning here and answer as for a display without them.
#pragma once

#include "platform/x11/displaydesktop.h"

#include <memory>
#include <string>

namespace numora::platform::wayland {

// Connects to the compositor of WAYLAND_DISPLAY. Null when it cannot be reached or offers
// no layer-shell, no shared memory or no data-control; why then says which, in words for
// the user.
std::unique_ptr<x11::DisplayDesktop> openLayerDesktop(std::string& why);

} // namespace numora::platform::wayland
