#include "app/mainapp.h"

#include "app/format.h"
#include "expression/language.h"
#include "expression/limits.h"
#include "framework/winmain.h"

#include <cstdlib>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace numora {

namespace {

// One window, so the drag state lives in the module.
bool dragging = false;
int32_t dragAnchorX = 0;
int32_t dragAnchorY = 0;

constexpr Real minExponent = -5.0L;
constexpr Real maxExponent = 19.0L;
constexpr int32_t resultWidth = 20;

// Set while the window reads the clipboard and shows its line. A change announced
// meanwhile (the system delivers notifications while a slow owner keeps the read waiting)
// is not read on its own: one more read after this one covers every such change.
bool readingClipboard = false;
bool changedWhileReading = false;

struct ReadingClipboard {
    ReadingClipboard() { readingClipboard = true; }
    ~ReadingClipboard() { readingClipboard = false; }
    ReadingClipboard(const ReadingClipboard&) = delete;
    ReadingClipboard& operator=(const ReadingClipboard&) = delete;
};

// Lines at least this long leave freed memory worth handing back to the system.
constexpr size_t longLineBytes = 64 * 1024;

// Once a line is shown, what it made the engine grow goes back, and with it, where the C
// library keeps freed memory for itself, the freed memory of a long line's transfer.
void giveMemoryBack(CExpressionReal& engine, size_t lineBytes)
{
    const bool released = engine.releaseSurplus();
#if defined(__GLIBC__)
    if (released || lineBytes >= longLineBytes)
        malloc_trim(0);
#else
    (void)released;
    (void)lineBytes;
#endif
}

} // namespace

MainApp::MainApp()
    : viewer(std::make_unique<CClipboardViewer>()),
      engine(std::make_unique<CExpressionReal>()),
      screen(std::make_unique<Screen>(screenColumns, screenRows))
{
    screen->fill(screenFillColour);
}

void MainApp::initialize(const Arguments&)
{
    style = WS_POPUP | WS_VISIBLE | WS_BORDER;
    setup("numora", screen->getWidth() + 2 * screenMargin,
          screen->getHeight() + 2 * screenMargin);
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
        dragging = true;
        return true;
    }
    case WM_LBUTTONUP:
        copyRow(decodeMouse(wParam, lParam).y);
        dragging = false;
        return true;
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
    ReadingClipboard reading;
    do {
        changedWhileReading = false;
        size_t lineBytes = 0;
        {
            // Only the first line is read, and of a line longer than the engine compiles
            // one byte more than it takes: such a line shows nothing, as a text that does
            // not compile.
            const Text line = getClipboardText(CF_TEXT, maxLineBytes + 1);
            lineBytes = line.size();
            if (!line.empty() && line.size() <= maxLineBytes && engine->parse(line)) {
                Real value = engine->evaluate();
                screen->print(formatReal(value, resultWidth, minExponent, maxExponent));
                invalidate(true);
            }
        }
        // The line is gone by now, and with it the last copy of the text.
        giveMemoryBack(*engine, lineBytes);
    } while (changedWhileReading);
}

void MainApp::renderScreen()
{
    screen->render();
    int32_t row = hoverRow(pointerY);
    if (row >= 0 && row < screen->getRows())
        screen->underline(row);
}

void MainApp::paint()
{
    PAINTSTRUCT paintStruct{};
    HDC hdc = BeginPaint(handle, &paintStruct);
    HDC mem = CreateCompatibleDC(hdc);
    SelectObject(mem, screen->bitmapHandle());
    renderScreen();
    BitBlt(hdc, screenMargin, screenMargin, screen->getWidth(), screen->getHeight(), mem, 0, 0,
           SRCCOPY);
    DeleteDC(mem);
    EndPaint(handle, &paintStruct);
}

void MainApp::pointerMove(int32_t pointX, int32_t pointY)
{
    // On every move, so that moves outside the window keep arriving.
    captureMouse();
    pointerX = pointX;
    pointerY = pointY;
    if (dragging) {
        int32_t screenX = pointX;
        int32_t screenY = pointY;
        clientToScreen(screenX, screenY);
        // The anchor is a client position and move() places the outer corner, so the
        // frame's reach is taken off too: the window then travels exactly as far as the
        // pointer does, without a jump by the border's width when the drag starts.
        const RECT frame = windowRect();
        move(screenX - dragAnchorX + frame.left, screenY - dragAnchorY + frame.top, true);
    } else if (!containsPoint(pointX, pointY)) {
        pointerY = 0;
        releaseMouse();
    }
    // Without erasing: the underline follows the pointer.
    invalidate(false);
}

void MainApp::copyRow(int32_t pointY)
{
    int32_t row = hoverRow(pointY);
    if (row < 0 || row >= screen->getRows())
        return;
    Text text = screen->line(row);
    if (text.empty())
        return;
    // Our own write notifies us synchronously; the flag keeps it from being evaluated.
    ignoreClipboard = true;
    setClipboardText(text, CF_TEXT);
    ignoreClipboard = false;
}

// ---------------------------------------------------------------- module initialisation

namespace {

std::unique_ptr<MainApp>& application()
{
    static std::unique_ptr<MainApp> app;
    return app;
}

void initializeApplication()
{
    setMainWindow(nullptr);
    application().reset();
    dragging = false;
    dragAnchorX = 0;
    dragAnchorY = 0;
    initializeLanguage();
    application() = std::make_unique<MainApp>();
    setMainWindow(application().get());
}

void finalizeApplication()
{
    setMainWindow(nullptr);
    application().reset();
}

const ModuleRegistration registration{{&initializeApplication, &finalizeApplication}};

} // namespace

} // namespace numora
