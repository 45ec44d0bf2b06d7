// Window base classes and message routing.
//
// There is no table of live windows: the class's window procedure hands every message to
// the one application object, and that object's handleMessage decides what is handled.
#pragma once

#include "platform/win32.h"
#include "util/list.h"
#include "util/types.h"

#include <cstdint>
#include <vector>

namespace numora {

// The creation parameters of a window; the start-up reads and changes them in place.
struct WindowParams {
    Text caption = "Tesk";
    HICON icon = nullptr;
    HMENU menu = nullptr;
    HACCEL accelerators = nullptr;
    DWORD style = 0x10C80000; // WS_VISIBLE | WS_CAPTION | WS_SYSMENU
    DWORD exStyle = 0;
    int32_t x = CW_USEDEFAULT;
    int32_t y = CW_USEDEFAULT;
    int32_t clientWidth = 240;
    int32_t clientHeight = 240;
};

struct ClientSize {
    int32_t width;
    int32_t height;
};

// The words handed to IMainWindow::initialize: the program path, then the command line.
using Arguments = std::vector<Text>;

class IWindow : protected WindowParams {
public:
    IWindow() = default;
    IWindow(const IWindow&) = delete;
    IWindow& operator=(const IWindow&) = delete;
    virtual ~IWindow() = default;

    virtual HWND getHandle();
    virtual void setHandle(HWND window);
    virtual WindowParams& params();
    virtual bool create(HWND parentWindow);
    virtual bool destroy();
    virtual void invalidate(bool erase);
    virtual void captureMouse();
    virtual void releaseMouse();
    virtual void move(int32_t left, int32_t top, bool repaint);
    virtual void moveResize(int32_t left, int32_t top, int32_t width, int32_t height,
                            bool repaint);
    virtual void bringToTop();
    virtual void makeTopmost();
    virtual void clientToScreen(int32_t& pointX, int32_t& pointY);
    virtual void screenToClient(int32_t& pointX, int32_t& pointY);
    virtual bool containsPoint(int32_t pointX, int32_t pointY);
    virtual ClientSize clientSize();
    virtual bool dispatchToHandlers(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    virtual void addHandler(IWindow& handler);
    virtual void setup(const Text& newCaption, int32_t newClientWidth, int32_t newClientHeight);
    virtual RECT windowRect();
    virtual bool onIdle();
    virtual bool handleMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

protected:
    // Outer size fixed by create; move keeps it.
    int32_t windowWidth = 0;
    int32_t windowHeight = 0;
    HWND handle = nullptr;
    HWND parent = nullptr;
    list<IWindow> handlers; // offered every message by the default handleMessage; not owned
};

class IMainWindow : public IWindow {
public:
    virtual HINSTANCE instance();
    virtual Text modulePath();
    virtual void setClassName(const Text& name);
    virtual void initialize(const Arguments& args);
    virtual void onInitialize();
    virtual void onExit();
};

// Process-wide values, written by the start-up before the window exists.
void setInstance(HINSTANCE instance);
void setModulePath(const Text& path);
const Text& windowClassName();
void setMainWindow(IMainWindow* window);
IMainWindow* mainWindow();

struct MouseMessage {
    int32_t x;
    int32_t y;
    WPARAM keys;
};

// Client coordinates travel as signed 16-bit words: a pointer left of or above the
// window (while captured) gives negative values.
MouseMessage decodeMouse(WPARAM wParam, LPARAM lParam);

bool registerAndCreate();

// The procedure of the main window's class. The system calls it: its body runs through
// guardCallback (framework/callback.h), and no exception leaves it.
LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) noexcept;

} // namespace numora
