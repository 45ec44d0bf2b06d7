// The native Wayland desktop (wldesktop.h): the compositor's globals, the layer surfaces
// and their shared-memory buffers, the seat's pointer (and, for the error box, its
// keyboard), the outputs' scales, and the wait on the connection beside the watcher's.
#include "platform/wayland/wldesktop.h"

#include "platform/wayland/watcher.h"
#include "platform/wayland/wlerrorbox.h"
#include "platform/wayland/wlgeometry.h"

#include <wayland-client.h>

#include "fractional-scale-v1-client-protocol.h"
#include "relative-pointer-unstable-v1-client-protocol.h"
#include "viewporter-client-protocol.h"
// The protocol names an argument "namespace", which C++ takes for its keyword.
#define namespace layerNamespace
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#undef namespace
#include "xdg-output-unstable-v1-client-protocol.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <thread>
#include <sys/mman.h>
#include <unistd.h>

namespace numora::platform::wayland {

namespace {

// The classic thin window frame is black, as on X11.
constexpr std::uint32_t frameColour = 0x000000;

// Linux input codes (linux/input-event-codes.h) of the buttons.
constexpr std::uint32_t buttonLeft = 0x110;
constexpr std::uint32_t buttonRight = 0x111;
constexpr std::uint32_t buttonMiddle = 0x112;

// Caps the whole scale taken from an output and the one derived from a fractional preference, and
// so how large a buffer grows: a surface 300 logical pixels wide gets at most 300 * 8 = 2400
// buffer pixels across.
constexpr std::int32_t maxRatio = 8;

class LayerDesktop;

// An output as its listeners last described it. The desktop owns it through a unique_ptr, so its
// address stays put and can serve as listener data and as the target of Surface::output.
struct Output {
    LayerDesktop* desktop = nullptr;
    wl_output* output = nullptr;
    zxdg_output_v1* xdg = nullptr;
    std::uint32_t name = 0;
    std::int32_t scale = 1;
    std::int32_t modeWidth = 0;
    std::int32_t modeHeight = 0;
    std::int32_t logicalWidth = 0; // from xdg-output, where the compositor offers it
    std::int32_t logicalHeight = 0;

    // The width in logical pixels, the unit of margins and pointer positions. Without xdg-output
    // it is the mode over the scale: a mode of 3840 at scale 2 gives 1920. Before the output has
    // described itself it is 0.
    std::int32_t width() const { return logicalWidth > 0 ? logicalWidth : modeWidth / std::max(scale, 1); }
    std::int32_t height() const
    {
        return logicalHeight > 0 ? logicalHeight : modeHeight / std::max(scale, 1);
    }
};

// Memory shared with the compositor and the wl_buffer made over it. From the commit until the
// release event the compositor may read the pixels, so draw writes to a buffer only when busy is
// false.
struct ShmBuffer {
    wl_buffer* buffer = nullptr;
    std::uint32_t* pixels = nullptr;
    std::size_t bytes = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool busy = false; // the compositor holds it

    // Both members are tested because freeBuffer can give up before the mapping or the wl_buffer
    // exists.
    ~ShmBuffer()
    {
        if (buffer)
            wl_buffer_destroy(buffer);
        if (pixels)
            munmap(pixels, bytes);
    }
};

class LayerDesktop;

// One layer surface of ours, the program's window or the error box, with its picture in
// program pixels (frame included) and the buffers it is shown from.
struct Surface {
    LayerDesktop* desktop = nullptr;
    // Stays 0 for the error box. Windows are numbered from 1, so no event or lookup confuses the
    // two.
    NativeWindow id = 0;
    wl_surface* surface = nullptr;
    zwlr_layer_surface_v1* layer = nullptr;
    wp_viewport* viewport = nullptr;
    wp_fractional_scale_v1* fractional = nullptr;
    Output* output = nullptr;  // the output it last entered
    std::int32_t preferred120 = 0; // the fractional scale the compositor prefers, or 0
    bool configured = false;
    bool dirty = false;        // a picture waits for a free buffer
    FrameInsets frame;
    std::int32_t width = 0;    // the picture, program pixels
    std::int32_t height = 0;
    std::vector<std::uint32_t> picture;
    // False until present delivers pixels for the current size. draw shows nothing while it is
    // false, so a frame with an empty inside never reaches the screen.
    bool hasPicture = false;
    std::int32_t ratio = 1;    // program pixels to the logical pixel
    std::int32_t logicalWidth = 1;
    std::int32_t logicalHeight = 1;
    // 0 means that nothing has been committed yet. The handlers of a scale change test for it and
    // leave the first drawing to present and configured.
    std::int32_t shownScale = 0; // the scale of the buffer last committed
    SurfacePlace shown;        // where it is, as far as the pointer's coordinates go
    SurfacePlace placing;      // where the newest margins put it
    TopRightMargins margins;   // the newest margins
    wl_callback* placed = nullptr; // answered once the compositor has those margins
    std::vector<std::unique_ptr<ShmBuffer>> buffers;
    bool closed = false;

    ~Surface()
    {
        // A pending callback carries this object as its data, so it must go before the memory
        // does. The objects built on the wl_surface follow, and the wl_surface goes last, as the
        // layer surface is its role and must not outlive it.
        if (placed)
            wl_callback_destroy(placed);
        buffers.clear();
        if (fractional)
            wp_fractional_scale_v1_destroy(fractional);
        if (viewport)
            wp_viewport_destroy(viewport);
        if (layer)
            zwlr_layer_surface_v1_destroy(layer);
        if (surface)
            wl_surface_destroy(surface);
    }
};

// Runs on one connection and one queue. Listeners turn what the compositor sends into
// DesktopEvents in events_, and pollEvent hands those out in order. Apart from the roundtrips in
// connect and showError, the connection is read in readDisplay, so listeners run inside that call
// and may change windows_, outputs_ and box_ state there. Program coordinates are logical ones
// times the ratio.
class LayerDesktop final : public x11::DisplayDesktop {
public:
    ~LayerDesktop() override;

    bool connect(std::string& why);

