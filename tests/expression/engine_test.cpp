// Each engine is a run of its own: variables, loop bound, random draws and stacks belong
// to the engine; only the language is shared, and it is complete and closed.
#include "engine_fixture.h"

#include "util/error.h"

#include <memory>

namespace numora::testing {
namespace {

class EngineStateTest : public EngineTest {
protected:
    CExpressionReal other;
};

TEST_F(EngineStateTest, EnginesShareNoVariables)
{
    EXPECT_EQ(shown(engine, "x = 5"), "5");
    EXPECT_EQ(shown(other, "x"), "0");
    EXPECT_EQ(shown(other, "x = 9"), "9");
    EXPECT_EQ(shown(engine, "x"), "5");
    EXPECT_EQ(shown(other, "pi"), "3.141592653589793239") << "every engine has the constants";
    EXPECT_EQ(engine.state.symbols.count("x"), 1u);
    EXPECT_EQ(other.state.symbols.count("x"), 1u);
}

TEST_F(EngineStateTest, EachEngineHasItsOwnLoopBound)
{
    engine.state.loopLimit = 10;
    EXPECT_EQ(shown(engine, "1 ?w 1"), "nan");
    EXPECT_EQ(shown(other, "i = 0"), "0");
    EXPECT_EQ(shown(other, "i < 100 ?w (i += 1)"), "0");
    EXPECT_EQ(shown(other, "i"), "100");
    EXPECT_EQ(shown(engine, "i = 0"), "0");
    EXPECT_EQ(shown(engine, "i < 100 ?w (i += 1)"), "nan");
}

TEST_F(EngineStateTest, EachEngineDrawsFromItsOwnGenerator)
{
    engine.state.randomGenerator.seed(3);
    other.state.randomGenerator.seed(3);
    // Draws taken in turns: each engine's sequence goes on where it left off.
    for (int i = 0; i < 5; ++i) {
        const std::string mine = shown(engine, "rnd(1000000)");
        EXPECT_EQ(shown(other, "rnd(1000000)"), mine) << "draw " << i;
    }
}

TEST_F(EngineStateTest, TheLanguageIsClosedOnceComplete)
{
    ParserTables& t = parserTables();
    EXPECT_TRUE(t.isComplete());
    try {
        registerBinaryOperator(std::make_unique<BOPINFO>("@", 4, takeRight, nullptr));
        FAIL() << "registered after the language was complete";
    } catch (const AssertionError& e) {
        EXPECT_EQ(e.module(), "simpleparser");
    }
    try {
        defineConstant("answer", 42);
        FAIL() << "defined after the language was complete";
    } catch (const AssertionError& e) {
        EXPECT_EQ(e.module(), "expression_real");
    }
    EXPECT_EQ(t.binaryOperators.length(), 29);
    EXPECT_EQ(shown(engine, "answer"), "0");
    EXPECT_EQ(shown(engine, "1 @ 2"), noParse);
}

} // namespace
} // namespace numora::testing
