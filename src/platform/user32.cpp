// user32 of our Win32 subset: window classes, creating and destroying windows, the
// default window procedure, placement, painting, capture, the message calls (on the
// core's queue), resources and message boxes. Builds on the core and on canvas.h, which
// it shares with gdi32, for what device contexts draw on.
#include "platform/canvas.h"
#include "platform/core.h"
#include "platform/icon.h"
#include "platform/subset.h"
#include "platform/win32.h"

#include <algorithm>
#include <map>
#include <optional>
#include <strings.h>
#include <utility>

using namespace numora::platform;

namespace {

// Frame metrics of the classic look: thin border, dialog frame, sizing frame, title bar
// and menu bar.
constexpr int32_t borderWidth = 1;
constexpr int32_t dialogFrameWidth = 3;
constexpr int32_t sizingFrameWidth = 4;
constexpr int32_t clientEdgeWidth = 2;
constexpr int32_t captionHeight = 19;
constexpr int32_t menuHeight = 19;

// Where CW_USEDEFAULT puts an overlapped window, and how large it makes it.
constexpr int32_t defaultX = 64;
constexpr int32_t defaultY = 48;
constexpr int32_t defaultWidth = 640;
constexpr int32_t defaultHeight = 480;

// Class atoms count up from here by position in the class list: the third class gets 0xC002.
// RegisterClassA stops at 0x3FFF classes, so the last atom is 0xFFFE and still fits 16 bits.
constexpr ATOM firstAtom = 0xC000;

// The strongest border style wins, borders do not add up; the client edge, title bar and menu bar
// are then added to it. A window with WS_THICKFRAME, WS_CAPTION and a menu gets 4 at the left,
// right and bottom and 4 + 19 + 19 = 42 at the top.
FrameInsets frameFor(DWORD style, bool menu, DWORD exStyle)
{
    int32_t frame = 0;
    if (style & WS_THICKFRAME)
        frame = sizingFrameWidth;
    else if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME))
        frame = dialogFrameWidth;
    else if (style & WS_BORDER)
        frame = borderWidth;
    if (exStyle & WS_EX_CLIENTEDGE)
        frame += clientEdgeWidth;
    int32_t top = frame;
    // WS_CAPTION is WS_BORDER and WS_DLGFRAME together, so both bits must be set. A plain non-zero
    // test would give a title bar to a window that has just a border.
    if ((style & WS_CAPTION) == WS_CAPTION)
        top += captionHeight;
    // In a child window the menu argument carries the control's number, not a menu, so it takes no
    // room.
    if (menu && !(style & WS_CHILD))
        top += menuHeight;
    return {frame, top, frame, frame};
}

// CreateWindowExA copies what it needs from here into the window's record, so a live window does
// not depend on this entry staying at its address.
struct WindowClass {
    ATOM atom = 0;
    std::string name;
    UINT style = 0;
    WNDPROC proc = nullptr;
    HBRUSH background = nullptr;
    HICON icon = nullptr;
};

// What user32 keeps beside the core: the classes, and the handles of the resources it
// hands out, made on first use.
struct User32State : Extension {
    // RegisterClassA derives the next atom from the length of this list, so removing an entry
    // would let a later class repeat an atom still in use.
    std::vector<WindowClass> classes;
    std::map<std::pair<int, WORD>, HANDLE> stockResources;
    HICON programIcon = nullptr;
};

User32State& user32() { return extension<User32State>(); }

// The name is either an atom in a pointer's low word or a string, compared without regard to case.
// The result points into the class list and holds until the next registration, which may move the
// entries.
WindowClass* findClass(LPCSTR name)
{
    if (!name)
        return nullptr;
    for (WindowClass& c : user32().classes) {
        if (IS_INTRESOURCE(name) ? c.atom == static_cast<ATOM>(reinterpret_cast<uintptr_t>(name))
                                 : strcasecmp(c.name.c_str(), name) == 0)
            return &c;
    }
    return nullptr;
}

RECT clientRect(const Window& w) { return RECT{0, 0, w.clientWidth(), w.clientHeight()}; }

