// The bounds on one evaluation: its steps of work and its stack. Reaching one is the
// line's outcome (nan, as a stopped loop has always given), never an error, and the
// engine goes on with the next line.
#include "engine_fixture.h"

#include <string>

namespace numora::testing {
namespace {

class BoundTest : public EngineTest {};

std::string repeated(const std::string& part, const std::string& separator, int times)
{
    std::string s = part;
    for (int i = 1; i < times; ++i)
        s += separator + part;
    return s;
}

TEST_F(BoundTest, StepsAreCountedNotRepetitions)
{
    engine.setStepLimit(70'000);
    // A repetition of the plain loop is 3 steps (the repetition, "<" and "+="); one with a
    // function call takes 26 more (the comma and the call), and one with ten terms in its
    // body 10 more: each stops after fewer repetitions.
    struct Row {
        std::string loop;
        int fewest, most; // repetitions before the bound stopped it
    };
    const std::string padding(60'000, ' ');
    const std::string unevaluated = ", 0 && (" + repeated("sin 1", " + ", 10'000) + ")";
    const Row rows[] = {
        {"i < 1e9 ?w (i += 1)", 20'000, 23'400},
        // Neither the text's length nor what it leaves unevaluated buys a loop steps.
        {"i < 1e9 ?w (i += 1)" + padding, 20'000, 23'400},
        {"i < 1e9 ?w (i += 1)" + unevaluated, 20'000, 23'400},
        {"i < 1e9 ?w (i += 1, tan 1)", 2'000, 2'500},
        {"i < 1e9 ?w (i += 1, 1+1+1+1+1+1+1+1+1+1)", 5'000, 5'500},
        {"i < 1e9 ?w (i += 1, 0 ?u 1)", 0, 1}, // the inner loop spends them all
    };
    for (const Row& r : rows) {
        EXPECT_EQ(show("i = 0"), "0");
        const std::string name = r.loop.substr(0, 60);
        EXPECT_EQ(show(r.loop), "nan") << name;
        EXPECT_TRUE(engine.stopped()) << name;
        EXPECT_GE(variable("i"), r.fewest) << name << ": variables keep what they were given";
        EXPECT_LE(variable("i"), r.most) << name;
    }
    // Each evaluation has the whole bound anew, and one within it is not stopped.
    EXPECT_EQ(show("i = 0"), "0");
    EXPECT_EQ(show("i < 5000 ?w (i += 1)"), "0");
    EXPECT_FALSE(engine.stopped());
    EXPECT_EQ(variable("i"), 5000);
}

TEST_F(BoundTest, ATextWithoutLoopsIsNeverStopped)
{
    engine.setStepLimit(100);
    EXPECT_EQ(show("0 ?u 1"), "nan");
    EXPECT_TRUE(engine.stopped());
    // What is evaluated once takes no steps, the costliest kind included, in both forms of
    // tree; a short loop after it still runs.
    const std::string rows[] = {
        "2 " + repeated("** 1", " ", 300),
        repeated("sin 1", " + ", 300) + ", n = 3, n ?w (n -= 1)",
        "2 " + repeated("** 1", " ", 3000),
        repeated("sin 1", " + ", 3000) + ", n = 3, n ?w (n -= 1)",
    };
    for (const std::string& text : rows) {
        EXPECT_NE(show(text), "nan") << text.substr(0, 40);
        EXPECT_FALSE(engine.stopped()) << text.substr(0, 40);
    }
}

TEST_F(BoundTest, ALoopDoesNotGrowTheStack)
{
    // Each repetition's comma list leaves its values; the next repetition starts from the
    // loop's own slot again.
    EXPECT_EQ(show("k = 0"), "0");
    EXPECT_EQ(show("(k += 1) < 200000 ?w (1,1,1,1,1,1,1,1)"), "0");
    EXPECT_EQ(variable("k"), 200000);
    EXPECT_FALSE(engine.hasSurplus());
    EXPECT_EQ(show("atan(k ?w (k -= 1, 5, 6), 1)"), shown(engine, "atan(0, 1)"))
        << "a loop's value is one argument, whatever its repetitions left";
}

TEST_F(BoundTest, AFullStackStopsTheEvaluation)
{
    engine.setStackLimit(64);
    struct Row {
        int items;
        const char* shown;
    };
    for (const Row r : {Row{50, "1"}, Row{100, "nan"}, Row{5000, "nan"}}) {
        EXPECT_EQ(show("(" + repeated("1", ",", r.items) + ")"), r.shown) << r.items << " items";
        EXPECT_EQ(engine.stopped(), r.shown == std::string("nan")) << r.items << " items";
        EXPECT_EQ(show("2+2"), "4") << "after " << r.items << " items";
    }
}

TEST_F(BoundTest, TheNestingLimitHoldsAtAnyLength)
{
    auto nested = [](std::size_t levels) {
        std::string s;
        for (std::size_t i = 0; i < levels; ++i)
            s += "1+(";
        s += "1";
        s += std::string(levels, ')');
        return s;
    };
    const std::string padding(5000, ' ');
    for (const std::string& pad : {std::string(), padding}) {
        EXPECT_EQ(show(nested(maxNesting) + pad), std::to_string(maxNesting + 1));
        EXPECT_EQ(show(nested(maxNesting + 1) + pad), noParse);
    }
    std::string loops;
    for (int i = 0; i < 1100; ++i)
        loops += "(0 ?w 0) ?w ";
    EXPECT_EQ(show(loops + "0"), noParse);
}

TEST_F(BoundTest, GivingTheSurplusBackLeavesTheEngineWorking)
{
    std::string sum = "1";
    for (int i = 0; i < 200000; ++i)
        sum += "+1";
    EXPECT_EQ(show(sum), "200001");
    EXPECT_TRUE(engine.hasSurplus()) << "a long line grew the stores";
    EXPECT_TRUE(engine.releaseSurplus());
    EXPECT_EQ(engine.compiled().root, Ref::none());
    EXPECT_FALSE(engine.releaseSurplus()) << "nothing left to give back";
    EXPECT_EQ(show("2*(3+4)"), "14");
    EXPECT_FALSE(engine.hasSurplus()) << "an ordinary text keeps its storage";
    EXPECT_EQ(show(sum), "200001");
    EXPECT_EQ(engine.evaluate(), 200001) << "a compiled line may be evaluated again";
}

} // namespace
} // namespace numora::testing
