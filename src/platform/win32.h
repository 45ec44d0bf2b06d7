// The Win32 calls, types and constants the program is written against.
//
// On Windows this is the system's own <windows.h>. Elsewhere it declares our own small
// subset of the Win32 API: exactly what the program calls, implemented in this folder
// (user32, gdi32, kernel32) on top of a Desktop (x11/ or headless/).
#pragma once

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else

#include <cstdint>

// ---------------------------------------------------------------- basic types
typedef unsigned char BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef uint32_t UINT;
typedef int BOOL;
typedef void* LPVOID;
typedef void* HANDLE;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t UINT_PTR;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef int32_t COLORREF;

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

#define NUMORA_DECLARE_HANDLE(name) \
    struct name##__ { int unused; };  \
    typedef struct name##__* name

NUMORA_DECLARE_HANDLE(HWND);
NUMORA_DECLARE_HANDLE(HDC);
NUMORA_DECLARE_HANDLE(HINSTANCE);
NUMORA_DECLARE_HANDLE(HBITMAP);
NUMORA_DECLARE_HANDLE(HGDIOBJ_);
typedef void* HGDIOBJ;
typedef HINSTANCE HMODULE;

// ---------------------------------------------------------------- gdi32: bitmaps
#pragma pack(push, 2)
struct BITMAPFILEHEADER {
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

HDC CreateDCA(LPCSTR driver, LPCSTR device, LPCSTR port, const void* devmode);
BOOL DeleteDC(HDC dc);
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits,
                         HANDLE section, DWORD offset);
BOOL DeleteObject(HGDIOBJ object);

// ---------------------------------------------------------------- kernel32
DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size);

#endif // _WIN32
