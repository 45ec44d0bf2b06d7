// The Wayland benchmarks' client of the compositor's clipboard: it sets the selection
// through data-control (zwlr_data_control_manager_v1, as wl-copy does) and serves
// numora's read of it itself, as any Wayland program does.
#pragma once

#include "wlr-data-control-unstable-v1-client-protocol.h"
#include <wayland-client.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <poll.h>
#include <string>
#include <unistd.h>

namespace numora::benchwl {

// The compositor's clipboard, through data-control.
struct Wayland {
    wl_display* display = nullptr;
    wl_seat* seat = nullptr;
    zwlr_data_control_manager_v1* manager = nullptr;
    zwlr_data_control_device_v1* device = nullptr;
    zwlr_data_control_offer_v1* lastOffer = nullptr;
    zwlr_data_control_source_v1* source = nullptr;
    std::string text; // what our source serves
    int served = 0;
};

inline void onGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
              std::uint32_t version)
{
    auto* w = static_cast<Wayland*>(data);
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && !w->seat)
        w->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    else if (std::strcmp(interface, zwlr_data_control_manager_v1_interface.name) == 0)
        w->manager = static_cast<zwlr_data_control_manager_v1*>(wl_registry_bind(
            registry, name, &zwlr_data_control_manager_v1_interface, std::min(version, 1u)));
}
inline void onGlobalRemove(void*, wl_registry*, std::uint32_t) {}
inline const wl_registry_listener registryListener{onGlobal, onGlobalRemove};

// Our own device hears of every selection, ours too; the offers are only let go.
inline void onDataOffer(void*, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1*) {}
inline void onSelection(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer)
{
    auto* w = static_cast<Wayland*>(data);
    if (w->lastOffer)
        zwlr_data_control_offer_v1_destroy(w->lastOffer);
    w->lastOffer = offer;
}
inline void onFinished(void*, zwlr_data_control_device_v1*) {}
inline void onPrimarySelection(void*, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer)
{
    if (offer)
        zwlr_data_control_offer_v1_destroy(offer);
}
inline const zwlr_data_control_device_v1_listener deviceListener{onDataOffer, onSelection, onFinished,
                                                          onPrimarySelection};

inline void onSend(void* data, zwlr_data_control_source_v1*, const char*, std::int32_t fd)
{
    auto* w = static_cast<Wayland*>(data);
    const char* bytes = w->text.data();
    std::size_t left = w->text.size();
    while (left > 0) {
        ssize_t n = write(fd, bytes, left);
        if (n <= 0)
            break;
        bytes += n;
        left -= static_cast<std::size_t>(n);
    }
    close(fd);
    ++w->served;
}
inline void onCancelled(void* data, zwlr_data_control_source_v1* source)
{
    auto* w = static_cast<Wayland*>(data);
    if (w->source == source)
        w->source = nullptr;
    zwlr_data_control_source_v1_destroy(source);
}
inline const zwlr_data_control_source_v1_listener sourceListener{onSend, onCancelled};

// Sets the compositor's selection to text, offered as UTF-8 text.
inline void copy(Wayland& w, const std::string& text)
{
    w.text = text;
    zwlr_data_control_source_v1* source = zwlr_data_control_manager_v1_create_data_source(w.manager);
    zwlr_data_control_source_v1_add_listener(source, &sourceListener, &w);
    zwlr_data_control_source_v1_offer(source, "text/plain;charset=utf-8");
    zwlr_data_control_source_v1_offer(source, "text/plain");
    zwlr_data_control_device_v1_set_selection(w.device, source);
    w.source = source; // the previous one is cancelled by the compositor
    wl_display_flush(w.display);
}

// Handles what the compositor sent, without waiting.
inline bool pumpWayland(Wayland& w)
{
    pollfd fd{wl_display_get_fd(w.display), POLLIN, 0};
    if (poll(&fd, 1, 0) > 0 && wl_display_dispatch(w.display) < 0)
        return false;
    if (wl_display_dispatch_pending(w.display) < 0)
        return false;
    wl_display_flush(w.display);
    return true;
}

// Binds the seat and data-control on the display's registry and makes the device; false
// when the compositor offers neither.
inline bool openClipboard(Wayland& w)
{
    wl_registry* registry = wl_display_get_registry(w.display);
    wl_registry_add_listener(registry, &registryListener, &w);
    wl_display_roundtrip(w.display);
    if (!w.seat || !w.manager)
        return false;
    w.device = zwlr_data_control_manager_v1_get_data_device(w.manager, w.seat);
    zwlr_data_control_device_v1_add_listener(w.device, &deviceListener, &w);
    wl_display_roundtrip(w.display);
    return true;
}

} // namespace numora::benchwl
