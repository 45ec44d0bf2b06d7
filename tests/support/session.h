// Runs a program (WinMain, or any function that runs a message loop) against the
// installed headless desktop, in turns with the test:
//
//   auto& desk = numora::headless::reset();
//   numora::headless::Session program([] { return WinMain(GetModuleHandleA(nullptr),
//                                                           nullptr, (LPSTR)"", SW_SHOWDEFAULT); });
//   desk.copyText("2*(3+4)");            // another program copies
//   program.runUntilIdle();               // the program reacts, then waits again
#pragma once

#include "platform/headless/headless.h"

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace numora::headless {

// The program runs on a thread of its own, but strictly in turns with the test: whenever
// it waits for events with none left, the test goes on.
class Session final : private Driver {
public:
    // Starts the program and returns once it waits for events or has ended.
    // std::logic_error when a program is driven on the desktop already.
    explicit Session(std::function<int()> program);
    // A program still running is asked to close its windows; one that still does not end
    // is a broken program, and the process aborts with a message rather than hang.
    ~Session() override;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Lets the program handle everything the test did, until it waits again or ends.
    // Returns whether it is still running. An exception that escaped the program is
    // raised here.
    bool runUntilIdle();
    bool finished() const { return done_; }
    // The program's result; std::logic_error while it runs.
    int exitCode() const;

private:
    bool programWaits() override;
    void park(); // on the program's thread: the test's turn until runUntilIdle
    void giveTurn(); // on the test's thread: the program's turn until it waits or ends

    HeadlessDesktop& desktop_;
    std::mutex mutex_;
    std::condition_variable turn_;
    bool programTurn_ = false;
    bool done_ = false;
    int exitCode_ = 0;
    std::exception_ptr error_;
    std::thread thread_;
    std::thread::id programThread_;
};

} // namespace numora::headless
