// Each engine is a run of its own: variables, work bound, random draws and stacks belong
// to the engine; only the language is shared, and it is constant data.
#include "engine_fixture.h"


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
    EXPECT_EQ(engine.find("x") != nullptr, true);
    EXPECT_EQ(other.find("x") != nullptr, true);
}

TEST_F(EngineStateTest, EachEngineHasItsOwnWorkBound)
{
    engine.setStepLimit(10);
    EXPECT_EQ(shown(engine, "1 ?w 1"), "nan");
    EXPECT_EQ(shown(other, "i = 0"), "0");
    EXPECT_EQ(shown(other, "i < 100 ?w (i += 1)"), "0");
    EXPECT_EQ(shown(other, "i"), "100");
    EXPECT_EQ(shown(engine, "i = 0"), "0");
    EXPECT_EQ(shown(engine, "i < 100 ?w (i += 1)"), "nan");
}

TEST_F(EngineStateTest, EachEngineDrawsFromItsOwnGenerator)
{
    engine.seed(3);
    other.seed(3);
    // Draws taken in turns: each engine's sequence goes on where it left off.
    for (int i = 0; i < 5; ++i) {
        const std::string mine = shown(engine, "rnd(1000000)");
        EXPECT_EQ(shown(other, "rnd(1000000)"), mine) << "draw " << i;
    }
}

TEST_F(EngineStateTest, TheLanguageIsTheTable)
{
    // Operators are found by place in table order; what the table lacks does not compile.
    std::size_t binary = 0;
    for (const OPINFO& op : language::operators)
        binary += op.place() == Place::binary;
    EXPECT_EQ(binary, 29u);
    EXPECT_EQ(shown(engine, "answer"), "0");
    EXPECT_EQ(shown(engine, "1 @ 2"), noParse);
}

} // namespace
} // namespace numora::testing
