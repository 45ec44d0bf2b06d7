// The number formatter with the window's settings.
#include "number/format.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

namespace numora {
namespace {

// The arguments the window formats with (one screen line of 20 columns, plain digits for
// decimal exponents from -5 to 19), for which the texts here are given.
constexpr int32_t screenWidth = 20;
constexpr Real screenMinExponent = -5.0L;
constexpr Real screenMaxExponent = 19.0L;

std::string screen(Real v) { return formatReal(v, screenWidth, screenMinExponent, screenMaxExponent); }

TEST(Format, ScreenTexts)
{
    struct Row {
        Real value;
        const char* text;
    };
    const Real inf = std::numeric_limits<Real>::infinity();
    const Row rows[] = {
        {0.0L, "0"},
        {-0.0L, "0"},
        {LDBL_MIN / 4, "0"},
        {LDBL_MIN, "0"},
        {-LDBL_MIN, "0"},
        {1, "1"},
        {7, "7"},
        {-2.5L, "-2.5"},
        {0.1L, "0.1"},
        {1.0L / 3, "0.333333333333333333"},
        {2.0L / 3, "0.666666666666666667"},
        {-2.0L / 3, "-0.66666666666666667"},
        // the Real nearest pi is 3.14159265358979323851..., which rounds up at the 18th place
        {3.14159265358979323846L, "3.141592653589793239"},
        {123456.789L, "123456.789"},
        {0.00001L, "0.00001"},
        {-0.00001L, "-0.00001"},
        {0.000001L, "1e-6"},
        {0.000005L, "5e-6"},
        {1e19L, "10000000000000000000"},
        {18446744073709551616.0L, "18446744073709551616"},
        {1e20L, "1e20"},
        {1.5e25L, "1.5e25"},
        {1180591620717411303424.0L, "1.180591620717411e21"},
        {1.6e-19L, "1.6e-19"},
        {-1.23456789e-30L, "-1.23456789e-30"},
        {1e100L, "1e100"},
        {1.5L * LDBL_MIN, "5.043154714668e-4932"},
        {LDBL_MAX, "inf"},
        {inf, "inf"},
        {-inf, "-inf"},
        {std::numeric_limits<Real>::quiet_NaN(), "nan"},
        // rounding that carries into the next power of ten prints that power
        {-9.999999999999999999L, "-10"},
        {-99999999999999.99999L, "-100000000000000"},
        {99999999999999999999.7L, "1e20"},
        {9.99999999999999999999e30L, "1e31"},
        {0.99999999999999999999L, "1"},
        // negative values from 10^19 take the exponent form so they fit
        {-1.5e19L, "-1.5e19"},
        {-1e19L, "-1e19"},
        {-9e18L, "-9000000000000000000"},
        // the digits are the Real's own: its exact value rounded at the last place
        {9.999999999999999999L, "9.999999999999999999"}, // 9.99999999999999999913...
        {72005414979073273308.0L, "72005414979073273308"},
        {54907577970455535872.0L, "54907577970455535872"},
        {92966394451927528134.0L, "92966394451927528136"},
        {9999999999999999999.0L, "9999999999999999999"},
        {-9999999999999999999.0L, "-9999999999999999999"},
        {18446744073709551615.0L, "18446744073709551615"},
    };
    for (const Row& r : rows) {
        std::string text = screen(r.value);
        EXPECT_EQ(text, r.text) << "value " << static_cast<double>(r.value);
        EXPECT_LE(text.size(), 20u) << text;
    }
}

TEST(Format, NeverExceedsTheWidth)
{
    // Powers of ten and their neighbours across the whole range, both signs.
    for (int e = -4931; e <= 4931; e += 7) {
        Real p = std::pow(10.0L, static_cast<Real>(e));
        for (Real v : {p, std::nextafter(p, 0.0L), std::nextafter(p, std::numeric_limits<Real>::infinity()), p * 3.3333333333L}) {
            for (Real s : {v, -v}) {
                std::string text = screen(s);
                ASSERT_LE(text.size(), 20u) << text;
                ASSERT_FALSE(text.empty());
            }
        }
    }
}

TEST(Format, OtherWidthsAndWindows)
{
    EXPECT_EQ(formatReal(1.0L / 3, 10, -5, 19), "0.33333333");
    EXPECT_EQ(formatReal(123456, 10, -2, 3), "1.23456e5");
    EXPECT_EQ(formatReal(0.05L, 10, -1, 3), "5e-2");
}

// A layout turns its window's ends into whole exponents once; every decimal exponent a
// Real can have must fall on the same side of them as of the ends themselves.
TEST(Format, LayoutWindowAsWholeExponents)
{
    const Real nan = std::numeric_limits<Real>::quiet_NaN();
    const Real inf = std::numeric_limits<Real>::infinity();
    const Real ends[] = {-5, 19, 0, -0.0L, 0.5L, -0.5L, 2.25L, -2.25L, 19.999L, -5.001L,
                         nextafterl(3, 4), nextafterl(3, 2), 4950, -4951, 1e6L, -1e6L, 1e30L,
                         -1e30L, inf, -inf, nan, LDBL_MAX, -LDBL_MAX, LDBL_TRUE_MIN};
    for (Real low : ends) {
        for (Real high : ends) {
            const FormatLayout layout(20, low, high);
            for (int e = -5000; e <= 5000; ++e) {
                const auto exponent = static_cast<Real>(e);
                ASSERT_EQ(e < layout.lowestExponent, exponent < low) << e << " against " << low;
                ASSERT_EQ(e > layout.highestExponent, exponent > high) << e << " against " << high;
            }
        }
    }
    // Formatting with a layout gives what the ends themselves give.
    const FormatLayout screenLayout(screenWidth, screenMinExponent, screenMaxExponent);
    char out[formatRoom(screenWidth)];
    for (Real v : {1.0L / 3, -1e25L, 123456.0L, 0.00001L, 0.000001L, -LDBL_MIN, nan, -inf}) {
        EXPECT_EQ(std::string(out, formatReal(v, screenLayout, out)), screen(v)) << screen(v);
    }
}

} // namespace
} // namespace numora
