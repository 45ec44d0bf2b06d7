// No exception crosses a function that the system calls back.
//
// The system calls the window procedure (and would call any other callback of ours) from
// its own code: DispatchMessageA, SendMessageA, or a message sent by another program and
// delivered while the loop waits. Those frames are not ours to unwind. The 32-bit MinGW
// runtime unwinds with DWARF tables that user32's frames do not have, so an exception
// that reaches them ends the program in std::terminate, with no "Error" box and no clean
// exit. So every such function runs its body through guardCallback: the first error is
// kept, the message loop ends at its next turn, and messageLoop raises the error again
// on our own side of the system, where WinMain's guard reports it.
#pragma once

#include <exception>

namespace numora {

// Keeps error unless one is kept already (the first error is the one reported; what
// follows it is usually its consequence) and wakes the message loop so that it ends.
void keepError(std::exception_ptr error) noexcept;
bool errorKept() noexcept;
// Raises the kept error; returns when none is kept. The error stays kept: while the
// guard reports it, the windows still stand and the system still calls them.
void raiseKeptError();
// A program starts with no error kept.
void forgetKeptError() noexcept;

// Runs body, the whole of a function that the system calls; no exception leaves it. When
// body raises, the error is kept and fallback gives the answer to the system. Once an
// error is kept, the program's own code is not run again from the system's side: every
// later call answers with fallback alone, whatever state the error left behind. fallback
// must not raise either; if it does, that error is kept (when it is the first) and the
// answer is a value-initialised one.
template <class Body, class Fallback>
auto guardCallback(Body&& body, Fallback&& fallback) noexcept -> decltype(fallback())
{
    try {
        if (!errorKept())
            return body();
    } catch (...) {
        keepError(std::current_exception());
    }
    try {
        return fallback();
    } catch (...) {
        keepError(std::current_exception());
    }
    return decltype(fallback()){};
}

} // namespace numora
