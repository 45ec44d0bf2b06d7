// The narrow interface between our Win32 subset and a display system.
//
// The subset (its core, user32, gdi32, kernel32 and clipbook) keeps every Win32 notion
// itself: handles, classes, the message queue, update regions, device contexts, the
// clipboard's formats and its viewer chain. A Desktop only shows native windows, reports
// what the user and other programs do, and carries text to and from the system
// clipboard. It speaks no Win32 and no X11, so a backend is a handful of operations and
// the subset never asks which one it has (headless/ keeps everything in memory for
// tests; x11/ talks to a display). Every operation is pure: a new one must be answered by
// every desktop, and a decorator (a desktop that changes a few operations of another,
// such as atk/ and wayland/ around x11/) derives from ForwardingDesktop below, which
// passes on everything it does not override.
//
// All operations are called on the one thread that runs the program. Coordinates are
// screen pixels, x to the right and y down, origin at the top-left of the screen.
#pragma once

#include "util/limits.h"
#include "util/readout.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace numora::platform {

// The path of the running program file, as the system gives it (every desktop's
// programPath, and the subset's where no desktop is installed).
inline std::string executablePath()
{
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

// poll()'s time-out for a wait until deadline: the whole milliseconds left, rounded up so
// that the wait never ends before it, and 0 once it has passed.
inline int millisecondsUntil(std::chrono::steady_clock::time_point deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, INT_MAX));
}

// A desktop's name for one of its windows; 0 is never a window.
using NativeWindow = std::uint64_t;

struct ScreenRect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

// How far the window's frame reaches beyond its client area on each side. The subset
// computes it (as AdjustWindowRectEx does); the desktop draws or requests a frame of that
// size, or none, as it can.
struct FrameInsets {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
};

// One size of a window's icon: width x height pixels, rows top down, each 0xAARRGGBB
// (alpha 0 is transparent).
struct IconImage {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint32_t> pixels;
};

struct WindowSpec {
    std::string className; // the program's name for the kind of window
    std::string title;
    ScreenRect client;     // the client area on the screen
    FrameInsets frame;
    bool caption = false;  // wants a title bar with system decorations
    bool border = false;   // wants a thin frame and no decorations
    bool topmost = false;  // stays above ordinary windows
    bool visible = false;
    std::vector<IconImage> icon; // the sizes of the program's icon; none: the system's
};

enum class Stacking { raise, lower, topmost, notTopmost };

// How much of a long first line the clipboard keeps of another program's text: the
// program compiles lines of up to maxLineBytes, and one byte more shows it a line is longer.
constexpr std::size_t clipboardLineKept = maxLineBytes + 1;

// What a desktop keeps of a text arriving in pieces: its first line, up to a line end (CR,
// LF) or a zero byte, and of a longer line at most clipboardLineKept bytes. The rest is
// read, as the protocols want, and dropped, so a copy of any size costs no more memory.
struct FirstLine {
    std::string bytes;
    bool complete = false; // a line end was seen or the limit reached: nothing more is kept

    void take(const char* data, std::size_t count)
    {
        if (complete)
            return;
        std::size_t end = 0;
        while (end < count && data[end] != '\r' && data[end] != '\n' && data[end] != '\0')
            ++end;
        const std::size_t room = clipboardLineKept - bytes.size();
        bytes.append(data, end < room ? end : room);
        complete = end < count || bytes.size() == clipboardLineKept;
    }
};

enum class Button { left, right, middle };

struct DesktopEvent {
    enum class Kind {
        pointerMoved,     // pointer at (x, y); window: the window under it, or 0
        buttonPressed,    // button went down at (x, y); window as for pointerMoved
        buttonReleased,   // button went up at (x, y); window as for pointerMoved
        windowMoved,      // the system moved window; (x, y): the new client origin
        closeRequested,   // the user asked the system to close window
        clipboardChanged, // another program changed the system clipboard; window: the
                          // system's name for the new owner where the desktop knows it
    };
    Kind kind = Kind::pointerMoved;
    NativeWindow window = 0;
    Button button = Button::left;
    std::int32_t x = 0;
    std::int32_t y = 0;
};

class Desktop {
public:
    virtual ~Desktop() = default;

    // Windows ------------------------------------------------------------------------

    // Makes a native window as described by the WindowSpec. Its client area starts blank. Returns 0
    // when no window can be made.
    virtual NativeWindow createWindow(const WindowSpec& spec) = 0;
    // The window disappears. Unknown windows are ignored here and in every operation below.
    virtual void destroyWindow(NativeWindow window) = 0;
    // The program moved or resized the window: its client area is now at client.
    virtual void placeWindow(NativeWindow window, const ScreenRect& client) = 0;
    virtual void restackWindow(NativeWindow window, Stacking stacking) = 0;
    // Shows a picture of the whole client area: width × height pixels, rows top down,
    // each pixel 0x00RRGGBB. The desktop keeps its own copy: it can redraw the window
    // whenever it needs to without asking, and pixels need not outlive the call.
    virtual void present(NativeWindow window, const std::uint32_t* pixels, std::int32_t width,
                         std::int32_t height) = 0;
    // While the pointer is captured for a window, pointer events keep arriving when the
    // pointer leaves it; 0 ends the capture.
    virtual void capturePointer(NativeWindow window) = 0;

