// From a line to the text the screen shows: both forms of answerLine, with the screen's
// width and exponent window.
#include "engine_fixture.h"

#include <cstring>
#include <optional>
#include <string>

namespace numora::testing {
namespace {

// The fixture makes a new engine for each test, so variables last from line to line within a test
// but not between tests.
class AnswerTest : public EngineTest {};

TEST_F(AnswerTest, LinesGiveTheScreensTextOrNothing)
{
    struct Row {
        std::string line;
        LineOutcome outcome;
        const char* answer; // nullptr: nothing
    };
    using enum LineOutcome;
    // The longest answers fill 20 characters: the minus sign of -2/3 costs it a digit, and 10**20,
    // which would need 21, turns to exponent form. A stopped loop reads nan just as 0/0 does, so
    // only the outcome tells them apart.
    const Row rows[] = {
        {"2*(3+4)", value, "14"},
        {"1/3", value, "0.333333333333333333"},
        {"-2/3", value, "-0.66666666666666667"},
        {"0.00001", value, "0.00001"},
        {"0.000001", value, "1e-6"},
        {"10**19", value, "10000000000000000000"},
        {"10**20", value, "1e20"},
        {"-1/0", value, "-inf"},
        {"0/0", value, "nan"},
        {"", doesNotCompile, nullptr},
        {"1+", doesNotCompile, nullptr},
        {"#", doesNotCompile, nullptr},
        {"1 ?w 1", stopped, "nan"},
        {"0 ?u (1,1,1,1,1,1,1,1)", stopped, "nan"},
        {std::string(maxLineBytes + 1, '1'), tooLong, nullptr},
    };
    for (const Row& r : rows) {
        const std::string name = r.line.substr(0, 40);
        // Each line runs twice on the same engine, which is harmless because no row uses a
        // variable.
        const std::optional<Text> text = engine.answerLine(r.line);
        char buffer[answerRoom];
        // With the buffer filled beforehand, a length one too large would show up as "14#" instead
        // of "14".
        std::memset(buffer, '#', sizeof buffer);
        const LineAnswer answer = engine.answerLine(r.line, buffer);
        EXPECT_EQ(answer.outcome, r.outcome) << name;
        if (!r.answer) {
            EXPECT_FALSE(text) << name;
            EXPECT_FALSE(answer.hasText()) << name;
            continue;
        }
        ASSERT_TRUE(text && answer.hasText()) << name;
        EXPECT_EQ(*text, r.answer) << name;
        EXPECT_EQ(std::string(buffer, answer.length), r.answer) << name;
    }
}

TEST_F(AnswerTest, VariablesCarryFromOneLineToTheNext)
{
    EXPECT_EQ(engine.answerLine("x = 6"), "6");
    EXPECT_EQ(engine.answerLine("x * 7"), "42");
    // Had this line been evaluated, y would read 6 below.
    EXPECT_FALSE(engine.answerLine("y = x +"));
    EXPECT_EQ(engine.answerLine("y"), "0") << "a failed line still made its names";
}

} // namespace
} // namespace numora::testing
