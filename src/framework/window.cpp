#include "framework/window.h"

#include "framework/callback.h"
#include "framework/screenreader.h"

namespace numora {

namespace {

struct ProcessValues {
    HINSTANCE instance = nullptr;
    Text modulePath;
    Text className = "Tesk";
    IMainWindow* mainWindow = nullptr;
};

ProcessValues& processValues()
{
    // Built on first call, so a setter works even when called during static initialization.
    static ProcessValues values;
    return values;
}

} // namespace

void setInstance(HINSTANCE instance) { processValues().instance = instance; }
void setModulePath(const Text& path) { processValues().modulePath = path; }
const Text& windowClassName() { return processValues().className; }
void setMainWindow(IMainWindow* window) { processValues().mainWindow = window; }
IMainWindow* mainWindow() { return processValues().mainWindow; }

// ---------------------------------------------------------------- IWindow

HWND IWindow::getHandle() { return handle; }

void IWindow::setHandle(HWND window) { handle = window; }

// Hands out the inherited parameters themselves; edits reach the system only when create or
// registerAndCreate reads them.
WindowParams& IWindow::params() { return *this; }

bool IWindow::create(HWND parentWindow)
{
    parent = parentWindow;
    RECT rect = windowRect();
    windowWidth = rect.right - rect.left;
    windowHeight = rect.bottom - rect.top;
    handle = CreateWindowExA(exStyle, windowClassName().c_str(), caption.c_str(), style, x, y,
                             windowWidth, windowHeight, parent, menu, processValues().instance,
                             nullptr);
    return handle != nullptr;
}

bool IWindow::destroy()
{
    // DestroyWindow sends WM_DESTROY before it returns, so handlers still find the handle set; it
    // is cleared afterwards, even on failure.
    bool destroyed = DestroyWindow(handle) != 0;
    handle = nullptr;
    return destroyed;
}

void IWindow::invalidate(bool erase) { InvalidateRect(handle, nullptr, erase ? TRUE : FALSE); }

void IWindow::captureMouse() { SetCapture(handle); }

void IWindow::releaseMouse() { ReleaseCapture(); }

void IWindow::move(int32_t left, int32_t top, bool repaint)
{
    MoveWindow(handle, left, top, windowWidth, windowHeight, repaint ? TRUE : FALSE);
}

void IWindow::moveResize(int32_t left, int32_t top, int32_t width, int32_t height, bool repaint)
{
    MoveWindow(handle, left, top, width, height, repaint ? TRUE : FALSE);
}

// The zeros for position and size are ignored because of the two flags; only the stacking order
// changes.
void IWindow::bringToTop() { SetWindowPos(handle, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE); }

void IWindow::makeTopmost()
{
    SetWindowPos(handle, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE);
}

void IWindow::clientToScreen(int32_t& pointX, int32_t& pointY)
{
    POINT point{pointX, pointY};
    ClientToScreen(handle, &point);
    pointX = point.x;
    pointY = point.y;
}

void IWindow::screenToClient(int32_t& pointX, int32_t& pointY)
{
    POINT point{pointX, pointY};
    ScreenToClient(handle, &point);
    pointX = point.x;
    pointY = point.y;
}

bool IWindow::containsPoint(int32_t pointX, int32_t pointY)
{
    ClientSize size = clientSize();
    // The right and bottom edges are outside: a width of 240 accepts x from 0 to 239.
    return pointX >= 0 && pointX < size.width && pointY >= 0 && pointY < size.height;
}

ClientSize IWindow::clientSize()
{
    // A client rectangle starts at 0,0, so right and bottom are the size. Zeroed first, it yields
    // 0 by 0 if the call fails. The result also replaces the stored creation size.
    RECT rect{};
    GetClientRect(handle, &rect);
    clientWidth = rect.right;
    clientHeight = rect.bottom;
    return {clientWidth, clientHeight};
}

bool IWindow::dispatchToHandlers(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return handlers.forEach([&](IWindow* handler) {
        return handler->handleMessage(hwnd, msg, wParam, lParam) ? 1 : 0;
    }) != 0;
}

// Keeps only the address, so the handler must outlive its use here.
void IWindow::addHandler(IWindow& handler) { handlers.pushBack(&handler); }

// Changes no existing window; call it before create.
void IWindow::setup(const Text& newCaption, int32_t newClientWidth, int32_t newClientHeight)
{
    caption = newCaption;
    clientWidth = newClientWidth;
    clientHeight = newClientHeight;
}

RECT IWindow::windowRect()
{
    // Both sizes 0 leaves the size to the system.
    if (clientWidth == 0 && clientHeight == 0)
        return RECT{0, 0, CW_USEDEFAULT, CW_USEDEFAULT};
    // The frame grows the rectangle outwards, making left and top negative, which is why create
    // subtracts. With borders of 3 and a top of 22, a 240 by 240 client area gives -3, -22, 243,
    // 243, hence 246 by 265.
    RECT rect{0, 0, clientWidth, clientHeight};
    AdjustWindowRectEx(&rect, style, menu != nullptr ? TRUE : FALSE, exStyle);
    return rect;
}

// True lets the message loop sleep until input; an override returning false makes it post
// idleMessage and come round again.
bool IWindow::onIdle() { return true; }

bool IWindow::handleMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return dispatchToHandlers(hwnd, msg, wParam, lParam);
}

