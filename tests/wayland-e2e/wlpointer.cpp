// numora-wlpointer: a pointer of the compositor's own seat, made through the virtual
// pointer protocol, for the end-to-end tests on compositors whose window manager acts on
// that pointer (an interactive move follows it, not XWayland's emulated one).
//
//   numora-wlpointer WIDTH HEIGHT STEP...
//
// WIDTH and HEIGHT are the output's size in pixels. Each STEP is one of:
//   move X Y     the pointer to (X, Y)
//   press N      button N (1 left, 3 right) down
//   release N    button N up
//   wait MS      a pause
// Every step goes to the compositor at once, 50 ms apart. Exit status 1 when the
// compositor offers no virtual pointer or goes away, 2 for a bad step.
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"
#include <wayland-client.h>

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
};

void onGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
              std::uint32_t)
{
    auto* state = static_cast<State*>(data);
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && !state->seat)
        state->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    else if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
        state->manager = static_cast<zwlr_virtual_pointer_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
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
    if (wl_display_roundtrip(display) < 0 || !state.manager) {
        std::fprintf(stderr, "numora-wlpointer: the compositor offers no virtual pointer\n");
        return 1;
    }
    zwlr_virtual_pointer_v1* pointer =
        zwlr_virtual_pointer_manager_v1_create_virtual_pointer(state.manager, state.seat);
    for (int i = 3; i < argc; ++i) {
        const std::string step = argv[i];
        unsigned long a = 0;
        unsigned long b = 0;
        std::uint32_t code = 0;
        if (step == "move" && i + 2 < argc && number(argv[i + 1], a) && number(argv[i + 2], b)) {
            zwlr_virtual_pointer_v1_motion_absolute(pointer, now(), static_cast<std::uint32_t>(a),
                                                    static_cast<std::uint32_t>(b),
                                                    static_cast<std::uint32_t>(width),
                                                    static_cast<std::uint32_t>(height));
            i += 2;
        } else if ((step == "press" || step == "release") && i + 1 < argc &&
                   number(argv[i + 1], a) && buttonCode(a, code)) {
            zwlr_virtual_pointer_v1_button(pointer, now(), code,
                                           step == "press" ? WL_POINTER_BUTTON_STATE_PRESSED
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
        zwlr_virtual_pointer_v1_frame(pointer);
        if (wl_display_roundtrip(display) < 0) {
            std::fprintf(stderr, "numora-wlpointer: the compositor went away\n");
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    zwlr_virtual_pointer_v1_destroy(pointer);
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    return 0;
}
