// The X11 desktop: the connection (its opening, set-up and end) and the wait for its
// events. The events themselves are handled in xevents.cpp, the windows in xwindow.cpp.
#include "platform/x11/xdesktop.h"
#include "platform/x11/displaydesktop.h"

#include <X11/Xatom.h>
#include <X11/extensions/Xfixes.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <iterator>
#include <cstdlib>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace numora::platform::x11 {

namespace {

// Each atom the desktop uses, by its name.
constexpr struct {
    const char* name;
    Atom Atoms::*field;
} atomNames[] = {
    {"CLIPBOARD", &Atoms::clipboard},
    {"TARGETS", &Atoms::targets},
    {"MULTIPLE", &Atoms::multiple},
    {"TIMESTAMP", &Atoms::timestamp},
    {"UTF8_STRING", &Atoms::utf8String},
    {"TEXT", &Atoms::text},
    {"COMPOUND_TEXT", &Atoms::compoundText},
    {"INCR", &Atoms::incr},
    {"ATOM_PAIR", &Atoms::atomPair},
    {"CLIPBOARD_MANAGER", &Atoms::clipboardManager},
    {"SAVE_TARGETS", &Atoms::saveTargets},
    {"NUMORA_TRANSFER", &Atoms::transferProperty},
    {"NUMORA_SAVE", &Atoms::saveProperty},
    {"NUMORA_TIME", &Atoms::timeProperty},
    {"WM_PROTOCOLS", &Atoms::wmProtocols},
    {"WM_DELETE_WINDOW", &Atoms::wmDeleteWindow},
    {"_NET_WM_PING", &Atoms::netWmPing},
    {"_NET_WM_NAME", &Atoms::netWmName},
    {"_NET_WM_PID", &Atoms::netWmPid},
    {"_NET_WM_STATE", &Atoms::netWmState},
    {"_NET_WM_STATE_ABOVE", &Atoms::netWmStateAbove},
    {"_NET_WM_WINDOW_TYPE", &Atoms::netWmWindowType},
    {"_NET_WM_WINDOW_TYPE_DIALOG", &Atoms::netWmWindowTypeDialog},
    {"_MOTIF_WM_HINTS", &Atoms::motifWmHints},
    {"_NET_WM_ICON", &Atoms::netWmIcon},
    {"x-kde-passwordManagerHint", &Atoms::passwordManagerHint},
};
// Every field has its name, once (a field that had none would stay 0, None).
constexpr bool eachFieldOnce()
{
    for (std::size_t i = 0; i < std::size(atomNames); ++i)
        for (std::size_t j = i + 1; j < std::size(atomNames); ++j)
            if (atomNames[i].field == atomNames[j].field)
                return false;
    return true;
}
static_assert(std::size(atomNames) * sizeof(Atom) == sizeof(Atoms) && eachFieldOnce());

// Other clients' windows vanish at any moment; a request about one of them then fails,
// which is no reason to end the program. Where a failure matters, the request's own
// answer says so (a property that is missing, a conversion that never comes).
int ignoreError(Display*, XErrorEvent*) { return 0; }

// Xlib cannot go on once the connection is lost: say so and end with the status of a
// program that could not show its window.
int connectionLost(Display*)
{
    static const char message[] = "numora: lost the connection to the display\n";
    if (write(STDERR_FILENO, message, sizeof message - 1) < 0) {
        // nothing more to say
    }
    std::_Exit(1);
}

} // namespace

// ---------------------------------------------------------------- the connection

std::unique_ptr<DisplayDesktop> openDisplayDesktop(std::string& why)
{
    return XDesktop::open(why);
}

