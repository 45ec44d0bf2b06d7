// Exhausted memory while the window handles a copy is that line's outcome: the window shows
// nothing for it, answers the next copy and quits at once when asked. This test program's
// allocator refuses, while a test says so, every allocation above a size.
#include "platform/headless/headless.h"
#include "support/buildpaths.h"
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

TEST(MemoryExhaustion, InTheWindowShowsNothingForThatLineAndGoesOn)
{
    auto& desk = headless::reset();
    desk.setProgramPath(std::string(buildpaths::assetsDir) + "/numora");
    headless::Session program([] {
        static char commandLine[] = "";
        return WinMain(GetModuleHandleA(nullptr), nullptr, commandLine, SW_SHOWDEFAULT);
    });
    HWND window = desk.findWindow("Tesk");
    ASSERT_NE(window, nullptr);

    // A sum of 4 MB, and what the allocator lets the window take of it.
    std::string sum = "1";
    while (sum.size() < (std::size_t{4} << 20))
        sum += "+1";
    struct Row {
        const char* name;
        std::size_t largestAllowed;
        const char* next; // copied afterwards
        const char* shown;
    };
    const Row rows[] = {
        {"the copy and its line fit, the tree it compiles to does not", std::size_t{8} << 20,
         "6*7", "42"},
        {"not even the copy fits", std::size_t{1} << 20, "6*8", "48"},
    };
    int32_t row = 0; // the window's next row
    for (const Row& r : rows) {
        const char* name = r.name;
        desk.copyText(sum);
        largestAllowed = r.largestAllowed;
        const bool running = program.runUntilIdle();
        largestAllowed = SIZE_MAX;
        ASSERT_TRUE(running) << name;
        EXPECT_TRUE(desk.messageBoxes().empty()) << name;

        // The next copy is answered on the next row: the exhausted line printed nothing.
        desk.copyText(r.next);
        ASSERT_TRUE(program.runUntilIdle()) << name;
        desk.movePointerTo(window, 60, 4 + 8 * row + 3);
        desk.click(headless::Button::left);
        ASSERT_TRUE(program.runUntilIdle()) << name;
        EXPECT_EQ(desk.systemClipboard(), r.shown) << name;
        ++row;
    }
    desk.press(headless::Button::right);
    desk.release(headless::Button::right);
    EXPECT_FALSE(program.runUntilIdle()) << "a right click quits";
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_TRUE(desk.messageBoxes().empty());
}

} // namespace
} // namespace numora
