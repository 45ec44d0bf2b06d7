// The headless desktop: every window, pixel, pointer and clipboard in memory. It is the
// test double for the whole program: a test installs it with reset(), acts as the user
// and as other programs through it, and reads what the program shows. A Driver (the
// tests' Session, tests/support/session.h) runs the program's real message loop on a
// thread of its own, in turns with the test:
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

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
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

// Runs the program on a thread of its own, in turns with the test on another: the
// program's waits for events are where the turn passes.
class Driver {
public:
    virtual ~Driver() = default;
    // Called from waitEvents when no event is pending. On the thread the driver runs the
    // program on, it hands the turn to the test and returns true once the program has the
    // turn again; on any other thread it returns false at once.
    virtual bool programWaits() = 0;
};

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
    // Asks for every window the desktop shows to be closed, as closeWindow does.
    void closeAllWindows();

    // Other programs ------------------------------------------------------------------
    void copyText(const std::string& bytes);
    // As a password manager copies: the text with the mark that says whether it is
    // secret (x-kde-passwordManagerHint on X11 and Wayland). Only the value "secret"
    // keeps the text from the program; the clipboard holds it all the same.
    void copyMarkedText(const std::string& bytes, const std::string& passwordManagerHint);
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
    // What a screen reader hears: the lines the window last described (none before it
    // described any), and every phrase announced, oldest first, with its window.
    std::vector<ReadableRow> accessibleLines(HWND window) const
    {
        return record(window).lines;
    }
    struct Announced {
        HWND window = nullptr;
        std::string phrase;
    };
    const std::vector<Announced>& announcements() const { return announcements_; }
    std::int32_t pointerY() const { return pointerY_; }

    void setProgramPath(std::string path) { programPath_ = std::move(path); }
    // The resolution the screen reports, as a user's display settings would set it.
    void setDotsPerInch(std::int32_t dotsPerInch) { dotsPerInch_ = dotsPerInch; }
    // The driver that runs the program from now on, or none. std::logic_error when one
    // is attached already.
    void attach(Driver* driver);
    bool driven() const { return driver_ != nullptr; }

    // Desktop -------------------------------------------------------------------------
    platform::NativeWindow createWindow(const platform::WindowSpec& spec) override;
    void destroyWindow(platform::NativeWindow window) override;
    void placeWindow(platform::NativeWindow window, const platform::ScreenRect& client) override;
    void restackWindow(platform::NativeWindow window, platform::Stacking stacking) override;
    void present(platform::NativeWindow window, const std::uint32_t* pixels, std::int32_t width,
                 std::int32_t height) override;
    void capturePointer(platform::NativeWindow window) override;
    bool pollEvent(platform::DesktopEvent& event) override;
    // With events pending, returns at once. On a driven program's thread, the program
    // waits here while the test has its turn. Elsewhere nothing can ever arrive, and the
    // wait raises std::logic_error rather than hang.
    bool waitEvents() override;
    // Drops the clipboard changes still queued: this read covers them. None for a copy
    // marked as secret.
    std::optional<std::string> clipboardText() override;
    void publishClipboard(const std::optional<std::string>& text) override;
    void showError(const std::string& caption, const std::string& text) override;
    std::string programPath() override;
    // Hears what a screen reader would: the rows and each new announcement.
    void readoutChanged(platform::NativeWindow window, Readout& readout) override;
    std::int32_t dotsPerInch() override { return dotsPerInch_; }
    // No time passes here: a program that pauses hands the turn to the test, which may
    // act as another program meanwhile (let go of the clipboard, say).
    void pause(std::uint32_t milliseconds) override;

private:
    struct NativeRecord {
        platform::WindowSpec spec;
        Image picture;
        std::vector<ReadableRow> lines; // as a screen reader last saw them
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
    std::optional<std::string> clipboardHint_; // the copy's password manager mark, if any
    std::size_t clipboardReads_ = 0;
    std::vector<MessageBoxShown> boxes_;
    std::vector<Announced> announcements_;
    std::optional<std::string> programPath_;
    std::int32_t pointerX_ = 0;
    std::int32_t pointerY_ = 0;
    std::int32_t dotsPerInch_ = 96;
    Driver* driver_ = nullptr;
};

// Starts the Win32 subset afresh on a new headless desktop and returns that desktop.
// Raises std::logic_error while a driver runs a program on the installed one.
HeadlessDesktop& reset();
// The installed headless desktop; std::logic_error when there is none.
HeadlessDesktop& desktop();

} // namespace numora::headless
