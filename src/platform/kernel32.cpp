// kernel32 of our Win32 subset.
#include "platform/win32.h"
#include "platform/objects.h"

#include <cstring>
#include <unistd.h>

namespace numora::platform {

Registry& registry()
{
    static Registry instance;
    return instance;
}

} // namespace numora::platform

DWORD GetModuleFileNameA(HMODULE, LPSTR buffer, DWORD size)
{
    if (!buffer || size == 0)
        return 0;
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n < 0)
        n = 0;
    size_t length = static_cast<size_t>(n);
    if (length >= size)
        length = size - 1; // truncated, still terminated
    std::memcpy(buffer, path, length);
    buffer[length] = '\0';
    return static_cast<DWORD>(length);
}