// Reversed edges count as empty too: clipping a rectangle that lies wholly outside the client area
// produces them.
bool emptyRect(const RECT& r) { return r.left >= r.right || r.top >= r.bottom; }

ScreenRect clientOnScreen(const Window& w)
{
    return {w.clientX(), w.clientY(), w.clientWidth(), w.clientHeight()};
}

// Adds a rectangle, or the whole client area for null, to the update region. The region is one
// bounding box, so {0,0,10,10} followed by {50,50,60,60} becomes {0,0,60,60} and the space between
// is repainted as well. A rectangle with nothing inside the client area changes neither the region
// nor the flags.
void invalidateRecord(Window& w, const RECT* rect, bool erase)
{
    RECT r = clientRect(w);
    if (rect) {
        r.left = std::max(r.left, rect->left);
        r.top = std::max(r.top, rect->top);
        r.right = std::min(r.right, rect->right);
        r.bottom = std::min(r.bottom, rect->bottom);
    }
    if (emptyRect(r))
        return;
    if (w.updatePending) {
        w.update.left = std::min(w.update.left, r.left);
        w.update.top = std::min(w.update.top, r.top);
        w.update.right = std::max(w.update.right, r.right);
        w.update.bottom = std::max(w.update.bottom, r.bottom);
    } else {
        w.update = r;
    }
    w.updatePending = true;
    // One request to erase holds for the whole merged region until BeginPaint takes it; a later
    // call without erase does not cancel it.
    w.erasePending = w.erasePending || erase;
}

// The colour of a system colour brush, (HBRUSH)(COLOR_x + 1).
std::optional<uint32_t> brushColour(HBRUSH brush)
{
    // Such a brush is a small number in a pointer's place, not a handle in the registry:
    // COLOR_WINDOW is 5, so its brush is 6. The added 1 keeps colour 0 apart from a null brush,
    // which has no colour here and ends in the default case.
    auto value = reinterpret_cast<uintptr_t>(brush);
    switch (value) {
    case COLOR_WINDOW + 1:
        return 0xFFFFFF;
    case COLOR_WINDOWFRAME + 1: // the thin frame, as the desktops draw it
        return 0x000000;
    case 15 + 1: // COLOR_BTNFACE
        return 0xF0F0F0;
    case 8 + 1: // COLOR_WINDOWTEXT
        return 0x000000;
    default:
        return std::nullopt;
    }
}

// The window's list and the registry must agree on its live DCs; releaseWindowDC takes a DC out of
// both.
HDC newWindowDC(Window& w)
{
    HDC handle = newDeviceContext(DcKind::window, w.handle);
    w.dcs.push_back(handle);
    return handle;
}

// Without CS_OWNDC each call makes another DC, which the caller must give back. With it, the first
// call makes the window's DC and later calls return the same one.
HDC windowDC(Window& w)
{
    if (!(w.classStyle & CS_OWNDC))
        return newWindowDC(w);
    if (!registry().find<DeviceContext>(w.ownDC)) {
        w.ownDC = newWindowDC(w);
        registry().find<DeviceContext>(w.ownDC)->ownDC = true;
    }
    return w.ownDC;
}

// Gives a window DC back: its paint clip ends, and a DC that is not the window's own ends.
bool releaseWindowDC(Window& w, HDC hdc)
{
    DeviceContext* dc = registry().find<DeviceContext>(hdc);
    // Refuses memory and display DCs, stale handles and DCs of another window, so a mismatched
    // pair of window and DC changes nothing.
    if (!dc || dc->kind != DcKind::window || dc->window != w.handle)
        return false;
    // The window's own DC outlives the painting; with its clip left on, later drawing through
    // GetDC would stay cut to the old update region.
    dc->paintClip = false;
    if (!dc->ownDC) {
        registry().remove<DeviceContext>(hdc);
        std::erase(w.dcs, hdc);
    }
    presentWindow(w);
    return true;
}

