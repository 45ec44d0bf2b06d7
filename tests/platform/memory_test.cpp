// Global memory blocks.
#include "recorder.h"

namespace numora::test {
namespace {

using MemoryTest = PlatformTest;

// These tests take global memory blocks through allocation, locking and freeing, and read the
// program's path as set on the desktop. Each block is followed by its handle: GlobalLock turns it
// into a pointer, GlobalUnlock counts back, and after GlobalFree its size reads as 0.
TEST_F(MemoryTest, BlocksHaveTheirSizeAndZeroInitWhenAsked)
{
    struct Row {
        UINT flags;
        SIZE_T size;
        bool zeroed;
    };
    // A size of 0 still has to give a block that can be locked.
    const Row rows[] = {
        {GMEM_FIXED | GMEM_ZEROINIT, 4, true}, {GHND, 100, true},
        {GMEM_FIXED, 16, false},               {GMEM_FIXED | GMEM_ZEROINIT, 0, true},
    };
    for (const Row& row : rows) {
        HGLOBAL block = GlobalAlloc(row.flags, row.size);
        ASSERT_NE(block, nullptr) << row.flags << "/" << row.size;
        EXPECT_EQ(GlobalSize(block), row.size) << row.flags << "/" << row.size;
        auto* bytes = static_cast<unsigned char*>(GlobalLock(block));
        ASSERT_NE(bytes, nullptr) << row.flags << "/" << row.size;
        if (row.zeroed) {
            EXPECT_EQ(std::count(bytes, bytes + row.size, 0), static_cast<long>(row.size))
                << row.flags << "/" << row.size;
        } else {
            // Stricter than Win32, which leaves such contents undefined: not one of the 16 bytes
            // may be zero.
            EXPECT_EQ(std::count(bytes, bytes + row.size, 0), 0) << "no accidental zeros";
        }
        EXPECT_FALSE(GlobalUnlock(block)) << "unlocked";
        EXPECT_EQ(GlobalFree(block), nullptr);
        EXPECT_EQ(GlobalSize(block), 0u) << "freed";
    }
    EXPECT_EQ(GlobalAlloc(GMEM_FIXED, SIZE_T{1} << 40), nullptr);
}

TEST_F(MemoryTest, LocksAreCounted)
{
    HGLOBAL block = GlobalAlloc(GHND, 8);
    GlobalLock(block);
    GlobalLock(block);
    // True while a lock remains: of two locks, the first unlock leaves one and the second leaves
    // none.
    EXPECT_TRUE(GlobalUnlock(block));
    EXPECT_FALSE(GlobalUnlock(block));
    EXPECT_FALSE(GlobalUnlock(block)) << "not locked any more";
}

TEST_F(MemoryTest, ModulePathComesFromTheDesktop)
{
    desk->setProgramPath("/opt/numora/numora");
    char buffer[64];
    EXPECT_EQ(GetModuleFileNameA(nullptr, buffer, sizeof buffer), 18u);
    EXPECT_STREQ(buffer, "/opt/numora/numora");
    // A full buffer returns its own size: 5 bytes hold "/opt" and the terminator, whereas 18 above
    // excludes the terminator.
    EXPECT_EQ(GetModuleFileNameA(nullptr, buffer, 5), 5u) << "truncated";
    EXPECT_STREQ(buffer, "/opt");
}

} // namespace
} // namespace numora::test
