#include "app/mainapp.h"

#include "expression/answer.h"
#include "expression/limits.h"
#include "framework/screenreader.h"
#include "framework/winmain.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace numora {

namespace {

// The icon resource of the program file (1 in numora.rc).
constexpr WORD programIconId = 1;

constexpr const char* programName = "numora";

// What screen readers say when a click copies a row: the phrase, then the row's text.
constexpr const char* copiedPhrase = "copied ";

// Sets a flag for as long as it lives.
class FlagWhile {
public:
    explicit FlagWhile(bool& flag) : flag_(flag) { flag_ = true; }
    ~FlagWhile() { flag_ = false; }
    FlagWhile(const FlagWhile&) = delete;
    FlagWhile& operator=(const FlagWhile&) = delete;

private:
    bool& flag_;
};

// A whole number from 1 to 8 written in plain digits, or none.
std::optional<int32_t> scaleValue(const Text& word)
{
    if (word.size() != 1 || word[0] < '0' || word[0] > '9')
        return std::nullopt;
    const int32_t value = word[0] - '0';
    if (value < minScale || value > maxScale)
        return std::nullopt;
    return value;
}


} // namespace

// The options' answer to the command line, before anything starts: help and version on
// standard output (an information box on Windows), a word that cannot be followed as one
// line with the exit code 2 of a usage error.
std::optional<int> answerOptions(const Arguments& args)
{
    const Options options = parseOptions(args);
    if (!options.error.empty()) {
        tellUser(programName, Text(programName) + ": " + options.error +
                                  " (numora --help lists the options)",
                 true);
        return 2;
    }
    if (options.help) {
        tellUser(programName, helpText(), false);
        return 0;
    }
    if (options.version) {
        tellUser(programName, Text(programName) + " " + NUMORA_VERSION, false);
        return 0;
    }
    return std::nullopt;
}

int32_t scaleForDotsPerInch(int32_t dotsPerInch)
{
    if (dotsPerInch <= 0)
        return minScale;
    const int32_t nearest = (dotsPerInch + 48) / 96;
    return std::clamp(nearest, minScale, maxScale);
}

Options parseOptions(const Arguments& args)
{
    Options options;
    for (std::size_t i = 1; i < args.size() && options.error.empty(); ++i) {
        const Text& word = args[i];
        if (word == "--help") {
            options.help = true;
        } else if (word == "--version") {
            options.version = true;
        } else if (word == "--scale" || word.starts_with("--scale=")) {
            const bool joined = word != "--scale";
            if (!joined && i + 1 == args.size()) {
                options.error = "--scale needs a number from 1 to 8";
                break;
            }
            const Text value = joined ? word.substr(8) : args[++i];
            options.scale = scaleValue(value);
            if (!options.scale)
                options.error = "--scale takes a number from 1 to 8, not '" + value + "'";
#ifndef _WIN32
        } else if (word == "--backend" || word.starts_with("--backend=")) {
            // Which window the platform's main() opened; here only checked.
            const bool joined = word != "--backend";
            if (!joined && i + 1 == args.size()) {
                options.error = "--backend needs x11 or wayland";
                break;
            }
            options.backend = joined ? word.substr(10) : args[++i];
            if (options.backend != "x11" && options.backend != "wayland")
                options.error = "--backend takes x11 or wayland, not '" + options.backend + "'";
#endif
        } else if (word.starts_with("-")) {
            options.error = "unknown option '" + word + "'";
        } else {
            options.error = "unexpected word '" + word + "'";
        }
    }
    return options;
}

Text helpText()
{
    return "Usage: numora [--scale N]"
#ifndef _WIN32
           " [--backend x11|wayland]"
#endif
           "\n"
           "\n"
           "A calculator driven by the clipboard: whenever any program copies text, numora\n"
           "evaluates its first line and shows the value as the next line of its small\n"
           "always-on-top window. Click a line to copy it back to the clipboard, drag the\n"
           "window with the left button, release the right button over it to quit.\n"
           "\n"
           "Options:\n"
           "  --scale N    draw the window N times as large, N from 1 to 8; without it the\n"
           "               scale follows the screen's resolution (96 dpi: 1, 192 dpi: 2)\n"
#ifndef _WIN32
           "  --backend B  show the window as B: wayland, a native Wayland window (on\n"
           "               compositors with layer-shell: KDE Plasma, sway and the other\n"
           "               wlroots ones), or x11, an X11 window (on Wayland through\n"
           "               XWayland). Without it numora takes the Wayland window where\n"
           "               the compositor allows it and X11 otherwise (GNOME)\n"
#endif
           "  --help       show this help and exit\n"
           "  --version    show the version and exit\n"
#ifndef _WIN32
           // The manual page of the language comes with the window's package.
           "\n"
           "The expressions' language, and what in it may surprise: man 7 numora\n"
#endif
        ;
}

