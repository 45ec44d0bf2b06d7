// The objects behind the handles of our Win32 subset, and the registry that checks every
// handle a caller passes in: an unknown or stale handle is refused, never dereferenced.
// Handles are serial numbers, not addresses, and are never reused within a process, so a
// handle kept past its object's end cannot reach a newer object. These belong to the
// core (core.h), which holds the one registry.
#pragma once

#include "platform/desktop.h"
#include "platform/win32.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace numora::platform {

struct Object {
    virtual ~Object() = default;
};

struct GdiObject : Object {};

struct DibSection : GdiObject {
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;
    bool topDown = false;
    std::vector<unsigned char> bits;
    HDC selectedInto = nullptr;
};

// The 1 × 1 bitmap every memory DC starts with; selecting it back deselects a DIB.
struct StockBitmap : GdiObject {};

// Icons and cursors of the system.
struct StockResource : Object {};

// The program's own icon, its resource 1 (numora.rc on Windows; icon_data.h here).
struct ProgramIcon : Object {
    std::vector<IconImage> images;
};

struct ModuleObject : Object {};

enum class DcKind { display, memory, window };

struct DeviceContext : Object {
    DcKind kind = DcKind::display;
    HBITMAP selected = nullptr; // memory DCs: the DIB drawn on, or none
    HWND window = nullptr;      // window DCs: whose client pixels are drawn on
    bool ownDC = false;         // CS_OWNDC: lives as long as the window
    bool paintClip = false;     // between BeginPaint and EndPaint: clipped to clip
    RECT clip{};
};

struct GlobalBlock : Object {
    std::vector<unsigned char> bytes; // at least one byte, so a lock always has an address
    size_t size = 0;
    unsigned locks = 0;
    bool heldByClipboard = false; // the clipboard owns it; the program may not free it
};

struct Window : Object {
    HWND handle = nullptr;
    std::string className;
    UINT classStyle = 0;
    HBRUSH background = nullptr;
    WNDPROC proc = nullptr;
    std::string title;
    DWORD style = 0;
    DWORD exStyle = 0;
    HWND parent = nullptr;
    HMENU menu = nullptr;
    HINSTANCE instance = nullptr;
    bool destroying = false;

    // Geometry in screen pixels: the outer rectangle and the frame around the client.
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    FrameInsets frame;

    NativeWindow native = 0;
    bool visible = false;
    bool topmost = false;

    // The client area's picture, rows top down, 0x00RRGGBB; dirty until presented.
    std::vector<uint32_t> pixels;
    int32_t pixelWidth = 0;
    int32_t pixelHeight = 0;
    bool dirty = false;

    // The update region, kept as one bounding rectangle.
    bool updatePending = false;
    bool erasePending = false;
    RECT update{};

    HDC ownDC = nullptr;
    std::vector<HDC> dcs; // every live DC drawing on this window

    int32_t clientWidth() const { return pixelWidth; }
    int32_t clientHeight() const { return pixelHeight; }
    int32_t clientX() const { return x + frame.left; }
    int32_t clientY() const { return y + frame.top; }
};

class Registry {
public:
    void* add(std::unique_ptr<Object> object);
    template <class T> T* find(const void* handle) const
    {
        auto it = objects_.find(reinterpret_cast<std::uintptr_t>(handle));
        return it == objects_.end() ? nullptr : dynamic_cast<T*>(it->second.get());
    }
    template <class T> bool remove(const void* handle)
    {
        if (!find<T>(handle))
            return false;
        objects_.erase(reinterpret_cast<std::uintptr_t>(handle));
        return true;
    }

private:
    std::unordered_map<std::uintptr_t, std::unique_ptr<Object>> objects_;
};

template <class H> H toHandle(void* key) { return static_cast<H>(key); }

} // namespace numora::platform
