// The X11 desktop with screen readers (atkdesktop.h): everything is the display's, but
// for the window's place, its readout and the wait.
#include "platform/atk/atkdesktop.h"

#include "platform/atk/atkbridge.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <dlfcn.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace numora::platform::atk {

namespace {

// How long after the window's first picture the bridge starts.
constexpr auto bridgeDelay = std::chrono::milliseconds(50);

// Whether an accessibility bus can be reached at all: a session bus named in the
// environment (DBUS_SESSION_BUS_ADDRESS, or libdbus's usual socket in XDG_RUNTIME_DIR),
// or an accessibility bus named directly (AT_SPI_BUS_ADDRESS). Without one the bridge is
// never loaded, and the program runs as it does with no screen reader.
bool accessibilityBusReachable()
{
    const auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value && *value;
    };
    if (set("AT_SPI_BUS_ADDRESS") || set("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat info {};
    return runtime && *runtime && stat((std::string(runtime) + "/bus").c_str(), &info) == 0 &&
           S_ISSOCK(info.st_mode);
}

// The bridge from its module: beside the program file (a build folder), else in the
// installation's folder for it, found from the program's folder (an installed tree that
// was moved) or where it was configured. Null when neither loads; the module stays loaded, as
// GLib cannot be unloaded.
std::unique_ptr<Bridge> loadBridge(const std::string& programPath)
{
    std::vector<std::string> places;
    if (const auto slash = programPath.rfind('/'); slash != std::string::npos) {
        const std::string folder = programPath.substr(0, slash + 1);
        places.push_back(folder + bridgeModule);
        places.push_back(folder + "../" NUMORA_MODULE_SUBDIR "/" + bridgeModule);
    }
    places.push_back(std::string(NUMORA_MODULE_DIR "/") + bridgeModule);
    for (const std::string& place : places) {
        void* module = dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module)
            continue;
        auto make = reinterpret_cast<MakeBridge>(dlsym(module, bridgeEntry));
        if (make)
            return std::unique_ptr<Bridge>(make());
    }
    return nullptr;
}

class ScreenReaderDesktop final : public x11::ForwardingDisplayDesktop {
public:
    explicit ScreenReaderDesktop(std::unique_ptr<x11::DisplayDesktop> display)
        : ForwardingDisplayDesktop(std::move(display))
    {
    }
    ~ScreenReaderDesktop() override
    {
        // The subset's readout may be gone already: nothing reads it from now on.
        if (bridge_)
            bridge_->readoutChanged(nullptr);
    }

    // The window's place, for the frame's bounds.
    NativeWindow createWindow(const WindowSpec& spec) override
    {
        const NativeWindow window = inner().createWindow(spec);
        // The program's one window is the first it makes; error boxes are the desktop's own.
        if (window != 0 && window_ == 0) {
            window_ = window;
            client_ = spec.client;
            visible_ = spec.visible;
            title_ = spec.title;
        }
        return window;
    }
    void destroyWindow(NativeWindow window) override
    {
        inner().destroyWindow(window);
        if (window == window_ && window != 0) {
            visible_ = false;
            readout_ = nullptr; // the subset lets it go once this returns
            if (bridge_) {
                bridge_->describeWindow(title_, client_, false);
                bridge_->readoutChanged(nullptr);
            }
        }
    }
    void placeWindow(NativeWindow window, const ScreenRect& client) override
    {
        inner().placeWindow(window, client);
        moved(window, client.x, client.y, client.width, client.height);
    }
    bool pollEvent(DesktopEvent& event) override
    {
        if (!inner().pollEvent(event))
            return false;
        if (event.kind == DesktopEvent::Kind::windowMoved)
            moved(event.window, event.x, event.y, client_.width, client_.height);
        return true;
    }
    // The first picture, after which the bridge starts.
    void present(NativeWindow window, const std::uint32_t* pixels, std::int32_t width,
                 std::int32_t height) override
    {
        inner().present(window, pixels, width, height);
        if (window == window_ && visible_)
            shown_ = true;
    }
    // The wait, which polls GLib's main context too.
    bool waitEventsOr(std::span<pollfd> fds, std::optional<Clock::time_point> deadline) override
    {
        if (shown_ && !tried_) {
            // The first picture goes out in this wait (the display sends what it holds
            // before it blocks); the bridge starts a moment later, when the program has
            // had no more to do, so that the window shows as soon as without it.
            const Clock::time_point now = Clock::now();
            if (!startAt_)
                startAt_ = now + bridgeDelay;
            if (now < *startAt_)
                return inner().waitEventsOr(
                    fds, std::min(deadline.value_or(Clock::time_point::max()), *startAt_));
            tried_ = true;
            startBridge();
        }
        if (!bridge_)
            return inner().waitEventsOr(fds, deadline);
        std::vector<pollfd> all(fds.begin(), fds.end());
        bridge_->prepareWait(all, deadline);
        for (pollfd& p : all)
            p.revents = 0;
        const bool alive = inner().waitEventsOr(all, deadline);
        for (std::size_t i = 0; i < fds.size(); ++i)
            fds[i].revents = all[i].revents;
        bridge_->dispatch(std::vector<pollfd>(all.begin() + static_cast<std::ptrdiff_t>(fds.size()),
                                             all.end()));
        return alive;
    }
    // What the window's rows and announcements reach.
    void readoutChanged(NativeWindow window, Readout& readout) override
    {
        if (window != window_ || window == 0)
            return;
        readout_ = &readout;
        if (bridge_)
            bridge_->readoutChanged(&readout);
    }

private:
    // Loads the bridge, tells it what the window shows, and connects it; a bridge that
    // cannot connect is let go.
    void startBridge()
    {
        if (!accessibilityBusReachable())
            return;
        std::unique_ptr<Bridge> bridge = loadBridge(inner().programPath());
        if (!bridge)
            return;
        bridge->describeWindow(title_, client_, visible_);
        bridge->readoutChanged(readout_);
        if (bridge->start())
            bridge_ = std::move(bridge);
    }

    void moved(NativeWindow window, std::int32_t x, std::int32_t y, std::int32_t width,
               std::int32_t height)
    {
        if (window != window_ || window == 0)
            return;
        client_ = {x, y, width, height};
        if (bridge_)
            bridge_->describeWindow(title_, client_, visible_);
    }

    // Released before the display (the base's): the bridge lets go of the bus first.
    std::unique_ptr<Bridge> bridge_; // once started
    NativeWindow window_ = 0;
    std::string title_;
    Readout* readout_ = nullptr; // the window's, the subset's (desktop.h)
    ScreenRect client_;
    bool visible_ = false;
    bool shown_ = false;       // the window's first picture was presented
    std::optional<Clock::time_point> startAt_; // when the bridge is to start
    bool tried_ = false;       // the bridge was started, or could not be
};

} // namespace

std::unique_ptr<x11::DisplayDesktop> withScreenReaders(std::unique_ptr<x11::DisplayDesktop> display)
{
    if (!display)
        return display;
    return std::make_unique<ScreenReaderDesktop>(std::move(display));
}

} // namespace numora::platform::atk
