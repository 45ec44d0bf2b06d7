#include "number/realmath.h"

#include "number/realexact.h"
#include "number/realfast.h"
#include "number/realpair.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace numora::realmath {

using namespace detail;

// ---------------------------------------------------------------- the functions

Real exp(Real x)
{
    if (std::fabs(x) <= 11355.0L) { // the result is a normal number
        const ExponentialFast e = exponentialFast(x, 0.0L);
        Real significand;
        if (roundsSafely(e.significand.hi, e.significand.lo, 0x1p-75L, significand))
            return significand * powerOfTwo(e.exponent);
    }
    return preciseExp(x);
}

Real log(Real x)
{
    if (x > 0.0L && x < infinity) {
        const Wide value = logarithmFast(x);
        Real result;
        if (roundsSafely(value.hi, value.lo, 0x1p-75L, result))
            return result;
    }
    return preciseLog(x);
}

namespace {

// log x times a constant pair whose hi is given in halves of 32 bits, so that only
// log x needs splitting for the exact product: a further error below 2^-100.
[[gnu::always_inline]] inline Real scaledLogarithm(Real x, const Pair& factor, const Real (&halves)[2],
                                                   Real (*precise)(Real))
{
    if (x > 0.0L && x < infinity) {
        const Wide value = logarithmFast(x);
        Real high, low;
        split(value.hi, high, low);
        const Real product = value.hi * factor.hi;
        const Real error =
            ((high * halves[0] - product) + high * halves[1] + low * halves[0]) + low * halves[1];
        Real result;
        if (roundsSafely(product, error + (value.hi * factor.lo + value.lo * factor.hi), 0x1p-75L, result))
            return result;
    }
    return precise(x);
}

} // namespace

Real log2(Real x) { return scaledLogarithm(x, inverseLn2, inverseLn2Halves, preciseLog2); }

Real log10(Real x) { return scaledLogarithm(x, inverseLn10, inverseLn10Halves, preciseLog10); }

namespace {

// x^y for a finite x > 0 other than 1 and a finite y other than 0.
Real positivePower(Real x, Real y)
{
    if (y == 0.5L) // the square root is correctly rounded by the processor itself
        return std::sqrt(x);
    // Small whole powers, the usual case: no logarithm.
    const unsigned biasedY = exponentBits(y) & 0x7FFFu;
    if (biasedY <= 16383 + 6 && wholeKind(y) != Whole::none) { // |y| < 128
        const auto n = static_cast<unsigned>(significandBits(y) >> (16383 + 63 - biasedY));
        if (n <= 64 && n * static_cast<unsigned>(std::abs(binaryExponent(x)) + 1) < 16000) {
            Real result;
            if (!wholePowerFast(x, n, y < 0.0L, result))
                result = preciseWholePower(x, n, y < 0.0L);
            return result;
        }
    }
    // x^y = e^z, z = y log x. log x errs by less than 2^-77 of itself and 2^-86 absolutely,
    // so z, with the roundings of the product, by less than 2^-76.8 |z| and 2^-85.7 |y|
    // (and 2^-124 |z|); e^z itself errs by 2^-77. The bound allows twice each.
    const Wide logX = logarithmFast(x);
    const Wide product = twoProduct(y, logX.hi);
    const Wide z = fastTwoSum(product.hi, product.lo + y * logX.lo);
    if (std::fabs(z.hi) <= 11355.0L) {
        const Real relative = std::fabs(z.hi) * 0x1p-75L, absolute = std::fabs(y) * 0x1p-84L;
        const Real bound = 0x1p-75L + (relative < absolute ? relative : absolute);
        if (bound < 0x1p-66L) {
            const ExponentialFast e = exponentialFast(z.hi, z.lo);
            Real significand;
            if (roundsSafely(e.significand.hi, e.significand.lo, bound, significand))
                return significand * powerOfTwo(e.exponent);
        }
    }
    return precisePower(x, y);
}

} // namespace

