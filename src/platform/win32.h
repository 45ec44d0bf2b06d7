// The Win32 calls, types and constants the program is written against.
//
// On Windows this is the system's own <windows.h>. Elsewhere it declares our own small
// subset of the Win32 API, implemented in this folder (a core with user32, gdi32,
// kernel32 and the clipboard, clipbook, on it) on top of a Desktop (x11/ or headless/).
// The subset is what the program uses, and besides:
// - what the platform's main() and the tests call (GetModuleHandleA, GetMessageA,
//   GetWindowRect, GetCapture) and the messages and flags they look for;
// - what the subset itself sends or reads though the program ignores it (WM_MOVE,
//   WM_SIZE, WM_CLOSE, WM_CAPTURECHANGED, the middle button, the frame styles), and
//   UpdateWindow, which nothing on this side calls;
// - a few neighbours of those that nothing uses yet (the keyboard and double-click
//   messages, more clipboard formats, styles and flags), so that a family reads whole.
#pragma once

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <windowsx.h> // GET_X_LPARAM, GET_Y_LPARAM
#else

#include <cstddef>
#include <cstdint>

// No calling conventions on this side; code written for Windows keeps its WINAPI.
#define WINAPI
#define CALLBACK
#define APIENTRY

// ---------------------------------------------------------------- basic types
typedef unsigned char BYTE;
typedef uint16_t WORD;
typedef uint16_t ATOM;
// Fixed at 32 bits, since unsigned long is 64 bits wide on most 64-bit Unix systems and would
// break the sizes asserted for the bitmap headers below.
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef uint32_t UINT;
typedef int BOOL;
typedef void* LPVOID;
typedef void* HANDLE;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef intptr_t INT_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t UINT_PTR;
typedef uintptr_t ULONG_PTR;
typedef uintptr_t DWORD_PTR;
typedef size_t SIZE_T;
// As wide as a pointer, so a message can carry an address; storing it in an int or a DWORD on the
// way would cut off the upper half on a 64-bit build.
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef DWORD COLORREF;

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

// Gives each handle a pointer type of its own, so passing an HDC where an HWND is wanted does not
// compile. HWND, for example, becomes a pointer to struct HWND__. The last typedef has no
// semicolon; the line that uses the macro supplies it.
#define NUMORA_DECLARE_HANDLE(name) \
    struct name##__ { int unused; };  \
    typedef struct name##__* name

NUMORA_DECLARE_HANDLE(HWND);
NUMORA_DECLARE_HANDLE(HDC);
NUMORA_DECLARE_HANDLE(HINSTANCE);
NUMORA_DECLARE_HANDLE(HBITMAP);
NUMORA_DECLARE_HANDLE(HICON);
NUMORA_DECLARE_HANDLE(HMENU);
NUMORA_DECLARE_HANDLE(HACCEL);
NUMORA_DECLARE_HANDLE(HBRUSH);
// Untyped, so that SelectObject and DeleteObject take any drawing handle without a cast; what
// SelectObject returns needs a cast back in C++.
typedef void* HGDIOBJ;
typedef HANDLE HGLOBAL;
typedef HICON HCURSOR;
typedef HINSTANCE HMODULE;

// ---------------------------------------------------------------- word packing
#define LOWORD(l) ((WORD)(((DWORD_PTR)(l)) & 0xffff))
#define HIWORD(l) ((WORD)((((DWORD_PTR)(l)) >> 16) & 0xffff))
// The shift binds tighter than the OR, so MAKELONG(3, 5) is 3 | (5 << 16), or 0x00050003. The high
// word becomes a DWORD before the shift because a WORD would be promoted to signed int, where
// 0x8000 << 16 does not fit.
#define MAKELONG(a, b) ((LONG)(((WORD)(((DWORD_PTR)(a)) & 0xffff)) | ((DWORD)((WORD)(((DWORD_PTR)(b)) & 0xffff))) << 16))
// The step through DWORD keeps a set top bit from spreading: MAKELONG(0, 0x8000) is a negative
// LONG, and widened directly to 64 bits it would fill the upper half with ones.
#define MAKEWPARAM(l, h) ((WPARAM)(DWORD)MAKELONG(l, h))
#define MAKELPARAM(l, h) ((LPARAM)(DWORD)MAKELONG(l, h))
// The cast to short restores the sign: a low word of 0xFFF6 gives -10, not 65526. Mouse positions
// left of or above the client area, as during capture, depend on it.
#define GET_X_LPARAM(lp) ((int)(short)LOWORD(lp))
#define GET_Y_LPARAM(lp) ((int)(short)HIWORD(lp))