// ---------------------------------------------------------------- IMainWindow

HINSTANCE IMainWindow::instance() { return processValues().instance; }

Text IMainWindow::modulePath() { return processValues().modulePath; }

void IMainWindow::setClassName(const Text& name) { processValues().className = name; }

void IMainWindow::initialize(const Arguments&) { onInitialize(); }

void IMainWindow::onInitialize() {}

void IMainWindow::onExit() {}

// ---------------------------------------------------------------- framework functions

MouseMessage decodeMouse(WPARAM wParam, LPARAM lParam)
{
    // The cast through int16_t restores the sign: lParam 0x0005FFFE gives x = -2 and y = 5.
    auto word = [](LPARAM value) {
        return static_cast<int32_t>(static_cast<int16_t>(static_cast<uint16_t>(value & 0xFFFF)));
    };
    return {word(lParam), word(lParam >> 16), wParam};
}

bool registerAndCreate()
{
    IMainWindow* app = mainWindow();
    if (app == nullptr)
        return false;
    WindowParams& p = app->params();
    if (p.icon == nullptr)
        p.icon = LoadIconA(nullptr, IDI_APPLICATION);

    // std::string keeps its bytes zero-terminated, so class name and caption reach Win32
    // exactly as stored.
    WNDCLASSA windowClass{};
    // Without that flag, the second press of a double click arrives as an ordinary button-down
    // message.
    windowClass.style = CS_OWNDC | CS_HREDRAW | CS_VREDRAW; // no CS_DBLCLKS
    windowClass.lpfnWndProc = windowProc;
    windowClass.cbClsExtra = 0;
    windowClass.cbWndExtra = 0;
    windowClass.hInstance = processValues().instance;
    windowClass.hIcon = p.icon;
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    // Win32 takes a system colour index plus one in place of a brush, so that index 0 differs from
    // null.
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<intptr_t>(COLOR_WINDOW + 1));
    windowClass.lpszMenuName = nullptr;
    // create looks the class up by this same name, so setClassName must not run between the two.
    windowClass.lpszClassName = windowClassName().c_str();
    if (RegisterClassA(&windowClass) == 0)
        return false;
    return app->create(nullptr);
}

LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) noexcept
{
    return guardCallback(
        [&]() -> LRESULT {
            IMainWindow* app = mainWindow();
            if (msg == WM_CREATE && app != nullptr && app->getHandle() == nullptr)
                app->setHandle(hwnd);
            // Destroying the window ends the program even when the application handles
            // the message.
            if (msg == WM_DESTROY) {
                PostQuitMessage(0);
                forgetLines(hwnd);
            }
            if (LRESULT answer = 0; answerScreenReader(hwnd, msg, wParam, lParam, answer))
                return answer;
            if (app != nullptr && app->handleMessage(hwnd, msg, wParam, lParam))
                return 0;
            return DefWindowProcA(hwnd, msg, wParam, lParam);
        },
        [&] { return DefWindowProcA(hwnd, msg, wParam, lParam); });
}

} // namespace numora
