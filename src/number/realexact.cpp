// The reference code: every function in pairs of Reals, to about 2^-90 or better, rounded
// once at the end. The fast first phase falls back on it where it cannot decide the
// rounding, and the functions that have no fast phase use it directly.
#include "number/realexact.h"

#include "number/realmath_tables.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace numora::realmath::detail {

namespace {

// ---------------------------------------------------------------- exponential
// e^r - 1 for |r| <= about ln2/128: three terms in pairs, the rest (below 2^-27 of the
// result) in Reals.
Wide expm1Small(Wide r)
{
    constexpr Real c4 = inverseFactorial(4), c5 = inverseFactorial(5), c6 = inverseFactorial(6),
                   c7 = inverseFactorial(7), c8 = inverseFactorial(8), c9 = inverseFactorial(9),
                   c10 = inverseFactorial(10), c11 = inverseFactorial(11);
    const Wide r2 = multiply(r, r);
    const Wide r3 = multiply(r2, r);
    const Real t = r.hi;
    const Real tail =
        r2.hi * r2.hi *
        (c4 + t * (c5 + t * (c6 + t * (c7 + t * (c8 + t * (c9 + t * (c10 + t * c11)))))));
    Wide sum = add(r, scaled(r2, 0.5L));
    sum = add(sum, multiply(r3, oneSixth));
    return add(sum, tail);
}

} // namespace


// e^x for |x| up to about 11500, to about 2^-90 of the result: x = (64q + j) ln2/64 + r,
// e^x = 2^q 2^(j/64) e^r.
Exponential exponential(Wide x)
{
    const Real n = std::floor(x.hi * (64.0L * inverseLn2.hi) + 0.5L);
    const Wide product = twoProduct(n, ln2Over64.hi); // exact
    Wide r = subtract(x, product);
    r = add(r, -n * ln2Over64.lo);
    const Wide e1 = expm1Small(r);
    const long steps = static_cast<long>(n);
    const long j = ((steps % 64) + 64) % 64;
    const Wide& power = exp2Table[j];
    Exponential result;
    result.significand = add(power, multiply(power, e1));
    result.exponent = static_cast<int>((steps - j) / 64);
    result.steps = steps;
    result.remainderExpm1 = e1;
    return result;
}

// e^x - 1 for |x| up to about 50, to about 2^-90 of the result.
Wide expm1Wide(Real x)
{
    const Exponential e = exponential(wide(x));
    if (e.steps == 0)
        return e.remainderExpm1;
    return add(scaled(e.significand, powerOfTwo(e.exponent)), -1.0L);
}

namespace {

// ---------------------------------------------------------------- logarithm
// log(1 + v) for |v| < 1/128: v - v^2/2 + v^3/3 in pairs, the rest (below 2^-24 of the
// result) in Reals.
Wide log1pSmall(Wide v)
{
    const Wide v2 = multiply(v, v);
    const Wide v3 = multiply(v2, v);
    const Real t = v.hi;
    const Real tail =
        v2.hi * v2.hi *
        (-1.0L / 4 + t * (1.0L / 5 + t * (-1.0L / 6 + t * (1.0L / 7 + t * (-1.0L / 8 + t * (1.0L / 9 + t * (-1.0L / 10 + t * (1.0L / 11 + t * (-1.0L / 12 + t * (1.0L / 13 + t * (-1.0L / 14 + t / 15)))))))))));
    Wide sum = subtract(v, scaled(v2, 0.5L));
    sum = add(sum, divide(v3, 3.0L));
    return add(sum, tail);
}

} // namespace

// log(x) for a finite x.hi > 0, to about 2^-100: x = 2^k m with m in [0.707, 1.414),
// m = c (1 + v) with c = 1 + j/128 from the table.
Wide logarithm(Wide x)
{
    int k = 0;
    Real m = std::frexp(x.hi, &k) * 2.0L;
    --k;
    if (m > 1.4140625L) {
        m *= 0.5L;
        ++k;
    }
    const Real rest = scaleByPowerOfTwo(x.lo, -k);
    const Real j = std::floor((m - 1.0L) * 128.0L + 0.5L);
    const Real c = 1.0L + j / 128.0L;
    const Wide d = twoSum(m - c, rest); // m - c is exact: c lies within 1/256 of m
    const Wide v = divide(d, c);
    Wide result = add(logTable[static_cast<int>(j) - logTableFirst], log1pSmall(v));
    if (k != 0)
        result = add(multiply(ln2, static_cast<Real>(k)), result);
    return result;
}

