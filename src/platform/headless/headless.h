// The headless desktop: every window, pixel, pointer and clipboard in memory. It is the
// test double for the whole program: a test installs it with reset(), acts as the user
// and as other programs through it, reads what the program shows, and runs the program's
// real message loop in a Session until the program has nothing left to do.
//
//   auto& desk = numora::headless::reset();
//   numora::headless::Session program([] { return WinMain(GetModuleHandleA(nullptr),
//                                                           nullptr, (LPSTR)"", SW_SHOWDEFAULT); });
//   desk.copyText("2*(3+4)");            // another program copies
//   program.runUntilIdle();               // the program reacts, then waits again
//   HWND main = desk.findWindow("Tesk");
//   uint32_t rgb = desk.clientPixels(main).at(4, 4);
//
// Test-side calls are made on the test's thread while the program waits in its loop;
// the program and the test never run at the same time.
#pragma once

#include "platform/desktop.h"
#include "platform/win32.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace numora::headless {

using platform::Button;

// A window's client picture as the desktop shows it: rows top down, pixels 0x00RRGGBB.
struct Image {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint32_t> pixels;

    // Throws std::out_of_range outside the picture.
    std::uint32_t at(std::int32_t x, std::int32_t y) const;
    // Blue, green, red bytes per pixel, rows top down, no padding.
    std::vector<std::uint8_t> bytes() const;
};

struct MessageBoxShown {
    std::string caption;
    std::string text;
};

class Session;

class HeadlessDesktop final : public platform::Desktop {
public:
    HeadlessDesktop() = default;
    ~HeadlessDesktop() override = default;
    HeadlessDesktop(const HeadlessDesktop&) = delete;
    HeadlessDesktop& operator=(const HeadlessDesktop&) = delete;

    // The user ------------------------------------------------------------------------
    // Unknown windows raise std::invalid_argument.
    void movePointer(std::int32_t screenX, std::int32_t screenY);
    void movePointerTo(HWND window, std::int32_t clientX, std::int32_t clientY);
    void press(Button button);
    void release(Button button);
    void click(Button button); // press and release where the pointer is
    void closeWindow(HWND window); // as with the close button of the system
    // Moves the window as a window manager would; the program hears of it.
    void moveWindowBySystem(HWND window, std::int32_t clientX, std::int32_t clientY);

    // Other programs ------------------------------------------------------------------
    void copyText(const std::string& bytes);
    void copyNonText(); // the clipboard now holds something that is not text

    // What the user sees --------------------------------------------------------------
    std::optional<std::string> systemClipboard() const { return clipboard_; }
    // How often the program has read the system clipboard.
    std::size_t clipboardReads() const { return clipboardReads_; }
    Image clientPixels(HWND window) const;
    platform::ScreenRect clientArea(HWND window) const;
    RECT outerRect(HWND window) const;
    bool isVisible(HWND window) const;
    bool isTopmost(HWND window) const;
    std::string title(HWND window) const;
    // The sizes of the icon the window shows, as the program gave them.
    const std::vector<platform::IconImage>& icon(HWND window) const { return record(window).spec.icon; }
    // The first window of the class that the desktop shows, or null.
    HWND findWindow(const std::string& className) const;
    const std::vector<MessageBoxShown>& messageBoxes() const { return boxes_; }
    bool pointerCaptured() const { return captured_ != 0; }
    std::int32_t pointerX() const { return pointerX_; }
    std::int32_t pointerY() const { return pointerY_; }

    void setProgramPath(std::string path) { programPath_ = std::move(path); }
    // The resolution the screen reports, as a user's display settings would set it.
    void setDotsPerInch(std::int32_t dotsPerInch) { dotsPerInch_ = dotsPerInch; }
    bool sessionRunning() const { return session_ != nullptr; }

