// The clipboard of our Win32 subset: formats held in global blocks, the open/close
// protocol, and the viewer chain. Text that another program copied comes from the
// desktop's system clipboard and is offered as CF_TEXT; what the program writes goes
// back to the desktop when the clipboard is closed. Builds on the core alone: it hears
// of other programs' changes and of ending windows from the core.
#include "platform/core.h"
#include "platform/subset.h"
#include "platform/win32.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <string>

using namespace numora::platform;

namespace {

struct ClipboardState : Extension {
    bool open = false;
    HWND openWindow = nullptr;
    bool changed = false; // written since it was opened
    // The contents belong to another program (the desktop's clipboard); formats then
    // only caches the block handed out for its text.
    bool external = true;
    std::map<UINT, HGLOBAL> formats;
    std::optional<std::optional<std::string>> externalText; // cached until the next change
    HWND viewer = nullptr; // head of the viewer chain

    void clipboardChangedElsewhere() override;
    // A window that dies with the clipboard open leaves it closed.
    void windowDestroyed(HWND window) override
    {
        if (open && openWindow == window) {
            open = false;
            openWindow = nullptr;
        }
    }
};

ClipboardState& clipboard() { return extension<ClipboardState>(); }

// Registered formats are the system's, not one desktop's: their numbers hold for the
// whole run, as they hold for a Windows session, so the table outlives installDesktop.
// Names are told apart without regard to case; numbers run from 0xC000 to 0xFFFF.
constexpr UINT firstRegisteredFormat = 0xC000;
constexpr UINT lastRegisteredFormat = 0xFFFF;
constexpr std::size_t maxFormatName = 255;

std::map<std::string, UINT>& registeredFormats()
{
    static std::map<std::string, UINT> formats;
    return formats;
}

void releaseBlocks()
{
    for (auto& [format, handle] : clipboard().formats)
        registry().remove<GlobalBlock>(handle);
    clipboard().formats.clear();
}

// Another program's text as the program may use it: its first line, ended by CR or LF,
// and of a longer line no more than clipboardLineKept bytes. Nothing after that is kept,
// so a copy of any size costs at most that much memory.
void keepFirstLine(std::optional<std::string>& text)
{
    if (!text)
        return;
    std::size_t end = std::min(text->find_first_of("\r\n"), clipboardLineKept);
    if (end < text->size()) {
        text->resize(end);
        text->shrink_to_fit();
    }
}

const std::optional<std::string>& externalText()
{
    ClipboardState& c = clipboard();
    if (!c.externalText) {
        Desktop* desktop = currentDesktop();
        c.externalText = desktop ? desktop->clipboardText() : std::nullopt;
        keepFirstLine(*c.externalText);
    }
    return *c.externalText;
}

// Once the program has read another program's text, the copy taken in is not kept: the
// next reader takes it in afresh. A long first line is then not held until the next change.
void forgetExternalText()
{
    ClipboardState& c = clipboard();
    if (!c.external)
        return;
    releaseBlocks();
    c.externalText.reset();
}

HGLOBAL holdText(const std::string& text)
{
    HGLOBAL handle = newGlobalBlock(text.size() + 1, 0);
    GlobalBlock* block = registry().find<GlobalBlock>(handle);
    if (!block)
        return nullptr;
    std::copy(text.begin(), text.end(), block->bytes.begin());
    block->heldByClipboard = true;
    return handle;
}

// CF_TEXT is a zero-terminated string: what other programs get is the block's bytes up
// to the first zero.
std::optional<std::string> localText()
{
    auto it = clipboard().formats.find(CF_TEXT);
    if (it == clipboard().formats.end())
        return std::nullopt;
    GlobalBlock* block = registry().find<GlobalBlock>(it->second);
    if (!block)
        return std::nullopt;
    auto begin = block->bytes.begin();
    auto end = begin + static_cast<std::ptrdiff_t>(block->size);
    return std::string(begin, std::find(begin, end, '\0'));
}

// The program writes on top of another program's contents: keep their text, as Win32
// keeps the formats that are not replaced.
void takeOverContents()
{
    ClipboardState& c = clipboard();
    if (!c.external)
        return;
    std::optional<std::string> text = externalText();
    releaseBlocks();
    c.external = false;
    if (text)
        if (HGLOBAL handle = holdText(*text))
            c.formats[CF_TEXT] = handle;
}

void notifyViewers()
{
    if (HWND head = clipboard().viewer)
        sendMessage(head, WM_DRAWCLIPBOARD, 0, 0);
}

// The viewers are told last: their window procedures may do anything, so nothing here is
// touched after them.
void ClipboardState::clipboardChangedElsewhere()
{
    releaseBlocks();
    external = true;
    externalText.reset();
    notifyViewers();
}

} // namespace