// log(1 + v) for v > -1.
Wide log1pWide(Wide v)
{
    if (std::fabs(v.hi) < 1.0L / 128)
        return log1pSmall(v);
    return logarithm(add(v, 1.0L));
}

namespace {

// ---------------------------------------------------------------- trigonometry
// The 64 bits of a little-endian number at bit position pos (bits outside are 0).
std::uint64_t bitsAt(const std::uint32_t* limbs, int count, int pos)
{
    auto limb = [&](int i) -> std::uint64_t { return i >= 0 && i < count ? limbs[i] : 0u; };
    const int index = pos >= 0 ? pos / 32 : -((-pos + 31) / 32);
    const int shift = pos - 32 * index;
    std::uint64_t result = 0;
    for (int w = 2; w >= 0; --w) {
        const std::uint64_t part = limb(index + w);
        const int at = 32 * w - shift;
        if (at >= 64)
            continue;
        result |= at >= 0 ? part << at : part >> -at;
    }
    return result;
}

} // namespace

// x = q pi/2 + r with |r| <= pi/4, for a finite x > pi/4. Returns q mod 4. The product
// of x's 64-bit significand and a 320-bit window of the bits of 2/pi holds x * 2/pi mod 4
// to far more bits than any cancellation can take away (Payne and Hanek's reduction).
int reduceLarge(Real x, Wide& r)
{
    constexpr int windowWords = 10;
    constexpr int productWords = windowWords + 2;
    int exponent = 0;
    const Real fraction = std::frexp(x, &exponent);
    const auto significand = static_cast<std::uint64_t>(fraction * powerOfTwo(64));
    const int e = exponent - 64; // x = significand * 2^e

    // Words of 2/pi that make x * 2/pi a multiple of 4 are left out.
    const int first = e - 2 >= 32 ? (e - 2) / 32 : 0;
    std::uint32_t product[productWords] = {};
    const std::uint64_t halves[2] = {significand & 0xFFFFFFFFu, significand >> 32};
    for (int i = 0; i < windowWords; ++i) {
        const std::uint64_t word = twoOverPiWords[first + windowWords - 1 - i];
        std::uint64_t carry = 0;
        for (int h = 0; h < 2; ++h) {
            const std::uint64_t sum = word * halves[h] + product[i + h] + carry;
            product[i + h] = static_cast<std::uint32_t>(sum);
            carry = sum >> 32;
        }
        for (int k = i + 2; carry != 0 && k < productWords; ++k) {
            const std::uint64_t sum = product[k] + carry;
            product[k] = static_cast<std::uint32_t>(sum);
            carry = sum >> 32;
        }
    }
    const int point = 32 * (first + windowWords) - e; // bits after the binary point

    int quadrant = static_cast<int>(bitsAt(product, productWords, point) & 3u);
    const bool upperHalf = (bitsAt(product, productWords, point - 1) & 1u) != 0;
    if (upperHalf) {
        // The fraction f >= 1/2 is taken as f - 1: negate the whole number.
        ++quadrant;
        std::uint64_t carry = 1;
        for (std::uint32_t& limb : product) {
            const std::uint64_t sum = static_cast<std::uint64_t>(~limb) + carry;
            limb = static_cast<std::uint32_t>(sum);
            carry = sum >> 32;
        }
    }

    // The leading bit of the fraction, then 128 bits from there.
    int top = -1;
    for (int w = (point - 1) / 32; w >= 0 && top < 0; --w) {
        std::uint32_t bits = product[w];
        if (w == (point - 1) / 32 && point % 32 != 0)
            bits &= (1u << (point % 32)) - 1u; // only the fraction's bits
        if (bits != 0)
            top = 32 * w + 31 - std::countl_zero(bits);
    }
    if (top < 0) {
        r = wide(0.0L);
        return quadrant & 3;
    }
    const Real hi = scaleByPowerOfTwo(static_cast<Real>(bitsAt(product, productWords, top - 63)),
                                      top - 63 - point);
    const Real lo = scaleByPowerOfTwo(static_cast<Real>(bitsAt(product, productWords, top - 127)),
                                      top - 127 - point);
    r = multiply(fastTwoSum(hi, lo), piOver2);
    if (upperHalf)
        r = negate(r);
    return quadrant & 3;
}

