// The X11 desktop: the connection, events, and the program's windows.
#include "platform/x11/xdesktop.h"
#include "platform/x11/x11desktop.h"
#include "util/error.h"

#include <X11/Xatom.h>
#include <X11/extensions/Xfixes.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <unistd.h>

namespace numora::platform::x11 {

unsigned long lastFailedRequest = 0;

namespace {

constexpr const char* module = "x11";

// X carries coordinates as 16-bit and sizes as 15-bit numbers.
constexpr std::int32_t maxCoordinate = 0x7FFF;
constexpr std::int32_t minCoordinate = -0x8000;
constexpr std::int32_t maxExtent = 0x4000;
constexpr std::int32_t maxFrame = 64;

// Other clients' windows vanish at any moment; a request about one of them then fails,
// which is no reason to end the program.
int recordError(Display*, XErrorEvent* error)
{
    lastFailedRequest = error->serial;
    return 0;
}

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

std::int32_t clampCoordinate(std::int64_t value)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, minCoordinate, maxCoordinate));
}

std::int32_t clampExtent(std::int64_t value)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, 1, maxExtent));
}

FrameInsets clampFrame(const FrameInsets& frame)
{
    auto side = [](std::int32_t v) { return std::clamp(v, 0, maxFrame); };
    return {side(frame.left), side(frame.top), side(frame.right), side(frame.bottom)};
}

// The name the desktop knows the program by: WM_CLASS names its windows "numora",
// "numora", which the menu entry's StartupWMClass matches. The Win32 class name of a
// window stays the program's own business.
constexpr const char* programClass = "numora";

struct ChannelFormat {
    int shift = 0;
    int bits = 0;
};

ChannelFormat channelOf(unsigned long mask)
{
    if (mask == 0)
        return {};
    return {std::countr_zero(mask), std::popcount(mask)};
}

