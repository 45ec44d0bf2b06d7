// What the engine keeps from one line to the next: assigned variables and the constants,
// and nothing that no one can observe (names only read, the memory a line grew).
#include "engine_fixture.h"

#include "expression/limits.h"

#include <cmath>
#include <string>

#if defined(__linux__)
#include <fstream>
#include <unistd.h>
#endif

namespace numora::testing {
namespace {

class MemoryTest : public EngineTest {
protected:
    // A line answered as the programs answer it, what it grew given back after it.
    std::string answer(const std::string& text)
    {
        const std::string shownText = show(text);
        engine.releaseAfterLine();
        return shownText;
    }
    // Lines of `perLine` distinct names each, `count` names in all, every one only read.
    void readNames(const std::string& stem, int count, int perLine)
    {
        for (int first = 0; first < count; first += perLine) {
            std::string line = stem + std::to_string(first);
            for (int i = first + 1; i < first + perLine && i < count; ++i)
                line += " + " + stem + std::to_string(i);
            ASSERT_EQ(answer(line), "0") << line.substr(0, 40);
        }
    }
};

TEST_F(MemoryTest, NamesOnlyReadDoNotAccumulate)
{
    const std::size_t constants = engine.variableCount();
    struct Row {
        const char* text;
        const char* shown;
    };
    // Read, in a line that compiles, fails to compile, or is stopped by the work bound.
    for (const Row r : {Row{"abc", "0"}, Row{"abc + 1", "1"}, Row{"abc +", noParse},
                        Row{"def + (", noParse}, Row{"1 ?w ghi", "nan"}, Row{"sin jkl", "0"}}) {
        EXPECT_EQ(answer(r.text), r.shown) << r.text;
        for (const char* name : {"abc", "def", "ghi", "jkl"})
            EXPECT_EQ(engine.find(name), nullptr) << name << " after " << r.text;
        EXPECT_EQ(engine.variableCount(), constants) << r.text;
    }
    readNames("h", 20000, 1);
    readNames("w", 20000, 500);
    EXPECT_EQ(engine.variableCount(), constants);
    EXPECT_EQ(answer("h7 + w19999 + 1"), "1") << "a name read before still reads 0";
}

TEST_F(MemoryTest, AssignedVariablesAndConstantsSurviveAMillionNamesReadAfterThem)
{
    // Stored by every kind of store, also in lines that also read names, fail later or are
    // stopped; negative zero is a value of its own (its reciprocal is -inf).
    for (const char* text : {"a = 5", "b = -0", "++c", "d -= 2 + nothing", "e = 0, f = 3",
                             "1 ?w (g = 7)", "h = 4 + unknown"})
        answer(text);
    EXPECT_EQ(answer("(i = 1) +"), noParse) << "a line that does not compile stores nothing";
    const std::size_t kept = engine.variableCount();

    readNames("commit_", 1'000'000, 1000);

    EXPECT_EQ(engine.variableCount(), kept);
    struct Row {
        const char* text;
        const char* shown;
    };
    for (const Row r : {Row{"a", "5"}, Row{"1/b", "-inf"}, Row{"c", "1"}, Row{"d", "-2"},
                        Row{"e", "0"}, Row{"f", "3"}, Row{"g", "7"}, Row{"h", "4"},
                        Row{"i", "0"}, Row{"commit_123456", "0"}})
        EXPECT_EQ(answer(r.text), r.shown) << r.text;
    // The constants as a fresh engine has them, also after a store to one was refused.
    CExpressionReal fresh;
    for (const char* text : {"pi", "exp", "true", "false", "inf", "nan", "pi = 3", "pi"})
        EXPECT_EQ(answer(text), shown(fresh, text)) << text;
    for (const char* name : {"a", "b", "c", "d", "e", "f", "g", "h"})
        ASSERT_NE(engine.find(name), nullptr) << name;
    EXPECT_TRUE(std::signbit(engine.find("b")->value));
    EXPECT_EQ(engine.find("i"), nullptr);
    EXPECT_EQ(engine.find("commit_5"), nullptr);
    EXPECT_TRUE(engine.find("pi")->isConstant);
}

TEST_F(MemoryTest, VariablesKeptAcrossALineOfManyNamesKeepTheirPlaces)
{
    // The names of one line: assigned ones among many read ones, assigned again later.
    std::string line = "x0 = 1";
    for (int i = 1; i < 30000; ++i)
        line += ", x" + std::to_string(i) + (i % 1000 == 0 ? " = " + std::to_string(i) : "");
    answer(line);
    EXPECT_EQ(answer("x0 + x1000 + x29000 + x1 + x999"), "30001");
    EXPECT_EQ(answer("x29000 += 1, x1000 *= 2"), "29001");
    EXPECT_EQ(answer("x0 + x1000 + x29000"), "31002");
}

#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__)
// The process's resident memory (the sanitizers keep freed memory on purpose).
std::size_t residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    std::size_t total = 0, resident = 0;
    statm >> total >> resident;
    return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

TEST_F(MemoryTest, TheMemoryOfALongOrTooLongLineGoesBack)
{
    // Freeing a large mapped block makes the C library keep blocks up to that size in its
    // heap from then on, as after a program's first large copy: a later copy's memory then
    // stays with the process once freed, unless someone gives it back.
    {
        std::string first(maxLineBytes, '1');
        first[0] = '2';
    }
    constexpr std::size_t slack = std::size_t{4} << 20;
    for (const std::size_t bytes : {maxLineBytes + 1, std::size_t{8} << 20}) {
        answer("1+1");
        const std::size_t before = residentBytes();
        {
            std::string line(bytes, '1'); // too long, or one long number
            char out[answerRoom];
            const LineAnswer answered = engine.answerLine(line, out);
            EXPECT_EQ(answered.outcome, bytes > maxLineBytes ? LineOutcome::tooLong
                                                             : LineOutcome::value);
            ASSERT_GT(residentBytes(), before + slack) << "the line itself is resident";
        }
        engine.releaseAfterLine();
        EXPECT_LT(residentBytes(), before + slack) << bytes << " bytes";
    }
}
#endif

} // namespace
} // namespace numora::testing
