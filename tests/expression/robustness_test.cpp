// Hostile and huge lines: each either evaluates right or does not compile, and the
// process survives.
#include "engine_fixture.h"

#include <string>

namespace numora::testing {
namespace {

std::string repeat(const std::string& piece, std::size_t times)
{
    std::string s;
    s.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        s += piece;
    return s;
}

class RobustnessTest : public EngineTest {};

TEST_F(RobustnessTest, DeepBracketsAndPrefixChains)
{
    EXPECT_EQ(show(repeat("(", 100000) + "1" + repeat(")", 100000)), "1");
    EXPECT_EQ(show(repeat("- ", 100000) + "1"), "1");
    EXPECT_EQ(show(repeat("!", 100001) + "0"), "1");
    EXPECT_EQ(show(repeat("sin ", 100000) + "0"), "0");
    EXPECT_EQ(show(repeat("(", 100000) + "1"), noParse);
}

TEST_F(RobustnessTest, LongChainsEvaluateWithoutRecursion)
{
    // A 4 MB sum, a long comma list, a long assignment chain.
    EXPECT_EQ(show("1" + repeat("+1", 2000000)), "2000001");
    EXPECT_EQ(show("0" + repeat(",1", 300000)), "0");
    EXPECT_EQ(show(repeat("x = ", 100000) + "3"), "3");
    EXPECT_EQ(show("2" + repeat("**1", 200000)), "2");
    EXPECT_EQ(show("atan(" + repeat("1,", 100000) + "1)"), "0");
}

TEST_F(RobustnessTest, NestingBeyondTheLimitDoesNotCompile)
{
    auto nested = [](std::size_t levels) {
        return repeat("1+(", levels) + "1" + repeat(")", levels);
    };
    EXPECT_EQ(show(nested(maxNesting)), std::to_string(maxNesting + 1));
    EXPECT_EQ(show(nested(maxNesting + 1)), noParse);
    EXPECT_EQ(show(nested(100000)), noParse);
    // Loops count their repeated first operand as a level.
    EXPECT_EQ(show(repeat("0 ?w (", 500) + "0" + repeat(")", 500)), "0");
    EXPECT_EQ(show(repeat("(0 ?w 0) ?w ", 1100) + "0"), noParse);
}

TEST_F(RobustnessTest, HugeOperands)
{
    std::string name(1000000, 'q');
    EXPECT_EQ(show(name), "0");
    EXPECT_EQ(show(name + " = 4"), "4");
    EXPECT_EQ(show(name + "*2"), "8");
    EXPECT_EQ(show("1" + std::string(4900, '0')), "1e4900");
    EXPECT_EQ(show("1" + std::string(5000, '0')), "inf");
    EXPECT_EQ(show("0." + std::string(5000, '0') + "1"), "0");
}

} // namespace
} // namespace numora::testing
