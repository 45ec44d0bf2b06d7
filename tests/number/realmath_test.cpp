// The engine's own elementary functions: correctly rounded on hard arguments, the special
// values of C's Annex F, and exact results where the mathematics gives them.
#include "number/realmath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace numora::testing {
namespace {

namespace rm = realmath;
using Function = Real (*)(Real);

// Shorthand for the rows below. The largest finite value is also written out as
// 0xFFFFFFFFFFFFFFFFp16320 where a row needs its significand in view.
constexpr Real inf = std::numeric_limits<Real>::infinity();
constexpr Real nan = std::numeric_limits<Real>::quiet_NaN();
constexpr Real largest = std::numeric_limits<Real>::max();

// Hexadecimal floating point prints the value exactly, so two results that differ in their last
// bit read differently in a failure message. A decimal text could round both to the same digits.
std::string hex(Real x)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%La", x);
    return buffer;
}

// Same value, same sign of zero, or both NaN.
::testing::AssertionResult identical(Real got, Real expected)
{
    // NaN compares unequal even to itself, so this pair has to be accepted before the equality
    // test. The sign and payload of a NaN are not compared.
    if (std::isnan(got) && std::isnan(expected))
        return ::testing::AssertionSuccess();
    // The == operator takes 0.0 and -0.0 as equal, so the sign bit is compared as well. A result
    // of 0.0 where -0.0 is expected fails here.
    if (got == expected && std::signbit(got) == std::signbit(expected))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << hex(got) << ", expected " << hex(expected);
}

// One row for a function of one argument. The power and the two-argument arc tangent do not fit
// this function pointer type and are checked apart from the tables that use it.
struct Case {
    const char* name;
    Function function;
    Real argument;
    Real expected;
};