// The record is changed first, then the desktop's window, and the messages go out last, so a
// window procedure that asks for its position or size gets the new values. Coordinates arrive in
// 64 bits and are clamped as they enter the record.
bool reposition(HWND hWnd, int64_t x, int64_t y, int64_t width, int64_t height, bool repaint)
{
    Window* w = findWindow(hWnd);
    if (!w)
        return false;
    // Must be worked out before placeRecord, which overwrites the old position.
    bool moved = x != w->x || y != w->y;
    bool resized = placeRecord(*w, clampToInt32(x), clampToInt32(y), clampToInt32(width),
                               clampToInt32(height));
    if (Desktop* desktop = currentDesktop(); desktop && w->native)
        desktop->placeWindow(w->native, clientOnScreen(*w));
    // A class with either redraw style is repainted in full on any change of size, even when the
    // caller asked for no repaint. A move alone invalidates nothing.
    if (resized && (repaint || (w->classStyle & (CS_HREDRAW | CS_VREDRAW))))
        invalidateRecord(*w, nullptr, true);
    // The WM_MOVE handler may destroy the window, so from here on the handle is used and looked up
    // again before WM_SIZE; w may then point to a record that is gone.
    HWND handle = w->handle;
    if (moved)
        sendMessage(handle, WM_MOVE, 0,
                    MAKELPARAM(static_cast<WORD>(w->clientX() & 0xFFFF),
                               static_cast<WORD>(w->clientY() & 0xFFFF)));
    if (Window* again = findWindow(handle); again && resized)
        sendMessage(handle, WM_SIZE, 0,
                    MAKELPARAM(static_cast<WORD>(again->clientWidth()),
                               static_cast<WORD>(again->clientHeight())));
    return true;
}

// The program's own icon resource: one, number 1.
HICON programIcon(HINSTANCE instance, LPCSTR name)
{
    constexpr WORD programIconId = 1;
    if (!name || !IS_INTRESOURCE(name) || instance != programModule() ||
        static_cast<WORD>(reinterpret_cast<uintptr_t>(name)) != programIconId)
        return nullptr;
    // A reference to the kept slot, so the assignment below is remembered. A null or stale handle
    // fails the lookup and the icon is made anew; otherwise repeated loads return the same handle.
    HICON& handle = user32().programIcon;
    if (!registry().find<ProgramIcon>(handle)) {
        auto icon = std::make_unique<ProgramIcon>();
        icon->images = programIconImages();
        handle = toHandle<HICON>(registry().add(std::move(icon)));
    }
    return handle;
}

HANDLE stockResource(int kind, HINSTANCE instance, LPCSTR name)
{
    if (instance || !name || !IS_INTRESOURCE(name))
        return nullptr; // a module's own resources are not stock ones
    auto id = static_cast<WORD>(reinterpret_cast<uintptr_t>(name));
    if (id < 32512 || id > 32517)
        return nullptr;
    // The kind is part of the key because icons and cursors share numbers: 32512 is both
    // IDI_APPLICATION and IDC_ARROW. A missing entry starts as null, fails the lookup below and is
    // filled in.
    HANDLE& handle = user32().stockResources[{kind, id}];
    if (!registry().find<StockResource>(handle))
        handle = registry().add(std::make_unique<StockResource>());
    return handle;
}

} // namespace

// ---------------------------------------------------------------- classes and windows

ATOM RegisterClassA(const WNDCLASSA* lpWndClass)
{
    // The order matters: the name is read as text only once it is known to be neither null nor a
    // number in a pointer's place. A name already registered, in whatever case, fails with 0.
    if (!lpWndClass || !lpWndClass->lpfnWndProc || !lpWndClass->lpszClassName ||
        IS_INTRESOURCE(lpWndClass->lpszClassName) || !*lpWndClass->lpszClassName ||
        findClass(lpWndClass->lpszClassName))
        return 0;
    std::vector<WindowClass>& classes = user32().classes;
    if (classes.size() >= 0x3FFF)
        return 0;
    WindowClass c;
    c.atom = static_cast<ATOM>(firstAtom + classes.size());
    c.name = lpWndClass->lpszClassName;
    c.style = lpWndClass->style;
    c.proc = lpWndClass->lpfnWndProc;
    c.background = lpWndClass->hbrBackground;
    c.icon = lpWndClass->hIcon;
    classes.push_back(std::move(c));
    return classes.back().atom;
}

