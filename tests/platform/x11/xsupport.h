// What the X11 end-to-end tests share: child programs (numora itself, xclip, xdotool and
// numora-xtool), a connection of the test's own to look at windows, and the pictures the
// window must show, built from the font's glyph cells.
#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace numora::xtest {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Polls until done returns true or the limit passes; the limit only keeps a broken
// program from hanging the suite, it measures nothing.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s);

struct ChildOptions {
    std::map<std::string, std::optional<std::string>> environment; // none: unset it
    bool captureOutput = false;  // stdout through a pipe, for readLine and output
    std::string errorFile;       // stderr into this file, when given
    std::string directory;       // working directory, when given
};

class Child {
public:
    Child(const std::vector<std::string>& argv, const ChildOptions& options = {});
    ~Child(); // a child still running is stopped
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return pid_; }
    bool running();
    // The exit status once the child has ended within the limit; none otherwise, or when
    // it was ended by a signal.
    std::optional<int> waitExit(std::chrono::milliseconds limit = 10s);
    // The next line of its standard output, without the line break.
    std::optional<std::string> readLine(std::chrono::milliseconds limit = 10s);
    // All of its standard output until it closes it.
    std::string output(std::chrono::milliseconds limit = 10s);
    // Takes in what output is waiting, without blocking; all of it so far is returned by
    // the next output().
    void takeWaitingOutput();
    void stop();

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string buffered_;
    std::optional<int> status_;
    bool signalled_ = false;
};

struct RunResult {
    std::optional<int> status;
    std::string output;
};
RunResult run(const std::vector<std::string>& argv, std::chrono::milliseconds limit = 10s);

std::string writeTempFile(const std::string& bytes);

struct Rgb {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint32_t> pixels; // 0x00RRGGBB, rows top down
    std::uint32_t at(std::int32_t x, std::int32_t y) const;
};

// The test's own connection to the display.
class Inspector {
public:
    Inspector();
    ~Inspector();
    Inspector(const Inspector&) = delete;
    Inspector& operator=(const Inspector&) = delete;

    Display* display() const { return display_; }
    Window root() const { return DefaultRootWindow(display_); }
    // The first viewable top-level window whose WM_CLASS class or WM_NAME matches; 0 if none.
    Window findByClass(const std::string& className);
    Window findByTitle(const std::string& title);
    Window waitForClass(const std::string& className, std::chrono::milliseconds limit = 10s);
    Window waitForTitle(const std::string& title, std::chrono::milliseconds limit = 10s);
    std::optional<std::string> textProperty(Window window, const char* name);
    std::vector<long> longsProperty(Window window, const char* name);
    std::vector<std::string> atomsProperty(Window window, const char* name);
    // Outer position on the screen and size, as the server has it.
    bool geometry(Window window, int& x, int& y, unsigned& width, unsigned& height);
    Rgb picture(Window window);
    // What the screen shows where the window is: other windows above it included.
    Rgb onScreen(Window window);
    Window clipboardOwner();
    // Asks the window to close as a window manager does: WM_DELETE_WINDOW by WM_PROTOCOLS.
    void askToClose(Window window);

private:
    Rgb capture(Window window, bool fromScreen);
    Window findTopLevel(const std::function<bool(Window)>& matches);
    Display* display_ = nullptr;
};

// The character cells of the window as the font draws them: client area 128 x 88 at
// (1, 1) inside the thin frame, text rows of 6 x 8 cells from (4, 4) on. At scale N every
// one of these pixels is an N x N block of the window's picture.
class Glyphs {
public:
    explicit Glyphs(const std::string& fontFile);
    // Whether text row `row` of the window's picture shows exactly `text` (the rest of
    // the row blank). Where it does not, why says at which pixel.
    bool rowShows(const Rgb& window, int row, const std::string& text, std::string* why = nullptr,
                  int scale = 1) const;
    // Whether the row's bottom pixel line is the underline.
    bool rowUnderlined(const Rgb& window, int row, int scale = 1) const;

private:
    std::uint32_t fontPixel(int x, int y) const;
    std::vector<std::uint8_t> rows_; // bottom-up, blue green red, padded to 4 bytes
    int width_ = 0;
    int height_ = 0;
};

constexpr int frameWidth = 1;
constexpr int margin = 4;
constexpr int columns = 20;
constexpr int rows = 10;
constexpr std::uint32_t screenColour = 0x7F9F00;

} // namespace numora::xtest