// The Reals nearest to the exact values, from a 20,000-bit reference computation. Many
// lie close to a rounding boundary or need a long argument reduction; the C libraries
// get several of them wrong in the last bit, and MinGW's sine far from zero altogether.
TEST(RealMath, CorrectlyRoundedOnHardArguments)
{
    // Expected values are 64-bit significands times a power of two, so each literal is exactly a
    // Real and no decimal conversion can shift its last bit. For example asin(0.5) is pi/6 and
    // acos(-0.5) is 2*pi/3, four times as much: the same significand appears with p-64 and p-62.
    const Case cases[] = {
        {"sin", rm::sin, 1e22L, -0xDA29D5BB5F9CB87Dp-64L},
        {"cos", rm::cos, 1e22L, 0x85F167780E479C9Ap-64L},
        {"sin", rm::sin, 0xFFFFFFFFFFFFFFFFp16320L, 0xFDFD9D4B6D0E5F7Cp-64L},
        {"cos", rm::cos, 0xFFFFFFFFFFFFFFFFp16320L, -0x800BBD0061D4F543p-66L},
        {"tan", rm::tan, 0xC90FDAA22168C235p-63L, -0x8A51E04DAABDA35Fp2L}, // tan(90deg)
        {"sin", rm::sin, 0x1p63L, 0xFFFB6FEA16E2A218p-64L},
        {"tan", rm::tan, 1e19L, 0x9E4240C88410A8A2p-62L},
        {"sin", rm::sin, 0.5L, 0xF57743A2582F7F44p-65L},
        {"asin", rm::asin, 0.5L, 0x860A91C16B9B2C23p-64L},
        {"acos", rm::acos, -0.5L, 0x860A91C16B9B2C23p-62L},
        {"atan", rm::atan, 1.0L, 0xC90FDAA22168C235p-64L},
        {"sinh", rm::sinh, 1.0L, 0x966CFE2275CC12D4p-63L},
        {"cosh", rm::cosh, 1.0L, 0xC583AA8ECFAA8261p-63L},
        {"tanh", rm::tanh, 0.5L, 0xEC9A9EBAB4579B29p-65L},
        {"asinh", rm::asinh, 1.0L, 0xE1A1B30BCEA13661p-64L},
        {"acosh", rm::acosh, 2.0L, 0xA892138CC021A4DFp-63L},
        {"atanh", rm::atanh, 0.5L, 0x8C9F53D5681854BBp-64L},
        {"exp", rm::exp, 1.0L, 0xADF85458A2BB4A9Bp-62L},
        {"exp", rm::exp, -11000.0L, 0xA3A8BC537A427C0Fp-15933L},
        {"log", rm::log, 10.0L, 0x935D8DDDAAA8AC17p-62L},
        {"log2", rm::log2, 10.0L, 0xD49A784BCD1B8AFEp-62L},
        {"log10", rm::log10, 2.0L, 0x9A209A84FBCFF799p-65L},
        {"sinh", rm::sinh, 11356.0L, 0x97AE01B5ED4A38FCp16319L},
        {"log", rm::log, largest, 0xB17217F7D1CF79ACp-50L},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(identical(c.function(c.argument), c.expected)) << c.name << "(" << hex(c.argument) << ")";

    // The Real nearest pi, not pi itself. Half of it, the same significand with p-63, is the
    // tangent's argument in the table above, which is why that tangent is finite.
    const Real pi = 0xC90FDAA22168C235p-62L;
    EXPECT_TRUE(identical(rm::pow(pi, pi), 0x91D9405E39F5F391p-58L));
    EXPECT_TRUE(identical(rm::pow(1.07L, 10.0L), 0xFBCB9D9CEB9BDEA5p-63L));
    EXPECT_TRUE(identical(rm::pow(2.0L, 0.5L), 0xB504F333F9DE6484p-63L));
    EXPECT_TRUE(identical(rm::pow(10.0L, -4900.0L), 0xBBB4DF56BAF62972p-16341L));
    // The angle is 3*pi/4, in the second quadrant. The quotient y/x alone is -1 and would give
    // -pi/4, so the signs of both arguments must be used. SpecialValues for infinities below
    // relies on this result too.
    EXPECT_TRUE(identical(rm::atan2(1.0L, -1.0L), 0x96CBE3F9990E91A8p-62L));
}

// Exact values within 2^-75 of the midpoint between two Reals, where each function's quick
// first estimate cannot tell the way and the pair code has to; an argument 2^-66 from a
// multiple of pi/2; a subnormal result, to be rounded only once. The expected values are
// the nearest Reals from a 2,000-bit reference.
TEST(RealMath, CorrectlyRoundedNearRoundingBoundaries)
{
    // The cosine and tangent rows that share 0xB0171B0E337B83EAp-46 sit next to a multiple of
    // pi/2. The sine is 1 there to within rounding, so the tangent is the reciprocal of the tiny
    // cosine, and any error left by the argument reduction shows in both. The exp row with p-16445
    // is the subnormal one: its significand has just 63 bits, so rounding to 64 bits first and
    // then again could land on the wrong neighbour.
    const Case cases[] = {
        {"sin", rm::sin, -0xAA8076C6AAFE73AEp-56L, -0xC14E56BCD8E58A22p-64L},
        {"cos", rm::cos, -0xAD336F0EB0F0B255p-43L, 0xBCECF3AB4828E69Bp-64L},
        {"cos", rm::cos, 0xCA8834CF338CD984p5674L, -0xAEB1DF363A3B4D75p-64L},
        {"tan", rm::tan, -0xBAAF8A64BF43E77Fp-44L, -0xC6594E16593F53C9p-63L},
        {"cos", rm::cos, 0xB0171B0E337B83EAp-46L, -0xF16B9A379A513391p-130L},
        {"tan", rm::tan, 0xB0171B0E337B83EAp-46L, -0x87BAE6A121EDC928p3L},
        {"atan", rm::atan, 0xB82F30508241531Cp-17L, 0xC90FDAA221675E64p-63L},
        {"asin", rm::asin, 0xB0FE5C7E923437B4p-68L, 0xB10C7951256662A8p-68L},
        {"acos", rm::acos, 0x9D2C2B69020D5FC7p-69L, 0xC69B20144B383B4Ap-63L},
        {"log", rm::log, 0xDF11E840D63E555Ap-3383L, -0x8FCB174871CB8AA0p-52L},
        {"log10", rm::log10, 0xE97F75223222886Dp-11880L, -0xDE502A8A497F5548p-52L},
        {"exp", rm::exp, 0xFE2C667159C31CCCp-54L, 0xDBA552119590DC1Ap1403L},
        {"exp", rm::exp, -0xB16D5AA13F78BDB0p-50L, 0x68A6CD59EDEC39BDp-16445L},
        {"sinh", rm::sinh, -0x8FB606568CAA8EB6p-63L, -0xAFDD58001897376Dp-63L},
        {"cosh", rm::cosh, 0xDDD86E5DFCFAFE1Cp-68L, 0x803012DB70F3BFD4p-63L},
        {"tanh", rm::tanh, -0x9B73AC3ABF8844B3p-72L, -0x9B73991F6F638B52p-72L},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(identical(c.function(c.argument), c.expected)) << c.name << "(" << hex(c.argument) << ")";

    EXPECT_TRUE(
        identical(rm::pow(0xDBCF361B1A3F6386p-52L, 0x95DAC36411FB4D5Dp-58L), 0xA06C1841FE5E072Ep378L));
    // (2^32 + 1)^2 = 2^64 + 2^33 + 1 lies halfway between two Reals: the even one it is.
    EXPECT_TRUE(identical(rm::pow(0x100000001p0L, 2.0L), 0x8000000100000000p1L));
}

TEST(RealMath, ExactWhereTheMathematicsIs)
{
    // Built by multiplication, which stays exact this far: 10^27 is 2^27 * 5^27, and 5^27 needs 63
    // bits. 5^28 would need 66, more than a Real's 64.
    Real power = 1.0L;
    for (int k = 0; k <= 27; ++k, power *= 10.0L) { // 10^27 is the last exact power of ten
        EXPECT_TRUE(identical(rm::pow(10.0L, static_cast<Real>(k)), power)) << "10^" << k;
        EXPECT_TRUE(identical(rm::log10(power), static_cast<Real>(k))) << "log10 10^" << k;
    }
    // From 2^-16445, the smallest subnormal, up towards 2^16383, the largest power of two a Real
    // holds. Steps of 37 end at 16374. The subnormal powers matter because their significands have
    // no leading one in the usual place.
    for (int k = -16445; k <= 16383; k += 37) {
        const Real twoToK = std::ldexp(1.0L, k);
        EXPECT_TRUE(identical(rm::log2(twoToK), static_cast<Real>(k))) << "log2 2^" << k;
        EXPECT_TRUE(identical(rm::pow(2.0L, static_cast<Real>(k)), twoToK)) << "2^" << k;
    }
    EXPECT_TRUE(identical(rm::pow(-3.0L, 3.0L), -27.0L));
    EXPECT_TRUE(identical(rm::pow(-2.0L, -2.0L), 0.25L));
    // The expected quotients are exact: 3^16 is 43046721 and 3^27 is 7625597484987, both well
    // within 64 bits, and the divisors 2^16 and 2^27 change just the exponent.
    EXPECT_TRUE(identical(rm::pow(1.5L, 16.0L), 43046721.0L / 65536.0L));
    EXPECT_TRUE(identical(rm::pow(-1.5L, 27.0L), -7625597484987.0L / 134217728.0L));
    // 2^-16445 is the smallest positive Real, so a result flushed to zero or rounded up by one
    // step fails.
    EXPECT_TRUE(identical(rm::pow(0.5L, 16445.0L), std::numeric_limits<Real>::denorm_min()));
    EXPECT_TRUE(identical(rm::log(1.0L), 0.0L));
    EXPECT_TRUE(identical(rm::exp(0.0L), 1.0L));
    EXPECT_TRUE(identical(rm::cos(0.0L), 1.0L));
    // The next term of the series, x^3/6 for the sine and x^3/3 for the arc tangent, is near
    // 2^-122. Reals around 2^-40 lie at least 2^-104 apart, so the nearest one to the exact value
    // is the argument itself.
    EXPECT_TRUE(identical(rm::sin(0x1p-40L), 0x1p-40L));
    EXPECT_TRUE(identical(rm::atan(0x1p-40L), 0x1p-40L));
    // 1 - tanh(30) is about 2e^-60, or 1.8e-26, far less than half the gap of 2^-64 below 1, so
    // the nearest Real is 1.
    EXPECT_TRUE(identical(rm::tanh(30.0L), 1.0L));
    EXPECT_TRUE(identical(rm::acos(1.0L), 0.0L));
}

TEST(RealMath, SymmetriesHoldBitForBit)
{
    // Odd functions give exactly the negated value, even ones exactly the same.
    const Function odd[] = {rm::sin, rm::tan, rm::asin, rm::atan, rm::sinh, rm::tanh, rm::asinh, rm::atanh};
    const Function even[] = {rm::cos, rm::cosh};
    // Growing by a factor keeps the samples evenly spread over the magnitudes, from tiny arguments
    // to ones that need a long reduction or overflow sinh and cosh.
    for (Real x = 0x1p-70L; x < 1e30L; x *= 1.37L) {
        for (Function f : odd) {
            // asin and atanh are defined up to 1 in magnitude. Beyond that both sides would be
            // NaN, which identical accepts, and the check would prove nothing, so 0.5 stands in:
            // at x = 3, asin is tried at 0.5 and sin at 3.
            const Real a = std::fabs(x) <= 1.0L || (f != rm::asin && f != rm::atanh) ? x : 0.5L;
            EXPECT_TRUE(identical(f(-a), -f(a))) << hex(a);
        }
        for (Function f : even)
            EXPECT_TRUE(identical(f(-x), f(x))) << hex(x);
    }
}

TEST(RealMath, SpecialValues)
{
    struct Special {
        const char* name;
        Function function;
        Real argument;
        Real expected;
    };
    // Rows with -0.0 rely on identical comparing signs. The finite overflow and underflow rows lie
    // past the range: the logarithm of the largest Real is about 11356.5, and that of the smallest
    // subnormal about -11399, so exp(12000) is infinite and exp(-12000) is zero.
    const Special cases[] = {
        {"sin", rm::sin, -0.0L, -0.0L}, {"sin", rm::sin, inf, nan}, {"sin", rm::sin, nan, nan},
        {"cos", rm::cos, -inf, nan}, {"tan", rm::tan, -0.0L, -0.0L}, {"tan", rm::tan, inf, nan},
        {"asin", rm::asin, 1.5L, nan}, {"asin", rm::asin, -1.0L, -0xC90FDAA22168C235p-63L},
        {"acos", rm::acos, -1.0L, 0xC90FDAA22168C235p-62L}, {"acos", rm::acos, -1.5L, nan},
        {"atan", rm::atan, -inf, -0xC90FDAA22168C235p-63L}, {"atan", rm::atan, -0.0L, -0.0L},
        {"sinh", rm::sinh, -inf, -inf}, {"sinh", rm::sinh, 20000.0L, inf}, {"sinh", rm::sinh, -0.0L, -0.0L},
        {"cosh", rm::cosh, -inf, inf}, {"cosh", rm::cosh, -20000.0L, inf},
        {"tanh", rm::tanh, -inf, -1.0L}, {"tanh", rm::tanh, -0.0L, -0.0L},
        {"asinh", rm::asinh, -inf, -inf}, {"acosh", rm::acosh, 1.0L, 0.0L},
        {"acosh", rm::acosh, 0.5L, nan}, {"acosh", rm::acosh, inf, inf},
        {"atanh", rm::atanh, 1.0L, inf}, {"atanh", rm::atanh, -1.0L, -inf}, {"atanh", rm::atanh, 2.0L, nan},
        {"exp", rm::exp, -inf, 0.0L}, {"exp", rm::exp, inf, inf}, {"exp", rm::exp, 12000.0L, inf},
        {"exp", rm::exp, -12000.0L, 0.0L},
        {"log", rm::log, 0.0L, -inf}, {"log", rm::log, -0.0L, -inf}, {"log", rm::log, -1.0L, nan},
        {"log", rm::log, inf, inf}, {"log2", rm::log2, 0.0L, -inf}, {"log10", rm::log10, -2.0L, nan},
    };
    for (const Special& c : cases)
        EXPECT_TRUE(identical(c.function(c.argument), c.expected)) << c.name << "(" << hex(c.argument) << ")";
}

TEST(RealMath, PowerFollowsAnnexF)
{
    struct Power {
        Real x, y, expected;
    };
    // A negative base, -0 and -inf included, gives a negative result just for odd integer
    // exponents: -0 to the -3 is -inf, while to the -2 or -0.5 it is +inf. Reals as large as 2^70
    // are even integers, so -2 to that power is +inf and -1 to the largest Real is 1. The Real
    // nearest 1/3 is no integer, so -8 raised to it is NaN, not -2.
    const Power cases[] = {
        {nan, 0.0L, 1.0L}, {1.0L, nan, 1.0L}, {nan, 1.0L, nan}, {2.0L, nan, nan},
        {-1.0L, inf, 1.0L}, {-1.0L, -inf, 1.0L}, {0.5L, inf, 0.0L}, {0.5L, -inf, inf},
        {2.0L, inf, inf}, {2.0L, -inf, 0.0L},
        {0.0L, -3.0L, inf}, {-0.0L, -3.0L, -inf}, {-0.0L, -2.0L, inf}, {-0.0L, -0.5L, inf},
        {0.0L, 3.0L, 0.0L}, {-0.0L, 3.0L, -0.0L}, {-0.0L, 2.0L, 0.0L},
        {inf, -1.0L, 0.0L}, {inf, 0.5L, inf}, {-inf, -3.0L, -0.0L}, {-inf, -2.0L, 0.0L},
        {-inf, 3.0L, -inf}, {-inf, 2.0L, inf},
        {-8.0L, 1.0L / 3.0L, nan}, {-2.0L, 0x1p70L, inf}, {-0.5L, 0x1p70L, 0.0L},
        {10.0L, 5000.0L, inf}, {10.0L, -5000.0L, 0.0L}, {-10.0L, 4933.0L, -inf},
        {-1.0L, largest, 1.0L},
    };
    for (const Power& c : cases)
        EXPECT_TRUE(identical(rm::pow(c.x, c.y), c.expected)) << "pow(" << hex(c.x) << ", " << hex(c.y) << ")";
}

TEST(RealMath, ArcTangentOfTwoFollowsAnnexF)
{
    const Real half = 0xC90FDAA22168C235p-63L;   // pi/2
    const Real whole = 0xC90FDAA22168C235p-62L;  // pi
    struct Angle {
        Real y, x, expected;
    };
    // Rows give y before x, in the order of the call. With y zero, the sign of x, even of a zero
    // x, chooses between 0 and pi, and the sign of y carries over to the result. In the last two
    // rows y/x would overflow or underflow as a Real, yet the angles are plain pi/2 and pi.
    const Angle cases[] = {
        {0.0L, 1.0L, 0.0L}, {-0.0L, 1.0L, -0.0L}, {0.0L, -1.0L, whole}, {-0.0L, -1.0L, -whole},
        {0.0L, 0.0L, 0.0L}, {0.0L, -0.0L, whole}, {-0.0L, -0.0L, -whole},
        {1.0L, 0.0L, half}, {-1.0L, -0.0L, -half}, {inf, 5.0L, half}, {-inf, -5.0L, -half},
        {1.0L, inf, 0.0L}, {-1.0L, inf, -0.0L}, {1.0L, -inf, whole}, {-1.0L, -inf, -whole},
        {inf, inf, 0xC90FDAA22168C235p-64L}, {nan, 1.0L, nan}, {1.0L, nan, nan},
        {largest, 0x1p-16000L, half}, {0x1p-16000L, -largest, whole},
    };
    for (const Angle& c : cases)
        EXPECT_TRUE(identical(rm::atan2(c.y, c.x), c.expected)) << "atan2(" << hex(c.y) << ", " << hex(c.x) << ")";
    // Two infinities count as equal magnitudes, so the angle is the diagonal 3*pi/4, whose bits
    // are checked against a constant in the first test.
    EXPECT_TRUE(identical(rm::atan2(inf, -inf), rm::atan2(1.0L, -1.0L)));
}

} // namespace
// The logarithm looks up one of 256 entries by the leading bits of the significand; a
// wrong entry spoils every argument that falls on it. Sixteen arguments per entry against
// the C library's logarithm, which is within an ulp or two.
TEST(RealMath, LogarithmAgreesAcrossEverySignificand)
{
    // Sixteen consecutive k share the leading eight fraction bits, k / 16.
    for (int k = 0; k < 4096; ++k) {
        // The 2^-20 keeps x off 1 at k = 0, where the logarithm is 0 and the relative error below
        // would be 0/0. It is smaller than the step of 2^-12, so x stays within its own entry.
        const Real x = 1.0L + static_cast<Real>(k) / 4096.0L + 0x1p-20L;
        const Real expected = std::log(x);
        // The error is divided out as a Real and narrowed to double afterwards; narrowing the
        // logarithms first would lose the bits under test. The bound of 1e-18 is roughly ten units
        // in the last place, which leaves room for the C library's own error.
        EXPECT_NEAR(static_cast<double>((rm::log(x) - expected) / expected), 0.0, 1e-18)
            << "log(1 + " << k << "/4096 + 2^-20)";
    }
}

} // namespace numora::testing