std::unique_ptr<XDesktop> XDesktop::open(std::string& why)
{
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) {
        why = "no X display (DISPLAY is not set)";
        if (const char* wayland = std::getenv("WAYLAND_DISPLAY"); wayland && *wayland)
            why += "; on Wayland numora needs XWayland, which sets DISPLAY";
        return nullptr;
    }
    DisplayPtr display(XOpenDisplay(nullptr));
    if (!display) {
        why = std::string("cannot open display \"") + XDisplayName(nullptr) + "\"";
        if (const char* wayland = std::getenv("WAYLAND_DISPLAY"); wayland && *wayland)
            why += "; on Wayland numora needs XWayland to show its window";
        return nullptr;
    }
    XSetErrorHandler(ignoreError);
    XSetIOErrorHandler(connectionLost);
    auto desktop = std::make_unique<XDesktop>(Key{}, std::move(display));
    if (!desktop->initialize(why))
        return nullptr;
    return desktop;
}

XDesktop::XDesktop(Key, DisplayPtr display) : display_(std::move(display)) {}

bool XDesktop::initialize(std::string& why)
{
    Display* d = display_.get();
    screen_ = DefaultScreen(d);
    root_ = RootWindow(d, screen_);

    int errorBase = 0;
    int major = 5;
    int minor = 0;
    if (!XFixesQueryExtension(d, &fixesEventBase_, &errorBase) ||
        !XFixesQueryVersion(d, &major, &minor) || major < 1) {
        why = "the display has no XFixes extension, which tells of clipboard changes";
        return false;
    }

    // Pixels are 0x00RRGGBB; a true-colour visual shows them without a palette.
    visual_ = DefaultVisual(d, screen_);
    depth_ = DefaultDepth(d, screen_);
    colormap_ = DefaultColormap(d, screen_);
    if (visual_->c_class != TrueColor || depth_ < 15) {
        XVisualInfo info;
        if (!XMatchVisualInfo(d, screen_, 24, TrueColor, &info) &&
            !XMatchVisualInfo(d, screen_, 16, TrueColor, &info)) {
            why = "the display offers no true-colour visual";
            return false;
        }
        visual_ = info.visual;
        depth_ = info.depth;
        ownColormap_ = ColormapPtr(Xid(XCreateColormap(d, root_, visual_, AllocNone)),
                                   ColormapFreer{d});
        colormap_ = ownColormap_.get().id;
    }

    char* names[std::size(atomNames)];
    for (std::size_t i = 0; i < std::size(atomNames); ++i)
        names[i] = const_cast<char*>(atomNames[i].name);
    Atom interned[std::size(atomNames)];
    if (!XInternAtoms(d, names, static_cast<int>(std::size(atomNames)), False, interned)) {
        why = "the display refuses to name atoms";
        return false;
    }
    for (std::size_t i = 0; i < std::size(atomNames); ++i)
        atoms_.*atomNames[i].field = interned[i];
    transferProperty_ = atoms_.transferProperty;

    // Selection traffic goes through a window that is never shown, so that the program's
    // windows may come and go while it owns the clipboard.
    XSetWindowAttributes attributes{};
    attributes.event_mask = PropertyChangeMask;
    selectionWindow_ = WindowPtr(Xid(XCreateWindow(d, root_, -10, -10, 1, 1, 0, CopyFromParent,
                                                   InputOnly, CopyFromParent, CWEventMask,
                                                   &attributes)),
                                 WindowDestroyer{d});
    XFixesSelectSelectionInput(d, selectionWindow_.get().id, atoms_.clipboard,
                               XFixesSetSelectionOwnerNotifyMask |
                                   XFixesSelectionWindowDestroyNotifyMask |
                                   XFixesSelectionClientCloseNotifyMask);

    // One request must carry a whole property change; larger texts go out in pieces.
    long maxRequest = XExtendedMaxRequestSize(d);
    if (maxRequest <= 0)
        maxRequest = XMaxRequestSize(d);
    std::size_t requestBytes = static_cast<std::size_t>(std::max(maxRequest, 16384L)) * 4;
    maxChunk_ = std::clamp<std::size_t>(requestBytes - 1024, 4096, std::size_t{256} * 1024);

    lastTime_ = serverTime();
    return true;
}