unsigned long scaleChannel(std::uint32_t value8, ChannelFormat format)
{
    unsigned long v = value8 & 0xFFu;
    if (format.bits <= 8)
        v >>= (8 - format.bits);
    else
        v <<= (format.bits - 8);
    return v << format.shift;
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
    XSetErrorHandler(recordError);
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

    const char* names[] = {"CLIPBOARD",        "TARGETS",
                           "MULTIPLE",         "TIMESTAMP",
                           "UTF8_STRING",      "TEXT",
                           "COMPOUND_TEXT",    "INCR",
                           "ATOM_PAIR",        "CLIPBOARD_MANAGER",
                           "SAVE_TARGETS",     "NUMORA_TRANSFER",
                           "NUMORA_SAVE",      "NUMORA_TIME",
                           "WM_PROTOCOLS",     "WM_DELETE_WINDOW",
                           "_NET_WM_PING",     "_NET_WM_NAME",
                           "_NET_WM_PID",      "_NET_WM_STATE",
                           "_NET_WM_STATE_ABOVE", "_NET_WM_WINDOW_TYPE",
                           "_NET_WM_WINDOW_TYPE_DIALOG", "_MOTIF_WM_HINTS",
                           "_NET_WM_ICON",     "x-kde-passwordManagerHint"};
    constexpr int count = static_cast<int>(sizeof names / sizeof names[0]);
    static_assert(sizeof(Atoms) == count * sizeof(Atom));
    Atom interned[count];
    if (!XInternAtoms(d, const_cast<char**>(names), count, False, interned)) {
        why = "the display refuses to name atoms";
        return false;
    }
    Atom* fields[] = {&atoms_.clipboard,        &atoms_.targets,
                      &atoms_.multiple,         &atoms_.timestamp,
                      &atoms_.utf8String,       &atoms_.text,
                      &atoms_.compoundText,     &atoms_.incr,
                      &atoms_.atomPair,         &atoms_.clipboardManager,
                      &atoms_.saveTargets,      &atoms_.transferProperty,
                      &atoms_.saveProperty,     &atoms_.timeProperty,
                      &atoms_.wmProtocols,      &atoms_.wmDeleteWindow,
                      &atoms_.netWmPing,        &atoms_.netWmName,
                      &atoms_.netWmPid,         &atoms_.netWmState,
                      &atoms_.netWmStateAbove,  &atoms_.netWmWindowType,
                      &atoms_.netWmWindowTypeDialog, &atoms_.motifWmHints,
                      &atoms_.netWmIcon,        &atoms_.passwordManagerHint};
    static_assert(sizeof fields / sizeof fields[0] == count);
    for (int i = 0; i < count; ++i)
        *fields[i] = interned[i];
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

std::string XDesktop::programPath()
{
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

// ---------------------------------------------------------------- events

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
    int timeout = -1;
    if (deadline) {
        auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
        timeout = static_cast<int>(std::clamp<long long>(left, 0, INT_MAX));
    }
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

void XDesktop::markOwnSelection(const std::string& targetName)
{
    ownMark_ = XInternAtom(display_.get(), targetName.c_str(), False);
}

std::vector<unsigned long> XDesktop::rootProperty(const char* name, Atom type, long most)
{
    Display* d = display_.get();
    Atom actualType = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    int status = XGetWindowProperty(d, root_, XInternAtom(d, name, False), 0, most, False, type,
                                    &actualType, &format, &items, &after, &data);
    XMemory<unsigned char> hold(data);
    if (status != Success || actualType != type || format != 32 || !data)
        return {};
    // Format 32 data comes as longs.
    const auto* values = reinterpret_cast<const unsigned long*>(data);
    return {values, values + items};
}

std::optional<Window> XDesktop::rootWindowProperty(const char* name)
{
    std::vector<unsigned long> windows = rootProperty(name, XA_WINDOW, 1);
    if (windows.size() != 1)
        return std::nullopt;
    return static_cast<Window>(windows.front());
}

// The window manager names a window of its own in _NET_SUPPORTING_WM_CHECK. The ids of one
// client's windows share the bits above the server's resource mask, which tell them from
// any other client's.
bool XDesktop::ownedByWindowManager(NativeWindow owner)
{
    if (owner == None)
        return false;
    const Window manager = rootWindowProperty("_NET_SUPPORTING_WM_CHECK").value_or(None);
    // The server gives each client the ids under one base; the bits below it are the
    // connection's resource mask, the same for every client (Xlib keeps it in private4).
    const XID mask = reinterpret_cast<_XPrivDisplay>(display_.get())->private4;
    return manager != None && (owner & ~mask) == (manager & ~mask);
}

bool XDesktop::x11WindowActive()
{
    if (std::optional<Window> active = rootWindowProperty("_NET_ACTIVE_WINDOW"))
        return *active != None;
    Window focus = None;
    int revert = 0;
    XGetInputFocus(display_.get(), &focus, &revert);
    return focus != None && focus != PointerRoot;
}

NativeRecord* XDesktop::find(Window window)
{
    auto it = windows_.find(window);
    return it == windows_.end() ? nullptr : &it->second;
}

void XDesktop::dispatch(XEvent& event)
{
    Display* d = display_.get();
    if (event.type == fixesEventBase_ + XFixesSelectionNotify) {
        ownerChanged(event);
        return;
    }
    switch (event.type) {
    case MotionNotify:
        noteTime(event.xmotion.time);
        lastPointer_ = {event.xmotion.x, event.xmotion.y, event.xmotion.x_root,
                        event.xmotion.y_root};
        pointerEvent(DesktopEvent::Kind::pointerMoved, event.xmotion.window, event.xmotion.x,
                     event.xmotion.y, event.xmotion.x_root, event.xmotion.y_root, 0);
        break;
    case ButtonPress:
        noteTime(event.xbutton.time);
        pointerEvent(DesktopEvent::Kind::buttonPressed, event.xbutton.window, event.xbutton.x,
                     event.xbutton.y, event.xbutton.x_root, event.xbutton.y_root,
                     event.xbutton.button);
        break;
    case ButtonRelease:
        noteTime(event.xbutton.time);
        pointerEvent(DesktopEvent::Kind::buttonReleased, event.xbutton.window, event.xbutton.x,
                     event.xbutton.y, event.xbutton.x_root, event.xbutton.y_root,
                     event.xbutton.button);
        break;
    case EnterNotify:
        noteTime(event.xcrossing.time);
        if (event.xcrossing.detail != NotifyInferior)
            pointerEvent(DesktopEvent::Kind::pointerMoved, event.xcrossing.window,
                         event.xcrossing.x, event.xcrossing.y, event.xcrossing.x_root,
                         event.xcrossing.y_root, 0);
        break;
    case LeaveNotify:
        noteTime(event.xcrossing.time);
        leaveEvent(event.xcrossing);
        break;
    case Expose:
        if (event.xexpose.count == 0)
            if (NativeRecord* r = find(event.xexpose.window))
                copyToWindow(*r);
        break;
    case ConfigureNotify:
        configureEvent(event.xconfigure);
        break;
    case MapNotify:
        if (NativeRecord* r = find(event.xmap.window))
            r->mapped = true;
        break;
    case UnmapNotify:
        if (NativeRecord* r = find(event.xunmap.window))
            r->mapped = false;
        break;
    case ReparentNotify:
        if (NativeRecord* r = find(event.xreparent.window))
            r->reparented = event.xreparent.parent != root_;
        break;
    case ClientMessage: {
        const XClientMessageEvent& message = event.xclient;
        if (message.message_type != atoms_.wmProtocols || message.format != 32 ||
            !find(message.window))
            break;
        auto protocol = static_cast<Atom>(message.data.l[0]);
        if (protocol == atoms_.wmDeleteWindow) {
            DesktopEvent close;
            close.kind = DesktopEvent::Kind::closeRequested;
            close.window = message.window;
            pending_.push_back(close);
        } else if (protocol == atoms_.netWmPing) {
            XEvent reply = event;
            reply.xclient.window = root_;
            XSendEvent(d, root_, False, SubstructureNotifyMask | SubstructureRedirectMask,
                       &reply);
        }
        break;
    }
    case MappingNotify:
        XRefreshKeyboardMapping(&event.xmapping);
        break;
    case SelectionRequest:
        noteTime(event.xselectionrequest.time);
        selectionRequest(event.xselectionrequest);
        break;
    case SelectionClear:
        selectionClear(event.xselectionclear);
        break;
    case PropertyNotify:
        noteTime(event.xproperty.time);
        requestorProperty(event.xproperty);
        break;
    case DestroyNotify:
        requestorGone(event.xdestroywindow.window);
        break;
    default:
        break;
    }
}

void XDesktop::pointerEvent(DesktopEvent::Kind kind, Window window, int x, int y, int rootX,
                            int rootY, unsigned button)
{
    NativeRecord* r = find(window);
    if (!r)
        return;
    DesktopEvent event;
    event.kind = kind;
    if (kind != DesktopEvent::Kind::pointerMoved) {
        switch (button) {
        case Button1:
            event.button = Button::left;
            break;
        case Button2:
            event.button = Button::middle;
            break;
        case Button3:
            event.button = Button::right;
            break;
        default:
            return; // wheel steps and extra buttons mean nothing here
        }
        unsigned flag = 1u << (button - Button1);
        buttonsHeld_ = kind == DesktopEvent::Kind::buttonPressed ? buttonsHeld_ | flag
                                                                  : buttonsHeld_ & ~flag;
        if (button == Button1)
            r->dragFrom.reset();
    }
    // While a button is held the window keeps getting the pointer outside its area.
    bool inside = x >= 0 && y >= 0 && x < r->outerWidth && y < r->outerHeight;
    event.window = inside ? window : 0;
    event.x = rootX;
    event.y = rootY;
    pending_.push_back(event);
}

// Without a grab no more motion comes once the pointer has left, so the subset is told
// of a position outside the window: what it shows for the pointer must go.
void XDesktop::leaveEvent(const XCrossingEvent& crossing)
{
    NativeRecord* r = find(crossing.window);
    if (!r || crossing.detail == NotifyInferior)
        return;
    int rootX = crossing.x_root;
    int rootY = crossing.y_root;
    bool inside = crossing.x >= 0 && crossing.y >= 0 && crossing.x < r->outerWidth &&
                  crossing.y < r->outerHeight;
    // Covered by another window, or taken by another client's grab: the pointer may still
    // lie within our rectangle. While dragging, the real position is what counts.
    if (inside && buttonsHeld_ == 0) {
        rootX = clampCoordinate(std::int64_t{crossing.x_root} - crossing.x - 1);
        rootY = crossing.y_root;
    }
    DesktopEvent event;
    event.kind = DesktopEvent::Kind::pointerMoved;
    event.window = 0;
    event.x = rootX;
    event.y = rootY;
    pending_.push_back(event);
}

// Where the window really is, reported when it is not where the program last put it: a
// window manager placed or moved it. Our own moves come back here too; those are already
// known, and older ones are past.
void XDesktop::configureEvent(const XConfigureEvent& configure)
{
    NativeRecord* r = find(configure.window);
    if (!r)
        return;
    int outerX = configure.x;
    int outerY = configure.y;
    if (!configure.send_event && r->reparented) {
        Window child = 0;
        if (!XTranslateCoordinates(display_.get(), configure.window, root_, 0, 0, &outerX,
                                   &outerY, &child))
            return;
    }
    std::int32_t clientX = clampCoordinate(std::int64_t{outerX} + r->frame.left);
    std::int32_t clientY = clampCoordinate(std::int64_t{outerY} + r->frame.top);
    // The window left where the drag found it: our moves are let through.
    if (r->dragFrom && configure.serial >= r->dragFrom->serial &&
        (clientX != r->dragFrom->x || clientY != r->dragFrom->y))
        r->dragFrom->moved = true;
    if (buttonsHeld_ != 0 || configure.serial < r->lastMoveSerial)
        return; // a drag in progress positions the window itself
    if (clientX == r->spec.client.x && clientY == r->spec.client.y)
        return;
    r->spec.client.x = clientX;
    r->spec.client.y = clientY;
    queueWindowMoved(configure.window, clientX, clientY);
}

void XDesktop::queueWindowMoved(Window window, std::int32_t clientX, std::int32_t clientY)
{
    DesktopEvent event;
    event.kind = DesktopEvent::Kind::windowMoved;
    event.window = window;
    event.x = clientX;
    event.y = clientY;
    pending_.push_back(event);
}

// A window manager that lets a window move itself answers the drag's first move within
// moments. One that does not (sway's, which does not put its windows into frames of its
// own either) leaves it unanswered: the drag then goes on as the window manager's move.
constexpr auto dragAnswerTime = std::chrono::milliseconds(300);

std::optional<Clock::time_point> XDesktop::dragCheckDue() const
{
    std::optional<Clock::time_point> due;
    for (const auto& [window, r] : windows_)
        if (r.dragFrom && !r.dragFrom->moved && !r.reparented)
            due = std::min(due.value_or(Clock::time_point::max()), r.dragFrom->at + dragAnswerTime);
    return due;
}

void XDesktop::checkDrags()
{
    const Clock::time_point now = Clock::now();
    for (auto& [window, r] : windows_)
        if (r.dragFrom && !r.dragFrom->moved && !r.reparented && (buttonsHeld_ & 1u) != 0 &&
            now >= r.dragFrom->at + dragAnswerTime) {
            handOverDrag(r);
            return; // the records may change with the events this queued
        }
}

void XDesktop::handOverDrag(NativeRecord& r)
{
    const NativeRecord::DragStart from = *r.dragFrom;
    r.dragFrom.reset();
    if (!windowManagerSupports("_NET_WM_MOVERESIZE"))
        return;
    Display* d = display_.get();
    const Window window = r.window.get().id;
    // The window manager takes the pointer only once nobody holds it.
    XUngrabPointer(d, lastTime_);
    XEvent message{};
    message.xclient.type = ClientMessage;
    message.xclient.window = window;
    message.xclient.message_type = XInternAtom(d, "_NET_WM_MOVERESIZE", False);
    message.xclient.format = 32;
    message.xclient.data.l[0] = lastPointer_.rootX;
    message.xclient.data.l[1] = lastPointer_.rootY;
    message.xclient.data.l[2] = 8; // _NET_WM_MOVERESIZE_MOVE
    message.xclient.data.l[3] = Button1;
    message.xclient.data.l[4] = 1; // a normal application asks
    XSendEvent(d, root_, False, SubstructureNotifyMask | SubstructureRedirectMask, &message);
    XFlush(d);
    // The program hears no more of the button: its drag ends with the window where it
    // really is, and the window manager's moves come as moves of the window manager's.
    r.spec.client.x = from.x;
    r.spec.client.y = from.y;
    queueWindowMoved(window, from.x, from.y);
    pointerEvent(DesktopEvent::Kind::buttonReleased, window, lastPointer_.x, lastPointer_.y,
                 lastPointer_.rootX, lastPointer_.rootY, Button1);
}

bool XDesktop::windowManagerSupports(const char* hint)
{
    const Atom wanted = XInternAtom(display_.get(), hint, False);
    std::vector<unsigned long> supported = rootProperty("_NET_SUPPORTED", XA_ATOM, 1024);
    return std::find(supported.begin(), supported.end(), wanted) != supported.end();
}

// ---------------------------------------------------------------- windows

unsigned long XDesktop::pixelValue(std::uint32_t rgb) const
{
    return scaleChannel(rgb >> 16, channelOf(visual_->red_mask)) |
           scaleChannel(rgb >> 8, channelOf(visual_->green_mask)) |
           scaleChannel(rgb, channelOf(visual_->blue_mask));
}

void XDesktop::setTitle(Window window, const std::string& title)
{
    Display* d = display_.get();
    auto bytes = reinterpret_cast<const unsigned char*>(title.data());
    auto length = static_cast<int>(std::min<std::size_t>(title.size(), 4096));
    // Titles are the program's bytes; they go out unchanged under both names.
    XChangeProperty(d, window, XA_WM_NAME, XA_STRING, 8, PropModeReplace, bytes, length);
    XChangeProperty(d, window, XA_WM_ICON_NAME, XA_STRING, 8, PropModeReplace, bytes, length);
    XChangeProperty(d, window, atoms_.netWmName, atoms_.utf8String, 8, PropModeReplace, bytes,
                    length);
}

void XDesktop::setClass(Window window, const std::string& className)
{
    std::string both = programClass;
    both.push_back('\0');
    both += className;
    both.push_back('\0');
    XChangeProperty(display_.get(), window, XA_WM_CLASS, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(both.data()),
                    static_cast<int>(std::min<std::size_t>(both.size(), 4096)));
}

void XDesktop::setFixedSize(Window window, int width, int height)
{
    XMemory<XSizeHints> size(XAllocSizeHints());
    if (!size)
        return;
    size->flags = PMinSize | PMaxSize | PWinGravity;
    size->min_width = size->max_width = width;
    size->min_height = size->max_height = height;
    size->win_gravity = NorthWestGravity;
    XSetWMNormalHints(display_.get(), window, size.get());
}

void XDesktop::prepareImage(NativeRecord& r)
{
    Display* d = display_.get();
    unsigned width = static_cast<unsigned>(r.spec.client.width);
    unsigned height = static_cast<unsigned>(r.spec.client.height);
    r.image.reset();
    r.imageBytes.clear();
    if (width == 0 || height == 0)
        return;
    XImage* image = XCreateImage(d, visual_, static_cast<unsigned>(depth_), ZPixmap, 0, nullptr,
                                 width, height, 32, 0);
    if (!image)
        return;
    r.image = ImagePtr(image);
    r.imageBytes.assign(static_cast<std::size_t>(image->bytes_per_line) * height, 0);
    image->data = r.imageBytes.data();
}

void XDesktop::drawFrame(NativeRecord& r)
{
    Display* d = display_.get();
    Drawable picture = r.picture.get().id;
    // The thin frame of a bordered window is black, as the classic window frame colour.
    XSetForeground(d, gc_.get(), pixelValue(0x000000));
    XFillRectangle(d, picture, gc_.get(), 0, 0, static_cast<unsigned>(r.outerWidth),
                   static_cast<unsigned>(r.outerHeight));
}

void XDesktop::copyToWindow(NativeRecord& r)
{
    XCopyArea(display_.get(), r.picture.get().id, r.window.get().id, gc_.get(), 0, 0,
              static_cast<unsigned>(r.outerWidth), static_cast<unsigned>(r.outerHeight), 0, 0);
}

bool XDesktop::windowManagerRuns()
{
    std::string name = "WM_S" + std::to_string(screen_);
    Atom selection = XInternAtom(display_.get(), name.c_str(), False);
    return XGetSelectionOwner(display_.get(), selection) != None;
}

void XDesktop::setAboveState(NativeRecord& r, bool above)
{
    Display* d = display_.get();
    Window window = r.window.get().id;
    // Before mapping, and where no window manager runs, the state is ours to write;
    // afterwards a window manager changes it on our request (EWMH _NET_WM_STATE).
    if (r.mapped && windowManagerRuns()) {
        XEvent message{};
        message.xclient.type = ClientMessage;
        message.xclient.window = window;
        message.xclient.message_type = atoms_.netWmState;
        message.xclient.format = 32;
        message.xclient.data.l[0] = above ? 1 : 0;
        message.xclient.data.l[1] = static_cast<long>(atoms_.netWmStateAbove);
        message.xclient.data.l[3] = 1; // a normal application asks
        XSendEvent(d, root_, False, SubstructureNotifyMask | SubstructureRedirectMask,
                   &message);
        return;
    }
    if (above)
        XChangeProperty(d, window, atoms_.netWmState, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&atoms_.netWmStateAbove), 1);
    else
        XDeleteProperty(d, window, atoms_.netWmState);
}

NativeWindow XDesktop::createWindow(const WindowSpec& spec)
{
    Display* d = display_.get();
    NativeRecord r;
    r.spec = spec;
    r.spec.icon = {}; // set once below; the record need not keep the pixels
    r.spec.client.width = std::clamp(spec.client.width, 0, maxExtent);
    r.spec.client.height = std::clamp(spec.client.height, 0, maxExtent);
    // A bordered window draws its thin frame itself and asks for no decoration; a window
    // with a caption gets the window manager's frame instead of ours.
    r.frame = spec.border && !spec.caption ? clampFrame(spec.frame) : FrameInsets{};
    r.outerWidth = clampExtent(std::int64_t{r.spec.client.width} + r.frame.left + r.frame.right);
    r.outerHeight =
        clampExtent(std::int64_t{r.spec.client.height} + r.frame.top + r.frame.bottom);
    int outerX = clampCoordinate(std::int64_t{spec.client.x} - r.frame.left);
    int outerY = clampCoordinate(std::int64_t{spec.client.y} - r.frame.top);

    XSetWindowAttributes attributes{};
    attributes.background_pixmap = None; // Expose repaints from the kept picture
    attributes.border_pixel = 0;
    attributes.colormap = colormap_;
    attributes.bit_gravity = NorthWestGravity;
    attributes.event_mask = ExposureMask | StructureNotifyMask | ButtonPressMask |
                            ButtonReleaseMask | PointerMotionMask | EnterWindowMask |
                            LeaveWindowMask;
    Window window = XCreateWindow(d, root_, outerX, outerY, static_cast<unsigned>(r.outerWidth),
                                  static_cast<unsigned>(r.outerHeight), 0, depth_, InputOutput,
                                  visual_,
                                  CWBackPixmap | CWBorderPixel | CWColormap | CWBitGravity |
                                      CWEventMask,
                                  &attributes);
    if (!window)
        return 0;
    r.window = WindowPtr(Xid(window), WindowDestroyer{d});
    r.picture = PixmapPtr(Xid(XCreatePixmap(d, window, static_cast<unsigned>(r.outerWidth),
                                            static_cast<unsigned>(r.outerHeight),
                                            static_cast<unsigned>(depth_))),
                          PixmapFreer{d});
    if (!gc_)
        gc_ = GcPtr(XCreateGC(d, r.picture.get().id, 0, nullptr), GcFreer{d});
    drawFrame(r);
    prepareImage(r);

    setTitle(window, spec.title);
    setClass(window, programClass);
    setIcon(window, spec.icon);
    Atom protocols[] = {atoms_.wmDeleteWindow, atoms_.netWmPing};
    XSetWMProtocols(d, window, protocols, 2);
    long pid = getpid();
    XChangeProperty(d, window, atoms_.netWmPid, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) == 0)
        XChangeProperty(d, window, XA_WM_CLIENT_MACHINE, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(host),
                        static_cast<int>(std::char_traits<char>::length(host)));

    // Fixed size; no position hint, so a window manager places the window where it likes.
    setFixedSize(window, r.outerWidth, r.outerHeight);
    // The calculator watches the clipboard; it never needs the keyboard, so it does not
    // take the focus from the program the user copies in.
    XMemory<XWMHints> hints(XAllocWMHints());
    if (hints) {
        hints->flags = InputHint | StateHint;
        hints->input = False;
        hints->initial_state = NormalState;
        XSetWMHints(d, window, hints.get());
    }
    if (!spec.caption) {
        // Motif hints: flags = decorations given, decorations = none.
        long motif[5] = {2, 0, 0, 0, 0};
        XChangeProperty(d, window, atoms_.motifWmHints, atoms_.motifWmHints, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(motif), 5);
    }
    if (spec.topmost)
        setAboveState(r, true);

    r.lastMoveSerial = NextRequest(d);
    if (spec.visible)
        XMapRaised(d, window);
    XFlush(d);
    windows_.emplace(window, std::move(r));
    return window;
}