MainApp::MainApp()
    : viewer(std::make_unique<CClipboardViewer>()),
      engine(std::make_unique<CExpressionReal>()),
      screen(std::make_unique<Screen>(screenColumns, screenRows))
{
    screen->fill(screenFillColour);
}

void MainApp::initialize(const Arguments& args)
{
    const Options options = parseOptions(args);
    if (options.scale) {
        scale = *options.scale;
    } else {
        HDC display = GetDC(nullptr);
        scale = scaleForDotsPerInch(GetDeviceCaps(display, LOGPIXELSY));
        ReleaseDC(nullptr, display);
    }
    magnified.reset();
    if (scale > 1)
        magnified = std::make_unique<CDIBSurface>(screen->getWidth() * scale,
                                                  screen->getHeight() * scale);

    style = WS_POPUP | WS_VISIBLE | WS_BORDER;
    icon = LoadIconA(instance(), MAKEINTRESOURCEA(programIconId));
    // The scale-1 client area, N times, and the N - 1 pixels of frame that the window
    // draws inside its client area on each side.
    setup("numora", (screen->getWidth() + 2 * screenMargin) * scale + 2 * (scale - 1),
          (screen->getHeight() + 2 * screenMargin) * scale + 2 * (scale - 1));
}

bool MainApp::handleMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_CREATE:
        ignoreClipboard = false;
        viewer->startWatching(getHandle(), [this] { onClipboardChange(); });
        makeTopmost();
        return true;
    case WM_DESTROY:
        viewer->stopWatching();
        return true;
    case WM_PAINT:
        paint();
        return true;
    case WM_MOUSEMOVE: {
        MouseMessage mouse = decodeMouse(wParam, lParam);
        pointerMove(mouse.x, mouse.y);
        return true;
    }
    case WM_LBUTTONDOWN: {
        MouseMessage mouse = decodeMouse(wParam, lParam);
        dragAnchorX = mouse.x;
        dragAnchorY = mouse.y;
        pressScreenX = mouse.x;
        pressScreenY = mouse.y;
        clientToScreen(pressScreenX, pressScreenY);
        windowDragged = false;
        dragging = true;
        return true;
    }
    case WM_LBUTTONUP: {
        MouseMessage mouse = decodeMouse(wParam, lParam);
        buttonRelease(mouse.x, mouse.y);
        return true;
    }
    case WM_RBUTTONUP:
        PostQuitMessage(0);
        return true;
    default:
        return viewer->handleMessage(hwnd, msg, wParam, lParam);
    }
}

void MainApp::onExit() {}

void MainApp::onClipboardChange()
{
    if (ignoreClipboard)
        return;
    if (readingClipboard) {
        changedWhileReading = true;
        return;
    }
    FlagWhile reading(readingClipboard);
    do {
        changedWhileReading = false;
        bool exhausted = false;
        try {
            // Only the first line is read, and of a line longer than the engine compiles
            // one byte more than it takes: such a line shows nothing, as a text that does
            // not compile. A copy too large for the memory left shows nothing either.
            const Text line = getClipboardText(CF_TEXT, maxLineBytes + 1);
            if (!line.empty()) {
                char answer[answerRoom];
                const LineAnswer answered = engine->answerLine(line, answer);
                if (answered.hasText()) {
                    const Text shown(answer, answered.length);
                    screen->print(shown);
                    invalidate(true);
                    // The rows first, so that a screen reader that looks finds the result.
                    describeScreen();
                    announce(handle, shown);
                }
            }
        } catch (const std::bad_alloc&) {
            exhausted = true;
        }
        // The line is gone by now, and with it the last copy of the text.
        if (exhausted)
            engine->releaseAfterExhaustedMemory();
        else
            engine->releaseAfterLine();
    } while (changedWhileReading);
}

void MainApp::renderScreen()
{
    screen->render();
    if (const int32_t row = rowAt(pointerY); row >= 0)
        screen->underline(row);
    if (magnified)
        magnify(*magnified, *screen, scale);
}