// True for any value below 0x10000, which includes a null pointer as well as a packed number.
#define IS_INTRESOURCE(r) ((((ULONG_PTR)(r)) >> 16) == 0)
// The result is a number in a pointer's clothing, cut to 16 bits; test a name with IS_INTRESOURCE
// before reading it as a string.
#define MAKEINTRESOURCEA(i) ((LPSTR)((ULONG_PTR)((WORD)(i))))
#define MAKEINTATOM(i) ((LPSTR)((ULONG_PTR)((WORD)(i))))

// ---------------------------------------------------------------- structures
struct RECT {
    LONG left;
    LONG top;
    // The right and bottom edges lie just outside the rectangle, so left 10 and right 110 make a
    // width of 100 with no one added.
    LONG right;
    LONG bottom;
};
typedef RECT* LPRECT;
typedef const RECT* LPCRECT;

struct POINT {
    LONG x;
    LONG y;
};
typedef POINT* LPPOINT;

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};
typedef MSG* LPMSG;

struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
};
typedef PAINTSTRUCT* LPPAINTSTRUCT;

typedef LRESULT(CALLBACK* WNDPROC)(HWND, UINT, WPARAM, LPARAM);

// No field has a default, so a local variable declared without braces holds garbage; start from
// WNDCLASSA wc = {} and then fill it in.
struct WNDCLASSA {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
};

struct CREATESTRUCTA {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    // Height comes before width and y before x, the reverse of CreateWindowExA's parameters, so
    // filling this structure by position in that order would swap them.
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCSTR lpszName;
    LPCSTR lpszClass;
    DWORD dwExStyle;
};

// ---------------------------------------------------------------- window messages
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_ERASEBKGND = 0x0014;
// The numbers do not give the order of arrival: in Win32 this one comes before WM_CREATE, and
// WM_NCDESTROY comes after WM_DESTROY as a window's last message.
constexpr UINT WM_NCCREATE = 0x0081;
constexpr UINT WM_NCDESTROY = 0x0082;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MBUTTONUP = 0x0208;
constexpr UINT WM_CAPTURECHANGED = 0x0215;
// Viewers form a chain in which each window hands this message on to the next; one that keeps it
// to itself cuts off the viewers after it.
constexpr UINT WM_DRAWCLIPBOARD = 0x0308;
constexpr UINT WM_CHANGECBCHAIN = 0x030D;
constexpr UINT WM_USER = 0x0400;

// Key state flags in the wParam of mouse messages.
constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;
constexpr WPARAM MK_SHIFT = 0x0004;
constexpr WPARAM MK_CONTROL = 0x0008;
constexpr WPARAM MK_MBUTTON = 0x0010;

// ---------------------------------------------------------------- window styles
constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
// Two bits, so a test must compare the whole value: style & WS_CAPTION is already nonzero for a
// window that has only WS_BORDER.
constexpr DWORD WS_CAPTION = 0x00C00000; // WS_BORDER | WS_DLGFRAME
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_DLGFRAME = 0x00400000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
constexpr DWORD WS_OVERLAPPEDWINDOW =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
constexpr DWORD WS_POPUPWINDOW = WS_POPUP | WS_BORDER | WS_SYSMENU;

constexpr DWORD WS_EX_DLGMODALFRAME = 0x00000001;
constexpr DWORD WS_EX_TOPMOST = 0x00000008;
constexpr DWORD WS_EX_TOOLWINDOW = 0x00000080;
constexpr DWORD WS_EX_WINDOWEDGE = 0x00000100;
constexpr DWORD WS_EX_CLIENTEDGE = 0x00000200;

// The lowest int, -2147483648. Compare a coordinate with it before doing arithmetic on it, or the
// marker is lost in the sum.
constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000u);

// Class styles.
constexpr UINT CS_VREDRAW = 0x0001;
constexpr UINT CS_HREDRAW = 0x0002;
constexpr UINT CS_DBLCLKS = 0x0008;
constexpr UINT CS_OWNDC = 0x0020;

