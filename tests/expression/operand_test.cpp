// The operand recogniser: the two patterns and the decimal conversion.
#include "expression/expression_real.h"
#include "expression/scanner.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

namespace numora {
namespace {

// Checks how operands are recognised and converted. The two length functions return how many
// leading bytes fit their pattern, with 0 for no fit, and do not require the whole text to match.
// The conversion is then compared with strtold twice for each literal, once called directly and
// once through a full parse and evaluation.
TEST(Operand, NumberPatternTakesTheLongestFit)
{
    struct Row {
        const char* text;
        std::size_t length;
    };
    // An exponent counts only when digits follow it: "1e+" falls back to the 1, while "1e-7x"
    // takes four bytes. Only a lower case e is accepted, and a second point ends the number.
    const Row rows[] = {{"12", 2},     {"-12x", 3},     {"+1", 2},      {"1.", 2},       {"1.5.3", 3},
                        {"1e5", 3},    {"1e", 1},       {"1e+", 1},     {"1e-7x", 4},    {"1E5", 1},
                        {"2.5e+10", 7}, {".5", 0},      {"-", 0},       {"x1", 0},       {"007", 3},
                        {"1ee5", 1},   {"3.e2", 4},     {"", 0}};
    for (const Row& r : rows)
        EXPECT_EQ(numberLength(r.text), r.length) << r.text;
}

TEST(Operand, IdentifierPatternTakesTheLongestFit)
{
    struct Row {
        const char* text;
        std::size_t length;
    };
    // A dollar sign may open a name but not continue it, so "$a" fits whole and "a$b" stops after
    // one byte.
    const Row rows[] = {{"abc", 3}, {"x1_y+", 4}, {"$a", 2}, {"_", 1},  {"a$b", 1},
                        {"1a", 0},  {"$", 1},     {"\xe9t", 0}, {"Z9z", 3}, {"", 0}};
    for (const Row& r : rows)
        EXPECT_EQ(identifierLength(r.text), r.length) << r.text;
}

// Every literal converts exactly as the C library's strtold converts it.
TEST(Operand, ConversionAgreesWithStrtold)
{
    std::mt19937 random(12345);
    auto digits = [&](int n) {
        std::string s;
        for (int i = 0; i < n; ++i)
            s.push_back(static_cast<char>('0' + random() % 10));
        return s;
    };
    // These sit at the edges: the last values around 2^64, which no longer fits 64 bits, results
    // near or past the ends of the extended range, and zeros whose huge exponents must not matter.
    std::vector<std::string> literals = {"0",   "1",    "0.1", "1e5",     "123456789012345678901",
                                         "1e-30", "5e-4951", "1e4933", "0.000001", "9999999999999999999",
                                         "18446744073709551616", "1.7976931348623157e308", "0e0",
                                         "0e99", "-0.000e-9999", "0.0e4000"};
    for (int i = 0; i < 20000; ++i) {
        // Up to 22 digits before the point and 21 after it give more digits than a 64-bit
        // significand can hold, so rounding is exercised too.
        std::string s = digits(1 + static_cast<int>(random() % 22));
        if (random() % 2)
            s += "." + digits(static_cast<int>(random() % 22));
        if (random() % 3 == 0)
            s += std::string("e") + (random() % 2 ? "-" : "") + std::to_string(random() % 60);
        literals.push_back(s);
    }
    CExpressionReal engine;
    for (const std::string& s : literals) {
        long double expected = std::strtold(s.c_str(), nullptr);
        ASSERT_EQ(toReal(s), expected) << s;
        // A literal read inside a text takes the same value.
        ASSERT_TRUE(engine.parse(s)) << s;
        ASSERT_EQ(engine.evaluate(), expected) << s;
    }
}

} // namespace
} // namespace numora