Real pow(Real x, Real y)
{
    // The usual case first: x positive, normal and not 1, y finite and neither 0 nor subnormal.
    if (exponentBits(x) - 1u < 0x7FFEu && (exponentBits(y) & 0x7FFFu) - 1u < 0x7FFEu && x != 1.0L)
        return positivePower(x, y);
    if (y == 0.0L || x == 1.0L)
        return 1.0L;
    if (std::isnan(x) || std::isnan(y))
        return x + y;
    if (std::isinf(y)) {
        const Real magnitude = std::fabs(x);
        if (magnitude == 1.0L)
            return 1.0L;
        return (magnitude < 1.0L) == (y < 0.0L) ? infinity : 0.0L;
    }
    const Whole whole = wholeKind(y);
    const bool odd = whole == Whole::odd;
    if (x == 0.0L) {
        if (y < 0.0L)
            return odd ? std::copysign(infinity, x) : infinity;
        return odd ? x : 0.0L;
    }
    if (std::isinf(x)) {
        if (x > 0.0L)
            return y < 0.0L ? 0.0L : infinity;
        return y < 0.0L ? (odd ? -0.0L : 0.0L) : (odd ? -infinity : infinity);
    }
    bool negative = false;
    if (x < 0.0L) {
        if (whole == Whole::none)
            return notANumber;
        negative = odd;
        x = -x;
        if (x == 1.0L)
            return withSign(1.0L, negative);
    }
    return withSign(positivePower(x, y), negative);
}

namespace {

// sin, cos and tan from the reduced argument: sin for quadrant 0, the rest by symmetry.
enum class Trig { sine, cosine, tangent };

template <Trig function>
Real trigonometric(Real x, Real (*precise)(Real))
{
    const Real a = std::fabs(x);
    if (!(a >= 0x1p-32L) || a == infinity)
        return precise(x); // NaN, infinities, tiny arguments
    Real rh, rl, rough;
    const int quadrant = reduceFast(a, rh, rl, rough);
    const bool below = rh < 0.0L;
    if (below) {
        rh = -rh;
        rl = -rl;
        rough = -rough;
    }
    const Angle t = angleOf(rh, rl, rough);
    const bool odd = (quadrant & 1) != 0;
    Wide value; // to 2^-77 of itself, the tangent's quotient of two such values to 2^-76
    bool negative;
    if constexpr (function == Trig::sine) {
        value = odd ? cosineAt(t) : sineAt(t);
        negative = ((quadrant >= 2) != (x < 0.0L)) != (below && !odd);
    } else if constexpr (function == Trig::cosine) {
        value = odd ? sineAt(t) : cosineAt(t);
        negative = (quadrant == 1 || quadrant == 2) != (below && odd);
    } else {
        const Fraction f = tangentAt(t);
        value = odd ? quotient(f.denominator, f.numerator) : quotient(f.numerator, f.denominator);
        negative = ((x < 0.0L) != below) != odd;
    }
    Real result;
    if (roundsSafely(value.hi, value.lo, 0x1p-75L, result))
        return withSign(result, negative);
    return precise(x);
}

} // namespace

Real sin(Real x) { return trigonometric<Trig::sine>(x, preciseSin); }

Real cos(Real x) { return trigonometric<Trig::cosine>(x, preciseCos); }

Real tan(Real x) { return trigonometric<Trig::tangent>(x, preciseTan); }

Real atan(Real x)
{
    const Real a = std::fabs(x);
    if (a >= 0x1p-32L && a <= 0x1p64L) {
        const Wide value = arctangentFast<false>(a, 0.0L);
        Real result;
        if (roundsSafely(value.hi, value.lo, 0x1p-75L, result))
            return withSign(result, x < 0.0L);
    }
    return preciseAtan(x);
}

