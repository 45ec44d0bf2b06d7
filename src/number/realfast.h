// The fast first phase of the elementary functions: each value as hi + lo to a proven
// relative error well below 2^-64, mostly in plain Reals with tables, and the rounding
// test that says whether that decides the result. Internal to realmath.cpp, where it is
// inlined into the functions.
#pragma once

#include "number/realbits.h"
#include "number/realexact.h"
#include "number/realmath_tables.h"
#include "number/realpair.h"
#include "number/wideint.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace numora::realmath::detail {

// ---------------------------------------------------------------- the fast first phase
// Each function below first computes its value as hi + lo to a proven relative error
// well below 2^-64, mostly in plain Reals with tables. If every value within that error
// of hi + lo rounds to the same Real, that Real is the correctly rounded result;
// otherwise (about once in a thousand calls) the function starts again with the pair
// code above, which stays the reference for the hard cases.

// The whole number nearest to y (ties to even) for |y| < 2^30, also as an int in value.
// Adding 1.5 * 2^63 leaves an ulp of 1 and so rounds; adding 1.5 * 2^31 to the result puts
// it in the upper word of the significand.
[[gnu::always_inline]] inline Real nearestInteger(Real y, std::int32_t& value)
{
    const Real n = (y + roundingShift) - roundingShift;
    value = static_cast<std::int32_t>(upperWord(n + 0x1.8p31L) - 0xC0000000u);
    return n;
}

// The Real nearest to hi + lo, in result, when all values within |hi| * bound of hi + lo
// round to it: rounding is monotonic, so the two ends of that interval decide. Here
// |lo| <= 2^-14 |hi| throughout, so lo -+ margin rounds by less than 2^-78 |hi|: each
// bound below exceeds the error it covers by more than that.
[[gnu::always_inline]] inline bool roundsSafely(Real hi, Real lo, Real bound, Real& result)
{
    const Real margin = hi * bound;
    const Real low = hi + (lo - margin);
    result = hi + (lo + margin);
    return low == result;
}

// (n.hi + n.lo) / (d.hi + d.lo) to about 2^-120 of the quotient, for |n.lo| and |d.lo| at
// most an ulp of n.hi and d.hi.
[[gnu::always_inline]] inline Wide quotient(Wide n, Wide d)
{
    const Real q = n.hi / d.hi;
    const Wide p = twoProduct(q, d.hi);
    return {q, ((((n.hi - p.hi) - p.lo) + n.lo) - q * d.lo) / d.hi};
}

// ---- sine and cosine, and their hyperbolic relatives
// The reduced argument r = a + bh + bl >= 0 with a = k/128, |bh| <= 1/256 + 2^-54 and
// |bl| <= 2^-63 r, together with the Taylor series of the small bh:
//   cb = cos bh - 1 (its error below 2^-100), sb = sin bh - bh (below 2^-90 of bh),
// or cosh bh - 1 and sinh bh - bh for the hyperbolic functions (then bl = 0, r <= 1).
// sin r = S cos b + C sin b and cos r = C cos b - S sin b with S, C the table's pairs; in
// the sums only S + C bh and C - S bh need pairs, the rest is below 2^-15 of the result.
// Likewise sinh r = S cosh b + C sinh b and cosh r = C cosh b + S sinh b.
struct Angle {
    const SineCosine* entry;
    Real bh;
    Real bl;
    Real cb;
    Real sb;
};

// The table point is chosen from rough, which may differ from rh by 2^-55 but not in sign.
template <bool hyperbolic = false>
[[gnu::always_inline]] inline Angle angleOf(Real rh, Real rl, Real rough)
{
    constexpr Real sign = hyperbolic ? 1.0L : -1.0L;
    constexpr Real c2 = sign * inverseFactorial(2), c4 = inverseFactorial(4), c6 = sign * inverseFactorial(6),
                   c8 = inverseFactorial(8);
    constexpr Real s3 = sign * inverseFactorial(3), s5 = inverseFactorial(5), s7 = sign * inverseFactorial(7);
    std::int32_t k;
    const Real a = nearestInteger(rough * 128.0L, k) * (1.0L / 128);
    Angle t;
    t.entry = hyperbolic ? &hyperbolicTable[k] : &sineCosineTable[k];
    t.bh = rh - a; // exact: a lies within 2^-8 + 2^-54 of rh, on the grid of rh's last bit
    t.bl = rl;
    const Real b2 = t.bh * t.bh;
    t.cb = b2 * (c2 + b2 * (c4 + b2 * (c6 + b2 * c8)));
    t.sb = t.bh * b2 * (s3 + b2 * (s5 + b2 * s7));
    return t;
}

