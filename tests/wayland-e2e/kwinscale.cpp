// numora-kwinscale: sets the scale of KWin's outputs, as the display settings do, through
// KWin's output management (plasma-wayland-protocols); for the end-to-end tests, which
// start KWin once and look at numora at two scales.
//
//   numora-kwinscale SCALE
//
// Exit status 0 once KWin has applied the scale to every output, 1 when it refuses or
// offers no output management, 2 for a bad scale.
#include "kde-output-device-v2-client-protocol.h"
#include "kde-output-management-v2-client-protocol.h"
#include <wayland-client.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Links the callbacks to main, which passes its address as the user data of the listeners. A first
// round trip lets the registry handler fill in the management object and the devices. One
// configuration then carries the scale for every device, and main dispatches events until the
// configuration's listener sets answer, which stays 0 while KWin has not replied.
struct State {
    kde_output_management_v2* management = nullptr;
    std::vector<kde_output_device_v2*> devices;
    int answer = 0; // 1 applied, -1 failed
};

// What the devices say of themselves is not needed; the modes they announce are let go.
template <typename... Args>
void ignore(void*, kde_output_device_v2*, Args...)
{
}
// Entries are matched to the protocol's events by position, and libwayland aborts on an event
// whose entry is null, so even unused events need a handler here.
const kde_output_device_v2_listener deviceListener{
    ignore<std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t, const char*,
           const char*, std::int32_t>,
    ignore<kde_output_device_mode_v2*>,
    [](void*, kde_output_device_v2*, kde_output_device_mode_v2* mode) {
        // Each mode event creates a new client-side object, which would leak if it were not
        // destroyed.
        kde_output_device_mode_v2_destroy(mode);
    },
    ignore<>,
    ignore<wl_fixed_t>,
    ignore<const char*>,
    ignore<std::int32_t>,
    ignore<const char*>,
    ignore<const char*>,
    ignore<const char*>,
    ignore<std::uint32_t>,
    ignore<std::uint32_t>,
    ignore<std::uint32_t>,
    ignore<std::uint32_t>,
    ignore<const char*>};

void onGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
              std::uint32_t version)
{
    auto* state = static_cast<State*>(data);
    if (std::strcmp(interface, kde_output_device_v2_interface.name) == 0) {
        // Binding above the advertised version is a protocol error; the cap of 2 keeps out events
        // newer than deviceListener handles. An output advertised at 1 is bound at 1, one at 5 at
        // 2.
        state->devices.push_back(static_cast<kde_output_device_v2*>(
            wl_registry_bind(registry, name, &kde_output_device_v2_interface, std::min(version, 2u))));
        kde_output_device_v2_add_listener(state->devices.back(), &deviceListener, state);
    }
    else if (std::strcmp(interface, kde_output_management_v2_interface.name) == 0 &&
             !state->management)
        state->management = static_cast<kde_output_management_v2*>(
            wl_registry_bind(registry, name, &kde_output_management_v2_interface, 1));
}

void onGlobalRemove(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener registryListener{onGlobal, onGlobalRemove};

// By position: applied, then failed.
const kde_output_configuration_v2_listener configurationListener{
    [](void* data, kde_output_configuration_v2*) { static_cast<State*>(data)->answer = 1; },
    [](void* data, kde_output_configuration_v2*) { static_cast<State*>(data)->answer = -1; }};

} // namespace

int main(int argc, char** argv)
{
    char* end = nullptr;
    const double scale = argc == 2 ? std::strtod(argv[1], &end) : 0;
    // The argc test comes first because end is still null without an argument. "1.5x" fails as end
    // stops at the x, and the negated range also turns away "nan", which strtod accepts.
    if (argc != 2 || end == argv[1] || *end != '\0' || !(scale >= 1 && scale <= 8)) {
        std::fprintf(stderr, "usage: numora-kwinscale SCALE (1 to 8)\n");
        return 2;
    }
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "numora-kwinscale: no Wayland display\n");
        return 1;
    }
    State state;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, &state);
    // The registry announces its globals before it answers the round trip, so the lists are
    // complete here.
    if (wl_display_roundtrip(display) < 0 || !state.management || state.devices.empty()) {
        std::fprintf(stderr, "numora-kwinscale: the compositor offers no output management\n");
        return 1;
    }
    kde_output_configuration_v2* configuration =
        kde_output_management_v2_create_configuration(state.management);
    kde_output_configuration_v2_add_listener(configuration, &configurationListener, &state);
    // Wayland's fixed-point numbers have steps of 1/256: 1.25 is exact (320/256), while 1.1
    // becomes 282/256, about 1.102.
    for (kde_output_device_v2* device : state.devices)
        kde_output_configuration_v2_scale(configuration, device, wl_fixed_from_double(scale));
    kde_output_configuration_v2_apply(configuration);
    // A dispatch may deliver only device events, which leave answer at 0, hence the loop.
    while (state.answer == 0)
        if (wl_display_dispatch(display) < 0) {
            std::fprintf(stderr, "numora-kwinscale: the compositor went away\n");
            return 1;
        }
    // A refusal still goes through the cleanup below; the exit status comes from answer at the
    // end.
    if (state.answer < 0)
        std::fprintf(stderr, "numora-kwinscale: the compositor did not apply scale %g\n", scale);
    kde_output_configuration_v2_destroy(configuration);
    for (kde_output_device_v2* device : state.devices)
        kde_output_device_v2_destroy(device);
    kde_output_management_v2_destroy(state.management);
    wl_registry_destroy(registry);
    // Sends the queued destroy requests and waits until the compositor has handled them before the
    // connection closes.
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    return state.answer > 0 ? 0 : 1;
}