int reduce(Real x, Wide& r)
{
    if (x <= 0.5L * piOver2.hi) {
        r = wide(x);
        return 0;
    }
    return reduceLarge(x, r);
}

// sin r for |r| <= pi/4: five terms in pairs, the rest (below 2^-28 of the result) in Reals.
Wide sinKernel(Wide r)
{
    constexpr Real c11 = -inverseFactorial(11), c13 = inverseFactorial(13),
                   c15 = -inverseFactorial(15), c17 = inverseFactorial(17),
                   c19 = -inverseFactorial(19), c21 = inverseFactorial(21),
                   c23 = -inverseFactorial(23), c25 = inverseFactorial(25);
    const Wide r2 = multiply(r, r);
    const Wide r3 = multiply(r2, r);
    const Wide r5 = multiply(r3, r2);
    const Wide r7 = multiply(r5, r2);
    const Wide r9 = multiply(r7, r2);
    const Real t = r2.hi;
    const Real tail =
        r9.hi * t * (c11 + t * (c13 + t * (c15 + t * (c17 + t * (c19 + t * (c21 + t * (c23 + t * c25)))))));
    Wide sum = subtract(r, multiply(r3, oneSixth));
    sum = add(sum, multiply(r5, one120th));
    sum = subtract(sum, divide(r7, 5040.0L));
    sum = add(sum, divide(r9, 362880.0L));
    return add(sum, tail);
}

// cos r for |r| <= pi/4: five terms in pairs, the rest (below 2^-24 of the result) in Reals.
Wide cosKernel(Wide r)
{
    constexpr Real c10 = -inverseFactorial(10), c12 = inverseFactorial(12),
                   c14 = -inverseFactorial(14), c16 = inverseFactorial(16),
                   c18 = -inverseFactorial(18), c20 = inverseFactorial(20),
                   c22 = -inverseFactorial(22), c24 = inverseFactorial(24),
                   c26 = -inverseFactorial(26);
    const Wide r2 = multiply(r, r);
    const Wide r4 = multiply(r2, r2);
    const Wide r6 = multiply(r4, r2);
    const Wide r8 = multiply(r4, r4);
    const Real t = r2.hi;
    const Real tail =
        r8.hi * t *
        (c10 + t * (c12 + t * (c14 + t * (c16 + t * (c18 + t * (c20 + t * (c22 + t * (c24 + t * c26))))))));
    Wide sum = add(wide(1.0L), negate(scaled(r2, 0.5L)));
    sum = add(sum, multiply(r4, oneTwentyFourth));
    sum = subtract(sum, divide(r6, 720.0L));
    sum = add(sum, divide(r8, 40320.0L));
    return add(sum, tail);
}

// atan t for t >= 0 (t.hi may be infinite), to about 2^-95: atan t = atan c + atan u with
// c = j/32 from the table and u = (t - c) / (1 + t c), |u| <= 1/64.
Wide arctangent(Wide t)
{
    if (t.hi > 0x1p64L) // atan t = pi/2 - 1/t + 1/(3t^3) - ...
        return add(piOver2, -(1.0L / t.hi));
    const bool inverted = t.hi > 1.0L;
    if (inverted)
        t = divide(wide(1.0L), t);
    const Real j = std::floor(t.hi * 32.0L + 0.5L);
    const Real c = j / 32.0L;
    const Wide u = divide(add(t, -c), add(multiply(t, c), 1.0L));
    const Wide u2 = multiply(u, u);
    const Wide u3 = multiply(u2, u);
    const Real s = u2.hi;
    const Real tail =
        u3.hi * s *
        (1.0L / 5 - s * (1.0L / 7 - s * (1.0L / 9 - s * (1.0L / 11 - s * (1.0L / 13 - s * (1.0L / 15 - s / 17))))));
    Wide sum = subtract(u, divide(u3, 3.0L));
    sum = add(atanTable[static_cast<int>(j)], add(sum, tail));
    return inverted ? subtract(piOver2, sum) : sum;
}

