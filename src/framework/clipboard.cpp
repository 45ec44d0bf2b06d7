#include "framework/clipboard.h"

#include "util/error.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace numora {

void CClipboardViewer::startWatching(HWND hwnd, Callback callback)
{
    setHandle(hwnd);
    nextViewer = SetClipboardViewer(hwnd);
    // Only now: joining the chain notifies us at once, and the text already on the
    // clipboard is not meant to be evaluated.
    onChange = std::move(callback);
}

BOOL CClipboardViewer::stopWatching() { return ChangeClipboardChain(handle, nextViewer); }

bool CClipboardViewer::handleMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (hwnd != handle)
        return false;
    switch (msg) {
    case WM_CHANGECBCHAIN:
        if (reinterpret_cast<HWND>(wParam) == nextViewer)
            nextViewer = reinterpret_cast<HWND>(lParam);
        else if (nextViewer != nullptr)
            SendMessageA(nextViewer, WM_CHANGECBCHAIN, wParam, lParam);
        return true;
    case WM_DRAWCLIPBOARD:
        if (onChange)
            onChange();
        SendMessageA(nextViewer, WM_DRAWCLIPBOARD, 0, 0);
        return true;
    default:
        return false;
    }
}

namespace {

// The clipboard is one for the whole system, and other programs open it too: a clipboard
// manager or another viewer reads it at the very moment a change is announced, just when
// we want it. Where it is open elsewhere we try again for a moment (about a fifth of a
// second at the most) before giving up, so that neither a copy nor a click is lost to
// another program's brief look.
constexpr int openAttempts = 20;
constexpr DWORD openRetryMilliseconds = 10;

bool openClipboard()
{
    for (int attempt = 1;; ++attempt) {
        if (OpenClipboard(nullptr) != 0)
            return true;
        if (attempt == openAttempts)
            return false;
        Sleep(openRetryMilliseconds);
    }
}

// Keeps the clipboard open for one read or write and closes it on every way out. The
// normal path closes explicitly: closing after a write notifies the viewer chain, and
// that must not run inside a destructor.
class OpenedClipboard {
public:
    OpenedClipboard() : open_(openClipboard()) {}
    OpenedClipboard(const OpenedClipboard&) = delete;
    OpenedClipboard& operator=(const OpenedClipboard&) = delete;
    ~OpenedClipboard()
    {
        if (open_)
            CloseClipboard();
    }
    bool isOpen() const { return open_; }
    void close()
    {
        open_ = false;
        CloseClipboard();
    }

private:
    bool open_;
};

class LockedBlock {
public:
    explicit LockedBlock(HANDLE block) : block_(block), bytes_(GlobalLock(block)) {}
    LockedBlock(const LockedBlock&) = delete;
    LockedBlock& operator=(const LockedBlock&) = delete;
    ~LockedBlock()
    {
        if (bytes_ != nullptr)
            GlobalUnlock(block_);
    }
    void* bytes() const { return bytes_; }

private:
    HANDLE block_;
    void* bytes_;
};

// Bytes of the first line at bytes, which holds size bytes: up to the first CR, LF or zero
// byte, and at most keep.
std::ptrdiff_t firstLineLength(const char* bytes, std::ptrdiff_t size, std::size_t keep)
{
    const std::ptrdiff_t scanned =
        static_cast<std::ptrdiff_t>(std::min<std::size_t>(static_cast<std::size_t>(size), keep));
    for (std::ptrdiff_t i = 0; i < scanned; ++i) {
        const char c = bytes[i];
        if (c == '\r' || c == '\n' || c == '\0')
            return i;
    }
    return scanned;
}

// Password managers and other programs that copy secrets mark the copy for clipboard
// viewers and managers to leave alone. Any of these marks keeps the copy from being read:
// - ExcludeClipboardContentFromMonitorProcessing, by its presence;
// - Clipboard Viewer Ignore, the older mark, by its presence;
// - CanIncludeInClipboardHistory holding the DWORD 0. A value shorter than a DWORD, or
//   one its owner fails to give, counts as 0: a program that marks the copy at all may
//   be copying a secret, and a secret is better not shown than shown.
// markedSecret reads them while the clipboard is open.
// The marks' format numbers: registered names keep their numbers for the whole session,
// so they are asked for once, not on every copy.
struct SecretMarks {
    UINT exclude = RegisterClipboardFormatA("ExcludeClipboardContentFromMonitorProcessing");
    UINT viewerIgnore = RegisterClipboardFormatA("Clipboard Viewer Ignore");
    UINT history = RegisterClipboardFormatA("CanIncludeInClipboardHistory");
};

bool markedSecret()
{
    static const SecretMarks marks;
    for (const UINT mark : {marks.exclude, marks.viewerIgnore})
        if (mark != 0 && IsClipboardFormatAvailable(mark) != 0)
            return true;
    const UINT history = marks.history;
    if (history == 0 || IsClipboardFormatAvailable(history) == 0)
        return false;
    HANDLE block = GetClipboardData(history);
    if (block == nullptr || GlobalSize(block) < sizeof(DWORD))
        return true;
    LockedBlock locked(block);
    DWORD allowed = 0;
    if (locked.bytes() != nullptr)
        std::memcpy(&allowed, locked.bytes(), sizeof allowed);
    return allowed == 0;
}

} // namespace

Text getClipboardText(UINT format, std::size_t keep)
{
    if (IsClipboardFormatAvailable(format) == 0)
        return {};
    OpenedClipboard clipboard;
    if (!clipboard.isOpen() || markedSecret())
        return {};
    // No block for a format the clipboard offers: its owner promised the text for later
    // and failed to give it (it ended, or hung until the system gave up on it). Another
    // program's failure is no text here, as a refused conversion is on X11.
    HANDLE block = GetClipboardData(format);
    if (block == nullptr)
        return {};
    Text text;
    {
        LockedBlock locked(block);
        const auto* bytes = static_cast<const char*>(locked.bytes());
        if (bytes == nullptr)
            return {};
        // The block's last byte is the terminator; a text also ends at an earlier zero
        // byte, and a block of size 0 holds no text. Only the first line is taken.
        const auto size = static_cast<std::ptrdiff_t>(GlobalSize(block));
        const std::ptrdiff_t limit = size > 0 ? size - 1 : 0;
        const std::ptrdiff_t length = firstLineLength(bytes, limit, keep);
        checkRange(0, length, size, "clipboard");
        text.assign(bytes, static_cast<size_t>(length));
    }
    clipboard.close();
    return text;
}

bool setClipboardText(const Text& text, UINT format)
{
    OpenedClipboard clipboard;
    if (!clipboard.isOpen())
        return false;
    EmptyClipboard();
    HGLOBAL block = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, text.size() + 1);
    if (block == nullptr)
        throw std::bad_alloc();
    void* bytes = GlobalLock(block);
    if (bytes == nullptr) {
        GlobalFree(block);
        throw std::bad_alloc();
    }
    // The extra zero byte from GMEM_ZEROINIT terminates the text.
    std::memcpy(bytes, text.data(), text.size());
    GlobalUnlock(block);
    SetClipboardData(format, block); // the block belongs to the clipboard from here on
    clipboard.close();
    return true;
}

} // namespace numora