// The record gets its handle first, then WM_NCCREATE and WM_CREATE are sent, and only then does
// the desktop make its window. During both messages the handle already works, but the window is
// not yet visible and has no native window, so moves made by the handler change just the record.
HWND CreateWindowExA(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle,
                     int X, int Y, int nWidth, int nHeight, HWND hWndParent, HMENU hMenu,
                     HINSTANCE hInstance, LPVOID lpParam)
{
    Core& s = core();
    WindowClass* c = findClass(lpClassName);
    // Noted before the checks that follow, so a creation that fails for lack of a desktop leaves a
    // trace even if the class is unknown too.
    s.desktopMissed = s.desktopMissed || !s.desktop;
    if (!c || !s.desktop || (hWndParent && !findWindow(hWndParent)))
        return nullptr;
    // Kept now: a window procedure may register classes while the window is created.
    const HICON classIcon = c->icon;
    // CW_USEDEFAULT picks a place and size for overlapped windows only; pop-up and child
    // windows get zero.
    bool overlapped = !(dwStyle & (WS_POPUP | WS_CHILD));
    // X alone decides for the position and nWidth alone for the size: with X at CW_USEDEFAULT, a Y
    // of 10 is replaced by 48 in an overlapped window.
    if (X == CW_USEDEFAULT) {
        X = overlapped ? defaultX : 0;
        Y = overlapped ? defaultY : 0;
    }
    if (nWidth == CW_USEDEFAULT) {
        nWidth = overlapped ? defaultWidth : 0;
        nHeight = overlapped ? defaultHeight : 0;
    }

    auto record = std::make_unique<Window>();
    Window& w = *record;
    w.className = c->name;
    w.classStyle = c->style;
    w.background = c->background;
    w.proc = c->proc;
    // The name may be a resource number instead of a pointer; it must not be read as text, so the
    // title is then empty.
    w.title = lpWindowName && !IS_INTRESOURCE(lpWindowName) ? lpWindowName : "";
    w.style = dwStyle;
    w.exStyle = dwExStyle;
    w.parent = hWndParent;
    w.menu = hMenu;
    w.instance = hInstance;
    w.topmost = (dwExStyle & WS_EX_TOPMOST) != 0;
    w.frame = frameFor(dwStyle, hMenu != nullptr, dwExStyle);
    placeRecord(w, X, Y, nWidth, nHeight);
    HWND handle = addWindow(std::move(record));

    // CREATESTRUCTA lists height before width and y before x, the reverse of the parameters. It
    // carries the position and size after defaults were filled in, and lives on this stack frame,
    // so a handler may not keep its address.
    CREATESTRUCTA create{lpParam,  hInstance, hMenu,      hWndParent,
                         nHeight,  nWidth,    Y,          X,
                         static_cast<LONG>(dwStyle), lpWindowName, lpClassName, dwExStyle};
    auto createParam = reinterpret_cast<LPARAM>(&create);
    // A zero answer refuses the window. DefWindowProcA answers TRUE, so a procedure that handles
    // WM_NCCREATE itself has to do the same.
    if (!sendMessage(handle, WM_NCCREATE, 0, createParam)) {
        DestroyWindow(handle);
        return nullptr;
    }
    // The lookup comes first because the WM_NCCREATE handler may already have destroyed the
    // window; DestroyWindow then finds nothing and returns FALSE.
    if (!findWindow(handle) || sendMessage(handle, WM_CREATE, 0, createParam) == -1) {
        DestroyWindow(handle);
        return nullptr;
    }
    // The window procedure may have destroyed it, or changed it, while it was created.
    Window* made = findWindow(handle);
    if (!made || made->destroying)
        return nullptr;
    // From here the values come from the record, not the arguments, so a move or restyling done
    // during WM_CREATE reaches the desktop's window.
    made->visible = (made->style & WS_VISIBLE) != 0;
    WindowSpec spec;
    spec.className = made->className;
    spec.title = made->title;
    spec.client = clientOnScreen(*made);
    spec.frame = made->frame;
    spec.caption = (made->style & WS_CAPTION) == WS_CAPTION;
    spec.border = !spec.caption && (made->style & (WS_BORDER | WS_DLGFRAME | WS_THICKFRAME));
    spec.topmost = made->topmost;
    spec.visible = made->visible;
    // Only the program's own icon carries pictures; with a stock icon or none, the specification
    // keeps its default.
    if (const ProgramIcon* icon = s.objects.find<ProgramIcon>(classIcon))
        spec.icon = icon->images;
    made->native = s.desktop->createWindow(spec);
    if (!made->native) {
        DestroyWindow(handle);
        return nullptr;
    }
    if (made->visible)
        invalidateRecord(*made, nullptr, true);
    return handle;
}