void XDesktop::destroyWindow(NativeWindow window)
{
    auto it = windows_.find(static_cast<Window>(window));
    if (it == windows_.end())
        return;
    if (captured_ == window)
        captured_ = 0;
    windows_.erase(it);
    XFlush(display_.get());
}

void XDesktop::placeWindow(NativeWindow window, const ScreenRect& client)
{
    NativeRecord* r = find(static_cast<Window>(window));
    if (!r)
        return;
    Display* d = display_.get();
    ScreenRect wanted = client;
    wanted.width = std::clamp(client.width, 0, maxExtent);
    wanted.height = std::clamp(client.height, 0, maxExtent);
    bool resized = wanted.width != r->spec.client.width || wanted.height != r->spec.client.height;
    if ((buttonsHeld_ & 1u) != 0 && !r->dragFrom && !resized)
        r->dragFrom = NativeRecord::DragStart{r->spec.client.x, r->spec.client.y,
                                              NextRequest(d), Clock::now()};
    r->spec.client = wanted;
    int outerX = clampCoordinate(std::int64_t{wanted.x} - r->frame.left);
    int outerY = clampCoordinate(std::int64_t{wanted.y} - r->frame.top);
    r->lastMoveSerial = NextRequest(d);
    if (resized) {
        r->outerWidth = clampExtent(std::int64_t{wanted.width} + r->frame.left + r->frame.right);
        r->outerHeight = clampExtent(std::int64_t{wanted.height} + r->frame.top + r->frame.bottom);
        setFixedSize(r->window.get().id, r->outerWidth, r->outerHeight);
        r->lastMoveSerial = NextRequest(d);
        XMoveResizeWindow(d, r->window.get().id, outerX, outerY,
                          static_cast<unsigned>(r->outerWidth),
                          static_cast<unsigned>(r->outerHeight));
        r->picture = PixmapPtr(Xid(XCreatePixmap(d, r->window.get().id,
                                                 static_cast<unsigned>(r->outerWidth),
                                                 static_cast<unsigned>(r->outerHeight),
                                                 static_cast<unsigned>(depth_))),
                               PixmapFreer{d});
        drawFrame(*r);
        prepareImage(*r);
    } else {
        XMoveWindow(d, r->window.get().id, outerX, outerY);
    }
    XFlush(d);
}