XDesktop::~XDesktop()
{
    try {
        handOverToManager();
    } catch (...) {
        // the program is ending; the clipboard simply goes with it
    }
    windows_.clear();
    selectionWindow_.reset();
    gc_.reset();
    ownColormap_.reset();
    if (display_)
        XFlush(display_.get());
}

std::string XDesktop::programPath() { return executablePath(); }

void XDesktop::pause(std::uint32_t milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// ---------------------------------------------------------------- waiting for events

void XDesktop::noteTime(Time time)
{
    // Server time wraps after 49 days; the later of two times is the one a little ahead.
    if (time != CurrentTime &&
        (lastTime_ == CurrentTime || static_cast<std::int32_t>(static_cast<std::uint32_t>(time) -
                                                               static_cast<std::uint32_t>(lastTime_)) > 0))
        lastTime_ = time;
}

Time XDesktop::serverTime()
{
    Display* d = display_.get();
    Window window = selectionWindow_.get().id;
    XChangeProperty(d, window, atoms_.timeProperty, XA_ATOM, 8, PropModeAppend, nullptr, 0);
    XEvent event;
    bool answered = awaitEvent(
        event,
        [&](const XEvent& e) {
            return e.type == PropertyNotify && e.xproperty.window == window &&
                   e.xproperty.atom == atoms_.timeProperty;
        },
        Clock::now() + std::chrono::seconds(1));
    if (!answered)
        return lastTime_;
    noteTime(event.xproperty.time);
    return event.xproperty.time;
}

void XDesktop::waitReadable(std::optional<Clock::time_point> deadline, std::span<pollfd> extra)
{
    Display* d = display_.get();
    // XPending flushes and also takes in events that an earlier reply wait has read from
    // the socket already; poll() alone would not see those.
    if (XPending(d) > 0)
        return;
    // The connection first, then the descriptors of a clipboard source beside us.
    std::vector<pollfd> fds{{ConnectionNumber(d), POLLIN, 0}};
    fds.insert(fds.end(), extra.begin(), extra.end());
    const int timeout = deadline ? millisecondsUntil(*deadline) : -1;
    while (poll(fds.data(), fds.size(), timeout) < 0 && errno == EINTR) {
    }
    for (std::size_t i = 0; i < extra.size(); ++i)
        extra[i].revents = fds[i + 1].revents;
}

bool XDesktop::awaitEvent(XEvent& out, const std::function<bool(const XEvent&)>& match,
                          Clock::time_point deadline, const std::function<bool()>& giveUp)
{
    Display* d = display_.get();
    for (;;) {
        while (XPending(d) > 0) {
            XNextEvent(d, &out);
            if (match(out))
                return true;
            dispatch(out);
            if (giveUp && giveUp())
                return false;
        }
        if (Clock::now() >= deadline)
            return false;
        waitReadable(deadline);
    }
}

bool XDesktop::pollEvent(DesktopEvent& event)
{
    Display* d = display_.get();
    while (pending_.empty() && XPending(d) > 0) {
        XEvent x;
        XNextEvent(d, &x);
        dispatch(x);
    }
    if (pending_.empty())
        checkDrags();
    if (pending_.empty())
        return false;
    event = pending_.front();
    pending_.pop_front();
    return true;
}

bool XDesktop::waitEvents()
{
    return waitEventsOr({}, std::nullopt);
}

bool XDesktop::waitEventsOr(std::span<pollfd> fds, std::optional<Clock::time_point> deadline)
{
    if (!pending_.empty())
        return true;
    sweepTransfers();
    // Pieces of a large text still going out must not wait forever for their reader.
    if (!transfers_.empty())
        deadline = std::min(deadline.value_or(Clock::time_point::max()),
                            Clock::now() + std::chrono::seconds(1));
    if (std::optional<Clock::time_point> drag = dragCheckDue())
        deadline = std::min(deadline.value_or(Clock::time_point::max()), *drag);
    waitReadable(deadline, fds);
    return true;
}

NativeRecord* XDesktop::find(Window window)
{
    auto it = windows_.find(window);
    return it == windows_.end() ? nullptr : &it->second;
}

} // namespace numora::platform::x11