BOOL DestroyWindow(HWND hWnd)
{
    Window* w = findWindow(hWnd);
    if (!w || w->destroying)
        return FALSE;
    // Set before any message goes out: a handler that calls DestroyWindow again for this window
    // gets FALSE instead of starting a second teardown.
    w->destroying = true;
    Core& s = core();
    if (s.capture == hWnd) {
        s.capture = nullptr;
        if (s.desktop)
            s.desktop->capturePointer(0);
    }
    if (w->native && s.desktop)
        s.desktop->destroyWindow(w->native);
    // Cleared before WM_DESTROY, so a handler that moves or restacks the window no longer reaches
    // the desktop with a window it has destroyed.
    w->native = 0;
    w->visible = false;
    sendMessage(hWnd, WM_DESTROY, 0, 0);
    // Collected before any is destroyed, because destroying a child changes the window list being
    // walked. The parent hears WM_DESTROY before its children, and WM_NCDESTROY after they are
    // gone.
    std::vector<HWND> children;
    for (HWND h : s.windows)
        if (Window* child = findWindow(h); child && child->parent == hWnd)
            children.push_back(h);
    for (HWND child : children)
        DestroyWindow(child);
    sendMessage(hWnd, WM_NCDESTROY, 0, 0);
    removeWindow(hWnd);
    return TRUE;
}

LRESULT DefWindowProcA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM)
{
    Window* w = findWindow(hWnd);
    if (!w)
        return 0;
    switch (Msg) {
    case WM_NCCREATE:
        return TRUE;
    case WM_CLOSE:
        DestroyWindow(hWnd);
        return 0;
    case WM_ERASEBKGND: {
        std::optional<uint32_t> colour = brushColour(w->background);
        auto hdc = reinterpret_cast<HDC>(wParam);
        DeviceContext* dc = registry().find<DeviceContext>(hdc);
        // Zero tells BeginPaint that the background was not erased, and it passes this on to the
        // program as fErase.
        if (!colour || !dc || dc->window != hWnd)
            return 0;
        fillWindowDC(hdc, *colour);
        return 1;
    }
    case WM_PAINT: {
        // Even with nothing to draw, this pair erases the background and clears the update region,
        // which would otherwise stay pending.
        PAINTSTRUCT ps;
        if (BeginPaint(hWnd, &ps))
            EndPaint(hWnd, &ps);
        return 0;
    }
    default:
        return 0;
    }
}

// ---------------------------------------------------------------- geometry

BOOL AdjustWindowRectEx(LPRECT lpRect, DWORD dwStyle, BOOL bMenu, DWORD dwExStyle)
{
    if (!lpRect)
        return FALSE;
    // The reverse of taking the client area out of a window: with WS_THICKFRAME and WS_CAPTION but
    // no menu, {0,0,640,480} becomes {-4,-23,644,484}. The sums are made in 64 bits so that
    // extreme coordinates clamp instead of overflowing.
    FrameInsets f = frameFor(dwStyle, bMenu != FALSE, dwExStyle);
    lpRect->left = clampToInt32(int64_t{lpRect->left} - f.left);
    lpRect->top = clampToInt32(int64_t{lpRect->top} - f.top);
    lpRect->right = clampToInt32(int64_t{lpRect->right} + f.right);
    lpRect->bottom = clampToInt32(int64_t{lpRect->bottom} + f.bottom);
    return TRUE;
}

