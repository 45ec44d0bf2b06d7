// numora-wlwindow: a plain Wayland window (xdg-shell, one shared-memory buffer) that the
// end-to-end tests put on the compositor to hold the focus, where foot cannot run.
//
//   numora-wlwindow
//
// Prints "mapped" once the compositor has shown the window, and "activated" or
// "deactivated" whenever its focus changes, then runs until killed or until the
// compositor goes away (exit status 1).
#include "xdg-shell-client-protocol.h"
#include <wayland-client.h>

#include <cstdio>
#include <cstring>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

namespace {

// Used for the buffer and the damage alike; sizes proposed by the compositor are ignored.
constexpr int width = 320;
constexpr int height = 200;

// Shared by the listeners through their data pointer. It lives in main, which outlasts every
// dispatch.
struct State {
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    xdg_wm_base* wmBase = nullptr;
    wl_surface* surface = nullptr;
    wl_buffer* buffer = nullptr;
    // Set once the buffer has been attached, which happens a single time.
    bool configured = false;
    bool mapped = false;
    // Equals neither 0 nor 1, so the first configure counts as a change and reports the focus even
    // when the window starts without it.
    int activated = -1; // unknown
    // Filled by the toplevel's configure event and acted on by the surface's configure event that
    // closes the same sequence.
    bool pendingActivated = false;
};

// Runs during main's first roundtrip, once per announced global. Binding at version 1 keeps the
// compositor to the events of that version.
void onGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
              std::uint32_t)
{
    auto* state = static_cast<State*>(data);
    if (std::strcmp(interface, wl_compositor_interface.name) == 0)
        state->compositor = static_cast<wl_compositor*>(
            wl_registry_bind(registry, name, &wl_compositor_interface, 1));
    else if (std::strcmp(interface, wl_shm_interface.name) == 0)
        state->shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0)
        state->wmBase = static_cast<xdg_wm_base*>(
            wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
}