namespace {

// e^a + e^-a (plus) or e^a - e^-a, halved, for 1 < a <= 11355, as 2^exponent (hi + lo)
// from e^a = 2^q (S.hi + S.lo) and e^-a = 2^-q / S. The error is that of the
// exponential, 2^-77, times coth a < 1.32 for the difference; the quotient adds 2^-118.
struct HalfSum {
    Wide plus, minus;
    int exponent;
};

HalfSum exponentialHalfSums(Real a)
{
    const ExponentialFast e = exponentialFast(a, 0.0L);
    const Wide s = fastTwoSum(e.significand);
    Wide inverse = {0.0L, 0.0L}; // below 2^-80 of e^a when q > 40
    if (e.exponent <= 40) {
        const Real scale = powerOfTwo(-2 * e.exponent);
        const Wide q = quotient(wide(1.0L), s);
        inverse = {q.hi * scale, q.lo * scale};
    }
    // e^a >= e > 7 e^-a: the sums keep their larger terms first.
    const Wide plus = fastTwoSum(s.hi, inverse.hi), minus = fastTwoSum(s.hi, -inverse.hi);
    return {{plus.hi, plus.lo + (s.lo + inverse.lo)}, {minus.hi, minus.lo + (s.lo - inverse.lo)},
            e.exponent - 1};
}

} // namespace

// Up to 1 from the table of sinh(k/128) and cosh(k/128), above from e^a and e^-a.
Real sinh(Real x)
{
    const Real a = std::fabs(x);
    Real result;
    if (a >= 0x1p-32L && a <= 1.0L) {
        const Wide value = sineAt<true>(angleOf<true>(a, 0.0L, a));
        if (roundsSafely(value.hi, value.lo, 0x1p-75L, result))
            return withSign(result, x < 0.0L);
    } else if (a > 1.0L && a <= 11355.0L) {
        const HalfSum h = exponentialHalfSums(a);
        if (roundsSafely(h.minus.hi, h.minus.lo, 0x1p-75L, result))
            return withSign(result * powerOfTwo(h.exponent), x < 0.0L);
    }
    return preciseSinh(x);
}

Real cosh(Real x)
{
    const Real a = std::fabs(x);
    Real result;
    if (a >= 0x1p-32L && a <= 1.0L) {
        const Wide value = cosineAt<true>(angleOf<true>(a, 0.0L, a));
        if (roundsSafely(value.hi, value.lo, 0x1p-75L, result))
            return result;
    } else if (a > 1.0L && a <= 11355.0L) {
        const HalfSum h = exponentialHalfSums(a);
        if (roundsSafely(h.plus.hi, h.plus.lo, 0x1p-75L, result))
            return result * powerOfTwo(h.exponent);
    }
    return preciseCosh(x);
}

// sinh a / cosh a: the quotient of two values to 2^-77, or of e^a -+ e^-a to 2^-76.6 and
// 2^-77, errs by less than 2^-75.8.
Real tanh(Real x)
{
    const Real a = std::fabs(x);
    Wide value;
    if (a >= 0x1p-32L && a <= 1.0L) {
        const Angle t = angleOf<true>(a, 0.0L, a);
        value = quotient(fastTwoSum(sineAt<true>(t)), fastTwoSum(cosineAt<true>(t)));
    } else if (a > 1.0L && a <= 23.0L) {
        const HalfSum h = exponentialHalfSums(a);
        value = quotient(fastTwoSum(h.minus), fastTwoSum(h.plus));
    } else {
        return preciseTanh(x);
    }
    Real result;
    if (roundsSafely(value.hi, value.lo, 0x1p-75L, result))
        return withSign(result, x < 0.0L);
    return preciseTanh(x);
}

// asin a = atan(a / sqrt((1 - a)(1 + a))), the quotient as a pair to 2^-115.
Real asin(Real x)
{
    const Real a = std::fabs(x);
    if (a >= 0x1p-32L && a < 1.0L) {
        const Wide cosine = squareRoot(multiply(twoSum(1.0L, -a), twoSum(1.0L, a)));
        const Wide t = quotient(wide(a), cosine);
        const Wide value = arctangentFast<true>(t.hi, t.lo);
        Real result;
        if (roundsSafely(value.hi, value.lo, 0x1p-75L, result))
            return withSign(result, x < 0.0L);
    }
    return preciseAsin(x);
}