BOOL GetClientRect(HWND hWnd, LPRECT lpRect)
{
    Window* w = findWindow(hWnd);
    if (!w || !lpRect)
        return FALSE;
    *lpRect = clientRect(*w);
    return TRUE;
}

BOOL GetWindowRect(HWND hWnd, LPRECT lpRect)
{
    Window* w = findWindow(hWnd);
    if (!w || !lpRect)
        return FALSE;
    *lpRect = RECT{w->x, w->y, clampToInt32(int64_t{w->x} + w->width),
                   clampToInt32(int64_t{w->y} + w->height)};
    return TRUE;
}

BOOL ClientToScreen(HWND hWnd, LPPOINT lpPoint)
{
    Window* w = findWindow(hWnd);
    if (!w || !lpPoint)
        return FALSE;
    lpPoint->x = clampToInt32(int64_t{lpPoint->x} + w->clientX());
    lpPoint->y = clampToInt32(int64_t{lpPoint->y} + w->clientY());
    return TRUE;
}

BOOL ScreenToClient(HWND hWnd, LPPOINT lpPoint)
{
    Window* w = findWindow(hWnd);
    if (!w || !lpPoint)
        return FALSE;
    lpPoint->x = clampToInt32(int64_t{lpPoint->x} - w->clientX());
    lpPoint->y = clampToInt32(int64_t{lpPoint->y} - w->clientY());
    return TRUE;
}

BOOL MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL bRepaint)
{
    return reposition(hWnd, X, Y, nWidth, nHeight, bRepaint != FALSE) ? TRUE : FALSE;
}

BOOL SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags)
{
    Window* w = findWindow(hWnd);
    if (!w)
        return FALSE;
    // Stays empty with SWP_NOZORDER, and also when hWndInsertAfter is an ordinary live window; the
    // stacking order is then left alone. HWND_TOP is null, so a null handle means raise.
    std::optional<Stacking> stacking;
    if (!(uFlags & SWP_NOZORDER)) {
        if (hWndInsertAfter == HWND_TOPMOST)
            stacking = Stacking::topmost;
        else if (hWndInsertAfter == HWND_NOTOPMOST)
            stacking = Stacking::notTopmost;
        else if (hWndInsertAfter == HWND_TOP)
            stacking = Stacking::raise;
        else if (hWndInsertAfter == HWND_BOTTOM)
            stacking = Stacking::lower;
        else if (!findWindow(hWndInsertAfter))
            return FALSE;
    }
    if (stacking) {
        if (*stacking == Stacking::topmost || *stacking == Stacking::notTopmost) {
            w->topmost = *stacking == Stacking::topmost;
            w->exStyle = w->topmost ? (w->exStyle | WS_EX_TOPMOST) : (w->exStyle & ~WS_EX_TOPMOST);
        }
        if (Desktop* desktop = currentDesktop(); desktop && w->native)
            desktop->restackWindow(w->native, *stacking);
    }
    // Skipped only when both position and size are to be kept; with one flag set, the kept half
    // comes from the record. This step is last because its messages may destroy the window, after
    // which w must not be used.
    if ((uFlags & (SWP_NOMOVE | SWP_NOSIZE)) != (SWP_NOMOVE | SWP_NOSIZE)) {
        int64_t x = (uFlags & SWP_NOMOVE) ? w->x : X;
        int64_t y = (uFlags & SWP_NOMOVE) ? w->y : Y;
        int64_t width = (uFlags & SWP_NOSIZE) ? w->width : cx;
        int64_t height = (uFlags & SWP_NOSIZE) ? w->height : cy;
        reposition(hWnd, x, y, width, height, !(uFlags & SWP_NOREDRAW));
    }
    return TRUE;
}