    NativeWindow createWindow(const WindowSpec& spec) override;
    void destroyWindow(NativeWindow window) override;
    void placeWindow(NativeWindow window, const ScreenRect& client) override;
    void restackWindow(NativeWindow, Stacking) override {} // the overlay layer is above all
    void present(NativeWindow window, const std::uint32_t* pixels, std::int32_t width,
                 std::int32_t height) override;
    // A pressed button grabs the pointer for the surface until it is released.
    void capturePointer(NativeWindow) override {}
    bool pollEvent(DesktopEvent& event) override;
    // Without a deadline of the caller's, though the clipboard watcher may still set one.
    bool waitEvents() override { return waitEventsOr({}, std::nullopt); }
    bool waitEventsOr(std::span<pollfd> fds,
                      std::optional<std::chrono::steady_clock::time_point> deadline) override;
    std::optional<std::string> clipboardText() override;
    void publishClipboard(const std::optional<std::string>& text) override;
    void showError(const std::string& caption, const std::string& text) override;
    std::string programPath() override { return executablePath(); }
    // The program sees the ratio as a higher resolution: at ratio 2 it is told 192 and lays itself
    // out twice as large, which the surface's logical size then halves again.
    std::int32_t dotsPerInch() override { return 96 * ratio_; }
    void pause(std::uint32_t milliseconds) override
    {
        // The connection is not read meanwhile. What arrives waits in the socket until the next
        // pollEvent or wait.
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
    // Screen readers are served by the ATK desktop around this one.
    void readoutChanged(NativeWindow, Readout&) override {}
    void markOwnSelection(const std::string&) override {}
    bool ownedByWindowManager(NativeWindow) override { return false; }
    bool x11WindowActive() override { return false; }

    // The protocol's listeners, as members.
    void global(wl_registry* registry, std::uint32_t name, const char* interface,
                std::uint32_t version);
    void globalRemove(std::uint32_t name);
    void entered(Surface& s, wl_output* output);
    // The output's scale or size may have changed: its surfaces are drawn again at it.
    void outputChanged(Output& output);
    void configured(Surface& s, std::uint32_t serial);
    void closed(Surface& s);
    void released(wl_buffer* buffer);
    void placedDone(Surface& s);
    void preferredScale(Surface& s, std::uint32_t scale120);
    void pointerEnter(wl_surface* surface, wl_fixed_t x, wl_fixed_t y);
    void pointerLeave(wl_surface* surface);
    void pointerMotion(wl_fixed_t x, wl_fixed_t y);
    void pointerButton(std::uint32_t button, std::uint32_t state);
    void pointerTravel(double dx, double dy);
    void key(std::uint32_t key, std::uint32_t state);
    // The seat gained or lost its pointer or keyboard (the keyboard is taken only while
    // the error box shows).
    void seatCapabilities(std::uint32_t capabilities);


private:
    Surface* surfaceOf(NativeWindow window);
    Surface* surfaceOf(wl_surface* surface);
    Output* outputOf(const Surface& s);
    // Makes a layer surface of logical size on the overlay layer, anchored top and right
    // at (x, y) of its output, and commits it for its first configure.
    std::unique_ptr<Surface> makeSurface(std::int32_t width, std::int32_t height,
                                         const SurfacePlace& place, bool keyboard);
    void placeSurface(Surface& s, const SurfacePlace& place);
    // Draws the surface's picture into a free buffer at its scale and commits it.
    void draw(Surface& s);
    ShmBuffer* freeBuffer(Surface& s, std::int32_t width, std::int32_t height);
    std::int32_t scaleOf(Surface& s);
    void pointerEvent(DesktopEvent::Kind kind, Button button = Button::left);
    // Takes in what the compositor has sent, waiting up to timeout milliseconds for it
    // (-1: as long as it takes; with more descriptors to watch beside it).
    bool readDisplay(int timeout, std::span<pollfd> more = {});
    // A libwayland connection error is fatal and stays set, so once this turns false after
    // connecting it never turns true again. It is false before connect as well.
    bool alive() const { return display_ && wl_display_get_error(display_) == 0; }
    void push(const DesktopEvent& event) { events_.push_back(event); }
    void reportPlace(Surface& s);

    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    wl_compositor* compositor_ = nullptr;
    wl_shm* shm_ = nullptr;
    wl_seat* seat_ = nullptr;
    wl_pointer* pointer_ = nullptr;
    wl_keyboard* keyboard_ = nullptr;
    zwlr_layer_shell_v1* layerShell_ = nullptr;
    wp_viewporter* viewporter_ = nullptr;
    wp_fractional_scale_manager_v1* fractionalScale_ = nullptr;
    zxdg_output_manager_v1* xdgOutputs_ = nullptr;
    zwp_relative_pointer_manager_v1* relativePointers_ = nullptr;
    zwp_relative_pointer_v1* relativePointer_ = nullptr;
    // While a button is held the pointer is where it went down plus how far it has
    // travelled since, as the relative pointer tells: compositors differ in where they
    // put the surface-local origin of a surface that moves during the grab (sway keeps
    // the one of the press).
    std::uint32_t held_ = 0;         // buttons down
    bool travelled_ = false;         // the relative pointer has reported travel
    double grabX_ = 0;               // the pointer where the first button went down,
    double grabY_ = 0;               // output-logical, plus the travel since
    std::vector<std::unique_ptr<Output>> outputs_;
    std::unique_ptr<ClipboardWatcher> watcher_;
    // Owns the windows. Protocol listeners hold raw pointers to the Surface objects, which stay
    // valid when the map changes because the objects are held by unique_ptr.
    std::map<NativeWindow, std::unique_ptr<Surface>> windows_;
    NativeWindow nextWindow_ = 1;
    // Settled at the end of connect and copied into each window at creation. An output plugged in
    // later changes the scale of buffers, not this.
    std::int32_t ratio_ = 1; // program pixels to the logical pixel
    // Kept so that showError can run seatCapabilities again with the seat unchanged and have the
    // keyboard taken or given back.
    std::uint32_t capabilities_ = 0; // the seat's
    std::deque<DesktopEvent> events_;
    // Not owned. Whoever destroys a surface has to clear it first if it points there, or the next
    // motion event would follow a dangling pointer.
    Surface* pointerSurface_ = nullptr; // under the pointer, or null
    double pointerX_ = 0; // surface-local, logical
    double pointerY_ = 0;

    // The error box while it shows.
    struct Box {
        // Not owned: showError holds the surface in a local unique_ptr and clears this before
        // letting it go.
        Surface* surface = nullptr;
        ErrorBox layout;
        bool held = false;    // the left button went down on OK and is still down
        bool answered = false;
    } box_;
};

template <auto Member, typename... Args>
void onSurface(void* data, Args... args)
{
    auto* s = static_cast<Surface*>(data);
    (s->desktop->*Member)(*s, args...);
}

const wl_registry_listener registryListener{
    [](void* data, wl_registry* registry, std::uint32_t name, const char* interface,
       std::uint32_t version) {
        static_cast<LayerDesktop*>(data)->global(registry, name, interface, version);
    },
    [](void* data, wl_registry*, std::uint32_t name) {
        static_cast<LayerDesktop*>(data)->globalRemove(name);
    }};

void outputDone(Output& output);

// Mode and scale are only stored as they come. The done event then applies them in one go through
// outputChanged, so that surfaces are not placed or drawn from a half-updated description.
const wl_output_listener outputListener{
    [](void*, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
       const char*, const char*, std::int32_t) {},
    [](void* data, wl_output*, std::uint32_t flags, std::int32_t width, std::int32_t height,
       std::int32_t) {
        // An output may list several modes, and only the current one gives its size.
        if (flags & WL_OUTPUT_MODE_CURRENT) {
            static_cast<Output*>(data)->modeWidth = width;
            static_cast<Output*>(data)->modeHeight = height;
        }
    },
    [](void* data, wl_output*) { outputDone(*static_cast<Output*>(data)); },
    [](void* data, wl_output*, std::int32_t scale) {
        // The lower bound keeps the scale usable as a divisor and a buffer factor, the upper one
        // limits memory: 0 becomes 1 and 12 becomes 8.
        static_cast<Output*>(data)->scale = std::clamp(scale, 1, maxRatio);
    },
    [](void*, wl_output*, const char*) {},
    [](void*, wl_output*, const char*) {}};

// The logical size takes effect at the next wl_output done event. Version 3 of xdg-output relies
// on that event in place of its own done, which is ignored here.
const zxdg_output_v1_listener xdgOutputListener{
    [](void*, zxdg_output_v1*, std::int32_t, std::int32_t) {},
    [](void* data, zxdg_output_v1*, std::int32_t width, std::int32_t height) {
        static_cast<Output*>(data)->logicalWidth = width;
        static_cast<Output*>(data)->logicalHeight = height;
    },
    [](void*, zxdg_output_v1*) {},
    [](void*, zxdg_output_v1*, const char*) {},
    [](void*, zxdg_output_v1*, const char*) {}};

// Leaving an output is ignored: the surface keeps the one it last entered, so that its scale and
// margins still have something to refer to.
const wl_surface_listener surfaceListener{
    [](void* data, wl_surface*, wl_output* output) {
        auto* s = static_cast<Surface*>(data);
        s->desktop->entered(*s, output);
    },
    [](void*, wl_surface*, wl_output*) {}};

// The size offered in configure is not used. The surfaces ask for a fixed size and go on drawing
// at it; just the serial is needed, for the acknowledgement.
const zwlr_layer_surface_v1_listener layerListener{
    [](void* data, zwlr_layer_surface_v1*, std::uint32_t serial, std::uint32_t, std::uint32_t) {
        auto* s = static_cast<Surface*>(data);
        s->desktop->configured(*s, serial);
    },
    [](void* data, zwlr_layer_surface_v1*) {
        auto* s = static_cast<Surface*>(data);
        s->desktop->closed(*s);
    }};

const wp_fractional_scale_v1_listener fractionalListener{
    [](void* data, wp_fractional_scale_v1*, std::uint32_t scale120) {
        auto* s = static_cast<Surface*>(data);
        s->desktop->preferredScale(*s, scale120);
    }};

const wl_callback_listener placedListener{
    [](void* data, wl_callback*, std::uint32_t) {
        auto* s = static_cast<Surface*>(data);
        s->desktop->placedDone(*s);
    }};

// The data is the desktop, not the surface, so released has to search for the buffer's owner.
const wl_buffer_listener bufferListener{[](void* data, wl_buffer* buffer) {
    static_cast<LayerDesktop*>(data)->released(buffer);
}};

// Events that do not matter still need a function, since libwayland aborts the program when one
// arrives for a null entry. The seat is bound at version 3 at most and the pointer inherits that,
// so the later events of the interface are not sent.
const wl_pointer_listener pointerListener{
    [](void* data, wl_pointer*, std::uint32_t, wl_surface* surface, wl_fixed_t x, wl_fixed_t y) {
        static_cast<LayerDesktop*>(data)->pointerEnter(surface, x, y);
    },
    [](void* data, wl_pointer*, std::uint32_t, wl_surface* surface) {
        static_cast<LayerDesktop*>(data)->pointerLeave(surface);
    },
    [](void* data, wl_pointer*, std::uint32_t, wl_fixed_t x, wl_fixed_t y) {
        static_cast<LayerDesktop*>(data)->pointerMotion(x, y);
    },
    [](void* data, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t button,
       std::uint32_t state) { static_cast<LayerDesktop*>(data)->pointerButton(button, state); },
    [](void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {},
    [](void*, wl_pointer*) {},
    [](void*, wl_pointer*, std::uint32_t) {},
    [](void*, wl_pointer*, std::uint32_t, std::uint32_t) {},
    [](void*, wl_pointer*, std::uint32_t, std::int32_t) {},
    [](void*, wl_pointer*, std::uint32_t, std::int32_t) {}};

const zwp_relative_pointer_v1_listener relativeListener{
    [](void* data, zwp_relative_pointer_v1*, std::uint32_t, std::uint32_t, wl_fixed_t dx,
       wl_fixed_t dy, wl_fixed_t, wl_fixed_t) {
        static_cast<LayerDesktop*>(data)->pointerTravel(wl_fixed_to_double(dx),
                                                        wl_fixed_to_double(dy));
    }};

// The keymap is not used, as keys are judged by their raw codes, but its descriptor belongs to the
// receiver and would leak if it were not closed.
const wl_keyboard_listener keyboardListener{
    [](void*, wl_keyboard*, std::uint32_t, std::int32_t fd, std::uint32_t) { close(fd); },
    [](void*, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*) {},
    [](void*, wl_keyboard*, std::uint32_t, wl_surface*) {},
    [](void* data, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t key,
       std::uint32_t state) { static_cast<LayerDesktop*>(data)->key(key, state); },
    [](void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
       std::uint32_t) {},
    [](void*, wl_keyboard*, std::int32_t, std::int32_t) {}};

const wl_seat_listener seatListener{
    [](void* data, wl_seat*, std::uint32_t capabilities) {
        static_cast<LayerDesktop*>(data)->seatCapabilities(capabilities);
    },
    [](void*, wl_seat*, const char*) {}};

} // namespace

LayerDesktop::~LayerDesktop()
{
    // Everything made from the connection has to go before the disconnect at the end. Left to the
    // members' own destructors, the surfaces and the watcher would be torn down after it. Each
    // pointer is tested because connect may have failed halfway.
    windows_.clear();
    watcher_.reset();
    if (keyboard_)
        wl_keyboard_destroy(keyboard_);
    if (relativePointer_)
        zwp_relative_pointer_v1_destroy(relativePointer_);
    if (relativePointers_)
        zwp_relative_pointer_manager_v1_destroy(relativePointers_);
    if (pointer_)
        wl_pointer_destroy(pointer_);
    for (auto& o : outputs_) {
        if (o->xdg)
            zxdg_output_v1_destroy(o->xdg);
        wl_output_destroy(o->output);
    }
    if (xdgOutputs_)
        zxdg_output_manager_v1_destroy(xdgOutputs_);
    if (fractionalScale_)
        wp_fractional_scale_manager_v1_destroy(fractionalScale_);
    if (viewporter_)
        wp_viewporter_destroy(viewporter_);
    if (layerShell_)
        zwlr_layer_shell_v1_destroy(layerShell_);
    if (seat_)
        wl_seat_destroy(seat_);
    if (shm_)
        wl_shm_destroy(shm_);
    if (compositor_)
        wl_compositor_destroy(compositor_);
    if (registry_)
        wl_registry_destroy(registry_);
    if (display_)
        wl_display_disconnect(display_);
}

void LayerDesktop::global(wl_registry* registry, std::uint32_t name, const char* interface,
                          std::uint32_t version)
{
    // Globals are told apart by interface name. For all but outputs the first one announced is
    // kept, so a second seat, for instance, is ignored.
    const auto is = [&](const wl_interface& i) { return std::strcmp(interface, i.name) == 0; };
    // Binding above the offered version is a protocol error, and binding above what the listeners
    // cover would bring events they have no function for. With a limit of 3, an offer of 9 binds 3
    // and an offer of 2 binds 2.
    const auto bind = [&](const wl_interface& i, std::uint32_t most) {
        return wl_registry_bind(registry, name, &i, std::min(version, most));
    };
    if (is(wl_compositor_interface) && !compositor_) {
        // Version 4 brings the damage in buffer coordinates that draw sends.
        compositor_ = static_cast<wl_compositor*>(bind(wl_compositor_interface, 4));
    } else if (is(wl_shm_interface) && !shm_) {
        shm_ = static_cast<wl_shm*>(bind(wl_shm_interface, 1));
    } else if (is(wl_seat_interface) && !seat_) {
        // Version 3 brings the release requests with which seatCapabilities gives back the pointer
        // and the keyboard.
        seat_ = static_cast<wl_seat*>(bind(wl_seat_interface, 3));
        wl_seat_add_listener(seat_, &seatListener, this);
    } else if (is(zwlr_layer_shell_v1_interface) && !layerShell_) {
        layerShell_ = static_cast<zwlr_layer_shell_v1*>(bind(zwlr_layer_shell_v1_interface, 3));
    } else if (is(wp_viewporter_interface) && !viewporter_) {
        viewporter_ = static_cast<wp_viewporter*>(bind(wp_viewporter_interface, 1));
    } else if (is(wp_fractional_scale_manager_v1_interface) && !fractionalScale_) {
        fractionalScale_ = static_cast<wp_fractional_scale_manager_v1*>(
            bind(wp_fractional_scale_manager_v1_interface, 1));
    } else if (is(zwp_relative_pointer_manager_v1_interface) && !relativePointers_) {
        relativePointers_ = static_cast<zwp_relative_pointer_manager_v1*>(
            bind(zwp_relative_pointer_manager_v1_interface, 1));
    } else if (is(zxdg_output_manager_v1_interface) && !xdgOutputs_) {
        xdgOutputs_ =
            static_cast<zxdg_output_manager_v1*>(bind(zxdg_output_manager_v1_interface, 3));
        // Globals come in any order. Outputs announced before this manager get their xdg-output
        // here, later ones in the wl_output branch, and the test for null keeps either from
        // getting two.
        for (auto& o : outputs_)
            if (!o->xdg) {
                o->xdg = zxdg_output_manager_v1_get_xdg_output(xdgOutputs_, o->output);
                zxdg_output_v1_add_listener(o->xdg, &xdgOutputListener, o.get());
            }
    } else if (is(wl_output_interface)) {
        auto o = std::make_unique<Output>();
        o->desktop = this;
        o->name = name;
        o->output = static_cast<wl_output*>(bind(wl_output_interface, 3));
        wl_output_add_listener(o->output, &outputListener, o.get());
        if (xdgOutputs_) {
            o->xdg = zxdg_output_manager_v1_get_xdg_output(xdgOutputs_, o->output);
            zxdg_output_v1_add_listener(o->xdg, &xdgOutputListener, o.get());
        }
        // Moving the unique_ptr leaves the Output where it is, so the listener data set above
        // stays valid.
        outputs_.push_back(std::move(o));
    }
}

void LayerDesktop::globalRemove(std::uint32_t name)
{
    // Only outputs are followed when they vanish. The name of any other global finds nothing here
    // and is ignored.
    auto gone = std::find_if(outputs_.begin(), outputs_.end(),
                             [&](const auto& o) { return o->name == name; });
    if (gone == outputs_.end())
        return;
    // Surfaces must forget the output before it is freed. Until they enter another, outputOf gives
    // them the first one left.
    for (auto& [id, s] : windows_)
        if (s->output == gone->get())
            s->output = nullptr;
    if (box_.surface && box_.surface->output == gone->get())
        box_.surface->output = nullptr;
    // The xdg-output goes before the output it describes. erase then frees the Output, which was
    // the data of both listeners.
    if ((*gone)->xdg)
        zxdg_output_v1_destroy((*gone)->xdg);
    wl_output_destroy((*gone)->output);
    outputs_.erase(gone);
}

// On failure it returns false with the reason in why and leaves whatever was already made to the
// destructor.
bool LayerDesktop::connect(std::string& why)
{
    // Libwayland applies the same default when the variable is unset or, here, named for the
    // messages when it is empty.
    const char* named = std::getenv("WAYLAND_DISPLAY");
    const std::string socket = named && *named ? named : "wayland-0";
    // libwayland would say so on standard error itself, beside our one message.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // A relative socket name is looked up under XDG_RUNTIME_DIR. An absolute path needs no such
    // directory.
    if (socket.front() != '/' && !(runtime && *runtime)) {
        why = "the Wayland compositor at WAYLAND_DISPLAY=" + socket +
              " cannot be reached (XDG_RUNTIME_DIR is not set)";
        return false;
    }
    display_ = wl_display_connect(nullptr);
    if (!display_) {
        why = "the Wayland compositor at WAYLAND_DISPLAY=" + socket + " cannot be reached";
        return false;
    }
    registry_ = wl_display_get_registry(display_);
    wl_registry_add_listener(registry_, &registryListener, this);
    // The globals, then what the outputs and the seat say of themselves.
    if (wl_display_roundtrip(display_) < 0 || wl_display_roundtrip(display_) < 0) {
        why = "the Wayland compositor at WAYLAND_DISPLAY=" + socket + " broke the connection";
        return false;
    }
    // Collects everything that is lacking, so that one message names it all, separated by commas.
    // The viewporter, fractional scale, xdg-output, relative pointer and seat are not asked for,
    // and each use of them tests for null or falls back.
    std::string missing;
    const auto need = [&](bool there, const char* what) {
        if (!there)
            missing += (missing.empty() ? "" : ", ") + std::string(what);
    };
    need(layerShell_ != nullptr, "layer-shell (zwlr_layer_shell_v1)");
    need(compositor_ != nullptr, "wl_compositor");
    need(shm_ != nullptr, "shared memory (wl_shm)");
    if (!missing.empty()) {
        why = "the Wayland compositor at WAYLAND_DISPLAY=" + socket + " offers no " + missing;
        return false;
    }
    // Without data-control the native desktop is refused altogether. When no backend was named,
    // openSystemDesktop then goes on to X11.
    watcher_ = ClipboardWatcher::open();
    if (!watcher_) {
        why = "the Wayland compositor at WAYLAND_DISPLAY=" + socket +
              " offers no data-control (ext_data_control_manager_v1 or "
              "zwlr_data_control_manager_v1), through which copies are seen";
        return false;
    }
    // The program draws at the largest whole scale of the outputs: sharp wherever the window
    // shows, and only ever scaled down.
    for (const auto& o : outputs_)
        ratio_ = std::max(ratio_, o->scale);
    return true;
}

// An unknown or destroyed window gives null, and so does 0, since ids start at 1.
Surface* LayerDesktop::surfaceOf(NativeWindow window)
{
    auto found = windows_.find(window);
    return found == windows_.end() ? nullptr : found->second.get();
}

Surface* LayerDesktop::surfaceOf(wl_surface* surface)
{
    // Libwayland passes null for a surface that was destroyed while the event was on its way.
    if (!surface)
        return nullptr;
    for (auto& [id, s] : windows_)
        if (s->surface == surface)
            return s.get();
    if (box_.surface && box_.surface->surface == surface)
        return box_.surface;
    return nullptr;
}

// A new surface has entered no output yet, so the first known one stands in for it. The result is
// null when there are no outputs at all.
Output* LayerDesktop::outputOf(const Surface& s)
{
    if (s.output)
        return s.output;
    return outputs_.empty() ? nullptr : outputs_.front().get();
}

std::unique_ptr<Surface> LayerDesktop::makeSurface(std::int32_t width, std::int32_t height,
                                                   const SurfacePlace& place, bool keyboard)
{
    auto s = std::make_unique<Surface>();
    // The desktop and the logical size must be set before placeSurface, which works out the
    // margins from the width, and before any listener can run.
    s->desktop = this;
    s->logicalWidth = width;
    s->logicalHeight = height;
    s->surface = wl_compositor_create_surface(compositor_);
    wl_surface_add_listener(s->surface, &surfaceListener, s.get());
    // Viewport and fractional scale are optional. Without them the surface is drawn at the
    // output's whole scale and tells it through the buffer scale.
    if (viewporter_)
        s->viewport = wp_viewporter_get_viewport(viewporter_, s->surface);
    if (fractionalScale_) {
        s->fractional =
            wp_fractional_scale_manager_v1_get_fractional_scale(fractionalScale_, s->surface);
        wp_fractional_scale_v1_add_listener(s->fractional, &fractionalListener, s.get());
    }
    // No output is named, so the compositor picks one and tells it through the enter event.
    s->layer = zwlr_layer_shell_v1_get_layer_surface(
        layerShell_, s->surface, nullptr, ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "numora");
    zwlr_layer_surface_v1_add_listener(s->layer, &layerListener, s.get());
    zwlr_layer_surface_v1_set_size(s->layer, static_cast<std::uint32_t>(width),
                                   static_cast<std::uint32_t>(height));
    // With these two anchors only the top and right margins have an effect. The surface thus keeps
    // its distance to the right edge when the output's width changes, which outputChanged reckons
    // with.
    zwlr_layer_surface_v1_set_anchor(s->layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP |
                                                   ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
    // Exclusive keyboard focus is for the error box. A window of the program asks for none, so it
    // never takes typing away from another application.
    zwlr_layer_surface_v1_set_keyboard_interactivity(
        s->layer, keyboard ? ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE
                           : ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE);
    // Placed against the output's whole area, panels or not, so that its margins are where
    // it is: the protocol tells a surface its size but never its place, and a surface moved
    // clear of the panels (zone 0) would be a panel's height away from what its margins say.
    zwlr_layer_surface_v1_set_exclusive_zone(s->layer, -1);
    // Its commit carries the size, anchor and margins set above, still without a buffer.
    // Layer-shell demands this first empty commit, and the compositor answers it with the
    // configure event that allows drawing.
    placeSurface(*s, place);
    return s;
}

// Moves the surface by its margins. The pending state goes out with the commit here, so a size set
// just before, as in placeWindow, takes effect together with the new place.
void LayerDesktop::placeSurface(Surface& s, const SurfacePlace& place)
{
    const Output* o = outputOf(s);
    const TopRightMargins m = marginsFor(place, s.logicalWidth, o ? o->width() : 0);
    zwlr_layer_surface_v1_set_margin(s.layer, m.top, m.right, 0, 0);
    // Kept so that outputChanged can work out the place again when the output's size changes.
    s.margins = m;
    wl_surface_commit(s.surface);
    // placing runs ahead of shown until the compositor has answered. Mapping pointer positions by
    // the new place too early would make the pointer seem to jump while a window is dragged.
    s.placing = place;
    // Pointer positions that the compositor sends after it has taken the commit are
    // relative to the new place; the answer to a sync sent after it tells when that is.
    if (s.placed)
        wl_callback_destroy(s.placed);
    // Destroying an unanswered callback first leaves one at a time, so shown changes when the
    // newest commit has been taken, not at each step of a quick series of moves.
    s.placed = wl_display_sync(display_);
    wl_callback_add_listener(s.placed, &placedListener, &s);
    // Requests otherwise sit in libwayland's own buffer until the next read, and the window would
    // lag behind.
    wl_display_flush(display_);
}

void LayerDesktop::placedDone(Surface& s)
{
    wl_callback_destroy(s.placed);
    s.placed = nullptr;
    // With one callback outstanding at most, placing is still the place that the answered commit
    // asked for, or the one outputChanged has since worked out.
    s.shown = s.placing;
}

// Tells the program where its client area is, inside the frame and in program pixels. A surface
// placed at logical x 500, with ratio 2 and a left frame of 3, reports 500 * 2 + 3 = 1003.
void LayerDesktop::reportPlace(Surface& s)
{
    DesktopEvent moved;
    moved.kind = DesktopEvent::Kind::windowMoved;
    moved.window = s.id;
    moved.x = s.placing.x * s.ratio + s.frame.left;
    moved.y = s.placing.y * s.ratio + s.frame.top;
    push(moved);
}

// Returns 0 when the connection is gone or the window is to be invisible. Otherwise the surface
// exists at once, but nothing shows until it is configured and present has given it a picture.
NativeWindow LayerDesktop::createWindow(const WindowSpec& spec)
{
    if (!alive() || !spec.visible)
        return 0;
    // Each side of the frame is held to 0 to 64 pixels, since the insets go into sizes and offsets
    // into the picture.
    const auto side = [](std::int32_t v) { return std::clamp(v, 0, 64); };
    FrameInsets frame;
    // Only a window with a border and no caption gets a frame. Otherwise the insets keep their
    // defaults.
    if (spec.border && !spec.caption)
        frame = {side(spec.frame.left), side(spec.frame.top), side(spec.frame.right),
                 side(spec.frame.bottom)};
    const std::int32_t width = std::clamp(spec.client.width, 1, 8192) + frame.left + frame.right;
    const std::int32_t height = std::clamp(spec.client.height, 1, 8192) + frame.top + frame.bottom;
    const std::int32_t lw = logicalExtent(width, ratio_);
    const std::int32_t lh = logicalExtent(height, ratio_);
    const Output* o = outputs_.empty() ? nullptr : outputs_.front().get();
    // Starts near the top right corner of the first output, whatever position the spec asks for.
    // max keeps x at 0 when the window is wider than the output.
    const SurfacePlace start{o ? std::max(0, o->width() - startMargin - lw) : 0, startMargin};
    std::unique_ptr<Surface> s = makeSurface(lw, lh, start, false);
    s->id = nextWindow_++;
    s->ratio = ratio_;
    s->frame = frame;
    s->width = width;
    s->height = height;
    // Set at once rather than on the sync's answer, so that an early pointer event is not measured
    // from the origin.
    s->shown = start;
    // The whole picture begins in the frame's colour. present writes inside the insets only, and
    // so the frame is what remains of this fill.
    s->picture.assign(std::size_t(width) * std::size_t(height), frameColour);
    // The start differs from what the program asked for, so it learns the real place from the
    // first event queued for the window.
    reportPlace(*s);
    const NativeWindow id = s->id;
    windows_.emplace(id, std::move(s));
    return id;
}

void LayerDesktop::destroyWindow(NativeWindow window)
{
    auto found = windows_.find(window);
    if (found == windows_.end())
        return;
    // The pointer may rest on the window being destroyed, and later pointer events would otherwise
    // reach a freed surface.
    if (pointerSurface_ == found->second.get())
        pointerSurface_ = nullptr;
    windows_.erase(found);
    // Sends the destroy requests now, so that the window vanishes even if the program does not
    // read events for a while.
    wl_display_flush(display_);
}

// Moves and perhaps resizes the window so that its client area is at the rectangle asked for, as
// nearly as whole logical pixels and the output allow. At ratio 2 without a frame, a client x of
// 101 cannot be met, since every place reports an even number, and the program is told the one it
// got.
void LayerDesktop::placeWindow(NativeWindow window, const ScreenRect& client)
{
    Surface* s = surfaceOf(window);
    if (!s)
        return;
    const std::int32_t width = std::clamp(client.width, 1, 8192) + s->frame.left + s->frame.right;
    const std::int32_t height = std::clamp(client.height, 1, 8192) + s->frame.top + s->frame.bottom;
    // A new size makes the old pixels useless. Clearing hasPicture holds back drawing until
    // present has delivered a picture of the new size, and the old buffer stays on screen
    // meanwhile.
    if (width != s->width || height != s->height) {
        s->width = width;
        s->height = height;
        s->picture.assign(std::size_t(width) * std::size_t(height), frameColour);
        s->hasPicture = false;
        s->logicalWidth = logicalExtent(width, s->ratio);
        s->logicalHeight = logicalExtent(height, s->ratio);
        // Pending until the commit in placeSurface below.
        zwlr_layer_surface_v1_set_size(s->layer, static_cast<std::uint32_t>(s->logicalWidth),
                                       static_cast<std::uint32_t>(s->logicalHeight));
    }
    const Output* o = outputOf(*s);
    // The subtraction is done in 64 bits, because a coordinate near the lowest 32-bit value would
    // overflow when the frame is taken off.
    const std::int64_t x = logicalCoordinate(std::int64_t{client.x} - s->frame.left, s->ratio);
    const std::int64_t y = logicalCoordinate(std::int64_t{client.y} - s->frame.top, s->ratio);
    // With no output known there is nothing to keep it on, so the place is just held to values
    // that are not negative and fit 32 bits.
    const SurfacePlace place =
        o ? keptOnOutput(x, y, s->logicalWidth, s->logicalHeight, o->width(), o->height())
          : SurfacePlace{static_cast<std::int32_t>(std::clamp<std::int64_t>(x, 0, INT32_MAX)),
                         static_cast<std::int32_t>(std::clamp<std::int64_t>(y, 0, INT32_MAX))};
    placeSurface(*s, place);
    // Where the output keeps it elsewhere (or the program's pixels fall between logical
    // ones), the program hears where it is.
    if (std::int64_t{place.x} * s->ratio + s->frame.left != client.x ||
        std::int64_t{place.y} * s->ratio + s->frame.top != client.y)
        reportPlace(*s);
}

// Copies the program's pixels into the kept picture and shows it. The caller's buffer is not used
// after the return, since later redraws at another scale work from the copy.
void LayerDesktop::present(NativeWindow window, const std::uint32_t* pixels, std::int32_t width,
                           std::int32_t height)
{
    Surface* s = surfaceOf(window);
    if (!s || !pixels || width <= 0 || height <= 0)
        return;
    // The client area inside the frame; what the picture does not cover stays as it was.
    const std::int32_t rows = std::min(height, s->height - s->frame.top - s->frame.bottom);
    // The smaller of the two sizes counts, so a picture that does not match the window, as may
    // happen around a resize, cannot write over the frame or past the end.
    const std::int32_t columns = std::min(width, s->width - s->frame.left - s->frame.right);
    // Source rows are as long as the caller's width, target rows as the window's. With a window
    // 306 wide and insets of 3, row 0 lands at index 3 * 306 + 3 = 921.
    for (std::int32_t y = 0; y < rows; ++y)
        std::memcpy(&s->picture[std::size_t(y + s->frame.top) * std::size_t(s->width) +
                                std::size_t(s->frame.left)],
                    pixels + std::size_t(y) * std::size_t(width),
                    std::size_t(std::max(columns, 0)) * sizeof *pixels);
    s->hasPicture = true;
    draw(*s);
}

// The scale to draw buffers at: the compositor's fractional preference raised to a whole scale,
// else the output's own, else the program's ratio. A preference of 150, in units of 1/120, means
// 1.25 and is drawn at 2.
std::int32_t LayerDesktop::scaleOf(Surface& s)
{
    if (s.preferred120 > 0)
        return std::min(wholeScaleAbove(s.preferred120), maxRatio);
    const Output* o = outputOf(s);
    return o ? o->scale : s.ratio;
}

// Gives a buffer of exactly this size that the compositor does not hold, or null when there is
// none to be had. The caller then marks the surface dirty and tries again later.
ShmBuffer* LayerDesktop::freeBuffer(Surface& s, std::int32_t width, std::int32_t height)
{
    // Buffers of another size go once the compositor has let go of them.
    std::erase_if(s.buffers, [&](const auto& b) {
        return !b->busy && (b->width != width || b->height != height);
    });
    // After the erase above, a buffer that is not busy has the right size, so no further check is
    // needed.
    for (auto& b : s.buffers)
        if (!b->busy)
            return b.get();
    // Busy buffers of an old size count too. The limit keeps a slow compositor from making memory
    // grow with each frame.
    if (s.buffers.size() >= 3)
        return nullptr;
    auto b = std::make_unique<ShmBuffer>();
    b->width = width;
    b->height = height;
    // Four bytes to the pixel, with rows of width * 4 bytes and no padding, as the stride given
    // below says.
    b->bytes = std::size_t(width) * std::size_t(height) * 4;
    // An anonymous file is something the compositor can map as well, through its descriptor. Every
    // failure from here on closes the descriptor and returns null, and the ShmBuffer frees what it
    // had gained.
    const int fd = memfd_create("numora", MFD_CLOEXEC);
    if (fd < 0)
        return nullptr;
    if (ftruncate(fd, static_cast<off_t>(b->bytes)) != 0) {
        close(fd);
        return nullptr;
    }
    // The mapping must be shared, or the compositor would not see what is drawn.
    void* memory = mmap(nullptr, b->bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (memory == MAP_FAILED) {
        close(fd);
        return nullptr;
    }
    b->pixels = static_cast<std::uint32_t*>(memory);
    wl_shm_pool* pool = wl_shm_create_pool(shm_, fd, static_cast<std::int32_t>(b->bytes));
    b->buffer = wl_shm_pool_create_buffer(pool, 0, width, height, width * 4,
                                          WL_SHM_FORMAT_XRGB8888);
    // The buffer keeps the pool's memory alive in the compositor, so the pool can go at once. The
    // descriptor can as well: libwayland duplicated it for sending, and the mapping does not need
    // it.
    wl_shm_pool_destroy(pool);
    close(fd);
    wl_buffer_add_listener(b->buffer, &bufferListener, this);
    s.buffers.push_back(std::move(b));
    return s.buffers.back().get();
}

void LayerDesktop::draw(Surface& s)
{
    // Attaching a buffer before the first configure has been acknowledged is a protocol error. A
    // picture that comes earlier stays in s.picture, and configured draws it.
    if (!s.configured || !s.hasPicture || s.closed)
        return;
    const std::int32_t scale = scaleOf(s);
    // A whole multiple of the logical size, which the buffer scale below requires: 153 logical
    // pixels at scale 2 make a buffer 306 wide.
    const std::int32_t width = s.logicalWidth * scale;
    const std::int32_t height = s.logicalHeight * scale;
    ShmBuffer* b = freeBuffer(s, width, height);
    if (!b) {
        s.dirty = true; // drawn when a buffer comes back
        return;
    }
    s.dirty = false;
    // Redrawn in full from the kept picture each time, because a reused buffer may hold an older
    // frame.
    resample(s.picture.data(), s.width, s.height, s.ratio, b->pixels, width, height, scale,
             frameColour);
    wl_surface_attach(s.surface, b->buffer, 0, 0);
    if (s.viewport) {
        // The compositor scales the buffer down to the surface's size: a fractional scale
        // gets the next whole one's picture, never a smaller one scaled up.
        wp_viewport_set_destination(s.viewport, s.logicalWidth, s.logicalHeight);
    } else {
        // Without a viewport the surface's size follows from the buffer's size divided by this
        // scale.
        wl_surface_set_buffer_scale(s.surface, scale);
    }
    wl_surface_damage_buffer(s.surface, 0, 0, width, height);
    wl_surface_commit(s.surface);
    // Set at the commit and cleared in released. In between freeBuffer passes this one over.
    b->busy = true;
    s.shownScale = scale;
    wl_display_flush(display_);
}

void LayerDesktop::released(wl_buffer* buffer)
{
    // Returns whether the surface owns the buffer, so that the search ends there.
    const auto release = [&](Surface& s) {
        for (auto& b : s.buffers)
            if (b->buffer == buffer) {
                b->busy = false;
                // draw may erase and add buffers in the very list being walked, so the loop must
                // be left straight after it, as the return does.
                if (s.dirty)
                    draw(s);
                return true;
            }
        return false;
    };
    for (auto& [id, s] : windows_)
        if (release(*s))
            return;
    if (box_.surface)
        release(*box_.surface);
}

void LayerDesktop::entered(Surface& s, wl_output* output)
{
    // An output that is not in the list leaves the surface's output as it was.
    for (auto& o : outputs_)
        if (o->output == output)
            s.output = o.get();
    // On an output of another scale the picture is drawn again at that scale.
    if (s.shownScale != 0 && scaleOf(s) != s.shownScale)
        draw(s);
}

// Runs at each done event of an output, whatever changed. Surfaces that have entered no output
// count as being on the first one, as in outputOf.
void LayerDesktop::outputChanged(Output& output)
{
    for (auto& [id, s] : windows_) {
        if (outputOf(*s) != &output)
            continue;
        // The margins hold it to the top and right edges wherever those now are; the
        // program hears of the new place, or it would take the pointer's positions there
        // for positions outside its window.
        const SurfacePlace now{std::max(0, output.width() - s->margins.right - s->logicalWidth),
                               s->margins.top};
        const bool moved = now != s->placing;
        // Both places change at once. The compositor moved the surface by itself, so there is no
        // commit of ours whose answer could be waited for.
        s->placing = now;
        s->shown = now;
        if (moved)
            reportPlace(*s);
        if (s->shownScale != 0 && scaleOf(*s) != s->shownScale)
            draw(*s);
    }
}

void LayerDesktop::preferredScale(Surface& s, std::uint32_t scale120)
{
    // Limited to 960, that is 8 times 120, before the cast, so that a huge value cannot turn
    // negative and pass for no preference.
    s.preferred120 = static_cast<std::int32_t>(std::min<std::uint32_t>(scale120, 120 * maxRatio));
    if (s.shownScale != 0 && scaleOf(s) != s.shownScale)
        draw(s);
}

void LayerDesktop::configured(Surface& s, std::uint32_t serial)
{
    // The acknowledgement must come before the commit that answers it, which draw or the bare
    // commit below sends.
    zwlr_layer_surface_v1_ack_configure(s.layer, serial);
    const bool first = !s.configured;
    s.configured = true;
    // The first configure releases a picture that was presented too early. Later ones redraw only
    // what was still waiting for a buffer.
    if (first || s.dirty)
        draw(s);
    // With nothing to draw, a bare commit still makes the acknowledgement take effect.
    if (!s.hasPicture)
        wl_surface_commit(s.surface);
}

// The compositor has taken the surface away, and draw refuses it from now on. For the error box
// this counts as an answer, which ends the loop in showError. A window stays in windows_ until the
// program answers closeRequested by destroying it.
void LayerDesktop::closed(Surface& s)
{
    s.closed = true;
    if (&s == box_.surface) {
        box_.answered = true;
        return;
    }
    DesktopEvent close;
    close.kind = DesktopEvent::Kind::closeRequested;
    close.window = s.id;
    push(close);
}

void LayerDesktop::pointerEvent(DesktopEvent::Kind kind, Button button)
{
    Surface* s = pointerSurface_;
    // The error box's pointer events are handled in pointerButton and pointerLeave and are never
    // passed to the program.
    if (!s || s == box_.surface)
        return;
    DesktopEvent event;
    event.kind = kind;
    event.window = s->id;
    event.button = button;
    // Without the relative pointer protocol no travel is ever reported, and the position stays the
    // surface's place plus the local one, even during a grab.
    const bool grabbed = held_ != 0 && travelled_;
    event.x = programCoordinate(grabbed ? grabX_ : s->shown.x + pointerX_, s->ratio);
    event.y = programCoordinate(grabbed ? grabY_ : s->shown.y + pointerY_, s->ratio);
    push(event);
}

void LayerDesktop::pointerEnter(wl_surface* surface, wl_fixed_t x, wl_fixed_t y)
{
    // Null for a surface that is not ours, and then the motion below reports nothing.
    pointerSurface_ = surfaceOf(surface);
    pointerMotion(x, y);
}

void LayerDesktop::pointerLeave(wl_surface* surface)
{
    Surface* s = surfaceOf(surface);
    // A leave for a surface already destroyed, or no longer the current one, must not disturb the
    // surface the pointer is on now.
    if (!s || s != pointerSurface_)
        return;
    // Once the pointer has left, the window hears of it as a move just outside, as X11
    // reports a pointer that leaves a window holding the capture.
    pointerX_ = -1;
    pointerY_ = -1;
    // Must come before pointerSurface_ is cleared, as the event takes its window from there.
    // During a grab that has travelled, the grab's position is sent instead of the one just
    // outside.
    pointerEvent(DesktopEvent::Kind::pointerMoved);
    pointerSurface_ = nullptr;
    // Leaving the box lets go of OK, so a release after coming back does not answer it.
    if (box_.surface == s)
        box_.held = false;
}

void LayerDesktop::pointerMotion(wl_fixed_t x, wl_fixed_t y)
{
    // Stored even when no event results, since pointerButton tests the box's OK button against
    // these positions.
    pointerX_ = wl_fixed_to_double(x);
    pointerY_ = wl_fixed_to_double(y);
    pointerEvent(DesktopEvent::Kind::pointerMoved);
}

void LayerDesktop::pointerButton(std::uint32_t button, std::uint32_t state)
{
    const bool pressed = state == WL_POINTER_BUTTON_STATE_PRESSED;
    if (box_.surface && pointerSurface_ == box_.surface) {
        if (button != buttonLeft)
            return;
        // The box is laid out at ratio 1, so local logical positions are its own pixels.
        const bool onButton = box_.layout.onButton(static_cast<std::int32_t>(pointerX_),
                                                   static_cast<std::int32_t>(pointerY_));
        if (pressed && onButton) {
            box_.held = true;
        } else if (!pressed) {
            // Counts as an answer only when both the press and the release fell on OK. Sliding off
            // it before letting go cancels.
            box_.answered = box_.held && onButton;
            box_.held = false;
        }
        return;
    }
    // The first button down sets the grab's origin. Another one pressed during the grab leaves it
    // alone, or the travel so far would be lost.
    if (pressed && held_ == 0 && pointerSurface_) {
        grabX_ = pointerSurface_->shown.x + pointerX_;
        grabY_ = pointerSurface_->shown.y + pointerY_;
        travelled_ = false;
    }
    // The range check keeps the shift within 32 bits. For the right button, 0x111 - 0x110 = 1 sets
    // bit 1.
    if (button >= buttonLeft && button < buttonLeft + 32) {
        const std::uint32_t bit = 1u << (button - buttonLeft);
        held_ = pressed ? held_ | bit : held_ & ~bit;
    }
    const Button which = button == buttonLeft    ? Button::left
                         : button == buttonRight ? Button::right
                                                 : Button::middle;
    // Other buttons have been counted in held_ above but are not reported. The value middle given
    // to them by the line before is thus never used.
    if (button != buttonLeft && button != buttonRight && button != buttonMiddle)
        return;
    pointerEvent(pressed ? DesktopEvent::Kind::buttonPressed : DesktopEvent::Kind::buttonReleased,
                 which);
}

// Brings the pointer and keyboard objects in line with the seat and with whether the error box is
// up. It changes nothing where they already agree, so showError can call it at will with the
// stored capabilities.
void LayerDesktop::seatCapabilities(std::uint32_t capabilities)
{
    capabilities_ = capabilities;
    const bool pointer = capabilities & WL_SEAT_CAPABILITY_POINTER;
    if (pointer && !pointer_) {
        pointer_ = wl_seat_get_pointer(seat_);
        wl_pointer_add_listener(pointer_, &pointerListener, this);
        if (relativePointers_) {
            relativePointer_ =
                zwp_relative_pointer_manager_v1_get_relative_pointer(relativePointers_, pointer_);
            zwp_relative_pointer_v1_add_listener(relativePointer_, &relativeListener, this);
        }
    } else if (!pointer && pointer_) {
        if (relativePointer_)
            zwp_relative_pointer_v1_destroy(relativePointer_);
        relativePointer_ = nullptr;
        // The releases of buttons still down will never arrive once the pointer is gone, and the
        // grab would otherwise last for good.
        held_ = 0;
        wl_pointer_release(pointer_);
        pointer_ = nullptr;
        pointerSurface_ = nullptr;
    }
    // The layout's width is above 0 only from its making in showError until box_ is reset, so it
    // serves as the sign that the box is up.
    const bool keyboard = (capabilities & WL_SEAT_CAPABILITY_KEYBOARD) && box_.layout.width > 0;
    if (keyboard && !keyboard_) {
        keyboard_ = wl_seat_get_keyboard(seat_);
        wl_keyboard_add_listener(keyboard_, &keyboardListener, this);
    } else if (!keyboard && keyboard_) {
        wl_keyboard_release(keyboard_);
        keyboard_ = nullptr;
    }
}

// Adds up relative motion during a grab. A press at place 500 plus local 20 starts at 520, and
// travel of 10 and then 5 brings it to 535, wherever the surface has been moved meanwhile.
void LayerDesktop::pointerTravel(double dx, double dy)
{
    if (held_ == 0)
        return;
    grabX_ += dx;
    grabY_ += dy;
    travelled_ = true;
}

void LayerDesktop::key(std::uint32_t key, std::uint32_t state)
{
    // Answered on release, so that the key is up again before the keyboard is given back.
    if (box_.surface && state == WL_KEYBOARD_KEY_STATE_RELEASED && keyAnswersErrorBox(key))
        box_.answered = true;
}

// Flushes, waits, reads and dispatches once. Returns false when the connection is broken and true
// otherwise, even if nothing came. Listeners run within it, so pointers to surfaces' outputs may
// be out of date afterwards.
bool LayerDesktop::readDisplay(int timeout, std::span<pollfd> more)
{
    if (!alive())
        return false;
    // Preparing a read fails while events are still queued, so those are dispatched first.
    while (wl_display_prepare_read(display_) != 0)
        if (wl_display_dispatch_pending(display_) < 0)
            return false;
    // What is still to be sent goes first; a full socket is waited on as well.
    short events = POLLIN;
    // EAGAIN means that the socket is full. Waiting for POLLOUT too wakes the call when there is
    // room, and the next call sends the rest.
    if (wl_display_flush(display_) < 0 && errno == EAGAIN)
        events |= POLLOUT;
    // The display's descriptor is entry 0, so the caller's entry i is at i + 1, from where its
    // result is copied back below.
    std::vector<pollfd> all;
    all.reserve(more.size() + 1);
    all.push_back({wl_display_get_fd(display_), events, 0});
    all.insert(all.end(), more.begin(), more.end());
    int ready;
    do
        ready = poll(all.data(), all.size(), timeout);
    while (ready < 0 && errno == EINTR);
    // Every prepared read must end in a read or a cancel. Leaving one open would make later reads
    // on the connection block.
    if (ready > 0 && (all[0].revents & (POLLIN | POLLERR | POLLHUP))) {
        if (wl_display_read_events(display_) < 0)
            return false;
    } else {
        wl_display_cancel_read(display_);
    }
    for (std::size_t i = 0; i < more.size(); ++i)
        more[i].revents = all[i + 1].revents;
    return wl_display_dispatch_pending(display_) >= 0;
}

// Never waits. A clipboard change goes ahead of the queued events and is built on the spot instead
// of passing through events_.
bool LayerDesktop::pollEvent(DesktopEvent& event)
{
    if (watcher_ && watcher_->active()) {
        watcher_->pump();
        if (watcher_->takeChange()) {
            event = DesktopEvent{};
            event.kind = DesktopEvent::Kind::clipboardChanged;
            return true;
        }
    }
    // The connection is read only when the queue has run dry, so events keep their order and the
    // queue is emptied before more is taken in.
    if (events_.empty())
        readDisplay(0);
    if (events_.empty())
        return false;
    event = events_.front();
    events_.pop_front();
    return true;
}

// Returns false once the connection is lost, and true when it is worth calling pollEvent again,
// which may still find nothing after a deadline or another descriptor woke it.
bool LayerDesktop::waitEventsOr(std::span<pollfd> fds,
                                std::optional<std::chrono::steady_clock::time_point> deadline)
{
    if (!alive())
        return false;
    // These events have already been read from the socket, so poll would not wake for them.
    if (!events_.empty())
        return true;
    std::vector<pollfd> more;
    const bool watching = watcher_ && watcher_->active();
    if (watching) {
        // Pumped first for the same reason: a change the watcher has already taken in would not
        // wake the poll.
        watcher_->pump();
        if (watcher_->changePending())
            return true;
        more = watcher_->waitFds();
        // The earlier of the two deadlines wins, and the watcher's alone holds when the caller
        // gave none.
        if (const auto by = watcher_->wakeBy())
            deadline = deadline ? std::min(*deadline, *by) : *by;
    }
    // The watcher's descriptors come first, so the caller's begin at this offset, and their
    // results are copied back from there.
    const std::size_t ours = more.size();
    more.insert(more.end(), fds.begin(), fds.end());
    // -1 lets poll wait without limit.
    const int timeout = deadline ? millisecondsUntil(*deadline) : -1;
    const bool ok = readDisplay(timeout, more);
    for (std::size_t i = 0; i < fds.size(); ++i)
        fds[i].revents = more[ours + i].revents;
    if (watching)
        watcher_->pump();
    return ok;
}

std::optional<std::string> LayerDesktop::clipboardText()
{
    // nullopt here means that the clipboard cannot be asked, as the watcher is not active.
    if (!watcher_ || !watcher_->active())
        return std::nullopt;
    // While the owner writes, the compositor's events keep being taken in.
    return watcher_->clipboardText([this] { readDisplay(0); });
}

void LayerDesktop::publishClipboard(const std::optional<std::string>& text)
{
    if (watcher_ && watcher_->active())
        watcher_->publish(text);
}

void LayerDesktop::showError(const std::string& caption, const std::string& text)
{
    // The text survives the box on standard error.
    std::fprintf(stderr, "numora: %s: %s\n", caption.c_str(), text.c_str());
    std::fflush(stderr);
    // One box at a time: a call while another is up, or without a connection, ends with the line
    // on standard error.
    if (!alive() || box_.surface)
        return;
    // The layout has to be in place before seatCapabilities runs below, since its width is what
    // makes the keyboard be taken.
    box_ = Box{};
    box_.layout = layOutErrorBox(caption, text);
    const ErrorBox& layout = box_.layout;
    const Output* o = outputs_.empty() ? nullptr : outputs_.front().get();
    // Ratio 1: the box is drawn in logical pixels, apart from the program's own ratio.
    const std::int32_t lw = logicalExtent(layout.width, 1);
    const std::int32_t lh = logicalExtent(layout.height, 1);
    // In the middle of the output; it takes the keyboard, so that Return answers it.
    const SurfacePlace middle{o ? std::max(0, (o->width() - lw) / 2) : 0,
                              o ? std::max(0, (o->height() - lh) / 3) : 0};
    // Takes the keyboard before the surface exists, so that the object is there to hear keys as
    // soon as the box gets the focus.
    seatCapabilities(capabilities_);
    std::unique_ptr<Surface> s = makeSurface(lw, lh, middle, true);
    s->width = layout.width;
    s->height = layout.height;
    s->shown = middle;
    // From here on the listeners can tell the box from the windows. This has to precede the loop,
    // in which the first events for it are dispatched.
    box_.surface = s.get();
    bool held = false;
    s->picture = drawErrorBox(layout, held);
    // Nothing is drawn yet: the first configure, read in the loop, does it.
    s->hasPicture = true;
    // Returns only when the box is answered or closed, or the connection is lost. Events for the
    // program's windows pile up in events_ meanwhile and are delivered afterwards.
    while (!box_.answered && alive()) {
        // The listeners only change box_.held. The picture follows here, redrawn when OK has gone
        // down or up since the last round.
        if (held != box_.held) {
            held = box_.held;
            s->picture = drawErrorBox(layout, held);
            draw(*s);
        }
        readDisplay(-1);
    }
    if (pointerSurface_ == s.get())
        pointerSurface_ = nullptr;
    // Clears the pointer to the surface before it is freed and sets the layout's width back to 0,
    // on which the next line gives up the keyboard.
    box_ = Box{};
    seatCapabilities(capabilities_); // the keyboard goes back
    s.reset();
    // Waits until the compositor has processed the removal, so the box is gone even if the program
    // ends right after this call.
    if (alive())
        wl_display_roundtrip(display_);
}

namespace {

void outputDone(Output& output) { output.desktop->outputChanged(output); }

} // namespace

// Gives a connected desktop, or null with the reason in why. A half-made connection is taken down
// by the destructor on the way out.
std::unique_ptr<x11::DisplayDesktop> openLayerDesktop(std::string& why)
{
    auto desktop = std::make_unique<LayerDesktop>();
    if (!desktop->connect(why))
        return nullptr;
    return desktop;
}

} // namespace numora::platform::wayland
