#include "expression/realmath.h"

#include "expression/realmath_tables.h"

#include <bit>
#include <cstdlib>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace numora::realmath {

namespace {

constexpr Real infinity = std::numeric_limits<Real>::infinity();
constexpr Real notANumber = std::numeric_limits<Real>::quiet_NaN();

// ---------------------------------------------------------------- pairs of Reals
// A Wide is hi + lo with |lo| at most half an ulp of hi: about 128 significant bits.
// Only the basic operations are used, and x87 rounds each of them the same way on
// every system, so everything below gives the same bits everywhere.
using Wide = Pair;
// The pair operations are small and on every path; calls would cost more than they do.

// a + b exactly.
[[gnu::always_inline]] inline Wide twoSum(Real a, Real b)
{
    const Real s = a + b;
    const Real v = s - a;
    return {s, (a - (s - v)) + (b - v)};
}

// a + b exactly, for |a| >= |b| or a == 0.
[[gnu::always_inline]] inline Wide fastTwoSum(Real a, Real b)
{
    const Real s = a + b;
    return {s, b - (s - a)};
}

// a = hi + lo with hi and lo of 32 significant bits each, so products of halves are exact.
[[gnu::always_inline]] inline void split(Real a, Real& hi, Real& lo)
{
    const Real c = 4294967297.0L * a; // 2^32 + 1
    hi = c - (c - a);
    lo = a - hi;
}

// a * b exactly (for |a|, |b| well inside the exponent range).
[[gnu::always_inline]] inline Wide twoProduct(Real a, Real b)
{
    const Real p = a * b;
    Real ah, al, bh, bl;
    split(a, ah, al);
    split(b, bh, bl);
    return {p, ((ah * bh - p) + ah * bl + al * bh) + al * bl};
}

[[gnu::always_inline]] inline Wide wide(Real a) { return {a, 0.0L}; }
[[gnu::always_inline]] inline Wide negate(Wide a) { return {-a.hi, -a.lo}; }
[[gnu::always_inline]] inline Real rounded(Wide a) { return a.hi + a.lo; }

[[gnu::always_inline]] inline Wide add(Wide a, Wide b)
{
    Wide s = twoSum(a.hi, b.hi);
    const Wide t = twoSum(a.lo, b.lo);
    s.lo += t.hi;
    s = fastTwoSum(s.hi, s.lo);
    s.lo += t.lo;
    return fastTwoSum(s.hi, s.lo);
}

[[gnu::always_inline]] inline Wide add(Wide a, Real b)
{
    Wide s = twoSum(a.hi, b);
    s.lo += a.lo;
    return fastTwoSum(s.hi, s.lo);
}

[[gnu::always_inline]] inline Wide subtract(Wide a, Wide b) { return add(a, negate(b)); }

[[gnu::always_inline]] inline Wide multiply(Wide a, Wide b)
{
    Wide p = twoProduct(a.hi, b.hi);
    p.lo += a.hi * b.lo + a.lo * b.hi;
    return fastTwoSum(p.hi, p.lo);
}

[[gnu::always_inline]] inline Wide multiply(Wide a, Real b)
{
    Wide p = twoProduct(a.hi, b);
    p.lo += a.lo * b;
    return fastTwoSum(p.hi, p.lo);
}

// Exact for powers of two.
[[gnu::always_inline]] inline Wide scaled(Wide a, Real powerOfTwo) { return {a.hi * powerOfTwo, a.lo * powerOfTwo}; }

[[gnu::always_inline]] inline Wide divide(Wide a, Real b)
{
    const Real q1 = a.hi / b;
    const Wide p = twoProduct(q1, b);
    const Real q2 = (((a.hi - p.hi) - p.lo) + a.lo) / b;
    return fastTwoSum(q1, q2);
}

[[gnu::always_inline]] inline Wide divide(Wide a, Wide b)
{
    const Real q1 = a.hi / b.hi;
    const Wide r = subtract(a, multiply(b, q1));
    return fastTwoSum(q1, r.hi / b.hi);
}

[[gnu::always_inline]] inline Wide squareRoot(Wide a)
{
    if (a.hi <= 0.0L)
        return wide(std::sqrt(a.hi));
    const Real s = std::sqrt(a.hi);
    const Wide square = twoProduct(s, s);
    return fastTwoSum(s, (((a.hi - square.hi) - square.lo) + a.lo) / (2.0L * s));
}

// 2^k for k in the normal range [-16382, 16383], built in the x87 extended format
// (little-endian 64-bit significand with its integer bit, then the biased exponent).
Real powerOfTwo(int k)
{
    unsigned char bytes[sizeof(Real)] = {};
    bytes[7] = 0x80;
    const auto biased = static_cast<unsigned>(k + 16383);
    bytes[8] = static_cast<unsigned char>(biased & 0xFFu);
    bytes[9] = static_cast<unsigned char>(biased >> 8);
    Real result;
    std::memcpy(&result, bytes, sizeof result);
    return result;
}

// x * 2^k with a single rounding, also for results outside the normal range.
Real scaleByPowerOfTwo(Real x, int k)
{
    constexpr int step = 16000;
    if (x == 0.0L || k == 0)
        return x;
    while (k > step) {
        x *= powerOfTwo(step);
        k -= step;
    }
    // Towards zero at most two steps: the first stays normal and exact.
    if (k < -step) {
        x *= powerOfTwo(-step);
        k += step;
    }
    if (k < -step) {
        x *= powerOfTwo(-step);
        k += step;
    }
    return x * powerOfTwo(k);
}

constexpr Real inverseFactorial(int n)
{
    Real f = 1.0L;
    for (int i = 2; i <= n; ++i)
        f *= static_cast<Real>(i);
    return 1.0L / f;
}

bool isOddInteger(Real y)
{
    // Every Real from 2^64 up is even.
    if (std::fabs(y) >= 0x1p64L || std::floor(y) != y)
        return false;
    const Real half = y * 0.5L;
    return std::floor(half) != half;
}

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

struct Exponential {
    Wide significand; // e^x / 2^exponent, in [0.99, 2.01]
    int exponent;
    long steps; // x = steps * ln2/64 + a remainder below ln2/128
    Wide remainderExpm1;
};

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

// sin r for |r| <= pi/4: three terms in pairs, the rest (below 2^-15 of the result) in Reals.
Wide sinKernel(Wide r)
{
    constexpr Real c7 = -inverseFactorial(7), c9 = inverseFactorial(9),
                   c11 = -inverseFactorial(11), c13 = inverseFactorial(13),
                   c15 = -inverseFactorial(15), c17 = inverseFactorial(17),
                   c19 = -inverseFactorial(19), c21 = inverseFactorial(21),
                   c23 = -inverseFactorial(23), c25 = inverseFactorial(25);
    const Wide r2 = multiply(r, r);
    const Wide r3 = multiply(r2, r);
    const Wide r5 = multiply(r3, r2);
    const Real t = r2.hi;
    const Real tail =
        r5.hi * t *
        (c7 + t * (c9 + t * (c11 + t * (c13 + t * (c15 + t * (c17 + t * (c19 + t * (c21 + t * (c23 + t * c25)))))))));
    Wide sum = subtract(r, multiply(r3, oneSixth));
    sum = add(sum, multiply(r5, one120th));
    return add(sum, tail);
}

// cos r for |r| <= pi/4.
Wide cosKernel(Wide r)
{
    constexpr Real c6 = -inverseFactorial(6), c8 = inverseFactorial(8),
                   c10 = -inverseFactorial(10), c12 = inverseFactorial(12),
                   c14 = -inverseFactorial(14), c16 = inverseFactorial(16),
                   c18 = -inverseFactorial(18), c20 = inverseFactorial(20),
                   c22 = -inverseFactorial(22), c24 = inverseFactorial(24),
                   c26 = -inverseFactorial(26);
    const Wide r2 = multiply(r, r);
    const Wide r4 = multiply(r2, r2);
    const Real t = r2.hi;
    const Real tail =
        r4.hi * t *
        (c6 + t * (c8 + t * (c10 + t * (c12 + t * (c14 + t * (c16 + t * (c18 + t * (c20 + t * (c22 + t * (c24 + t * c26))))))))));
    Wide sum = add(wide(1.0L), negate(scaled(r2, 0.5L)));
    sum = add(sum, multiply(r4, oneTwentyFourth));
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

Real withSign(Real magnitude, bool negative) { return negative ? -magnitude : magnitude; }

} // namespace

// ---------------------------------------------------------------- the functions

Real exp(Real x)
{
    if (std::isnan(x))
        return x;
    if (x > 11357.3L)
        return infinity;
    if (x < -11400.0L)
        return 0.0L;
    const Exponential e = exponential(wide(x));
    return scaleByPowerOfTwo(rounded(e.significand), e.exponent);
}

Real log(Real x)
{
    if (std::isnan(x) || x == infinity)
        return x;
    if (x < 0.0L)
        return notANumber;
    if (x == 0.0L)
        return -infinity;
    return rounded(logarithm(wide(x)));
}

Real log2(Real x)
{
    if (std::isnan(x) || x == infinity)
        return x;
    if (x < 0.0L)
        return notANumber;
    if (x == 0.0L)
        return -infinity;
    return rounded(multiply(logarithm(wide(x)), inverseLn2));
}

Real log10(Real x)
{
    if (std::isnan(x) || x == infinity)
        return x;
    if (x < 0.0L)
        return notANumber;
    if (x == 0.0L)
        return -infinity;
    return rounded(multiply(logarithm(wide(x)), inverseLn10));
}

Real pow(Real x, Real y)
{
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
    const bool odd = isOddInteger(y);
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
        if (std::floor(y) != y)
            return notANumber;
        negative = odd;
        x = -x;
        if (x == 1.0L)
            return withSign(1.0L, negative);
    }
    if (y == 0.5L) // the square root is correctly rounded by the processor itself
        return std::sqrt(x);
    // Small whole powers, the usual case, by repeated squaring in pairs: no logarithm.
    int binaryExponent = 0;
    std::frexp(x, &binaryExponent);
    if (std::fabs(y) <= 64.0L && std::floor(y) == y &&
        std::fabs(y) * static_cast<Real>(std::abs(binaryExponent) + 1) < 16000.0L) {
        auto n = static_cast<unsigned>(std::fabs(y));
        Wide base = wide(x), power = wide(1.0L);
        for (;;) {
            if (n & 1u)
                power = multiply(power, base);
            n >>= 1;
            if (n == 0)
                break;
            base = multiply(base, base);
        }
        if (y < 0.0L)
            power = divide(wide(1.0L), power);
        return withSign(rounded(power), negative);
    }
    const Wide logX = logarithm(wide(x));
    const Real estimate = y * logX.hi;
    if (estimate > 11400.0L)
        return withSign(infinity, negative);
    if (estimate < -11500.0L)
        return withSign(0.0L, negative);
    const Exponential e = exponential(multiply(logX, y));
    return withSign(scaleByPowerOfTwo(rounded(e.significand), e.exponent), negative);
}

Real sin(Real x)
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

Real cos(Real x)
{
    if (std::isnan(x) || std::isinf(x))
        return x - x;
    Wide r;
    const int quadrant = reduce(std::fabs(x), r);
    const Wide value = quadrant % 2 == 0 ? cosKernel(r) : sinKernel(r);
    return withSign(rounded(value), quadrant == 1 || quadrant == 2);
}

Real tan(Real x)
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

Real atan(Real x)
{
    if (std::isnan(x) || std::fabs(x) < 0x1p-32L)
        return x;
    return withSign(rounded(arctangent(wide(std::fabs(x)))), x < 0.0L);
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

Real asin(Real x)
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

Real acos(Real x)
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

Real sinh(Real x)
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

Real cosh(Real x)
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

Real tanh(Real x)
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