// ---------------------------------------------------------------- painting

BOOL InvalidateRect(HWND hWnd, const RECT* lpRect, BOOL bErase)
{
    if (!hWnd) {
        for (HWND h : core().windows)
            if (Window* w = findWindow(h))
                invalidateRecord(*w, nullptr, bErase != FALSE);
        return TRUE;
    }
    Window* w = findWindow(hWnd);
    if (!w)
        return FALSE;
    invalidateRecord(*w, lpRect, bErase != FALSE);
    return TRUE;
}

BOOL UpdateWindow(HWND hWnd)
{
    Window* w = findWindow(hWnd);
    if (!w)
        return FALSE;
    // Sent straight to the window procedure, so the painting is done before this call returns and
    // does not wait for the message loop.
    if (paintable(*w))
        sendMessage(hWnd, WM_PAINT, 0, 0);
    return TRUE;
}

HDC BeginPaint(HWND hWnd, LPPAINTSTRUCT lpPaint)
{
    Window* w = findWindow(hWnd);
    if (!w || !lpPaint)
        return nullptr;
    // The update region is validated here; painting happens inside it.
    RECT paint = w->updatePending ? w->update : RECT{0, 0, 0, 0};
    bool erase = w->erasePending;
    // Cleared before WM_ERASEBKGND is sent, so an area invalidated by that handler starts a new
    // update region instead of being lost.
    w->updatePending = false;
    w->erasePending = false;
    HDC hdc = windowDC(*w);
    DeviceContext* dc = registry().find<DeviceContext>(hdc);
    // The clip must be in place before the erase, which draws through this same DC. With no update
    // pending the clip is empty and drawing leaves no mark.
    dc->paintClip = true;
    dc->clip = paint;
    BOOL mustErase = FALSE;
    if (erase && !emptyRect(paint))
        mustErase = sendMessage(hWnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0) == 0;
    *lpPaint = PAINTSTRUCT{};
    lpPaint->hdc = hdc;
    lpPaint->fErase = mustErase;
    lpPaint->rcPaint = paint;
    // The erase handler may have ended the DC, so the handle is checked again before it is given
    // out.
    return registry().find<DeviceContext>(hdc) ? hdc : nullptr;
}

BOOL EndPaint(HWND hWnd, const PAINTSTRUCT* lpPaint)
{
    Window* w = findWindow(hWnd);
    if (!w || !lpPaint)
        return FALSE;
    releaseWindowDC(*w, lpPaint->hdc);
    return TRUE;
}

HDC GetDC(HWND hWnd)
{
    if (!hWnd)
        return newDeviceContext(DcKind::display);
    Window* w = findWindow(hWnd);
    return w ? windowDC(*w) : nullptr;
}

int ReleaseDC(HWND hWnd, HDC hDC)
{
    if (!hWnd) {
        DeviceContext* dc = registry().find<DeviceContext>(hDC);
        // The kind is checked so that a window's DC cannot be removed here while still standing in
        // its window's list.
        return dc && dc->kind == DcKind::display && registry().remove<DeviceContext>(hDC) ? 1
                                                                                          : 0;
    }
    Window* w = findWindow(hWnd);
    return w && releaseWindowDC(*w, hDC) ? 1 : 0;
}

// ---------------------------------------------------------------- capture

HWND SetCapture(HWND hWnd)
{
    Window* w = findWindow(hWnd);
    if (!w)
        return nullptr;
    Core& s = core();
    HWND previous = findWindow(s.capture) ? s.capture : nullptr;
    // Changed before the old owner is told, so GetCapture inside its WM_CAPTURECHANGED handler
    // already names the new one. Capturing again for the same window sends no message.
    s.capture = hWnd;
    if (s.desktop)
        s.desktop->capturePointer(w->native);
    if (previous && previous != hWnd)
        sendMessage(previous, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hWnd));
    return previous;
}

