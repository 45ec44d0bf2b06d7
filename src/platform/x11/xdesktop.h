// Inside the X11 desktop: one connection, its windows, the CLIPBOARD selection both ways and
// the error box. Internal to x11/; the only header besides the sources here that sees Xlib.
//
// Everything runs on the program's one thread. The subset may ask for the clipboard text
// while it handles an event; waiting for the owner's answer then keeps reading the
// connection, serves requests for our own selection, and queues every other event for
// later, so nothing is lost and nobody waits on us.
#pragma once

#include "platform/desktop.h"
#include "platform/x11/displaydesktop.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace numora::platform::x11 {

using Clock = std::chrono::steady_clock;

// X carries coordinates as 16-bit and sizes as 15-bit numbers.
constexpr std::int32_t maxCoordinate = 0x7FFF;
constexpr std::int32_t minCoordinate = -0x8000;
constexpr std::int32_t maxExtent = 0x4000;

inline std::int32_t clampCoordinate(std::int64_t value)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, minCoordinate, maxCoordinate));
}

// An X resource id as the "pointer" of a std::unique_ptr, so that windows, pixmaps and
// colormaps are released by their owners like any other resource.
struct Xid {
    XID id = 0;
    Xid() = default;
    Xid(std::nullptr_t) {}
    explicit Xid(XID value) : id(value) {}
    explicit operator bool() const { return id != 0; }
    friend bool operator==(Xid, Xid) = default;
    friend bool operator==(Xid a, std::nullptr_t) { return a.id == 0; }
};

struct DisplayCloser {
    void operator()(Display* display) const noexcept { XCloseDisplay(display); }
};
struct WindowDestroyer {
    using pointer = Xid;
    Display* display = nullptr;
    void operator()(Xid window) const noexcept { XDestroyWindow(display, window.id); }
};
struct PixmapFreer {
    using pointer = Xid;
    Display* display = nullptr;
    void operator()(Xid pixmap) const noexcept { XFreePixmap(display, pixmap.id); }
};
struct ColormapFreer {
    using pointer = Xid;
    Display* display = nullptr;
    void operator()(Xid colormap) const noexcept { XFreeColormap(display, colormap.id); }
};
struct GcFreer {
    Display* display = nullptr;
    void operator()(GC gc) const noexcept { XFreeGC(display, gc); }
};
struct FontFreer {
    Display* display = nullptr;
    void operator()(XFontStruct* font) const noexcept { XFreeFont(display, font); }
};
struct XFreer {
    void operator()(void* memory) const noexcept { XFree(memory); }
};
// Our images point at pixel memory of our own, which XDestroyImage must not free.
struct ImageDestroyer {
    void operator()(XImage* image) const noexcept
    {
        image->data = nullptr;
        XDestroyImage(image);
    }
};

using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;
using WindowPtr = std::unique_ptr<Xid, WindowDestroyer>;
using PixmapPtr = std::unique_ptr<Xid, PixmapFreer>;
using ColormapPtr = std::unique_ptr<Xid, ColormapFreer>;
using GcPtr = std::unique_ptr<std::remove_pointer_t<GC>, GcFreer>;
using FontPtr = std::unique_ptr<XFontStruct, FontFreer>;
template <class T>
using XMemory = std::unique_ptr<T, XFreer>;
using ImagePtr = std::unique_ptr<XImage, ImageDestroyer>;

struct Atoms {
    Atom clipboard, targets, multiple, timestamp, utf8String, text, compoundText, incr,
        atomPair, clipboardManager, saveTargets, transferProperty, saveProperty, timeProperty,
        wmProtocols, wmDeleteWindow, netWmPing, netWmName, netWmPid, netWmState,
        netWmStateAbove, netWmWindowType, netWmWindowTypeDialog, motifWmHints, netWmIcon,
        passwordManagerHint;
};

// One window of ours: a top-level X window of the outer size, the thin frame (if any)
// drawn into it by us, and a pixmap that keeps the whole picture for Expose.
struct NativeRecord {
    WindowPtr window;
    PixmapPtr picture;
    ImagePtr image;                // client-sized staging image for uploads
    std::vector<char> imageBytes;  // its pixel memory
    WindowSpec spec;
    FrameInsets frame;             // the frame we draw; zero when the window has none
    std::int32_t outerWidth = 0;
    std::int32_t outerHeight = 0;
    bool mapped = false;
    bool reparented = false;       // a window manager put it into a frame of its own
    unsigned long lastMoveSerial = 0; // request number of our latest move
    // Where a drag found the window, and the request number and time of its first move.
    struct DragStart {
        std::int32_t x = 0;
        std::int32_t y = 0;
        unsigned long serial = 0;
        Clock::time_point at;
        bool moved = false; // the window manager has let it move
    };
    std::optional<DragStart> dragFrom;
};