// The same by repeated squaring in pairs.
Real preciseWholePower(Real x, unsigned n, bool reciprocal)
{
    Wide base = wide(x);
    while ((n & 1u) == 0) {
        base = multiply(base, base);
        n >>= 1;
    }
    Wide power = base; // the same as 1 times it in pairs
    while ((n >>= 1) != 0) {
        base = multiply(base, base);
        if (n & 1u)
            power = multiply(power, base);
    }
    if (reciprocal)
        power = divide(wide(1.0L), power);
    return rounded(power);
}

// (a.hi + a.lo) 2^k for a normalized pair around 1, rounded once also where the result is
// subnormal: rounding the pair first and then scaling it would round twice. There the
// pair is rounded to the multiple of g = 2^(-16445 - k), the spacing the subnormals have
// before the scaling: a.hi to the nearest multiple by adding and subtracting 1.5 * 2^63 g,
// then one step up or down where the exact rest a.hi - q and a.lo together pass g/2.
Real scaledRounded(Wide a, int k)
{
    const Real value = scaleByPowerOfTwo(rounded(a), k);
    if (std::fabs(value) >= std::numeric_limits<Real>::min() || k < -16445 - 64)
        return value;
    const Real spacing = powerOfTwo(-16445 - k);
    const Real shift = roundingShift * spacing;
    Real q = (a.hi + shift) - shift;
    const Real rest = (a.hi - q) + a.lo;
    if (rest > 0.5L * spacing)
        q += spacing;
    else if (rest < -0.5L * spacing)
        q -= spacing;
    return scaleByPowerOfTwo(q, k);
}


// The reference results for the hard cases, where the fast first phase cannot decide.
Real preciseExp(Real x)
{
    if (std::isnan(x))
        return x;
    if (x > 11357.3L)
        return infinity;
    if (x < -11400.0L)
        return 0.0L;
    const Exponential e = exponential(wide(x));
    return scaledRounded(e.significand, e.exponent);
}

namespace {

// log x, times factor where one is given, with the special values of the logarithm.
Real preciseLogarithm(Real x, const Wide* factor)
{
    if (std::isnan(x) || x == infinity)
        return x;
    if (x < 0.0L)
        return notANumber;
    if (x == 0.0L)
        return -infinity;
    const Wide value = logarithm(wide(x));
    return rounded(factor ? multiply(value, *factor) : value);
}

} // namespace

Real preciseLog(Real x) { return preciseLogarithm(x, nullptr); }

Real preciseLog2(Real x) { return preciseLogarithm(x, &inverseLn2); }

Real preciseLog10(Real x) { return preciseLogarithm(x, &inverseLn10); }

Real preciseSin(Real x)
{
    if (std::isnan(x) || std::isinf(x))
        return x - x;
    if (x == 0.0L)
        return x;
    Wide r;
    const int quadrant = reduce(std::fabs(x), r);
    const Wide value = quadrant % 2 == 0 ? sinKernel(r) : cosKernel(r);
    return withSign(rounded(value), (quadrant >= 2) != (x < 0.0L));
}

Real preciseCos(Real x)
{
    if (std::isnan(x) || std::isinf(x))
        return x - x;
    Wide r;
    const int quadrant = reduce(std::fabs(x), r);
    const Wide value = quadrant % 2 == 0 ? cosKernel(r) : sinKernel(r);
    return withSign(rounded(value), quadrant == 1 || quadrant == 2);
}