// acos x = 2 atan(sqrt((1 - x) / (1 + x))), the root as a pair to 2^-115.
Real acos(Real x)
{
    if (std::fabs(x) < 1.0L) {
        const Wide t = squareRoot(quotient(twoSum(1.0L, -x), twoSum(1.0L, x)));
        if (t.hi >= 0x1p-32L) {
            const Wide value = arctangentFast<true>(t.hi, t.lo);
            Real result;
            if (roundsSafely(value.hi, value.lo, 0x1p-75L, result))
                return 2.0L * result;
        }
    }
    return preciseAcos(x);
}

Real atan2(Real y, Real x)
{
    if (std::isnan(x) || std::isnan(y))
        return x + y;
    const bool negative = std::signbit(y);
    const bool left = std::signbit(x);
    Wide angle;
    if (y == 0.0L) {
        angle = left ? pi : wide(0.0L);
    } else if (std::isinf(x) && std::isinf(y)) {
        angle = scaled(pi, left ? 0.75L : 0.25L);
    } else if (x == 0.0L || std::isinf(y)) {
        angle = piOver2;
    } else if (std::isinf(x)) {
        angle = left ? pi : wide(0.0L);
    } else {
        const Real a = std::fabs(y), b = std::fabs(x);
        const Real ratio = a / b;
        Wide t;
        if (ratio > 0x1p64L)
            t = add(piOver2, -(b / a));
        else if (ratio < 0x1p-64L)
            t = wide(ratio);
        else {
            // Both scaled by the same power of two, into the range where pairs work.
            int exponent = 0;
            const Real unitB = std::frexp(b, &exponent);
            t = arctangent(divide(wide(scaleByPowerOfTwo(a, -exponent)), unitB));
        }
        angle = left ? subtract(pi, t) : t;
    }
    return withSign(rounded(angle), negative);
}






Real asinh(Real x)
{
    const Real a = std::fabs(x);
    if (std::isnan(x) || std::isinf(x) || a < 0x1p-32L)
        return x;
    if (a > 0x1p32L) // sqrt(a^2 + 1) = a to 2^-65
        return withSign(rounded(add(logarithm(wide(a)), ln2)), x < 0.0L);
    // log(a + sqrt(a^2 + 1)) = log1p(a + a^2 / (1 + sqrt(1 + a^2))).
    const Wide square = twoProduct(a, a);
    const Wide root = squareRoot(add(square, 1.0L));
    const Wide t = add(divide(square, add(root, 1.0L)), a);
    return withSign(rounded(log1pWide(t)), x < 0.0L);
}

Real acosh(Real x)
{
    if (std::isnan(x) || x == infinity)
        return x;
    if (x < 1.0L)
        return notANumber;
    if (x > 0x1p32L)
        return rounded(add(logarithm(wide(x)), ln2));
    // log(x + sqrt(x^2 - 1)) = log1p(t + sqrt(t (2 + t))) with t = x - 1.
    const Wide t = twoSum(x, -1.0L);
    const Wide root = squareRoot(multiply(t, add(t, 2.0L)));
    return rounded(log1pWide(add(t, root)));
}

Real atanh(Real x)
{
    const Real a = std::fabs(x);
    if (std::isnan(x) || a < 0x1p-32L)
        return x;
    if (a > 1.0L)
        return notANumber;
    if (a == 1.0L)
        return withSign(infinity, x < 0.0L);
    // log((1 + a) / (1 - a)) / 2 = log1p(2a / (1 - a)) / 2.
    const Wide v = divide(wide(2.0L * a), twoSum(1.0L, -a));
    return withSign(rounded(scaled(log1pWide(v), 0.5L)), x < 0.0L);
}

} // namespace numora::realmath
