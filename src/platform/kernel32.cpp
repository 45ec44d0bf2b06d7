// kernel32 of our Win32 subset: global memory blocks and the program module.
#include "platform/core.h"
#include "platform/subset.h"
#include "platform/win32.h"

#include <chrono>
#include <cstring>
#include <thread>

using namespace numora::platform;

namespace {

// Blocks asked for without GMEM_ZEROINIT get a fill pattern, so code that forgets the
// flag shows up instead of working by luck.
constexpr unsigned char uninitializedByte = 0xCD;

} // namespace

HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes)
{
    return newGlobalBlock(dwBytes, (uFlags & GMEM_ZEROINIT) ? 0 : uninitializedByte);
}

HGLOBAL GlobalFree(HGLOBAL hMem)
{
    GlobalBlock* block = registry().find<GlobalBlock>(hMem);
    if (!block || block->heldByClipboard)
        return hMem; // failure: the handle comes back
    registry().remove<GlobalBlock>(hMem);
    return nullptr;
}

LPVOID GlobalLock(HGLOBAL hMem)
{
    GlobalBlock* block = registry().find<GlobalBlock>(hMem);
    if (!block)
        return nullptr;
    ++block->locks;
    return block->bytes.data();
}

BOOL GlobalUnlock(HGLOBAL hMem)
{
    GlobalBlock* block = registry().find<GlobalBlock>(hMem);
    if (!block || block->locks == 0)
        return FALSE;
    --block->locks;
    return block->locks > 0 ? TRUE : FALSE; // still locked
}

SIZE_T GlobalSize(HGLOBAL hMem)
{
    GlobalBlock* block = registry().find<GlobalBlock>(hMem);
    return block ? block->size : 0;
}

HMODULE GetModuleHandleA(LPCSTR lpModuleName)
{
    if (lpModuleName)
        return nullptr; // no other modules are loaded
    return programModule();
}

DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size)
{
    if (!buffer || size == 0)
        return 0;
    if (module && module != GetModuleHandleA(nullptr))
        return 0;
    Desktop* desktop = currentDesktop();
    std::string path = desktop ? desktop->programPath() : executablePath();
    if (path.size() >= size) {
        std::memcpy(buffer, path.data(), size - 1);
        buffer[size - 1] = '\0';
        return size; // truncated, still terminated
    }
    std::memcpy(buffer, path.data(), path.size());
    buffer[path.size()] = '\0';
    return static_cast<DWORD>(path.size());
}

void Sleep(DWORD dwMilliseconds)
{
    if (Desktop* desktop = currentDesktop()) {
        desktop->pause(dwMilliseconds);
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(dwMilliseconds));
}
