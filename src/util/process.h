// Settings every numora program makes first, before any arithmetic or output.
// Header-only, so that numora-calc still links nothing but the engine.
#pragma once

#include <cstdlib> // defines __GLIBC__ where it is the C library
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#ifdef _WIN32
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#endif

namespace numora {

inline void prepareProcess()
{
#if defined(__i386__) || defined(__x86_64__)
    // Real is the x87 extended format: round to nearest with the full 64-bit significand
    // and every exception masked. 32-bit Windows starts threads with a 53-bit precision
    // control, which would round every Real operation to double.
    const unsigned short extendedPrecision = 0x037F;
    __asm__ volatile("fldcw %0" : : "m"(extendedPrecision));
#endif
#ifdef _WIN32
    // Standard streams carry bytes as they are: no CR inserted before LF, no end of input
    // at a Ctrl-Z byte, so output is the same on every system.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
}

// Hands the memory the C library keeps freed back to the system, where it keeps any.
inline void giveFreeMemoryBack()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace numora
