// The X11 desktop with screen readers: the window's lines and announcements reach ATK's
// bridge to AT-SPI (atkbridge.h), and GLib's main context is polled in the desktop's one
// wait beside the display's connection (and a Wayland watcher's, which waits through
// this desktop's waitEventsOr).
//
// The bridge (a module of its own, numora-atk.so) is loaded and connected only a moment
// after the window's first picture has gone out, and only where an accessibility bus can
// be reached: the window shows as fast as without it, and with no session bus nothing of
// GLib is even loaded.
#pragma once

#include "platform/x11/displaydesktop.h"

#include <memory>

namespace numora::platform::atk {

std::unique_ptr<x11::DisplayDesktop> withScreenReaders(std::unique_ptr<x11::DisplayDesktop> display);

} // namespace numora::platform::atk
