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

// The Real with this significand (top bit set) and unbiased exponent, in the normal range.
Real realFromBits(std::uint64_t significand, int exponent)
{
    unsigned char bytes[sizeof(Real)] = {};
    std::memcpy(bytes, &significand, sizeof significand);
    const auto biased = static_cast<unsigned>(exponent + 16383);
    bytes[8] = static_cast<unsigned char>(biased & 0xFFu);
    bytes[9] = static_cast<unsigned char>(biased >> 8);
    Real result;
    std::memcpy(&result, bytes, sizeof result);
    return result;
}

// 2^k for k in the normal range [-16382, 16383].
Real powerOfTwo(int k) { return realFromBits(std::uint64_t{1} << 63, k); }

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

Real withSign(Real magnitude, bool negative) { return negative ? -magnitude : magnitude; }

// ---------------------------------------------------------------- the fast first phase
// Each function below first computes its value as hi + lo to a proven relative error
// well below 2^-64, mostly in plain Reals with tables. If every value within that error
// of hi + lo rounds to the same Real, that Real is the correctly rounded result;
// otherwise (about once in a thousand calls) the function starts again with the pair
// code above, which stays the reference for the hard cases.

// A Real as the processor stores it: the 64-bit significand (with its integer bit) in two
// 32-bit words, then the sign and the biased exponent. A load of the low word right after
// the Real was stored waits some 20 cycles for the store to complete; loads of the rest
// do not, so the hot paths read only those. The union is volatile so that the compiler
// keeps the narrow loads as written instead of merging them into one that takes the low
// word along.
union RealImage {
    Real value;
    std::uint32_t words[4];
    std::uint16_t halves[8];
};

[[gnu::always_inline]] inline std::uint32_t upperWord(Real x)
{
    volatile RealImage image;
    image.value = x;
    return image.words[1];
}

[[gnu::always_inline]] inline unsigned exponentBits(Real x)
{
    volatile RealImage image;
    image.value = x;
    return image.halves[4];
}

// All 64 bits of the significand, for the paths where the wait does not matter.
[[gnu::always_inline]] inline std::uint64_t significandBits(Real x)
{
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

constexpr Real roundingShift = 0x1.8p63L;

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
// truncated to its upper 128 bits.
// a b exactly, as the high and low words of 128 bits. Where the compiler has a 128-bit
// type it multiplies in one step; 32-bit targets take it in halves. Both are exact, so
// both give the same bits.
struct Words128 {
    std::uint64_t high;
    std::uint64_t low;
};

#ifdef __SIZEOF_INT128__
__extension__ typedef unsigned __int128 Unsigned128;
[[gnu::always_inline]] inline Words128 fullProduct(std::uint64_t a, std::uint64_t b)
{
    const Unsigned128 p = static_cast<Unsigned128>(a) * b;
    return {static_cast<std::uint64_t>(p >> 64), static_cast<std::uint64_t>(p)};
}
#else
[[gnu::always_inline]] inline Words128 fullProduct(std::uint64_t a, std::uint64_t b)
{
    const std::uint64_t al = a & 0xFFFFFFFFu, ah = a >> 32;
    const std::uint64_t bl = b & 0xFFFFFFFFu, bh = b >> 32;
    const std::uint64_t low = al * bl;
    const std::uint64_t cross1 = ah * bl + (low >> 32); // below 2^64
    const std::uint64_t cross2 = al * bh + (cross1 & 0xFFFFFFFFu);
    return {ah * bh + (cross1 >> 32) + (cross2 >> 32), (cross2 << 32) | (low & 0xFFFFFFFFu)};
}
#endif

// a + b for b below 2^64, in 128 bits; the sums here never pass 2^128.
[[gnu::always_inline]] inline Words128 plus(Words128 a, std::uint64_t b)
{
    const std::uint64_t low = a.low + b;
    return {a.high + (low < b ? 1u : 0u), low};
}

struct Significand128 {
    Words128 bits;    // the top bit set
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
    p.bits = plus(plus(fullProduct(ah, bh), fullProduct(ah, bl).high), fullProduct(al, bh).high);
    p.exponent = a.exponent + b.exponent + 128;
    if ((p.bits.high >> 63) == 0) {
        p.bits = {(p.bits.high << 1) | (p.bits.low >> 63), p.bits.low << 1};
        --p.exponent;
    }
    return p;
}

// x^n, or x^-n, for a finite x > 0 and 1 <= n <= 64, in result when it is a normal number
// and the rounding is certain. Relative errors add up in products, so the computed power
// lies below x^n by less than (n - 1) 2^-124.4 of it: 13 n units of its last place.
bool wholePowerFast(Real x, unsigned n, bool reciprocal, Real& result)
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
int binaryExponent(Real x)
{
    const auto biased = static_cast<int>(exponentBits(x) & 0x7FFFu);
    if (biased != 0)
        return biased - 16382;
    int exponent = 0;
    std::frexp(x, &exponent);
    return exponent;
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

// ---------------------------------------------------------------- the pair code as it was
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

} // namespace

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