// System colours; a class brush may be given as (HBRUSH)(COLOR_x + 1).
constexpr int COLOR_WINDOW = 5;
// The added one keeps colour 0 apart from a null brush. A brush value of 6 therefore means
// COLOR_WINDOW (5 + 1), although 6 is also this constant's own number.
constexpr int COLOR_WINDOWFRAME = 6;

#define IDI_APPLICATION MAKEINTRESOURCEA(32512)
// The same value as IDI_APPLICATION; only the call it is given to, LoadCursorA or LoadIconA, tells
// the two apart.
#define IDC_ARROW MAKEINTRESOURCEA(32512)

// ---------------------------------------------------------------- placement and messages
#define HWND_TOP ((HWND)0)
// These are markers, not windows: code that takes an insert-after handle must compare it with them
// before following it. HWND_TOP is null, so a null handle there means the top.
#define HWND_BOTTOM ((HWND)1)
#define HWND_TOPMOST ((HWND)-1)
#define HWND_NOTOPMOST ((HWND)-2)

// Each flag switches something off, so zero asks for everything. SWP_NOSIZE | SWP_NOMOVE |
// SWP_NOACTIVATE, or 0x0013, leaves only the change of stacking.
constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOREDRAW = 0x0008;
constexpr UINT SWP_NOACTIVATE = 0x0010;

constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOW = 5;
constexpr int SW_SHOWDEFAULT = 10;

constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;

constexpr UINT MB_OK = 0x00000000;
// The icons are values of one field, not separate bits: 0x30 contains 0x10, so an AND with
// MB_ICONERROR alone would also match MB_ICONEXCLAMATION.
constexpr UINT MB_ICONERROR = 0x00000010;
constexpr UINT MB_ICONEXCLAMATION = 0x00000030;
constexpr UINT MB_ICONINFORMATION = 0x00000040;
constexpr int IDOK = 1;

// ---------------------------------------------------------------- clipboard and memory
constexpr UINT CF_TEXT = 1;
constexpr UINT CF_BITMAP = 2;
constexpr UINT CF_OEMTEXT = 7;
constexpr UINT CF_DIB = 8;
constexpr UINT CF_UNICODETEXT = 13;

constexpr UINT GMEM_FIXED = 0x0000;
// A moveable block's handle is not its address; GlobalLock gives the address. GMEM_FIXED is zero
// and cannot be tested with an AND, so test this bit instead.
constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_ZEROINIT = 0x0040;
constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
constexpr UINT GPTR = GMEM_FIXED | GMEM_ZEROINIT;

// ---------------------------------------------------------------- gdi32: bitmaps
#pragma pack(push, 2)
struct BITMAPFILEHEADER {
    // Packing to 2 puts bfSize at offset 2 and gives 2 + 4 + 2 + 2 + 4 = 14 bytes, as in a bitmap
    // file. With natural alignment it would move to offset 4 and the structure would grow to 16.
    WORD bfType;
    DWORD bfSize;
    WORD bfReserved1;
    WORD bfReserved2;
    DWORD bfOffBits;
};
#pragma pack(pop)

struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    // In a DIB a positive height means the bottom row comes first in memory, a negative one the
    // top row.
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};

struct RGBQUAD {
    // Blue comes first here, while a COLORREF keeps red in its lowest byte, so one cannot be
    // copied over the other.
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};

struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};

static_assert(sizeof(BITMAPFILEHEADER) == 14);
static_assert(sizeof(BITMAPINFOHEADER) == 40);

constexpr DWORD BI_RGB = 0;
constexpr UINT DIB_RGB_COLORS = 0;
constexpr DWORD SRCCOPY = 0x00CC0020;

// GetDeviceCaps: the display's resolution in dots per inch.
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;

// ---------------------------------------------------------------- user32
ATOM RegisterClassA(const WNDCLASSA* lpWndClass);
HWND CreateWindowExA(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle,
                     int X, int Y, int nWidth, int nHeight, HWND hWndParent, HMENU hMenu,
                     HINSTANCE hInstance, LPVOID lpParam);