// sin r (sinh r) to 2^-77 of it, as hi + lo.
template <bool hyperbolic = false>
[[gnu::always_inline]] inline Wide sineAt(const Angle& t)
{
    const Pair& s = t.entry->sine;
    const Pair& c = t.entry->cosine;
    const Wide p = twoProduct(c.hi, t.bh);
    const Wide h = fastTwoSum(s.hi, p.hi); // the table's sine > |C bh| unless k = 0
    Real small = h.lo + p.lo + s.lo + c.lo * t.bh;
    if constexpr (!hyperbolic)
        small += t.bl * (c.hi - s.hi * t.bh);
    return {h.hi, (small + c.hi * t.sb) + s.hi * t.cb};
}

// cos r (cosh r) to 2^-77 of it, as hi + lo.
template <bool hyperbolic = false>
[[gnu::always_inline]] inline Wide cosineAt(const Angle& t)
{
    constexpr Real sign = hyperbolic ? 1.0L : -1.0L;
    const Pair& s = t.entry->sine;
    const Pair& c = t.entry->cosine;
    const Wide p = twoProduct(s.hi, t.bh);
    const Wide h = fastTwoSum(c.hi, sign * p.hi);
    Real small = h.lo + sign * p.lo + c.lo + sign * (s.lo * t.bh);
    if constexpr (!hyperbolic)
        small -= t.bl * (s.hi + c.hi * t.bh);
    return {h.hi, (small + sign * (s.hi * t.sb)) + c.hi * t.cb};
}

// tan r as a quotient N / D: with T = tan a from the table and t = tan b,
// tan r = (T + t) / (1 - T t). t = bh + bl + bh^3 P(bh^2) to the term bh^9 (the next is
// below 2^-86 bh); N and D need pairs only for T + bh and 1 - T bh, the rest is below
// 2^-15 of them, and D is within 2^-7 of 1. Each errs by less than 2^-78.
struct Fraction {
    Wide numerator;
    Wide denominator;
};

[[gnu::always_inline]] inline Fraction tangentAt(const Angle& t)
{
    constexpr Real p3 = 1.0L / 3, p5 = 2.0L / 15, p7 = 17.0L / 315, p9 = 62.0L / 2835;
    const Pair& tangent = tangentTable[t.entry - sineCosineTable];
    const Real b2 = t.bh * t.bh;
    const Real rest = t.bl + t.bh * b2 * (p3 + b2 * (p5 + b2 * (p7 + b2 * p9)));
    const Wide n = fastTwoSum(tangent.hi, t.bh); // tan(k/128) > |bh| unless k = 0
    const Wide p = twoProduct(tangent.hi, t.bh);
    const Wide d = fastTwoSum(1.0L, -p.hi);
    return {fastTwoSum(n.hi, (n.lo + tangent.lo) + rest),
            fastTwoSum(d.hi, ((d.lo - p.lo) - tangent.lo * t.bh) - tangent.hi * rest)};
}

