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

int writeOutput(const char* data, std::size_t size)
{
    while (size > 0) {
        const unsigned int count = size > INT_MAX ? INT_MAX : static_cast<unsigned int>(size);
        const int put = _write(outputFd, data, count);
        if (put < 0) {
            const DWORD reason = GetLastError();
            if (reason == ERROR_BROKEN_PIPE || reason == ERROR_NO_DATA)
                return EPIPE;
            return errno != 0 ? errno : EIO;
        }
        data += put;
        size -= static_cast<std::size_t>(put);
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
