// Pairs of Reals: hi + lo with |lo| at most half an ulp of hi, about 128 significant
// bits, and the few exact operations on them that the elementary functions are built
// from. Internal to the number code.
#pragma once

#include "number/realbits.h"
#include "number/realmath_tables.h"
#include "util/types.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace numora::realmath::detail {

inline constexpr Real infinity = std::numeric_limits<Real>::infinity();
inline constexpr Real notANumber = std::numeric_limits<Real>::quiet_NaN();
// Added to and taken away from a Real below 2^62 in size, 1.5 * 2^63 rounds it to a whole
// number: the sum's last place is 1.
inline constexpr Real roundingShift = 0x1.8p63L;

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

[[gnu::always_inline]] inline Wide fastTwoSum(Pair a) { return fastTwoSum(a.hi, a.lo); }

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


// 2^k for k in the normal range [-16382, 16383].
inline Real powerOfTwo(int k) { return realFromBits(std::uint64_t{1} << 63, k); }

// x * 2^k with a single rounding, also for results outside the normal range.
inline Real scaleByPowerOfTwo(Real x, int k)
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

inline Real withSign(Real magnitude, bool negative) { return negative ? -magnitude : magnitude; }

} // namespace numora::realmath::detail