// x = n pi/2 + rh + rl for a finite x > 2^-32, with |rh| <= 0.809, |rl| <= 2^-63 |rh| and
// an error below 2^-100 |r|, and rough within 2^-55 of rh and of the same sign; returns
// n mod 4. Up to 2^24 by Cody and Waite's reduction: n times the first three pieces of pi/2
// is exact, and so are the differences, kept in pairs; what is left, n times the last piece,
// errs by less than 2^-161. Where r comes out below 2^-50, or x is larger, Payne and
// Hanek's reduction takes over.
[[gnu::always_inline]] inline int reduceFast(Real x, Real& rh, Real& rl, Real& rough)
{
    if (x <= 0.5L * piOver2.hi) {
        rh = rough = x;
        rl = 0.0L;
        return 0;
    }
    if (x < 0x1p24L) {
        std::int32_t n32;
        const Real n = nearestInteger(x * twoOverPiNearest, n32);
        // Exact: n p0 has at most 64 bits, and x - n p0, below 1 in size, lies on the grid
        // of 2^-64 and of x's last bit.
        const Real r0 = x - n * piOver2Pieces[0];
        const Wide s1 = twoSum(r0, -(n * piOver2Pieces[1])); // s1.hi is within 2^-57 of r
        const Wide s2 = twoSum(s1.hi, -(n * piOver2Pieces[2]));
        if (std::fabs(s2.hi) >= 0x1p-50L) {
            const Wide r = fastTwoSum(s2.hi, (s1.lo + s2.lo) - n * piOver2Pieces[3]);
            rh = r.hi;
            rl = r.lo;
            rough = s1.hi;
            return n32 & 3;
        }
    }
    Wide r;
    const int quadrant = reduceLarge(x, r);
    rh = rough = r.hi;
    rl = r.lo;
    return quadrant;
}

// ---- arctangent
// atan t for 2^-32 <= t <= 2^64, t = th + tl with |tl| <= 2^-63 t, to 2^-77 of it, as
// hi + lo. With c = k/128 the table point nearest to t (or to 1/t, for t > 1),
//   atan t = atan c + atan u,        u = (t - c) / (1 + t c),
//   atan t = pi/2 - atan c - atan u, u = (1 - c t) / (t + c),
// |u| <= 1/256 + 2^-60. Numerator and denominator are exact pairs: c has 8 bits, so its
// products with the 32-bit halves of t are exact; the quotient holds u to 2^-120.
template <bool withLow>
[[gnu::always_inline]] inline Wide arctangentFast(Real th, Real tl)
{
    std::int32_t k;
    const bool inverted = th > 1.0L;
    const Real c = nearestInteger(inverted ? 128.0L / th : th * 128.0L, k) * (1.0L / 128);
    Real high, low;
    split(th, high, low);
    Wide n, d;
    if (!inverted) {
        const Real rest = withLow ? low * c + tl * c : low * c;
        n = withLow ? twoSum(th - c, tl) : wide(th - c);
        d = fastTwoSum(1.0L + high * c, rest);
    } else {
        const Real rest = withLow ? -(low * c) - tl * c : -(low * c);
        n = twoSum(1.0L - high * c, rest);
        d = withLow ? add(fastTwoSum(th, c), tl) : fastTwoSum(th, c);
    }
    const Wide u = quotient(n, d);
    const Real u2 = u.hi * u.hi;
    // atan u - u, the terms up to u^9: the next is below 2^-91 u.
    const Real tail = u.hi * u2 * (-1.0L / 3 + u2 * (1.0L / 5 + u2 * (-1.0L / 7 + u2 * (1.0L / 9))));
    const ArcTangent& entry = arcTangentTable[k];
    if (!inverted) {
        const Wide h = fastTwoSum(entry.angle.hi, u.hi); // atan(k/128) > |u| unless k = 0
        return {h.hi, ((h.lo + entry.angle.lo) + u.lo) + tail};
    }
    const Wide h = fastTwoSum(entry.complement.hi, -u.hi);
    return {h.hi, ((h.lo + entry.complement.lo) - u.lo) - tail};
}

