// Exhausted memory while the window handles a copy reaches the program's one error guard,
// as every other error does: the "Error" box names it and the program ends. This test
// program's allocator refuses, while a test says so, every allocation above a size.
#include "platform/headless/headless.h"
#include "support/session.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>

namespace {
std::atomic<std::size_t> largestAllowed{SIZE_MAX};
}

// Out of line, so that the compiler pairs every new with this delete and not with free.
[[gnu::noinline]] void* operator new(std::size_t size)
{
    if (size > largestAllowed.load(std::memory_order_relaxed))
        throw std::bad_alloc();
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace numora {
namespace {

TEST(MemoryExhaustion, InTheWindowReachesTheErrorGuard)
{
    auto& desk = headless::reset();
    desk.setProgramPath(NUMORA_ASSETS_DIR "/numora");
    headless::Session program([] {
        static char commandLine[] = "";
        return WinMain(GetModuleHandleA(nullptr), nullptr, commandLine, SW_SHOWDEFAULT);
    });
    ASSERT_NE(desk.findWindow("Tesk"), nullptr);

    // A sum of 4 MB: the copy and its line fit, the tree it compiles to does not.
    std::string sum = "1";
    while (sum.size() < (std::size_t{4} << 20))
        sum += "+1";
    desk.copyText(sum);
    largestAllowed = std::size_t{8} << 20;
    const bool running = program.runUntilIdle();
    largestAllowed = SIZE_MAX;

    EXPECT_FALSE(running) << "the program ends after the error box";
    ASSERT_EQ(desk.messageBoxes().size(), 1u);
    EXPECT_EQ(desk.messageBoxes()[0].caption, "Error");
    EXPECT_EQ(desk.messageBoxes()[0].text, std::bad_alloc().what());
}

} // namespace
} // namespace numora