void XDesktop::restackWindow(NativeWindow window, Stacking stacking)
{
    NativeRecord* r = find(static_cast<Window>(window));
    if (!r)
        return;
    Display* d = display_.get();
    switch (stacking) {
    case Stacking::raise:
        XRaiseWindow(d, r->window.get().id);
        break;
    case Stacking::lower:
        XLowerWindow(d, r->window.get().id);
        break;
    case Stacking::topmost:
    case Stacking::notTopmost:
        r->spec.topmost = stacking == Stacking::topmost;
        setAboveState(*r, r->spec.topmost);
        if (r->spec.topmost)
            XRaiseWindow(d, r->window.get().id);
        break;
    }
    XFlush(d);
}

void XDesktop::convertRows(NativeRecord& r, const std::uint32_t* pixels, std::int32_t stride,
                           std::int32_t width, std::int32_t height)
{
    XImage* image = r.image.get();
    checkRange(0, height, image->height, module);
    checkRange(0, width, image->width, module);
    const auto bytesPerLine = static_cast<std::size_t>(image->bytes_per_line);
    checkRange(0, static_cast<std::int64_t>(bytesPerLine) * height,
               static_cast<std::int64_t>(r.imageBytes.size()), module);
    const bool direct = image->bits_per_pixel == 32 && visual_->red_mask == 0xFF0000 &&
                        visual_->green_mask == 0x00FF00 && visual_->blue_mask == 0x0000FF &&
                        image->byte_order ==
                            (std::endian::native == std::endian::little ? LSBFirst : MSBFirst);
    for (std::int32_t y = 0; y < height; ++y) {
        const std::uint32_t* row = pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride);
        if (direct) {
            char* out = r.imageBytes.data() + static_cast<std::size_t>(y) * bytesPerLine;
            for (std::int32_t x = 0; x < width; ++x) {
                std::uint32_t value = row[x] & 0xFFFFFFu;
                std::memcpy(out + static_cast<std::size_t>(x) * 4, &value, 4);
            }
        } else {
            for (std::int32_t x = 0; x < width; ++x)
                XPutPixel(image, x, y, pixelValue(row[x]));
        }
    }
}

void XDesktop::present(NativeWindow window, const std::uint32_t* pixels, std::int32_t width,
                       std::int32_t height)
{
    NativeRecord* r = find(static_cast<Window>(window));
    if (!r || !pixels || width <= 0 || height <= 0 || !r->image)
        return;
    std::int32_t shownWidth = std::min(width, r->spec.client.width);
    std::int32_t shownHeight = std::min(height, r->spec.client.height);
    convertRows(*r, pixels, width, shownWidth, shownHeight);
    Display* d = display_.get();
    XPutImage(d, r->picture.get().id, gc_.get(), r->image.get(), 0, 0, r->frame.left,
              r->frame.top, static_cast<unsigned>(shownWidth), static_cast<unsigned>(shownHeight));
    copyToWindow(*r);
    XFlush(d);
}

// Capture is kept by the subset; on X the held button's implicit grab brings the pointer
// outside the window during a drag, and no explicit grab is taken, so other programs stay
// usable.
void XDesktop::capturePointer(NativeWindow window)
{
    captured_ = find(static_cast<Window>(window)) ? window : 0;
}

} // namespace numora::platform::x11