// ---- logarithm
// log x for a finite x > 0, as hi + lo to 2^-77 of it and to 2^-86 absolutely. With
// x = 2^k m, m in [1, 2), and r from the table for m's first 8 fraction bits,
//   log x = k ln2 + log(1/r) + log(1 + v),  v = m r - 1, |v| < 2^-8,
// (k + 1 and log(1/(2r)) from logHalfFirst on). v is exact as a pair: r has 24 bits and
// the halves of m 32, and m r is within 2^-8 of 1. log(1 + v) = v - v^2/2 + v^3 P(v) with
// v^2/2 exact as a pair and P to the term v^7: the next is below 2^-83 v.
[[gnu::always_inline]] inline Wide logarithmFast(Real x)
{
    int k = -16383;
    volatile RealImage image;
    image.value = x;
    if (image.halves[4] == 0) { // subnormal
        image.value = x * 0x1p64L;
        k -= 64;
    }
    const std::uint32_t upper = image.words[1];
    const unsigned index = (upper >> 23) & 0xFFu;
    k += image.halves[4] + (index >= logHalfFirst ? 1 : 0);
    const LogReciprocal& entry = logReciprocalTable[index];
    const Real r = entry.reciprocal;
    const Real mh = static_cast<Real>(upper) * 0x1p-31L;
    const Real ml = static_cast<Real>(image.words[0]) * 0x1p-63L;
    const Wide v = twoSum(mh * r - 1.0L, ml * r);

    constexpr Real p0 = 1.0L / 3, p1 = -1.0L / 4, p2 = 1.0L / 5, p3 = -1.0L / 6, p4 = 1.0L / 7,
                   p5 = -1.0L / 8, p6 = 1.0L / 9, p7 = -1.0L / 10;
    const Real t = v.hi;
    const Wide square = twoProduct(t, t);
    const Real t2 = square.hi;
    const Real poly = (p0 + t * p1) + t2 * (p2 + t * p3) + (t2 * t2) * ((p4 + t * p5) + t2 * (p6 + t * p7));
    const Real tail = t * t2 * poly;

    // k ln2 + log(1/r) + v - v^2/2, each sum with a larger or zero first term.
    const Real kr = static_cast<Real>(k);
    const Wide a = fastTwoSum(kr * ln2Pieces[0], entry.logarithm.hi);
    const Wide b = fastTwoSum(a.hi, t);
    const Wide c = fastTwoSum(b.hi, -0.5L * square.hi);
    const Real small = (a.lo + b.lo + c.lo) + kr * ln2Pieces[1] + entry.logarithm.lo +
                       (v.lo - 0.5L * square.lo - t * v.lo);
    return {c.hi, small + tail};
}

// ---- exponential
// e^(zh + zl) for |zh| <= 11356, |zl| <= 2^-63 |zh|, to 2^-77, as 2^exponent (hi + lo)
// with hi + lo in [0.99, 2.02]. z = n ln2/64 + r with ln2/64 in two pieces (the first of
// 43 bits, so n times it is exact), r = rh + rl to 2^-90, |rh| <= ln2/128 + 2^-60,
// |rl| <= 2^-64 |rh|, and e^z = 2^(n/64) e^r.
struct ExponentialFast {
    Wide significand;
    int exponent;
};

[[gnu::always_inline]] inline ExponentialFast exponentialFast(Real zh, Real zl)
{
    constexpr Real c2 = inverseFactorial(2), c3 = inverseFactorial(3), c4 = inverseFactorial(4),
                   c5 = inverseFactorial(5), c6 = inverseFactorial(6), c7 = inverseFactorial(7),
                   c8 = inverseFactorial(8);
    std::int32_t steps;
    const Real n = nearestInteger(zh * (64.0L * inverseLn2.hi), steps);
    // zh - n p0 is exact: the two are within a factor of two (or n = 0) and n p0 has 64 bits.
    const Wide r = twoSum(zh - n * ln2Over64Pieces[0], zl - n * ln2Over64Pieces[1]);
    const Real rh = r.hi;
    const Real rl = r.lo;
    const Pair& power = exp2Table[steps & 63];
    const Real r2 = rh * rh;
    // e^rh - 1 - rh, to the term rh^8: the next is below 2^-86.
    const Real tail = r2 * ((c2 + rh * c3) + r2 * (c4 + rh * c5) + (r2 * r2) * ((c6 + rh * c7) + r2 * c8));
    const Wide p = twoProduct(power.hi, rh);
    const Wide h = fastTwoSum(power.hi, p.hi);
    const Real small = h.lo + p.lo + power.lo + power.lo * rh + power.hi * (rl + rl * rh);
    ExponentialFast result;
    result.significand = {h.hi, small + power.hi * tail};
    result.exponent = static_cast<int>(steps >> 6);
    return result;
}

// ---- whole powers
// x^n for whole n up to 64 in integers: the significand to 128 bits, each product
// truncated to its upper 128 bits. The products are exact on every target (wideint.h),
// so all give the same bits.
struct Significand128 {
    wide::U128 bits;  // the top bit set
    int exponent;     // the value is bits 2^exponent
};