void MainApp::paint()
{
    PAINTSTRUCT paintStruct{};
    HDC hdc = BeginPaint(handle, &paintStruct);
    if (scale > 1) {
        // The frame's other N - 1 pixels, in the system's frame colour, around the margin
        // that the class background has erased.
        const ClientSize size = clientSize();
        const int32_t inner = scale - 1;
        const auto frameBrush = reinterpret_cast<HBRUSH>(static_cast<intptr_t>(COLOR_WINDOWFRAME + 1));
        const RECT sides[] = {{0, 0, size.width, inner},
                              {0, size.height - inner, size.width, size.height},
                              {0, inner, inner, size.height - inner},
                              {size.width - inner, inner, size.width, size.height - inner}};
        for (const RECT& side : sides)
            FillRect(hdc, &side, frameBrush);
    }
    renderScreen();
    describeScreen();
    const CDIBSurface& shown = magnified ? *magnified : *screen;
    const int32_t origin = screenMargin * scale + scale - 1;
    HDC mem = CreateCompatibleDC(hdc);
    SelectObject(mem, shown.bitmapHandle());
    BitBlt(hdc, origin, origin, shown.getWidth(), shown.getHeight(), mem, 0, 0, SRCCOPY);
    DeleteDC(mem);
    EndPaint(handle, &paintStruct);
}

void MainApp::pointerMove(int32_t pointX, int32_t pointY)
{
    // On every move, so that moves outside the window keep arriving.
    captureMouse();
    const int32_t underlined = rowAt(pointerY);
    pointerX = pointX;
    pointerY = pointY;
    if (dragging && !windowDragged && !nearPress(pointX, pointY))
        windowDragged = true; // from here on a drag, not a click
    if (windowDragged) {
        int32_t screenX = pointX;
        int32_t screenY = pointY;
        clientToScreen(screenX, screenY);
        // The anchor is a client position and move() places the outer corner, so the
        // frame's reach is taken off too: the window then travels exactly as far as the
        // pointer has since the press, without a jump by the border's width.
        const RECT frame = windowRect();
        move(screenX - dragAnchorX + frame.left, screenY - dragAnchorY + frame.top, true);
    } else if (dragging) {
        // Still a click as far as the pointer went: the window stays where it is.
    } else if (!containsPoint(pointX, pointY)) {
        pointerY = 0;
        releaseMouse();
    }
    // Without erasing: the underline follows the pointer. Within a row the picture stays
    // as it is, so only a move to another row repaints.
    if (rowAt(pointerY) != underlined)
        invalidate(false);
}

bool MainApp::nearPress(int32_t pointX, int32_t pointY)
{
    clientToScreen(pointX, pointY);
    const int32_t reach = clickSlop * scale;
    return std::abs(pointX - pressScreenX) <= reach && std::abs(pointY - pressScreenY) <= reach;
}

// A release copies only when it ends a click: the press was in this window, the window
// has not moved since, and the pointer is still about where it went down. The end of a
// drag copies nothing, so moving the window never replaces what the user copied.
void MainApp::buttonRelease(int32_t pointX, int32_t pointY)
{
    const bool click = dragging && !windowDragged && nearPress(pointX, pointY);
    dragging = false;
    windowDragged = false;
    if (click)
        copyRow(pointY);
}

int32_t MainApp::rowAt(int32_t clientY) const
{
    const int32_t row = hoverRow(unscaled(clientY, scale));
    return row >= 0 && row < screen->getRows() ? row : -1;
}

void MainApp::copyRow(int32_t pointY)
{
    const int32_t row = rowAt(pointY);
    if (row < 0)
        return;
    Text text = screen->line(row);
    if (text.empty())
        return;
    // Our own write notifies us synchronously; the flag keeps it from being evaluated.
    ignoreClipboard = true;
    const bool copied = setClipboardText(text, CF_TEXT);
    ignoreClipboard = false;
    if (copied)
        announce(handle, copiedPhrase + text);
}

void MainApp::describeScreen()
{
    const int32_t origin = screenMargin * scale + scale - 1;
    const int32_t rowHeight = Screen::cellHeight * scale;
    std::vector<ReadableRow> lines;
    lines.reserve(static_cast<size_t>(screen->getRows()));
    for (int32_t row = 0; row < screen->getRows(); ++row)
        lines.push_back({screen->line(row), {origin, origin + row * rowHeight,
                                             screen->getWidth() * scale, rowHeight}});
    describeLines(handle, lines);
}

} // namespace numora
