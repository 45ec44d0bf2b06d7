// The generator against the reference MT19937 output.
#include "expression/rand.h"

#include <gtest/gtest.h>

#include <array>

namespace numora {
namespace {

// Checks the generator in layers: the raw 32-bit words after seeding by number or by key, then the
// ranges of the scaled draws, and last how many words a draw uses up. Each test seeds its
// generators first, because the sequence follows from the seed.
TEST(Rand, DefaultSeedGivesTheReferenceSequence)
{
    Rand r;
    r.seed(5489);
    EXPECT_EQ(r.word32(), 3499211612u);
    EXPECT_EQ(r.word32(), 581869302u);
    EXPECT_EQ(r.word32(), 3890346734u);
    // Three words are already drawn and this loop discards 9996, so the next one is the 10000th.
    for (int i = 4; i < 10000; ++i)
        r.word32();
    EXPECT_EQ(r.word32(), 4123659995u);
}

TEST(Rand, KeySeedingGivesTheReferenceSequence)
{
    const std::array<uint32_t, 4> key = {0x123, 0x234, 0x345, 0x456};
    Rand r;
    r.initStateFromKey(key, 4);
    const uint32_t expected[] = {1067595299u, 955945823u, 477289528u, 4107218783u, 4228976476u};
    for (uint32_t e : expected)
        EXPECT_EQ(r.word32(), e);
}

TEST(Rand, SeedUsesTheLow32Bits)
{
    Rand a, b;
    // The added part lies wholly above bit 31, so the low half is still 5489.
    a.seed(5489 + (int64_t{7} << 32));
    b.seed(5489);
    EXPECT_EQ(a.word32(), b.word32());
}

TEST(Rand, ScaledDrawsStayInRange)
{
    Rand r;
    r.seed(1);
    EXPECT_EQ(r.nextBelow(0), 0u);
    EXPECT_EQ(r.nextWithin(0), 0);
    for (int i = 0; i < 5000; ++i) {
        // The bound of nextBelow is excluded, which leaves only 0 here, while nextWithin includes
        // both ends.
        ASSERT_EQ(r.nextBelow(1), 0u);
        int32_t w = r.nextWithin(1);
        ASSERT_TRUE(w >= -1 && w <= 1);
        Real to = r.uniformTo(1.0L), around = r.uniformAround(1.0L);
        ASSERT_TRUE(to >= 0 && to <= 1);
        ASSERT_TRUE(around >= -1 && around <= 1);
        Real open = r.realOpen(), halfOpen = r.realHalfOpen(), r53 = r.real53();
        ASSERT_TRUE(open > 0 && open < 1);
        ASSERT_TRUE(halfOpen >= 0 && halfOpen < 1);
        ASSERT_TRUE(r53 >= 0 && r53 < 1);
        // A negative limit turns the range round, to run from -2 up to 0.
        Real negative = r.uniformTo(-2.0L);
        ASSERT_TRUE(negative <= 0 && negative >= -2);
    }
}

TEST(Rand, Real53ConsumesTwoWords)
{
    Rand a, b;
    a.seed(99);
    b.seed(99);
    a.real53();
    b.word32();
    b.word32();
    // The generators are compared by their next word, which both of them draw, so they stay in
    // step for the one-word check that follows.
    EXPECT_EQ(a.word32(), b.word32());
    a.realClosed();
    b.word32();
    EXPECT_EQ(a.word32(), b.word32());
}

} // namespace
} // namespace numora