Real preciseTan(Real x)
{
    if (std::isnan(x) || std::isinf(x))
        return x - x;
    if (x == 0.0L)
        return x;
    Wide r;
    const int quadrant = reduce(std::fabs(x), r);
    const Wide s = sinKernel(r);
    const Wide c = cosKernel(r);
    const Wide value = quadrant % 2 == 0 ? divide(s, c) : negate(divide(c, s));
    return withSign(rounded(value), x < 0.0L);
}

Real preciseAtan(Real x)
{
    if (std::isnan(x) || std::fabs(x) < 0x1p-32L)
        return x;
    return withSign(rounded(arctangent(wide(std::fabs(x)))), x < 0.0L);
}

Real preciseAsin(Real x)
{
    if (std::isnan(x))
        return x;
    const Real a = std::fabs(x);
    if (a > 1.0L)
        return notANumber;
    if (a < 0x1p-32L)
        return x;
    if (a == 1.0L)
        return withSign(rounded(piOver2), x < 0.0L);
    // asin a = atan(a / sqrt((1 - a)(1 + a))).
    const Wide cosine = squareRoot(multiply(twoSum(1.0L, -a), twoSum(1.0L, a)));
    return withSign(rounded(arctangent(divide(wide(a), cosine))), x < 0.0L);
}

Real preciseAcos(Real x)
{
    if (std::isnan(x))
        return x;
    if (std::fabs(x) > 1.0L)
        return notANumber;
    if (x == -1.0L)
        return rounded(pi);
    // acos x = 2 atan(sqrt((1 - x) / (1 + x))).
    const Wide t = squareRoot(divide(twoSum(1.0L, -x), twoSum(1.0L, x)));
    return rounded(scaled(arctangent(t), 2.0L));
}

Real preciseSinh(Real x)
{
    const Real a = std::fabs(x);
    if (std::isnan(x) || a < 0x1p-32L)
        return x;
    if (a > 11357.3L)
        return withSign(infinity, x < 0.0L);
    if (a > 50.0L) { // e^-a is below 2^-144 of the result
        const Exponential e = exponential(wide(a));
        return withSign(scaleByPowerOfTwo(rounded(e.significand), e.exponent - 1), x < 0.0L);
    }
    // (e^a - e^-a) / 2 = (E + E / (E + 1)) / 2 with E = e^a - 1.
    const Wide e = expm1Wide(a);
    return withSign(rounded(scaled(add(e, divide(e, add(e, 1.0L))), 0.5L)), x < 0.0L);
}

Real preciseCosh(Real x)
{
    const Real a = std::fabs(x);
    if (std::isnan(x))
        return x;
    if (a < 0x1p-32L) // 1 + a^2/2 rounds to 1
        return 1.0L;
    if (a > 11357.3L)
        return infinity;
    if (a > 50.0L) {
        const Exponential e = exponential(wide(a));
        return scaleByPowerOfTwo(rounded(e.significand), e.exponent - 1);
    }
    // (e^a + e^-a) / 2 = 1 + E^2 / (2 (E + 1)) with E = e^a - 1.
    const Wide e = expm1Wide(a);
    return rounded(add(divide(multiply(e, e), scaled(add(e, 1.0L), 2.0L)), 1.0L));
}

Real preciseTanh(Real x)
{
    const Real a = std::fabs(x);
    if (std::isnan(x) || a < 0x1p-32L)
        return x;
    if (a > 23.0L) // 1 - tanh a is below a quarter ulp of 1
        return withSign(1.0L, x < 0.0L);
    // (e^2a - 1) / (e^2a + 1) = E / (E + 2).
    const Wide e = expm1Wide(2.0L * a);
    return withSign(rounded(divide(e, add(e, 2.0L))), x < 0.0L);
}

// x^y for a finite x > 0 by the logarithm and the exponential in pairs.
Real precisePower(Real x, Real y)
{
    const Wide logX = logarithm(wide(x));
    const Real estimate = y * logX.hi;
    if (estimate > 11400.0L)
        return infinity;
    if (estimate < -11500.0L)
        return 0.0L;
    const Exponential e = exponential(multiply(logX, y));
    return scaledRounded(e.significand, e.exponent);
}


} // namespace numora::realmath::detail