namespace numora::platform {

std::optional<std::vector<unsigned char>> clipboardBlock(UINT format)
{
    ClipboardState& c = clipboard();
    auto it = c.formats.find(format);
    if (c.external || it == c.formats.end())
        return std::nullopt;
    GlobalBlock* block = registry().find<GlobalBlock>(it->second);
    if (!block)
        return std::nullopt;
    return std::vector<unsigned char>(block->bytes.begin(),
                                      block->bytes.begin() + static_cast<std::ptrdiff_t>(block->size));
}

HWND clipboardViewer() { return clipboard().viewer; }

} // namespace numora::platform

BOOL OpenClipboard(HWND hWndNewOwner)
{
    ClipboardState& c = clipboard();
    if (c.open || (hWndNewOwner && !findWindow(hWndNewOwner)))
        return FALSE;
    c.open = true;
    c.openWindow = hWndNewOwner;
    c.changed = false;
    return TRUE;
}

// The viewers hear of the program's own write here, synchronously, once the clipboard is
// closed again so that they can read it.
BOOL CloseClipboard(void)
{
    ClipboardState& c = clipboard();
    if (!c.open)
        return FALSE;
    c.open = false;
    c.openWindow = nullptr;
    if (!c.changed) {
        forgetExternalText();
        return TRUE;
    }
    c.changed = false;
    if (Desktop* desktop = currentDesktop())
        desktop->publishClipboard(localText());
    notifyViewers();
    return TRUE;
}

BOOL EmptyClipboard(void)
{
    ClipboardState& c = clipboard();
    if (!c.open)
        return FALSE;
    releaseBlocks();
    c.external = false;
    c.externalText.reset();
    c.changed = true;
    return TRUE;
}

// Another program's copy comes from the desktop as text alone and offers no registered
// format: what must not reach the program (a copy marked secret) the desktop reports as no
// text at all.
BOOL IsClipboardFormatAvailable(UINT format)
{
    ClipboardState& c = clipboard();
    if (c.external)
        return format == CF_TEXT && externalText() ? TRUE : FALSE;
    return c.formats.count(format) ? TRUE : FALSE;
}

HANDLE GetClipboardData(UINT uFormat)
{
    ClipboardState& c = clipboard();
    if (!c.open)
        return nullptr;
    auto it = c.formats.find(uFormat);
    if (it != c.formats.end())
        return it->second;
    if (!c.external || uFormat != CF_TEXT || !externalText())
        return nullptr;
    HGLOBAL handle = holdText(*externalText());
    if (handle)
        c.formats[CF_TEXT] = handle;
    return handle;
}

HANDLE SetClipboardData(UINT uFormat, HANDLE hMem)
{
    ClipboardState& c = clipboard();
    if (!c.open || uFormat == 0)
        return nullptr;
    GlobalBlock* block = registry().find<GlobalBlock>(hMem);
    if (hMem && !block)
        return nullptr;
    auto it = c.formats.find(uFormat);
    if (block && block->heldByClipboard)
        return it != c.formats.end() && it->second == hMem ? hMem : nullptr;
    takeOverContents();
    it = c.formats.find(uFormat);
    if (it != c.formats.end())
        registry().remove<GlobalBlock>(it->second);
    // A NULL block promises the data later; nothing here renders it, so it stays empty.
    c.formats[uFormat] = hMem;
    if (block)
        block->heldByClipboard = true;
    c.changed = true;
    return hMem;
}

// The same number for the same name in any case; 0 for no name, for a name longer than an
// atom holds, and once the numbers run out.
UINT RegisterClipboardFormatA(LPCSTR lpszFormat)
{
    if (!lpszFormat || *lpszFormat == '\0')
        return 0;
    std::string name(lpszFormat);
    if (name.size() > maxFormatName)
        return 0;
    for (char& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::map<std::string, UINT>& formats = registeredFormats();
    if (auto it = formats.find(name); it != formats.end())
        return it->second;
    const UINT format = firstRegisteredFormat + static_cast<UINT>(formats.size());
    if (format > lastRegisteredFormat)
        return 0;
    formats.emplace(std::move(name), format);
    return format;
}

// A new viewer is told of the current contents at once, as Win32 does.
HWND SetClipboardViewer(HWND hWndNewViewer)
{
    if (!findWindow(hWndNewViewer))
        return nullptr;
    ClipboardState& c = clipboard();
    HWND previous = c.viewer;
    c.viewer = hWndNewViewer;
    sendMessage(hWndNewViewer, WM_DRAWCLIPBOARD, 0, 0);
    return previous;
}

BOOL ChangeClipboardChain(HWND hWndRemove, HWND hWndNewNext)
{
    ClipboardState& c = clipboard();
    if (hWndRemove && hWndRemove == c.viewer) {
        c.viewer = hWndNewNext; // no other viewer points at the head
        return TRUE;
    }
    if (!findWindow(hWndRemove))
        return FALSE;
    if (!c.viewer)
        return TRUE;
    return sendMessage(c.viewer, WM_CHANGECBCHAIN, reinterpret_cast<WPARAM>(hWndRemove),
                       reinterpret_cast<LPARAM>(hWndNewNext))
               ? TRUE
               : FALSE;
}
