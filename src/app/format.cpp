#include "app/format.h"

#include "util/powers.h"

#include "expression/realmath.h"

#include <array>
#include <bit>
#include <cfloat>
#include <cmath>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

namespace numora {

namespace {

const Real ten = 10.0L;
const Real half = 0.5L;
const Real oneTenth = 0xCCCCCCCCCCCCCCCDp-67L; // the extended value nearest to 0.1, a little above

// 10^e: exact powers from the table, without pow's cost on every number shown.
Real powerOfTen(long e)
{
    if (e >= 0 && e <= exactPowers)
        return exactPowersOfTen[static_cast<std::size_t>(e)];
    // The powers a screen line meets, worked out once: pow costs more than the rest of
    // formatting a number.
    constexpr long cached = 64;
    static const std::array<Real, 2 * cached + 1> powers = [] {
        std::array<Real, 2 * cached + 1> table{};
        for (long k = -cached; k <= cached; ++k)
            table[static_cast<std::size_t>(k + cached)] = realmath::pow(ten, static_cast<Real>(k));
        return table;
    }();
    if (e >= -cached && e <= cached)
        return powers[static_cast<std::size_t>(e + cached)];
    return realmath::pow(ten, static_cast<Real>(e));
}

// The parts of a positive normal Real: value = significand * 2^(exponent - 63), the
// significand's top bit set.
struct RealParts {
    std::uint64_t significand;
    int exponent;
};
RealParts partsOf(Real v)
{
    unsigned char bytes[sizeof(Real)];
    std::memcpy(bytes, &v, sizeof bytes);
    RealParts parts{};
    std::memcpy(&parts.significand, bytes, 8);
    parts.exponent = ((bytes[9] & 0x7F) << 8 | bytes[8]) - 16383;
    return parts;
}

// floor and trunc as the library computes them, for the values a digit loop meets
// (below 2^63 in magnitude): adding and taking away 2^63 rounds to the nearest integer
// in plain arithmetic, where converting to an integer type would switch the x87
// rounding mode twice per digit.
constexpr Real twoTo63 = 9223372036854775808.0L;
Real nearestInteger(Real x)
{
    return x >= 0 ? (x + twoTo63) - twoTo63 : (x - twoTo63) + twoTo63;
}
Real floorReal(Real x)
{
    if (!(std::fabs(x) < twoTo63))
        return std::floor(x);
    Real r = nearestInteger(x);
    return r > x ? r - 1 : r;
}
Real truncReal(Real x)
{
    if (!(std::fabs(x) < twoTo63))
        return std::trunc(x);
    Real r = nearestInteger(x);
    if (x >= 0)
        return r > x ? r - 1 : r;
    return r < x ? r + 1 : r;
}
// A digit the loops computed (a whole number from 0 to 9) as a character.
char digitChar(Real digit) { return static_cast<char>('0' + static_cast<int>(static_cast<double>(digit))); }

// The decimal exponent e with 10^e <= v < 10^(e+1). The guess from the binary exponent
// (log10 2 = 0.30103) is at most one off and costs no logarithm; the comparisons settle
// it. This is floor(log10(v)) without the library's log10 landing one unit low next to a
// power of ten (log10 of the Real nearest 0.000001 lies below -6).
long decimalExponent(Real v)
{
    const int binary = partsOf(v).exponent; // floor(log2(v)) for a normal v
    // floor(binary * log10(2)) with log10(2) as 315653 / 2^20; the shift floors.
    long e = (static_cast<long>(binary) * 315653) >> 20;
    while (powerOfTen(e) > v)
        --e;
    while (powerOfTen(e + 1) <= v)
        ++e;
    return e;
}

// One unit in the last of `places` fraction places: 1 multiplied by one tenth that many
// times, one multiplication after the other, exactly as a loop would; kept in a table
// because every number shown needs one.
Real unitForPlaces(long places)
{
    static const std::array<Real, 64> units = [] {
        std::array<Real, 64> table{};
        Real unit = 1.0L;
        for (std::size_t k = 0; k < table.size(); ++k) {
            table[k] = unit;
            unit = unit * oneTenth;
        }
        return table;
    }();
    if (places < static_cast<long>(units.size()))
        return units[static_cast<std::size_t>(places)];
    Real unit = units.back();
    for (long k = static_cast<long>(units.size()) - 1; k < places; ++k)
        unit = unit * oneTenth;
    return unit;
}

// Writes value (positive, finite, normal) at the given exponent. Returns false when the
// rounding carried into the next power of ten, which needs the next exponent.
// The fraction digits: f = fraction * 10, then for each digit q = floor(f) and
// f = (f - q) * 10, every product rounded to the 64-bit significand, to nearest, ties to
// even. The same steps in integers: f is kept as significand * 2^-shift, so taking off
// the whole part is a mask and rounding a product is a shift. This gives the digits the
// floating-point loop gives, bit for bit, without its chain of dependent x87 operations.
std::size_t fractionDigits(std::uint64_t significand, int shift, char* out, int32_t count)
{
    if (count <= 0)
        return 0;
    if (shift <= 60) {
        // No product ever needs more than 64 bits (the fraction ends at 2^-60 or above,
        // and each step moves its last bit up by one), so none is rounded: the digits
        // are the exact ones, one multiplication and one shift each.
        const std::uint64_t mask = (std::uint64_t{1} << shift) - 1;
        for (int32_t i = 0; i < count; ++i) {
            significand *= 10u;
            out[i] = static_cast<char>('0' + (significand >> shift));
            significand &= mask;
        }
        return static_cast<std::size_t>(count);
    }
    for (int32_t i = 0; i < count; ++i) {
        // significand * 10 as high and low words; it is below 2^68.
        const std::uint64_t upper = (significand >> 32) * 10u;
        const std::uint64_t lower = (significand & 0xFFFFFFFFu) * 10u;
        std::uint64_t low = (upper << 32) + lower;
        std::uint64_t high = (upper >> 32) + (low < lower ? 1u : 0u);
        if (high != 0) {
            const int drop = static_cast<int>(std::bit_width(high));
            const std::uint64_t mask = (std::uint64_t{1} << drop) - 1;
            const std::uint64_t rest = low & mask;
            const std::uint64_t halfway = std::uint64_t{1} << (drop - 1);
            std::uint64_t kept = (low >> drop) | (high << (64 - drop));
            if (rest > halfway || (rest == halfway && (kept & 1u))) {
                if (++kept == 0) { // rounded up to 2^64: one bit fewer, still exact
                    kept = std::uint64_t{1} << 63;
                    --shift;
                }
            }
            low = kept;
            shift -= drop;
        }
        if (shift >= 64) {
            out[i] = '0';
            significand = low;
        } else {
            out[i] = static_cast<char>('0' + (low >> shift));
            significand = low & ((std::uint64_t{1} << shift) - 1);
        }
    }
    return static_cast<std::size_t>(count);
}

// Writes into out, which has room for the budget and an exponent suffix; n receives
// the length.
bool formatAt(Real value, bool negative, long e, int32_t width, Real minExponent,
              Real maxExponent, char* out, std::size_t& length)
{
    std::size_t n = 0;
    if (negative)
        out[n++] = '-';
    const int32_t position = static_cast<int32_t>(n);
    const Real exponent = static_cast<Real>(e);

    bool exponentForm = exponent < minExponent || exponent > maxExponent;
    // A plain form wider than the budget (the sign and all 20 digits of a value from 10^19
    // up) is written in exponent form instead.
    if (!exponentForm && e >= 0 && position + e + 1 > width)
        exponentForm = true;

    char suffix[24] = "";
    int32_t budget = width;
    long digitIndex;
    if (exponentForm) {
        value = value * powerOfTen(-e);
        std::snprintf(suffix, sizeof suffix, "e%ld", e);
        budget = width - static_cast<int32_t>(std::strlen(suffix));
        digitIndex = 0;
    } else {
        digitIndex = e < 0 ? 0 : e;
    }

    const long places = budget - 1 - (digitIndex + position + 2) + 1;
    const Real unit = places > 0 ? unitForPlaces(places) : 1.0L;
    value = value + unit * half;

    if (value >= powerOfTen(digitIndex + 1))
        return false; // carried into one more integer digit

    const Real fraction = value - floorReal(value);
    // The fraction as significand * 2^-shift, the significand below 2^shift.
    std::uint64_t fractionSignificand;
    int fractionShift;
    if (value < twoTo63) {
        // Below 2^63, t * oneTenth never rounds across a whole number: the loop's
        // q is exactly floor(t / 10) and its digits are those of the whole part, which
        // the integer unit divides out faster than the chain of x87 steps.
        const RealParts parts = partsOf(value);
        std::uint64_t whole = 0;
        fractionSignificand = parts.significand;
        fractionShift = 63 - parts.exponent;
        if (parts.exponent >= 0) {
            whole = parts.significand >> fractionShift;
            fractionSignificand &= (std::uint64_t{1} << fractionShift) - 1;
        }
        for (long j = digitIndex; j >= 0; --j) {
            out[static_cast<std::size_t>(position + j)] = static_cast<char>('0' + whole % 10);
            whole /= 10;
        }
    } else {
        Real t = value;
        for (long j = digitIndex; j >= 0; --j) {
            Real q = floorReal(t * oneTenth);
            out[static_cast<std::size_t>(position + j)] = digitChar(truncReal(t - q * ten));
            t = q;
        }
        fractionSignificand = 0; // from 2^63 up a Real is whole: fraction is 0
        fractionShift = 0;
    }
    n = static_cast<std::size_t>(position + digitIndex + 1);
    int32_t at = position + static_cast<int32_t>(digitIndex) + 1;
    if (at < budget && fraction > unit) {
        out[n++] = '.';
        ++at;
        n += fractionDigits(fractionSignificand, fractionShift, out + n, budget - at);
        while (n > 0 && out[n - 1] == '0')
            --n;
    }
    for (const char* c = suffix; *c; ++c)
        out[n++] = *c;
    length = n;
    return true;
}

} // namespace

std::size_t formatReal(Real value, int32_t width, Real minExponent, Real maxExponent, char* out)
{
    auto word = [out](const char* w) {
        std::size_t n = std::strlen(w);
        std::memcpy(out, w, n);
        return n;
    };
    const Real largest = LDBL_MAX;
    const Real smallestNormal = LDBL_MIN;
    if (std::isnan(value))
        return word("nan");
    if (value >= largest)
        return word("inf");
    if (value <= -largest)
        return word("-inf");
    if (-smallestNormal <= value && value <= smallestNormal)
        return word("0");

    bool negative = value < 0;
    if (negative)
        value = -value;

    std::size_t length = 0;
    long e = decimalExponent(value);
    while (!formatAt(value, negative, e, width, minExponent, maxExponent, out, length))
        ++e;
    return length;
}

Text formatReal(Real value, int32_t width, Real minExponent, Real maxExponent)
{
    const std::size_t room = formatRoom(width);
    char small[128];
    if (room <= sizeof small)
        return Text(small, formatReal(value, width, minExponent, maxExponent, small));
    Text big(room, '\0');
    big.resize(formatReal(value, width, minExponent, maxExponent, big.data()));
    return big;
}

} // namespace numora