BOOL ReleaseCapture(void)
{
    Core& s = core();
    HWND previous = findWindow(s.capture) ? s.capture : nullptr;
    s.capture = nullptr;
    if (s.desktop)
        s.desktop->capturePointer(0);
    if (previous)
        sendMessage(previous, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

HWND GetCapture(void)
{
    Core& s = core();
    return findWindow(s.capture) ? s.capture : nullptr;
}

// ---------------------------------------------------------------- the message queue

BOOL PeekMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg)
{
    if (!lpMsg)
        return FALSE;
    // Desktop events are brought in first, so input that has just arrived can be found by this
    // very call.
    pumpDesktop();
    return retrieveMessage(*lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax,
                           (wRemoveMsg & PM_REMOVE) != 0)
               ? TRUE
               : FALSE;
}

BOOL WaitMessage(void)
{
    pumpDesktop();
    if (messageWaiting())
        return TRUE;
    // Finished drawing is shown before going to sleep; otherwise it could stay unseen until the
    // next event.
    presentAll();
    Desktop* desktop = currentDesktop();
    return desktop && desktop->waitEvents() ? TRUE : FALSE;
}

// Has three results: 0 for WM_QUIT, TRUE for other messages, and -1 for bad arguments or a desktop
// that can no longer wait. Since -1 counts as true, a message loop should test for a result above
// 0.
BOOL GetMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax)
{
    if (!lpMsg || (hWnd && hWnd != reinterpret_cast<HWND>(-1) && !findWindow(hWnd)))
        return -1;
    while (!PeekMessageA(lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, PM_REMOVE)) {
        presentAll();
        Desktop* desktop = currentDesktop();
        if (!desktop || !desktop->waitEvents())
            return -1;
        pumpDesktop();
    }
    return lpMsg->message == WM_QUIT ? FALSE : TRUE;
}

BOOL TranslateMessage(const MSG*)
{
    return FALSE; // there is no keyboard input to turn into characters
}

LRESULT DispatchMessageA(const MSG* lpMsg)
{
    // A message posted to no window has no procedure to go to and is dropped with 0.
    if (!lpMsg || !lpMsg->hwnd)
        return 0;
    return sendMessage(lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
}

int TranslateAcceleratorA(HWND, HACCEL, LPMSG)
{
    return 0; // no accelerator table can exist here
}

BOOL PostMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    return postMessage(hWnd, Msg, wParam, lParam) ? TRUE : FALSE;
}

LRESULT SendMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    return sendMessage(hWnd, Msg, wParam, lParam);
}

void PostQuitMessage(int nExitCode) { postQuit(nExitCode); }

// ---------------------------------------------------------------- resources and boxes

HICON LoadIconA(HINSTANCE hInstance, LPCSTR lpIconName)
{
    if (hInstance)
        return programIcon(hInstance, lpIconName);
    return static_cast<HICON>(stockResource(0, hInstance, lpIconName));
}

HCURSOR LoadCursorA(HINSTANCE hInstance, LPCSTR lpCursorName)
{
    // A cursor asked for from a module gives null, as stockResource accepts just the system's own.
    return static_cast<HCURSOR>(stockResource(1, hInstance, lpCursorName));
}

// Every box is shown with an OK button only, so the answer is always IDOK.
int MessageBoxA(HWND, LPCSTR lpText, LPCSTR lpCaption, UINT)
{
    Desktop* desktop = currentDesktop();
    // With no desktop no box appears, and the result is 0, the failure value of MessageBoxA,
    // rather than IDOK.
    if (!desktop) {
        core().desktopMissed = true;
        return 0;
    }
    presentAll();
    desktop->showError(lpCaption ? lpCaption : "Error", lpText ? lpText : "");
    return IDOK;
}

// Only the system colour brushes exist here, (HBRUSH)(COLOR_x + 1).
int FillRect(HDC hDC, const RECT* lprc, HBRUSH hbr)
{
    // A brush outside the known system colours, null included, draws nothing and returns 0.
    std::optional<uint32_t> colour = brushColour(hbr);
    if (!lprc || !colour)
        return 0;
    return fillDC(hDC, *lprc, *colour) ? 1 : 0;
}