BOOL DestroyWindow(HWND hWnd);
LRESULT DefWindowProcA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
// Turns a wanted client rectangle into the window rectangle in place; CreateWindowExA takes the
// outer size, frame included.
BOOL AdjustWindowRectEx(LPRECT lpRect, DWORD dwStyle, BOOL bMenu, DWORD dwExStyle);
BOOL GetClientRect(HWND hWnd, LPRECT lpRect);
BOOL GetWindowRect(HWND hWnd, LPRECT lpRect);
BOOL ClientToScreen(HWND hWnd, LPPOINT lpPoint);
BOOL ScreenToClient(HWND hWnd, LPPOINT lpPoint);
BOOL MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL bRepaint);
BOOL SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags);
BOOL InvalidateRect(HWND hWnd, const RECT* lpRect, BOOL bErase);
BOOL UpdateWindow(HWND hWnd);
// Pair with EndPaint when answering WM_PAINT: this call marks the area as painted, and without it
// the message keeps coming.
HDC BeginPaint(HWND hWnd, LPPAINTSTRUCT lpPaint);
BOOL EndPaint(HWND hWnd, const PAINTSTRUCT* lpPaint);
HDC GetDC(HWND hWnd);
int ReleaseDC(HWND hWnd, HDC hDC);
HWND SetCapture(HWND hWnd);
BOOL ReleaseCapture(void);
HWND GetCapture(void);
BOOL PeekMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg);
// In Win32 the result is zero for WM_QUIT and may be -1 on an error, so a loop should test for
// more than zero.
BOOL GetMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax);
BOOL TranslateMessage(const MSG* lpMsg);
LRESULT DispatchMessageA(const MSG* lpMsg);
int TranslateAcceleratorA(HWND hWnd, HACCEL hAccTable, LPMSG lpMsg);
BOOL WaitMessage(void);
BOOL PostMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
LRESULT SendMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int nExitCode);
HICON LoadIconA(HINSTANCE hInstance, LPCSTR lpIconName);
HCURSOR LoadCursorA(HINSTANCE hInstance, LPCSTR lpCursorName);
int MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType);
int FillRect(HDC hDC, const RECT* lprc, HBRUSH hbr);

// Returns the next viewer in the chain. Keep it, both to pass messages on and to give to
// ChangeClipboardChain when leaving.
HWND SetClipboardViewer(HWND hWndNewViewer);
BOOL ChangeClipboardChain(HWND hWndRemove, HWND hWndNewNext);
BOOL OpenClipboard(HWND hWndNewOwner);
BOOL CloseClipboard(void);
BOOL EmptyClipboard(void);
BOOL IsClipboardFormatAvailable(UINT format);
HANDLE GetClipboardData(UINT uFormat);
// On success the clipboard owns the memory and the caller must not free it; on failure it stays
// the caller's. A handle from GetClipboardData likewise stays the clipboard's.
HANDLE SetClipboardData(UINT uFormat, HANDLE hMem);
UINT RegisterClipboardFormatA(LPCSTR lpszFormat);

// ---------------------------------------------------------------- gdi32
HDC CreateDCA(LPCSTR driver, LPCSTR device, LPCSTR port, const void* devmode);
HDC CreateCompatibleDC(HDC hdc);
BOOL DeleteDC(HDC dc);
// The pixels returned through bits belong to the bitmap and last only until DeleteObject.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits,
                         HANDLE section, DWORD offset);
// Returns the object it replaces; select that one back before deleting the new one or its DC.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h);
BOOL DeleteObject(HGDIOBJ object);
BOOL BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop);
int GetDeviceCaps(HDC hdc, int index);

// ---------------------------------------------------------------- kernel32
HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes);
HGLOBAL GlobalFree(HGLOBAL hMem);
LPVOID GlobalLock(HGLOBAL hMem);
// Zero is also the normal result when the last lock is released, so it does not by itself mean
// failure.
BOOL GlobalUnlock(HGLOBAL hMem);
// May be more than was asked for, so the length of a text must come from its terminating zero,
// with this size as the limit.
SIZE_T GlobalSize(HGLOBAL hMem);
HMODULE GetModuleHandleA(LPCSTR lpModuleName);
DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size);
void Sleep(DWORD dwMilliseconds);

// ---------------------------------------------------------------- the program's entry
// Defined by the program; our main() (numora_winmain) calls it.
int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nShowCmd);

#endif // _WIN32