    // Desktop -------------------------------------------------------------------------
    platform::NativeWindow createWindow(const platform::WindowSpec& spec) override;
    void destroyWindow(platform::NativeWindow window) override;
    void placeWindow(platform::NativeWindow window, const platform::ScreenRect& client) override;
    void restackWindow(platform::NativeWindow window, platform::Stacking stacking) override;
    void present(platform::NativeWindow window, const std::uint32_t* pixels, std::int32_t width,
                 std::int32_t height) override;
    void capturePointer(platform::NativeWindow window) override;
    bool pollEvent(platform::DesktopEvent& event) override;
    // With events pending, returns at once. Inside a Session, the program waits here and
    // the test runs until it calls Session::runUntilIdle. Outside one nothing can ever
    // arrive, and the wait raises std::logic_error rather than hang.
    bool waitEvents() override;
    // Drops the clipboard changes still queued: this read covers them.
    std::optional<std::string> clipboardText() override;
    void publishClipboard(const std::optional<std::string>& text) override { clipboard_ = text; }
    void showError(const std::string& caption, const std::string& text) override;
    std::string programPath() override;
    std::int32_t dotsPerInch() override { return dotsPerInch_; }

private:
    friend class Session;

    struct NativeRecord {
        platform::WindowSpec spec;
        Image picture;
    };
    const NativeRecord& record(HWND window) const;
    platform::NativeWindow windowAt(std::int32_t x, std::int32_t y) const;
    void pushPointer(platform::DesktopEvent::Kind kind, Button button);

    std::map<platform::NativeWindow, NativeRecord> windows_;
    std::vector<platform::NativeWindow> stacking_; // bottom first
    platform::NativeWindow nextWindow_ = 1;
    platform::NativeWindow captured_ = 0;
    std::deque<platform::DesktopEvent> events_;
    std::optional<std::string> clipboard_;
    std::size_t clipboardReads_ = 0;
    std::vector<MessageBoxShown> boxes_;
    std::optional<std::string> programPath_;
    std::int32_t pointerX_ = 0;
    std::int32_t pointerY_ = 0;
    std::int32_t dotsPerInch_ = 96;
    Session* session_ = nullptr;
};

// Starts the Win32 subset afresh on a new headless desktop and returns that desktop.
// Raises std::logic_error while a Session runs.
HeadlessDesktop& reset();
// The installed headless desktop; std::logic_error when there is none.
HeadlessDesktop& desktop();

// Runs a program (WinMain, or any function that runs a message loop) against the
// installed headless desktop. The program runs on a thread of its own, but strictly in
// turns with the test: whenever it waits for events with none left, the test goes on.
class Session {
public:
    // Starts the program and returns once it waits for events or has ended.
    explicit Session(std::function<int()> program);
    // A program still running is asked to close its windows; one that still does not end
    // is a broken program, and the process aborts with a message rather than hang.
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Lets the program handle everything the test did, until it waits again or ends.
    // Returns whether it is still running. An exception that escaped the program is
    // raised here.
    bool runUntilIdle();
    bool finished() const { return done_; }
    // The program's result; std::logic_error while it runs.
    int exitCode() const;

private:
    friend class HeadlessDesktop;
    void park(); // on the program's thread: the test's turn until runUntilIdle
    void giveTurn(); // on the test's thread: the program's turn until it waits or ends

    HeadlessDesktop& desktop_;
    std::mutex mutex_;
    std::condition_variable turn_;
    bool programTurn_ = false;
    bool done_ = false;
    int exitCode_ = 0;
    std::exception_ptr error_;
    std::thread thread_;
    std::thread::id programThread_;
};

// A plain invisible window of "another program" that can join the clipboard viewer
// chain, follows the chain protocol and records what it is told.
class ChainViewer {
public:
    ChainViewer();
    ~ChainViewer(); // leaves the chain if it joined, then goes away
    ChainViewer(const ChainViewer&) = delete;
    ChainViewer& operator=(const ChainViewer&) = delete;

    void join();  // SetClipboardViewer
    void leave(); // ChangeClipboardChain with its next viewer

    HWND handle() const { return handle_; }
    HWND next() const { return next_; }
    // CF_TEXT read at each WM_DRAWCLIPBOARD (none when there was no text).
    const std::vector<std::optional<std::string>>& notifications() const { return seen_; }
    // (removed, next) of each WM_CHANGECBCHAIN received.
    const std::vector<std::pair<HWND, HWND>>& chainChanges() const { return changes_; }

private:
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static std::map<HWND, ChainViewer*>& viewers();

    HWND handle_ = nullptr;
    HWND next_ = nullptr;
    bool joined_ = false;
    std::vector<std::optional<std::string>> seen_;
    std::vector<std::pair<HWND, HWND>> changes_;
};

} // namespace numora::headless