// A large text going out to one requestor piece by piece (ICCCM INCR).
struct OutgoingTransfer {
    Window requestor = 0;
    Atom property = 0;
    Atom type = 0;
    std::shared_ptr<const std::string> text;
    std::size_t offset = 0;
    Clock::time_point lastActivity;
};

struct ErrorBox;       // xerrorbox.cpp
struct ErrorBoxLayout; // xerrorbox.cpp

class XDesktop final : public DisplayDesktop {
public:
    // Null when the display cannot be used; why says so.
    static std::unique_ptr<XDesktop> open(std::string& why);
    // Only open() makes one; the key keeps the constructor usable by make_unique alone.
    class Key {
        friend class XDesktop;
        Key() = default;
    };
    XDesktop(Key, DisplayPtr display);
    ~XDesktop() override;
    XDesktop(const XDesktop&) = delete;
    XDesktop& operator=(const XDesktop&) = delete;

    // Windows (xwindow.cpp)
    NativeWindow createWindow(const WindowSpec& spec) override;
    void destroyWindow(NativeWindow window) override;
    void placeWindow(NativeWindow window, const ScreenRect& client) override;
    void restackWindow(NativeWindow window, Stacking stacking) override;
    void present(NativeWindow window, const std::uint32_t* pixels, std::int32_t width,
                 std::int32_t height) override;
    void capturePointer(NativeWindow window) override;
    // The wait for events (xdesktop.cpp)
    bool pollEvent(DesktopEvent& event) override;
    bool waitEvents() override;
    bool waitEventsOr(std::span<pollfd> fds, std::optional<Clock::time_point> deadline) override;
    // XWayland's clipboard relay (xrelay.cpp)
    void markOwnSelection(const std::string& targetName) override;
    bool ownedByWindowManager(NativeWindow owner) override;
    bool x11WindowActive() override;
    // Clipboard (xclipboard.cpp)
    std::optional<std::string> clipboardText() override;
    void publishClipboard(const std::optional<std::string>& text) override;
    // The error box (xerrorbox.cpp), the program's file (xdesktop.cpp), the resolution
    // (xdpi.cpp)
    void showError(const std::string& caption, const std::string& text) override;
    std::string programPath() override;
    std::int32_t dotsPerInch() override;
    void pause(std::uint32_t milliseconds) override;
    // No screen reader of its own: atk/ decorates it with one.
    void readoutChanged(NativeWindow, Readout&) override {}

private:
    // The connection and the wait for its events (xdesktop.cpp) ----------------------
    bool initialize(std::string& why);
    // Reads events until one satisfies match (returned in out) or the deadline passes, or,
    // when given, giveUp answers true after an event; every other event is dispatched.
    bool awaitEvent(XEvent& out, const std::function<bool(const XEvent&)>& match,
                    Clock::time_point deadline, const std::function<bool()>& giveUp = {});
    // Blocks until the connection has input, one of extra is ready, or the deadline passes.
    void waitReadable(std::optional<Clock::time_point> deadline, std::span<pollfd> extra = {});
    void noteTime(Time time);
    // A timestamp of the server's, fetched by a round trip.
    Time serverTime();
    NativeRecord* find(Window window);

    // Events (xevents.cpp) -----------------------------------------------------------
    // Handles one event of the connection: answers what concerns only X, queues what the
    // subset must hear of.
    void dispatch(XEvent& event);
    void pointerEvent(DesktopEvent::Kind kind, Window window, int x, int y, int rootX,
                      int rootY, unsigned button);
    void leaveEvent(const XCrossingEvent& crossing);
    void configureEvent(const XConfigureEvent& configure);
    void queueWindowMoved(Window window, std::int32_t clientX, std::int32_t clientY);

    // Drags and the window manager (xwindowmanager.cpp) ------------------------------
    // The window manager would not let a drag move the window: it is asked to move the
    // window with the pointer itself (EWMH _NET_WM_MOVERESIZE), and the program's drag
    // ends here.
    void handOverDrag(NativeRecord& record);
    // When the next drag whose first move went unanswered is to be handed over, if any.
    std::optional<Clock::time_point> dragCheckDue() const;
    void checkDrags();
    bool windowManagerRuns();
    bool windowManagerSupports(const char* hint);
    // The values of a format-32 property of the root window of this type, at most so many;
    // none when it is missing or of another kind.
    std::vector<unsigned long> rootProperty(const char* name, Atom type, long most);
    // A window named in a property of the root window, if it holds one.
    std::optional<Window> rootWindowProperty(const char* name);