    // Events -------------------------------------------------------------------------

    // Takes the next pending event without blocking; false when none is pending. The
    // subset may call any other operation between two polls.
    virtual bool pollEvent(DesktopEvent& event) = 0;
    // Blocks until an event may be pending; returning early is allowed. Returns false when
    // no event can ever arrive (the display is gone).
    virtual bool waitEvents() = 0;

    // The system clipboard ------------------------------------------------------------

    // The text on the system clipboard, as bytes without a terminating zero; none when
    // the clipboard holds no text, and none when the program that copied marked the copy
    // as secret, as password managers do (on X11 and Wayland the target or type
    // x-kde-passwordManagerHint holding "secret"; a mark that cannot be read counts as
    // secret): such a copy is not read, and the clipboard keeps it untouched. A mark of
    // any other value changes nothing. May be called while an event is being handled.
    // The program reads the clipboard as it is now, so clipboardChanged events still
    // queued are covered by this read: the desktop drops them (a burst of changes is
    // read once). Of the text only its first line is ever used; a desktop may stop
    // taking bytes in at the first line end (CR, LF or a zero byte) and after
    // clipboardLineKept bytes.
    virtual std::optional<std::string> clipboardText() = 0;
    // The program changed the clipboard: from now on it offers this text to other
    // programs, or nothing when text is none. This must not come back as clipboardChanged.
    virtual void publishClipboard(const std::optional<std::string>& text) = 0;

    // Screen readers -----------------------------------------------------------------

    // What a screen reader finds in the window changed: readout holds its rows of text,
    // top down (an empty row empty; bounds relative to the client area), and the phrase it
    // is to say now, whichever window has the focus (the window's new result, or what a
    // click in it did); readout.takeChanges() says what changed since the desktop last
    // looked. The window's name is its title. The subset keeps readout, one per window,
    // until the window's destroyWindow has returned: the desktop may keep a pointer to it
    // and read it whenever a screen reader asks until then. A desktop with no screen
    // reader to tell ignores it.
    virtual void readoutChanged(NativeWindow window, Readout& readout) = 0;

    // Others -------------------------------------------------------------------------

    // Shows an owner-less error dialog and returns once the user has dismissed it.
    virtual void showError(const std::string& caption, const std::string& text) = 0;
    // The full path of the program file.
    virtual std::string programPath() = 0;
    // The screen's resolution in dots per inch, as the user has it set or as the screen
    // measures; 96, the classic desktop's, where nothing better is known.
    virtual std::int32_t dotsPerInch() = 0;
    // The program waits this long before it tries again for something another program
    // holds (Sleep): sleeps, or on a desktop that runs the program in turns with others,
    // hands the turn over.
    virtual void pause(std::uint32_t milliseconds) = 0;
};

// The base of a decorator: a desktop of interface Interface (Desktop, or an interface
// derived from it) around another desktop, inner, of type Inner, which it owns. Every
// operation of Desktop's goes on to inner unless the decorator overrides it, so that a
// decorator shows only what it changes. Inner lives as long as the decorator: it is
// released after the decorator's own members.
template <class Inner, class Interface = Desktop>
class ForwardingDesktop : public Interface {
public:
    NativeWindow createWindow(const WindowSpec& spec) override { return inner_->createWindow(spec); }
    void destroyWindow(NativeWindow window) override { inner_->destroyWindow(window); }
    void placeWindow(NativeWindow window, const ScreenRect& client) override
    {
        inner_->placeWindow(window, client);
    }
    void restackWindow(NativeWindow window, Stacking stacking) override
    {
        inner_->restackWindow(window, stacking);
    }
    void present(NativeWindow window, const std::uint32_t* pixels, std::int32_t width,
                 std::int32_t height) override
    {
        inner_->present(window, pixels, width, height);
    }
    void capturePointer(NativeWindow window) override { inner_->capturePointer(window); }
    bool pollEvent(DesktopEvent& event) override { return inner_->pollEvent(event); }
    bool waitEvents() override { return inner_->waitEvents(); }
    std::optional<std::string> clipboardText() override { return inner_->clipboardText(); }
    void publishClipboard(const std::optional<std::string>& text) override
    {
        inner_->publishClipboard(text);
    }
    void readoutChanged(NativeWindow window, Readout& readout) override
    {
        inner_->readoutChanged(window, readout);
    }
    void showError(const std::string& caption, const std::string& text) override
    {
        inner_->showError(caption, text);
    }
    std::string programPath() override { return inner_->programPath(); }
    std::int32_t dotsPerInch() override { return inner_->dotsPerInch(); }
    void pause(std::uint32_t milliseconds) override { inner_->pause(milliseconds); }

protected:
    explicit ForwardingDesktop(std::unique_ptr<Inner> inner) : inner_(std::move(inner)) {}
    Inner& inner() const { return *inner_; }

private:
    std::unique_ptr<Inner> inner_; // never null
};

} // namespace numora::platform
