// From a line to the text the screen shows: both forms of answerLine, with the screen's
// width and exponent window.
#include "engine_fixture.h"

#include <cstring>
#include <optional>

namespace numora::testing {
namespace {

class AnswerTest : public EngineTest {};

TEST_F(AnswerTest, LinesGiveTheScreensTextOrNothing)
{
    struct Row {
        const char* line;
        const char* answer; // nullptr: nothing
    };
    const Row rows[] = {
        {"2*(3+4)", "14"},
        {"1/3", "0.333333333333333333"},
        {"-2/3", "-0.66666666666666667"},
        {"0.00001", "0.00001"},
        {"0.000001", "1e-6"},
        {"10**19", "10000000000000000000"},
        {"10**20", "1e20"},
        {"-1/0", "-inf"},
        {"0/0", "nan"},
        {"", nullptr},
        {"1+", nullptr},
        {"#", nullptr},
    };
    for (const Row& r : rows) {
        const std::optional<Text> text = answerLine(engine, r.line);
        char buffer[answerRoom];
        std::memset(buffer, '#', sizeof buffer);
        const std::optional<std::size_t> length = answerLine(engine, r.line, buffer);
        if (!r.answer) {
            EXPECT_FALSE(text) << r.line;
            EXPECT_FALSE(length) << r.line;
            continue;
        }
        ASSERT_TRUE(text && length) << r.line;
        EXPECT_EQ(*text, r.answer) << r.line;
        EXPECT_EQ(std::string(buffer, *length), r.answer) << r.line;
    }
}

TEST_F(AnswerTest, VariablesCarryFromOneLineToTheNext)
{
    EXPECT_EQ(answerLine(engine, "x = 6"), "6");
    EXPECT_EQ(answerLine(engine, "x * 7"), "42");
    EXPECT_FALSE(answerLine(engine, "y = x +"));
    EXPECT_EQ(answerLine(engine, "y"), "0") << "a failed line still made its names";
}

} // namespace
} // namespace numora::testing
