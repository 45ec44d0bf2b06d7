#include "framework/callback.h"

#include "platform/win32.h"

#include <utility>

namespace numora {

namespace {

// The program's message loop and all its window procedures run on one thread.
std::exception_ptr& keptError()
{
    static std::exception_ptr error;
    return error;
}

} // namespace

void keepError(std::exception_ptr error) noexcept
{
    if (keptError() != nullptr)
        return;
    keptError() = std::move(error);
    // The error may have arisen in a message that the system delivered while the loop
    // waits (one sent by another program): a message of no window's own ends that wait.
    // Where the post fails the loop still ends at its next message.
    try {
        PostMessageA(nullptr, WM_NULL, 0, 0);
    } catch (...) {
    }
}

bool errorKept() noexcept { return keptError() != nullptr; }

void raiseKeptError()
{
    if (keptError() != nullptr)
        std::rethrow_exception(keptError());
}

void forgetKeptError() noexcept { keptError() = nullptr; }

} // namespace numora
