// The language as a user sees it: texts in, the window's texts out.
#include "engine_fixture.h"

#include <cmath>

namespace numora::testing {
namespace {

// Feeds texts to an engine and compares what would be displayed, character by character, with the
// expected string. The single texts all run on the fixture's one engine, while each sequence gets
// an engine of its own, so variables pass only between the texts of one sequence. The later tests
// go below the displayed string: they look up names, compare values at full precision, check the
// ranges of random draws and count loop steps. Those that set a seed or a step limit do so before
// the evaluations that depend on it.
struct Case {
    const char* text;
    // Holds noParse where the text must not compile; inf and nan are ordinary results and are
    // compared as text.
    const char* shown;
};

class LanguageTest : public EngineTest {};

TEST_F(LanguageTest, SingleTexts)
{
    // Several rows pin grouping, and the other grouping would give another answer. "2 ** 3 ** 2"
    // is (2 ** 3) ** 2 = 64, not 512; "1 ? 2 : 3 ? 4 : 5" first yields 2, which then selects 4;
    // "sin 90deg" takes the sine of 90 radians and converts that, so only the bracketed form gives
    // 1. The order of rows matters near the end: "pi = 3" shows the assigned value, and the "pi"
    // row after it proves that the constant itself did not change.
    const Case cases[] = {
        // operands
        {"1e5", "100000"}, {"1E5", noParse}, {"1.", "1"}, {".5", noParse}, {"2pi", "6.283185307179586477"},
        {"abs1", "1"}, {"()", "0"}, {"(,)", noParse}, {"", noParse}, {"  \t ", noParse},
        {"1+2)", "3"}, {"(1+2))", "3"}, {"1+2))", noParse}, {"1)+2", noParse}, {"(1", noParse},
        {"1 2", noParse}, {"1+", noParse}, {"* 2", noParse}, {"#", noParse}, {"\x80", noParse},
        {"1, 2", "1"}, {"1 + (2, 3)", "5"}, {"1\n+\r\n2", "3"},
        // arithmetic and binding
        {"2*(3+4)", "14"}, {"1-2-3", "-4"}, {"2 ** 3 ** 2", "64"}, {"-2 ** 2", "4"},
        {"7 % 3", "1"}, {"-7 % 3", "-1"}, {"7 % -3", "1"}, {"5.5 % 2", "1.5"},
        {"5 % 0", "nan"}, {"1 / 0", "inf"}, {"-1 / 0", "-inf"}, {"0 / 0", "nan"},
        {"5--3", noParse}, {"5 - -3", "8"}, {"--5", "4"}, {"++5", "6"},
        // comparisons and logic
        {"1 == 1", "1"}, {"1 == 2", "0"}, {"nan == nan", "0"}, {"nan != nan", "1"},
        {"1 <= nan", "0"}, {"2 > 1", "1"}, {"1 >= 2", "0"},
        {"0 && 5", "0"}, {"2 && 5", "5"}, {"0 || 5", "5"}, {"2 || 5", "2"}, {"nan || 5", "nan"},
        {"0 ^^ 5", "1"}, {"2 ^^ 3", "0"}, {"nan ^^ 0", "1"},
        {"!nan", "0"}, {"!0", "1"}, {"0 b", "0"}, {"nan b", "1"}, {"bool 7", "1"},
        // rounding family
        {"round 2.5", "3"}, {"round -2.5", "-3"}, {"2.5lr", "3"}, {"expand 2.1", "3"},
        {"expand -2.1", "-3"}, {"int -2.7", "-2"}, {"-2.7 l", "-2"}, {"floor -2.5", "-3"},
        {"ceil -2.5", "-2"}, {"2.5lf", "2"}, {"2.1lc", "3"}, {"-2.1lx", "-3"},
        {"3 s", "1"}, {"-3 s", "-1"}, {"0 s", "0"}, {"sign -4", "-1"}, {"-3 a", "3"},
        // functions and suffixes
        {"90deg", "1.570796326794896619"}, {"sin(90deg)", "1"}, {"sin 90deg", "0.01560318528167388"},
        {"pi pi", "9.869604401089358619"}, {"atan 1", "0.78539816339744831"},
        {"atan(1, 0)", "1.570796326794896619"}, {"log(2, 8)", "3"}, {"log 100", "2"},
        {"ln exp", "1"}, {"lg 8", "3"}, {"log2 8", "3"}, {"loge 1", "0"}, {"log10 1000", "3"},
        {"cosh 0", "1"}, {"sinh 0", "0"}, {"tanh 0", "0"}, {"acosh 1", "0"},
        {"sin()", "0"}, {"sin(1, 2)", "0"}, {"5 + sin()", "5"}, {"rnd(5, 5)", "5"},
        {"atan(1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16)", "0"},
        {"5 + atan(1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17)", "5"},
        // conditionals
        {"1 ? 2 : 3", "2"}, {"0 ? 2 : 3", "3"}, {"0 ? 2", "0"}, {"nan ? 2 : 3", "2"},
        {"1 ? 2 : 3 ? 4 : 5", "4"},
        {"2 ?i 10 : 11 : 12 :< 99", "12"}, {"0 ?i 10 : 11 :< 99", "10"},
        {"5 ?i 10 : 11 : 12 :< 99", "99"}, {"-1 ?i 10 :< 99", "99"}, {"5 ?i 10 : 11", "5"},
        {"nan ?i 1 :< 2", "nan"}, {"nan ?i 1 : 2 :< 3", "3"}, {"1 ? (pi = 4) : 7", "7"},
        // constants
        {"exp", "2.718281828459045235"}, {"inf", "inf"}, {"-inf", "-inf"}, {"true + true", "2"},
        {"pi = 3", "3"}, {"pi", "3.141592653589793239"}, {"3 = 4", "4"}, {"(2 + 1) = 5", "5"},
    };
    // A failed row does not end the loop, so one run reports every row that differs.
    for (const Case& c : cases)
        EXPECT_EQ(show(c.text), c.shown) << "text: " << c.text;
}

// Texts evaluated one after another by one engine, as a run of the program evaluates
// them; variables carry over, as between clipboard changes. Each sequence is a run of
// its own.
TEST_F(LanguageTest, SequencesWithVariables)
{
    // The shown value and the stored one often differ, so many sequences read the variable
    // afterwards. "x++" shows the old 2 and leaves 3. A loop shows the condition value that ended
    // it: "k < 4 ?w (s += (k += 1))" shows 0 while s has gathered 1+2+3+4 = 10. A comma shows its
    // left side but runs its right side first: in "y = x, x = 7" x is already 7 when y takes it,
    // so both end as 7.
    const std::vector<std::vector<Case>> sequences = {
        {{"x = 5", "5"}, {"x * 2", "10"}},
        {{"x = 1", "1"}, {"++x", "2"}, {"x", "2"}, {"x++", "2"}, {"x", "3"},
         {"x--", "3"}, {"--x", "1"}},
        {{"x = 5", "5"}, {"y = x, x = 7", "7"}, {"y", "7"}},
        {{"i = 3", "3"}, {"i ?w (i -= 1)", "0"}, {"i", "0"}},
        {{"i = 0", "0"}, {"i >= 5 ?u (i += 1)", "1"}, {"i", "5"}},
        {{"x = 2", "2"}, {"x **= 10", "1024"}, {"x", "1024"}, {"x %= 1000", "24"},
         {"x /= 8", "3"}, {"x *= 2", "6"}, {"x -= 1", "5"}, {"x += 0.5", "5.5"}},
        {{"x = y = 4", "4"}, {"x + y", "8"}},
        {{"x = 1", "1"}, {"x = x + 1", "2"}, {"x", "2"}},
        {{"e", "0"}, {"neverSeen", "0"}, {"neverSeen = 2", "2"}},
        {{"intx", "0"}, {"x = -2.5", "-2.5"}, {"intx", "-2"}},
        {{"The quick brown fox", noParse}, {"The + quick + rown + fox", "0"}},
        {{"abc +", noParse}, {"abc", "0"}},
        {{"s = 0", "0"}, {"k = 0", "0"}, {"k < 4 ?w (s += (k += 1))", "0"}, {"s", "10"}},
    };
    for (const auto& sequence : sequences) {
        // A fresh engine keeps names unset at the start of each sequence. With a shared one,
        // "intx" would show 2, left in x by an earlier sequence, instead of 0.
        CExpressionReal run;
        for (const Case& c : sequence)
            EXPECT_EQ(shown(run, c.text), c.shown) << "text: " << c.text << " (sequence starting " << sequence[0].text << ")";
    }
}

TEST_F(LanguageTest, NamesAreCreatedWhenReadEvenIfTheParseFails)
{
    // Looking a name up must not create it, or the checks after the parse would prove nothing.
    EXPECT_EQ(engine.find("owl"), nullptr);
    // No operator joins these words, so the text cannot compile, yet the names are still read
    // through to the last word.
    EXPECT_FALSE(engine.parse("Thx quill bowl fig"));
    for (const char* name : {"Thx", "quill", "owl", "fig"})
        EXPECT_NE(engine.find(name), nullptr) << name;
    EXPECT_EQ(engine.find("bowl"), nullptr); // its b was read as the postfix operator
    // The failure discards the compiled form only; the names made on the way stay in the engine.
    EXPECT_EQ(engine.compiled().root, Ref::none());
}

TEST_F(LanguageTest, ConstantsAreExact)
{
    // The hexadecimal form gives all 64 bits of an extended precision significand, so the
    // comparison is exact. The leading bit is worth 2^63, and scaled by 2^-62 it stands for 2,
    // which puts both pi and e between 2 and 4.
    EXPECT_EQ(value("pi"), 0xC90FDAA22168C235p-62L);
    EXPECT_EQ(value("exp"), 0xADF85458A2BB4A9Bp-62L);
    EXPECT_EQ(value("1deg"), 0x8EFA351294E9C8AEp-69L);
    Real nan = value("nan");
    // A NaN is unequal even to itself, so it is tested by class and by sign bit instead of by
    // comparison.
    EXPECT_TRUE(std::isnan(nan));
    EXPECT_FALSE(std::signbit(nan));
}

TEST_F(LanguageTest, HyperbolicCosineIsTheHyperbolicCosine)
{
    // Near 1.5 neighbouring extended values lie about 1.1e-19 apart, so the tolerance allows some
    // nine of them. Near 11.6 the spacing is eight times wider, hence the looser bound on the next
    // check.
    EXPECT_LT(std::fabs(value("cosh 1") - 1.5430806348152437785L), 1e-18L);
    EXPECT_LT(std::fabs(value("cosh pi") - 11.591953275521520627L), 1e-17L);
    EXPECT_EQ(value("cosh(-2)"), value("cosh 2"));
}

TEST_F(LanguageTest, RandomFunctionsStayInTheirRanges)
{
    // A fixed seed makes a failing draw repeatable.
    engine.seed(7);
    for (int i = 0; i < 2000; ++i) {
        Real r = value("rnd()");
        ASSERT_TRUE(r >= 0 && r <= 1) << r;
        r = value("rnds(3)");
        ASSERT_TRUE(r >= -3 && r <= 3) << r;
        r = value("rnd(2, 4)");
        ASSERT_TRUE(r >= 2 && r <= 4) << r;
        r = value("rnds(0, 10)");
        // The accepted values form two separate bands, 5 to 10 and above -5 up to 0; a draw of 2
        // would fail.
        ASSERT_TRUE((r >= 5 && r <= 10) || (r > -5 && r <= 0)) << r;
    }
    // The same seed repeats the same draws.
    engine.seed(11);
    Real first = value("rnd(1000)");
    engine.seed(11);
    EXPECT_EQ(value("rnd(1000)"), first);
}

TEST_F(LanguageTest, EndlessLoopsStopWithNaNAndKeepAssignments)
{
    // A repetition of "(i += 1) ?w 0" takes two steps: itself and the "+=".
    engine.setStepLimit(2000);
    EXPECT_EQ(show("1 ?w 1"), "nan");
    EXPECT_EQ(show("i = 0"), "0");
    EXPECT_EQ(show("(i += 1) ?w 0"), "nan");
    // 1000 repetitions use up the 2000 steps. The expected 1001 shows that the condition of one
    // more repetition had already assigned before the evaluation stopped.
    EXPECT_EQ(variable("i"), 1001);
    // The bound counts all loops of one evaluation together, and each evaluation anew; a
    // repetition of these is three steps.
    EXPECT_EQ(show("j = 0"), "0");
    EXPECT_EQ(show("k = 0"), "0");
    // Each loop alone needs 600 * 3 = 1800 steps and would fit in 2000; together they need 3600
    // and do not.
    EXPECT_EQ(show("(j < 600 ?w (j += 1)) + (k < 600 ?w (k += 1))"), "nan");
    EXPECT_EQ(show("j = 0"), "0");
    // The same loop now finishes, because the steps of the evaluation before are not carried over.
    // j was reset first, since the stopped evaluation may have left it anywhere.
    EXPECT_EQ(show("j < 600 ?w (j += 1)"), "0");
    EXPECT_EQ(variable("j"), 600);
}

} // namespace
} // namespace numora::testing
