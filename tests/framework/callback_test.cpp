// The guard that every function the system calls back runs through: no exception leaves
// it, the first error is kept, and nothing of the program runs after it.
#include "framework/callback.h"
#include "framework/window.h"
#include "platform/headless/headless.h"
#include "util/error.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace numora {
namespace {

// The window procedure says so in its type: the compiler holds every caller to it.
static_assert(noexcept(windowProc(nullptr, 0, 0, 0)));

class Guard : public ::testing::Test {
protected:
    void SetUp() override
    {
        headless::reset();
        forgetKeptError();
    }
    void TearDown() override { forgetKeptError(); }

    // The message of the kept error, or "" when none is kept.
    static std::string keptMessage()
    {
        try {
            raiseKeptError();
        } catch (const std::exception& error) {
            return error.what();
        }
        return "";
    }
};

TEST_F(Guard, AnErrorIsKeptAndTheFallbackAnswers)
{
    int bodies = 0;
    const auto raising = [&]() -> long {
        ++bodies;
        throw AssertionError("probe", "first");
    };
    long answer = 0;
    EXPECT_NO_THROW(answer = guardCallback(raising, [] { return 7L; }));
    EXPECT_EQ(answer, 7);
    EXPECT_TRUE(errorKept());
    EXPECT_EQ(keptMessage(), AssertionError("probe", "first").what());
    EXPECT_EQ(keptMessage(), AssertionError("probe", "first").what()) << "it stays kept";

    // Nothing of the program runs after the error, and a later error does not replace it.
    EXPECT_EQ(guardCallback(raising, [] { return 8L; }), 8);
    EXPECT_EQ(bodies, 1);
    keepError(std::make_exception_ptr(std::runtime_error("second")));
    EXPECT_EQ(keptMessage(), AssertionError("probe", "first").what());
}

TEST_F(Guard, WithoutAnErrorTheBodyAnswers)
{
    int fallbacks = 0;
    EXPECT_EQ(guardCallback([] { return 3; }, [&] { return ++fallbacks; }), 3);
    EXPECT_EQ(fallbacks, 0);
    EXPECT_FALSE(errorKept());
    EXPECT_NO_THROW(raiseKeptError());
}

TEST_F(Guard, AFallbackThatRaisesAnswersZero)
{
    const auto raising = [](const char* what) {
        return [what]() -> int { throw std::runtime_error(what); };
    };
    EXPECT_EQ(guardCallback(raising("body"), raising("fallback")), 0);
    EXPECT_EQ(keptMessage(), "body");
    forgetKeptError();
    EXPECT_EQ(guardCallback([] { return 5; }, raising("unused")), 5);
    EXPECT_EQ(guardCallback([]() -> int { throw 42; }, raising("fallback")), 0);
    EXPECT_TRUE(errorKept()) << "an error of any type is kept";
    EXPECT_THROW(raiseKeptError(), int);
}

TEST_F(Guard, KeepingAnErrorWakesTheMessageLoop)
{
    MSG message{};
    ASSERT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    keepError(std::make_exception_ptr(std::runtime_error("raised")));
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, WM_NULL);
    EXPECT_EQ(message.hwnd, nullptr) << "a message of no window";
    keepError(std::make_exception_ptr(std::runtime_error("again")));
    EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) << "only the first wakes it";
}

} // namespace
} // namespace numora