// a b with the product's upper 128 bits, less than 3 units of their last place (2^-124.4
// of the product) below it: the low halves' product and the low halves of the cross
// products are left out. ah bh + the two upper halves stays below 2^128.
[[gnu::always_inline]] inline Significand128 upperProduct(Significand128 a, Significand128 b)
{
    const std::uint64_t ah = a.bits.high, al = a.bits.low;
    const std::uint64_t bh = b.bits.high, bl = b.bits.low;
    Significand128 p;
    p.bits = wide::add(wide::add(wide::multiply(ah, bh), wide::multiply(ah, bl).high),
                       wide::multiply(al, bh).high);
    p.exponent = a.exponent + b.exponent + 128;
    if ((p.bits.high >> 63) == 0) {
        p.bits = wide::shiftLeft(p.bits, 1);
        --p.exponent;
    }
    return p;
}

// x^n, or x^-n, for a finite x > 0 and 1 <= n <= 64, in result when it is a normal number
// and the rounding is certain. Relative errors add up in products, so the computed power
// lies below x^n by less than (n - 1) 2^-124.4 of it: 13 n units of its last place.
inline bool wholePowerFast(Real x, unsigned n, bool reciprocal, Real& result)
{
    const unsigned biased = exponentBits(x);
    if (biased == 0) // subnormal
        return false;
    Significand128 base = {{significandBits(x), 0u},
                           static_cast<int>(biased) - 16383 - 127};
    while ((n & 1u) == 0) {
        base = upperProduct(base, base);
        n >>= 1;
    }
    Significand128 power = base;
    while ((n >>= 1) != 0) {
        base = upperProduct(base, base);
        if (n & 1u)
            power = upperProduct(power, base);
    }
    const std::uint64_t upper = power.bits.high;
    const std::uint64_t lower = power.bits.low;
    int exponent = power.exponent + 127; // of the top bit
    if (!reciprocal) {
        constexpr std::uint64_t half = 0x8000000000000000u;
        std::uint64_t significand = upper;
        if (lower > half) {
            if (++significand == 0) {
                significand = half;
                ++exponent;
            }
        } else if (lower >= half - 13u * 64u) {
            return false;
        }
        if (exponent < -16382 || exponent > 16383)
            return false;
        result = realFromBits(significand, exponent);
        return true;
    }
    // 1 / ((upper + lower 2^-64) 2^(exponent - 63)): the quotient adds 2^-120.
    const Wide d = fastTwoSum(static_cast<Real>(upper), static_cast<Real>(lower) * 0x1p-64L);
    const Wide q = quotient(wide(1.0L), d);
    Real value; // in [2^-64, 2^-63]
    const int scale = 63 - exponent;
    if (scale - 64 < -16382 || scale - 63 > 16383 || !roundsSafely(q.hi, q.lo, 0x1p-110L, value))
        return false;
    result = value * powerOfTwo(scale);
    return true;
}


// For pow: whether y is a whole number, and if so whether odd. Every Real from 2^64 up
// is even.
enum class Whole { none, odd, even };

[[gnu::always_inline]] inline Whole wholeKind(Real y)
{
    const unsigned biased = exponentBits(y) & 0x7FFFu;
    if (biased < 16383) // |y| < 1
        return y == 0.0L ? Whole::even : Whole::none;
    if (biased >= 16383 + 64)
        return Whole::even;
    const unsigned ones = biased - 16383; // the bit of 1 is bit 63 - ones
    const std::uint64_t significand = significandBits(y);
    if (ones < 63 && (significand << (ones + 1)) != 0)
        return Whole::none;
    return ((significand >> (63 - ones)) & 1u) != 0 ? Whole::odd : Whole::even;
}

// The exponent of frexp: x = f 2^e with f in [0.5, 1), for a finite x != 0.
inline int binaryExponent(Real x)
{
    const auto biased = static_cast<int>(exponentBits(x) & 0x7FFFu);
    if (biased != 0)
        return biased - 16382;
    int exponent = 0;
    std::frexp(x, &exponent);
    return exponent;
}

} // namespace numora::realmath::detail
