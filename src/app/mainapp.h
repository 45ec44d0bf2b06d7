// The application's single main window: clipboard in, evaluated line out, mouse to copy a
// line back, drag the window or quit.
#pragma once

#include "app/screen.h"
#include "expression/answer.h"
#include "expression/expression_real.h"
#include "framework/window.h"
#include "framework/clipboard.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace numora {

constexpr int32_t screenColumns = screenWidth; // an answer fills at most one line
constexpr int32_t screenRows = 10;
constexpr int32_t screenMargin = 4; // the image sits at (4, 4) of the client area

// The text row under a client y coordinate of the window at scale 1; y 0 ... 3 gives -1.
constexpr int32_t hoverRow(int32_t y) { return (y - screenMargin) >> 3; }

// The whole window can be drawn N times as large, every pixel of it (the screen, the
// underline, the margin and the frame) as an N x N block.
constexpr int32_t minScale = 1;
constexpr int32_t maxScale = 8;

// The scale that suits a screen of the given resolution: 96 dots per inch gives 1, 192
// gives 2, rounded to the nearest whole factor (half way rounds up), never below 1 nor
// above the largest scale. An unknown resolution (0 or less) gives 1.
int32_t scaleForDotsPerInch(int32_t dotsPerInch);

// The window at scale N is the window at scale 1 with every pixel drawn as an N x N
// block, its frame included. The system draws one pixel of frame around the client area
// and the window the other N - 1 inside it; so client coordinate c of the scaled window
// shows scale-1 client coordinate floor((c + 1) / N) - 1.
constexpr int32_t unscaled(int32_t c, int32_t scale)
{
    const int32_t outer = c + 1;
    const int32_t block = outer >= 0 ? outer / scale : -((scale - 1 - outer) / scale);
    return block - 1;
}

// How far the pointer may travel between a left-button press and its release, in pixels of
// the window at scale 1 and in each direction, for the two to be one click: the drag
// rectangle that Windows uses by default (4 x 4 pixels centred on the press). A hand that
// clicks moves this little; a pointer that goes further drags the window.
constexpr int32_t clickSlop = 2;

// What the command line asks for: nothing else is accepted.
struct Options {
    std::optional<int32_t> scale; // --scale N
    bool help = false;            // --help
    bool version = false;         // --version
    Text backend;                 // --backend x11|wayland (not on Windows); empty: the
                                  // system's choice, made by the platform's main()
    Text error;                   // why the command line cannot be followed; empty if it can
};
// args: the program path, then the words of the command line.
Options parseOptions(const Arguments& args);
// The --help text, one line per option.
Text helpText();
// The program's answer to its command line before anything starts: help and version on
// standard output (an information box on Windows), and for a word it cannot follow, one
// line and the exit code 2 of a usage error; none when numora is to start.
std::optional<int> answerOptions(const Arguments& args);

class TMainWindow : public IMainWindow {};

class MainApp : public TMainWindow {
public:
    MainApp();

    void initialize(const Arguments& args) override;
    bool handleMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
    void onExit() override;
    virtual void onClipboardChange();
    virtual void renderScreen();

private:
    void paint();
    void pointerMove(int32_t pointX, int32_t pointY);
    void buttonRelease(int32_t pointX, int32_t pointY);
    void copyRow(int32_t pointY);
    // Tells screen readers what the rows show now (framework/screenreader.h).
    void describeScreen();
    // The screen row at client y, or -1 where no row is.
    int32_t rowAt(int32_t clientY) const;
    // Whether the pointer, at client (pointX, pointY), lies within the click's reach of
    // where the left button went down.
    bool nearPress(int32_t pointX, int32_t pointY);

    std::unique_ptr<CClipboardViewer> viewer;
    std::unique_ptr<CExpressionReal> engine;
    std::unique_ptr<Screen> screen;
    std::unique_ptr<CDIBSurface> magnified; // the screen image at scale; none at scale 1
    bool ignoreClipboard = false;
    // Set while the window reads the clipboard and shows its line. A change announced
    // meanwhile (the system delivers notifications while a slow owner keeps the read
    // waiting) is not read on its own: one more read after this one covers every such
    // change.
    bool readingClipboard = false;
    bool changedWhileReading = false;
    int32_t pointerX = 0;
    int32_t pointerY = 0; // 0 again once the pointer has left the client area
    int32_t scale = 1;
    // The left button's press: where in the client area and on the screen it went down,
    // and whether the window has moved since (the release is then no click).
    bool dragging = false;
    int32_t dragAnchorX = 0;
    int32_t dragAnchorY = 0;
    int32_t pressScreenX = 0;
    int32_t pressScreenY = 0;
    bool windowDragged = false;
};

} // namespace numora
