#include "calc/standardio.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <io.h>
#include <windows.h>
#else
#include <poll.h>
#include <unistd.h>
#endif

namespace numora {

namespace {

constexpr int inputFd = 0;
constexpr int outputFd = 1;

#ifndef _WIN32
// A descriptor left non-blocking by whoever started us: wait as a blocking one would.
void waitFor(int fd, short events)
{
    pollfd p{fd, events, 0};
    while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
    }
}
#endif

} // namespace

#ifdef _WIN32

ReadResult readInput(char* data, std::size_t room)
{
    const unsigned int count = room > INT_MAX ? INT_MAX : static_cast<unsigned int>(room);
    const int got = _read(inputFd, data, count);
    if (got >= 0)
        return {static_cast<std::size_t>(got), 0};
    return {0, errno != 0 ? errno : EIO};
}

bool inputWaiting() { return false; }

bool inputIsConsole() { return _isatty(inputFd) != 0; }

// The C runtime's _write loses the reason of some failures (Wine's calls a closed pipe
// EINVAL with no system error), so the bytes go to the system directly and the reason is
// put in the terms of errno here.
static int errnoOfWriteFailure(DWORD reason)
{
    switch (reason) {
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
    case ERROR_PIPE_NOT_CONNECTED:
        return EPIPE; // the reading end of the pipe is closed
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_ACCESS_DENIED:
        return EACCES;
    case ERROR_INVALID_HANDLE:
        return EBADF;
    default:
        return EIO;
    }
}

int writeOutput(const char* data, std::size_t size)
{
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(outputFd));
    if (handle == INVALID_HANDLE_VALUE)
        return EBADF;
    while (size > 0) {
        const DWORD count = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
        DWORD put = 0;
        if (!WriteFile(handle, data, count, &put, nullptr))
            return errnoOfWriteFailure(GetLastError());
        data += put;
        size -= put;
    }
    return 0;
}

int closeOutput() { return _close(outputFd) == 0 ? 0 : errno; }

#else

ReadResult readInput(char* data, std::size_t room)
{
    for (;;) {
        const ssize_t got = ::read(inputFd, data, room);
        if (got >= 0)
            return {static_cast<std::size_t>(got), 0};
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            waitFor(inputFd, POLLIN);
        else if (errno != EINTR)
            return {0, errno};
    }
}

bool inputWaiting()
{
    pollfd p{inputFd, POLLIN, 0};
    int ready;
    while ((ready = ::poll(&p, 1, 0)) < 0 && errno == EINTR) {
    }
    // The end of the input and an error also make a read return at once.
    return ready > 0;
}

bool inputIsConsole() { return false; }

int writeOutput(const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t put = ::write(outputFd, data, size);
        if (put >= 0) {
            data += put;
            size -= static_cast<std::size_t>(put);
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            waitFor(outputFd, POLLOUT);
        } else if (errno != EINTR) {
            return errno;
        }
    }
    return 0;
}

// Not retried on EINTR: on Linux the descriptor is closed by then.
int closeOutput() { return ::close(outputFd) == 0 || errno == EINTR ? 0 : errno; }

#endif

void writeMessage(const std::string& message)
{
    std::fwrite(message.data(), 1, message.size(), stderr);
    std::fflush(stderr);
}

bool readerHasGone(int error) { return error == EPIPE; }

std::string describeError(int error) { return std::strerror(error); }

} // namespace numora
