// numora-wlpointer: a pointer of the compositor's own seat, made through the virtual
// pointer protocol, for the end-to-end tests on compositors whose window manager acts on
// that pointer (an interactive move follows it, not XWayland's emulated one). On KWin,
// which has no virtual pointer, KWin's fake input drives its own pointer (KWin lets any
// program use it when started with KWIN_WAYLAND_NO_PERMISSION_CHECKS=1).
//
//   numora-wlpointer WIDTH HEIGHT STEP...
//
// WIDTH and HEIGHT are the output's size in logical pixels (KWin's fake input places the
// pointer in logical pixels itself). Each STEP is one of:
//   move X Y     the pointer to (X, Y)
//   press N      button N (1 left, 3 right) down
//   release N    button N up
//   wait MS      a pause
// Every step goes to the compositor at once, 50 ms apart. Exit status 1 when the
// compositor offers no virtual pointer or goes away, 2 for a bad step.
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"
#ifdef NUMORA_FAKE_INPUT
#include "fake-input-client-protocol.h"
#endif
#include <wayland-client.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

struct State {
    wl_seat* seat = nullptr;
    zwlr_virtual_pointer_manager_v1* manager = nullptr;
#ifdef NUMORA_FAKE_INPUT
    org_kde_kwin_fake_input* fake = nullptr;
#endif
};

void onGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
              std::uint32_t version)
{
    auto* state = static_cast<State*>(data);
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && !state->seat)
        state->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    else if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
        state->manager = static_cast<zwlr_virtual_pointer_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
#ifdef NUMORA_FAKE_INPUT
    else if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0)
        state->fake = static_cast<org_kde_kwin_fake_input*>(wl_registry_bind(
            registry, name, &org_kde_kwin_fake_input_interface, std::min(version, 4u)));
#endif
}

void onGlobalRemove(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener registryListener{onGlobal, onGlobalRemove};

std::uint32_t now()
{
    using namespace std::chrono;
    return static_cast<std::uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

bool number(const char* text, unsigned long& value)
{
    char* end = nullptr;
    value = std::strtoul(text, &end, 10);
    return end != text && *end == '\0';
}

// Linux input codes of the buttons: BTN_LEFT, BTN_MIDDLE, BTN_RIGHT.
bool buttonCode(unsigned long button, std::uint32_t& code)
{
    switch (button) {
    case 1: code = 0x110; return true;
    case 2: code = 0x112; return true;
    case 3: code = 0x111; return true;
    default: return false;
    }
}

} // namespace

int main(int argc, char** argv)
{
    unsigned long width = 0;
    unsigned long height = 0;
    if (argc < 3 || !number(argv[1], width) || !number(argv[2], height) || width == 0 ||
        height == 0) {
        std::fprintf(stderr, "usage: numora-wlpointer WIDTH HEIGHT STEP...\n");
        return 2;
    }
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "numora-wlpointer: no Wayland display\n");
        return 1;
    }
    State state;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, &state);
    const bool answered = wl_display_roundtrip(display) >= 0;
    bool fake = false;
#ifdef NUMORA_FAKE_INPUT
    fake = state.fake != nullptr;
#endif
    if (!answered || (!state.manager && !fake)) {
        std::fprintf(stderr, "numora-wlpointer: the compositor offers no virtual pointer\n");
        return 1;
    }
    zwlr_virtual_pointer_v1* pointer = nullptr;
    if (state.manager) {
        pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(state.manager, state.seat);
#ifdef NUMORA_FAKE_INPUT
    } else {
        org_kde_kwin_fake_input_authenticate(state.fake, "numora-wlpointer",
                                             "numora's end-to-end tests");
        // The first request makes KWin's fake device, and with it the seat's pointer: the
        // programs take their wl_pointer first, so that the first move reaches them.
        org_kde_kwin_fake_input_pointer_motion(state.fake, 0, 0);
        wl_display_roundtrip(display);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
#endif
    }
    // KWin's enter on a new pointer may carry surface-local coordinates from before the
    // surface last moved, and a move to where the pointer already is sends no motion: the
    // first move goes one pixel beside its place first.
    [[maybe_unused]] bool first = state.manager == nullptr;
    const auto move = [&](std::uint32_t x, std::uint32_t y) {
        if (pointer) {
            zwlr_virtual_pointer_v1_motion_absolute(pointer, now(), x, y,
                                                    static_cast<std::uint32_t>(width),
                                                    static_cast<std::uint32_t>(height));
            zwlr_virtual_pointer_v1_frame(pointer);
        }
#ifdef NUMORA_FAKE_INPUT
        else {
            if (first)
                org_kde_kwin_fake_input_pointer_motion_absolute(
                    state.fake, wl_fixed_from_int(int(x) + (x > 0 ? -1 : 1)), wl_fixed_from_int(int(y)));
            org_kde_kwin_fake_input_pointer_motion_absolute(state.fake, wl_fixed_from_int(int(x)),
                                                            wl_fixed_from_int(int(y)));
        }
        first = false;
#endif
    };
    const auto button = [&](std::uint32_t code, std::uint32_t pressed) {
        if (pointer) {
            zwlr_virtual_pointer_v1_button(pointer, now(), code, pressed);
            zwlr_virtual_pointer_v1_frame(pointer);
        }
#ifdef NUMORA_FAKE_INPUT
        else
            org_kde_kwin_fake_input_button(state.fake, code, pressed);
#endif
    };
    for (int i = 3; i < argc; ++i) {
        const std::string step = argv[i];
        unsigned long a = 0;
        unsigned long b = 0;
        std::uint32_t code = 0;
        if (step == "move" && i + 2 < argc && number(argv[i + 1], a) && number(argv[i + 2], b)) {
            move(static_cast<std::uint32_t>(std::min(a, width)),
                 static_cast<std::uint32_t>(std::min(b, height)));
            i += 2;
        } else if ((step == "press" || step == "release") && i + 1 < argc &&
                   number(argv[i + 1], a) && buttonCode(a, code)) {
            button(code, step == "press" ? WL_POINTER_BUTTON_STATE_PRESSED
                                         : WL_POINTER_BUTTON_STATE_RELEASED);
            i += 1;
        } else if (step == "wait" && i + 1 < argc && number(argv[i + 1], a)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(a));
            i += 1;
            continue;
        } else {
            std::fprintf(stderr, "numora-wlpointer: bad step \"%s\"\n", step.c_str());
            return 2;
        }
        if (wl_display_roundtrip(display) < 0) {
            std::fprintf(stderr, "numora-wlpointer: the compositor went away\n");
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (pointer)
        zwlr_virtual_pointer_v1_destroy(pointer);
    if (state.manager)
        zwlr_virtual_pointer_manager_v1_destroy(state.manager);
#ifdef NUMORA_FAKE_INPUT
    if (state.fake)
        org_kde_kwin_fake_input_destroy(state.fake);
#endif
    if (state.seat)
        wl_seat_destroy(state.seat);
    wl_registry_destroy(registry);
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    return 0;
}