    // Windows (xwindow.cpp) ----------------------------------------------------------
    unsigned long pixelValue(std::uint32_t rgb) const;
    void convertRows(NativeRecord& record, const std::uint32_t* pixels, std::int32_t stride,
                     std::int32_t width, std::int32_t height);
    void prepareImage(NativeRecord& record);
    void drawFrame(NativeRecord& record);
    void copyToWindow(NativeRecord& record);
    void setAboveState(NativeRecord& record, bool above);
    void setTitle(Window window, const std::string& title);
    void setClass(Window window, const std::string& className);
    // WM_NORMAL_HINTS of a window the user cannot resize: the same minimum and maximum
    // size, and north-west gravity (a position asked for is where the top-left corner of
    // the window manager's frame goes).
    void setFixedSize(Window window, int width, int height);
    // _NET_WM_ICON: every size of the icon, for window managers, taskbars and switchers.
    void setIcon(Window window, const std::vector<IconImage>& icon); // xicon.cpp

    // The error box (xerrorbox.cpp): its windows, made and shown as layout says.
    ErrorBox openErrorBox(const std::string& caption, ErrorBoxLayout layout,
                          const XFontStruct* font);

    // Clipboard (xclipboard.cpp) -----------------------------------------------------
    enum class Fetch { text, refused, timedOut };
    // The owner's text within the deadline: empty when it does not answer in time, none
    // when it has no text or marks it as secret. failed: no text came of an owner that
    // offered some, so that what it copied meanwhile must be read anew.
    std::optional<std::string> readOwnersText(Clock::time_point deadline, bool& failed);
    // Asks the owner to convert to target into our transfer property; text: it did.
    Fetch request(Atom target, Clock::time_point deadline);
    Fetch fetchTargets(Clock::time_point deadline, std::vector<Atom>& offered);
    Fetch fetchTarget(Atom target, Clock::time_point deadline, std::string& bytes);
    Fetch receiveIncrementally(Clock::time_point deadline, std::string& bytes);
    // The read under way has nothing more to wait for.
    bool readGivenUp() const;
    // An owner given up on may still write into the transfer property; later reads use
    // another one.
    void retireTransferProperty();
    // Reads and deletes our transfer property; false when it holds no 8-bit data.
    bool readTransferProperty(std::string& bytes, Atom& type);
    void selectionRequest(const XSelectionRequestEvent& request);
    bool convertFor(Window requestor, Atom target, Atom property);
    bool convertMultiple(Window requestor, Atom property);
    bool sendText(Window requestor, Atom property, Atom type);
    void selectionClear(const XSelectionClearEvent& clear);
    void ownerChanged(const XEvent& event);
    void announceClipboardChange(Window owner);
    void requestorProperty(const XPropertyEvent& property);
    void requestorGone(Window requestor);
    void sweepTransfers();
    void stopWatchingRequestor(Window requestor);
    void handOverToManager();

    // Declared first, released last: every resource below lives on this connection.
    DisplayPtr display_;
    int screen_ = 0;
    Window root_ = 0;
    Visual* visual_ = nullptr;
    int depth_ = 0;
    ColormapPtr ownColormap_;
    Colormap colormap_ = 0;
    GcPtr gc_;
    Atoms atoms_{};
    int fixesEventBase_ = 0;
    std::size_t maxChunk_ = 0; // bytes one property change may carry

    std::map<Window, NativeRecord> windows_;
    NativeWindow captured_ = 0;
    unsigned buttonsHeld_ = 0;
    struct PointerAt {
        int x = 0, y = 0, rootX = 0, rootY = 0; // in the window, and on the screen
    } lastPointer_;                             // where the latest motion in a window of ours was
    std::deque<DesktopEvent> pending_;
    Time lastTime_ = CurrentTime;

    // The CLIPBOARD as we own it, and the window that acts for us in selection traffic.
    WindowPtr selectionWindow_;
    std::shared_ptr<const std::string> published_;
    Time ownedSince_ = CurrentTime;
    std::optional<Time> relinquishedAt_; // our own giving up, not to be reported
    std::vector<OutgoingTransfer> transfers_;
    Atom ownMark_ = 0; // listed among our targets when set (markOwnSelection)

    // A read of another program's text under way.
    struct Fetching {
        Window owner = 0;        // the owner asked
        bool answered = false;   // it has answered the request
        bool merged = false;     // it announced a change while we waited for its answer
        bool superseded = false; // another owner took the clipboard meanwhile
        bool ownerGone = false;  // its window or its connection went away
        Time asked = CurrentTime; // the time every request of this read names
    };
    std::optional<Fetching> fetching_;
    // Where owners put their answers to us; a new name after one was given up on.
    Atom transferProperty_ = 0;
    unsigned retiredTransfers_ = 0;
};

} // namespace numora::platform::x11
