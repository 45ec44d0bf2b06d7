// The ChainViewer: another program's window in the clipboard viewer chain.
#include "support/chain_viewer.h"

#include <cstring>
#include <stdexcept>

namespace numora::headless {

namespace {
// The registration and the creation below both use this name, so they must stay the same string.
constexpr const char* chainViewerClass = "NumoraChainViewer";
}

// Maps each window to its object, because the static windowProc has no this pointer. The table is
// created on first use and shared by all viewers.
std::map<HWND, ChainViewer*>& ChainViewer::viewers()
{
    static std::map<HWND, ChainViewer*> table;
    return table;
}

ChainViewer::ChainViewer()
{
    WNDCLASSA c{};
    c.lpfnWndProc = windowProc;
    c.lpszClassName = chainViewerClass;
    RegisterClassA(&c); // already registered in this subset: fine
    // Passes this as the creation parameter; windowProc picks it up from WM_NCCREATE and enters it
    // in the table.
    handle_ = CreateWindowExA(0, chainViewerClass, "viewer", WS_POPUP, 0, 0, 0, 0, nullptr,
                              nullptr, nullptr, this);
    if (!handle_)
        throw std::runtime_error("headless: cannot create a chain viewer window");
}

ChainViewer::~ChainViewer()
{
    // The order matters: the chain is left while the window still exists, and the table entry goes
    // last so messages sent during DestroyWindow still find the object.
    if (joined_)
        leave();
    DestroyWindow(handle_);
    viewers().erase(handle_);
}

void ChainViewer::join()
{
    joined_ = true;
    next_ = SetClipboardViewer(handle_);
}

void ChainViewer::leave()
{
    ChangeClipboardChain(handle_, next_);
    joined_ = false;
}

LRESULT CALLBACK ChainViewer::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTA*>(lParam);
        // Stored before the lookup below, so this message and later ones reach the object.
        // WM_NCCREATE itself still ends in DefWindowProcA, whose result lets the creation go on.
        viewers()[window] = static_cast<ChainViewer*>(create->lpCreateParams);
    }
    auto it = viewers().find(window);
    if (it == viewers().end())
        return DefWindowProcA(window, message, wParam, lParam);
    ChainViewer& self = *it->second;
    switch (message) {
    case WM_DRAWCLIPBOARD: {
        // Stays empty when no text could be read, which keeps "no text" apart from an empty
        // string.
        std::optional<std::string> text;
        if (IsClipboardFormatAvailable(CF_TEXT) && OpenClipboard(window)) {
            HANDLE data = GetClipboardData(CF_TEXT);
            if (const auto* bytes = static_cast<const char*>(GlobalLock(data))) {
                // The text ends at the first NUL or at the end of the block, whichever comes
                // first.
                text = std::string(bytes, strnlen(bytes, GlobalSize(data)));
                GlobalUnlock(data);
            }
            CloseClipboard();
        }
        self.seen_.push_back(text);
        // Passed on only after CloseClipboard, so the next viewer can open the clipboard in its
        // turn.
        SendMessageA(self.next_, WM_DRAWCLIPBOARD, 0, 0);
        return 0;
    }
    case WM_CHANGECBCHAIN: {
        auto removed = reinterpret_cast<HWND>(wParam);
        auto next = reinterpret_cast<HWND>(lParam);
        self.changes_.emplace_back(removed, next);
        // With the chain this, B, C, the departure of B arrives as (B, C): next_ becomes C and the
        // message stops here. Any other departure is passed down the chain.
        if (removed == self.next_)
            self.next_ = next;
        else if (self.next_)
            SendMessageA(self.next_, WM_CHANGECBCHAIN, wParam, lParam);
        return 0;
    }
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

} // namespace numora::headless
