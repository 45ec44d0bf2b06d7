// The Session that runs a program on the headless desktop in turns with the test.
#include "support/session.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <utility>

namespace numora::headless {

Session::Session(std::function<int()> program) : desktop_(desktop())
{
    if (desktop_.driven())
        throw std::logic_error("headless: a Session already runs");
    desktop_.attach(this);
    // Held until programThread_ is set. The new thread blocks on the same mutex first, so the
    // program cannot reach programWaits before its thread id is known.
    std::unique_lock lock(mutex_);
    thread_ = std::thread([this, program = std::move(program)] {
        {
            std::unique_lock start(mutex_);
            turn_.wait(start, [this] { return programTurn_; });
        }
        int code = 0;
        std::exception_ptr error;
        try {
            code = program();
        } catch (...) {
            // An exception leaving the thread function would terminate the process, so it is kept
            // for runUntilIdle to raise on the test's thread.
            error = std::current_exception();
        }
        std::lock_guard end(mutex_);
        exitCode_ = code;
        error_ = error;
        done_ = true;
        // Ending also hands the turn back; otherwise giveTurn would wait forever.
        programTurn_ = false;
        turn_.notify_all();
    });
    programThread_ = thread_.get_id();
    lock.unlock();
    giveTurn();
}

void Session::giveTurn()
{
    std::unique_lock lock(mutex_);
    programTurn_ = true;
    turn_.notify_all();
    // Returns after park or after the program's end. In the second case the thread has nothing
    // left to do and is joined at once.
    turn_.wait(lock, [this] { return !programTurn_; });
    lock.unlock();
    if (done_)
        thread_.join();
}

bool Session::programWaits()
{
    // On the test's thread, parking would wait for a turn that only the test itself can give, so
    // the answer there is false.
    if (std::this_thread::get_id() != programThread_)
        return false;
    park();
    return true;
}

void Session::park()
{
    std::unique_lock lock(mutex_);
    programTurn_ = false;
    turn_.notify_all();
    turn_.wait(lock, [this] { return programTurn_; });
}

bool Session::runUntilIdle()
{
    if (!done_)
        giveTurn();
    // Exchanged for null so the error is raised once; later calls just return false.
    if (error_)
        std::rethrow_exception(std::exchange(error_, nullptr));
    return !done_;
}

int Session::exitCode() const
{
    if (!done_)
        throw std::logic_error("headless: the program still runs");
    return exitCode_;
}

Session::~Session()
{
    constexpr int closeRounds = 8;
    try {
        // Each round closes the windows and gives the program one turn, up to eight times. Errors
        // are caught because an exception must not leave a destructor.
        for (int round = 0; round < closeRounds && !done_; ++round) {
            desktop_.closeAllWindows();
            runUntilIdle();
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "headless: the program failed while closing: %s\n", error.what());
    }
    // Joining a thread that is still parked would hang, hence the abort.
    if (!done_) {
        std::fprintf(stderr, "headless: the program does not end when its windows close\n");
        std::abort();
    }
    if (thread_.joinable())
        thread_.join();
    // Detached only after the program's thread has been joined, so the driver stays in place for
    // as long as the program can wait on it.
    desktop_.attach(nullptr);
}

} // namespace numora::headless