void onGlobalRemove(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener registryListener{onGlobal, onGlobalRemove};

// A compositor may treat a client that leaves pings unanswered as hung.
void onPing(void*, xdg_wm_base* base, std::uint32_t serial) { xdg_wm_base_pong(base, serial); }

const xdg_wm_base_listener wmBaseListener{onPing};

// The array lists the states that hold now, so absence means inactive and the flag is cleared
// before the scan. Its size is in bytes: 8 bytes are two states.
void onToplevelConfigure(void* data, xdg_toplevel*, std::int32_t, std::int32_t, wl_array* states)
{
    auto* state = static_cast<State*>(data);
    state->pendingActivated = false;
    const auto* each = static_cast<const std::uint32_t*>(states->data);
    for (std::size_t i = 0; i < states->size / sizeof(std::uint32_t); ++i)
        if (each[i] == XDG_TOPLEVEL_STATE_ACTIVATED)
            state->pendingActivated = true;
}

// A close request is ignored, so the window stays up until the process ends.
void onToplevelClose(void*, xdg_toplevel*) {}
// This and the next handler only fill the listener's slots; their events belong to later protocol
// versions than the one bound.
void onToplevelBounds(void*, xdg_toplevel*, std::int32_t, std::int32_t) {}
void onToplevelCapabilities(void*, xdg_toplevel*, wl_array*) {}

const xdg_toplevel_listener toplevelListener{onToplevelConfigure, onToplevelClose,
                                             onToplevelBounds, onToplevelCapabilities};

// Ends a configure sequence. The acknowledgement must come before the commit it applies to, and
// xdg-shell forbids attaching a buffer before the first configure.
void onSurfaceConfigure(void* data, xdg_surface* surface, std::uint32_t serial)
{
    auto* state = static_cast<State*>(data);
    xdg_surface_ack_configure(surface, serial);
    if (!state->configured) {
        wl_surface_attach(state->surface, state->buffer, 0, 0);
        wl_surface_damage(state->surface, 0, 0, width, height);
        state->configured = true;
    }
    // Committed on later configures too, without a new attach: the surface keeps its content and
    // the acknowledged state takes effect.
    wl_surface_commit(state->surface);
    // Repeated configures with unchanged focus print nothing: inactive, active, active gives one
    // "deactivated" and one "activated".
    if (state->activated != static_cast<int>(state->pendingActivated)) {
        state->activated = state->pendingActivated;
        // Without a frame callback to wait for, the first configure after the buffer's
        // commit is where the window shows.
        if (!state->mapped) {
            state->mapped = true;
            std::puts("mapped");
        }
        std::puts(state->activated ? "activated" : "deactivated");
        // Output to a pipe or file is held back in a buffer, so a waiting script would not see the
        // lines without this.
        std::fflush(stdout);
    }
}

const xdg_surface_listener surfaceListener{onSurfaceConfigure};

// A buffer of one colour in a memory file.
wl_buffer* makeBuffer(wl_shm* shm)
{
    // Four bytes per pixel: 320 * 4 = 1280 bytes a row, and 256000 for 200 rows.
    const int stride = width * 4;
    const int size = stride * height;
    const int fd = memfd_create("numora-wlwindow", MFD_CLOEXEC);
    // A new memory file is empty; it needs its full length before the mapping can be written.
    if (fd < 0 || ftruncate(fd, size) != 0)
        return nullptr;
    // Shared, so that the pixels land in the file the compositor will map; a private mapping would
    // keep them in this process.
    void* pixels = mmap(nullptr, static_cast<std::size_t>(size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (pixels == MAP_FAILED) {
        close(fd);
        return nullptr;
    }
    auto* words = static_cast<std::uint32_t*>(pixels);
    for (int i = 0; i < width * height; ++i)
        words[i] = 0xFF305080;
    munmap(pixels, static_cast<std::size_t>(size));
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, size);
    wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, width, height, stride, WL_SHM_FORMAT_XRGB8888);
    // The buffer keeps the pool's memory alive, and the descriptor was duplicated for sending, so
    // both handles can go now.
    wl_shm_pool_destroy(pool);
    close(fd);
    return buffer;
}

} // namespace

int main()
{
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::fputs("numora-wlwindow: no Wayland compositor\n", stderr);
        return 1;
    }
    State state;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, &state);
    // Waits until the globals have been announced, so the null checks below are meaningful.
    wl_display_roundtrip(display);
    if (!state.compositor || !state.shm || !state.wmBase) {
        std::fputs("numora-wlwindow: the compositor lacks wl_compositor, wl_shm or xdg_wm_base\n", stderr);
        return 1;
    }
    xdg_wm_base_add_listener(state.wmBase, &wmBaseListener, &state);
    // Made before the surface is committed, because the first configure attaches it.
    state.buffer = makeBuffer(state.shm);
    if (!state.buffer) {
        std::fputs("numora-wlwindow: no shared memory\n", stderr);
        return 1;
    }
    state.surface = wl_compositor_create_surface(state.compositor);
    xdg_surface* surface = xdg_wm_base_get_xdg_surface(state.wmBase, state.surface);
    xdg_surface_add_listener(surface, &surfaceListener, &state);
    xdg_toplevel* toplevel = xdg_surface_get_toplevel(surface);
    xdg_toplevel_add_listener(toplevel, &toplevelListener, &state);
    xdg_toplevel_set_title(toplevel, "numora-wlwindow");
    xdg_toplevel_set_app_id(toplevel, "numora-wlwindow");
    // A commit without a buffer, once the surface has its toplevel role, asks for the first
    // configure; without it the loop would wait for a configure that never comes.
    wl_surface_commit(state.surface);
    // Each pass sends pending requests, blocks for events and runs the listeners. Only a failed
    // connection ends it, hence the exit status 1.
    while (wl_display_dispatch(display) != -1) {
    }
    std::fputs("numora-wlwindow: the compositor went away\n", stderr);
    return 1;
}
