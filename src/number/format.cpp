#include "number/format.h"

#include "number/fivepowers.h"
#include "number/realbits.h"
#include "number/wideint.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>

// Every Real is m * 2^b with a 64-bit m, so its decimal expansion is finite and the text
// can be its exact value rounded at the last printed place. All digits come from integer
// arithmetic: v * 10^s is found exactly, in two 64-bit words while 10^s is a small exact
// power, from a table of 128-bit powers of five with an error bound when it is not, and
// with multi-word integers on the rare values where that bound leaves the result open.
// No floating-point operation decides a digit, so every target prints the same text.

namespace numora {

namespace {

using wide::Big;
using wide::powersOfFive;
using wide::U128;

constexpr std::array<std::uint64_t, 20> powersOfTen = [] {
    std::array<std::uint64_t, 20> table{};
    table[0] = 1;
    for (std::size_t i = 1; i < table.size(); ++i)
        table[i] = table[i - 1] * 10;
    return table;
}();

// floor(a / 5^t) for t from 0 to 27, by divisors that fit 32 bits.
U128 divideByPowerOfFive(U128 a, int t)
{
    std::uint32_t rest = 0;
    for (; t >= 13; t -= 13)
        a = wide::divide(a, wide::fiveTo13, rest);
    if (t > 0)
        a = wide::divide(a, static_cast<std::uint32_t>(powersOfFive[static_cast<std::size_t>(t)]), rest);
    return a;
}

// Bits k to k + 127 of the four-word number w (least significant word first).
U128 bitsFrom(const std::uint64_t (&w)[4], int k)
{
    auto word = [&w](int i) { return i >= 0 && i < 4 ? w[i] : std::uint64_t{0}; };
    const int q = k / 64, b = k % 64;
    auto take = [&](int i) { return b == 0 ? word(i) : (word(i) >> b) | (word(i + 1) << (64 - b)); };
    return {take(q + 1), take(q)};
}

// floor(2 v 10^s) for v = m * 2^b, in 128 bits, when that is quick to find exactly;
// false when it does not fit or the table's bound leaves it open.
bool twiceScaledQuick(std::uint64_t m, int b, int s, U128& result)
{
    if (s >= 0 && s <= 27) {
        // m 5^s 2^(b + 1 + s), the product below 2^127
        const U128 p = wide::multiply(m, powersOfFive[static_cast<std::size_t>(s)]);
        const int shift = b + 1 + s;
        if (shift >= 0) {
            if (wide::bitWidth(p) + shift > 128)
                return false;
            result = wide::shiftLeft(p, shift);
        } else {
            result = -shift >= 128 ? U128{} : wide::shiftRight(p, -shift);
        }
        return true;
    }
    if (s < 0 && s >= -27) {
        // m 2^(b + 1 - t) / 5^t: the power of two applied first, floors nest
        const int t = -s;
        const int shift = b + 1 - t;
        U128 x{0, m};
        if (shift >= 0) {
            if (shift > 64)
                return false;
            x = wide::shiftLeft(x, shift);
        } else {
            x = -shift >= 64 ? U128{} : U128{0, m >> -shift};
        }
        result = divideByPowerOfFive(x, t);
        return true;
    }
    // s = 27 j + r: 5^s lies in [P 2^x, (P + 2 5^r) 2^x) with P = W 5^r, so 2 v 10^s
    // lies in [L, L + S) 2^(x + b + 1 + s) with L = m P and S = 2 m 5^r. Where both ends
    // have the same whole part, that is the answer.
    const int j = (s >= 0 ? s : s - (powerChunk - 1)) / powerChunk;
    if (j < lowestPowerChunk || j > highestPowerChunk)
        return false;
    const int r = s - powerChunk * j;
    const PowerOfFiveBound& power = powerOfFiveBounds[static_cast<std::size_t>(j - lowestPowerChunk)];
    const std::uint64_t f = powersOfFive[static_cast<std::size_t>(r)];
    const U128 pl = wide::multiply(power.low, f);
    const U128 ph = wide::add(wide::multiply(power.high, f), pl.high);
    const std::uint64_t p[3] = {pl.low, ph.low, ph.high};
    const U128 a = wide::multiply(m, p[0]);
    const U128 c = wide::add(wide::multiply(m, p[1]), a.high);
    const U128 d = wide::add(wide::multiply(m, p[2]), c.high);
    const std::uint64_t low[4] = {a.low, c.low, d.low, d.high}; // L, below 2^255
    const int k = -(power.exponent + b + 1 + s);
    if (k < 128) // the whole part may not fit 128 bits
        return false;
    // L + S - 1: the largest integer below the interval's upper end
    const U128 s2 = wide::shiftLeft(wide::multiply(m, f), 1);
    const U128 slack{s2.high - (s2.low == 0 ? 1u : 0u), s2.low - 1}; // S - 1
    std::uint64_t high[4];
    std::uint64_t carry = 0;
    for (int i = 0; i < 4; ++i) {
        const std::uint64_t addend = i == 0 ? slack.low : i == 1 ? slack.high : 0;
        const std::uint64_t sum = low[i] + addend;
        const std::uint64_t c1 = sum < low[i] ? 1u : 0u;
        high[i] = sum + carry;
        carry = c1 | (high[i] < sum ? 1u : 0u);
    }
    result = bitsFrom(low, k);
    return bitsFrom(high, k) == result;
}

// floor(2 v 10^s) exactly, in as many words as it takes.
Big twiceScaledExact(std::uint64_t m, int b, int s)
{
    Big x(m);
    if (s >= 0) {
        x.multiplyByPowerOfFive(s);
        const int shift = b + 1 + s;
        return shift >= 0 ? x.shiftLeft(shift) : x.shiftRight(-shift);
    }
    const int t = -s;
    const int shift = b + 1 - t;
    Big divisor(std::uint64_t{1});
    divisor.multiplyByPowerOfFive(t);
    if (shift >= 0)
        x.shiftLeft(shift);
    else
        divisor.shiftLeft(-shift);
    return quotient(x, divisor);
}

constexpr std::array<char, 200> digitPairs = [] {
    std::array<char, 200> table{};
    for (std::size_t i = 0; i < 100; ++i) {
        table[2 * i] = static_cast<char>('0' + i / 10);
        table[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return table;
}();

// Writes the last `count` (at most 8) decimal digits of x so that they end at `end`.
inline void writeSmall(std::uint32_t x, int count, char* end)
{
    for (; count >= 2; count -= 2) {
        end -= 2;
        std::memcpy(end, &digitPairs[2 * (x % 100)], 2);
        x /= 100;
    }
    if (count > 0)
        end[-1] = static_cast<char>('0' + x % 10);
}

// Writes x (below 10^8) as exactly eight digits from `at` on.
inline void writeEight(std::uint32_t x, char* at)
{
    const std::uint32_t high = x / 10000, low = x % 10000;
    std::memcpy(at, &digitPairs[2 * (high / 100)], 2);
    std::memcpy(at + 2, &digitPairs[2 * (high % 100)], 2);
    std::memcpy(at + 4, &digitPairs[2 * (low / 100)], 2);
    std::memcpy(at + 6, &digitPairs[2 * (low % 100)], 2);
}

// Writes n as exactly `count` decimal digits, leading zeros included; false when n has
// more digits than that.
bool writeDigits(U128 n, std::int64_t count, char* out)
{
    if (count <= 19 && (n.high != 0 || n.low >= powersOfTen[static_cast<std::size_t>(count)]))
        return false;
    if (count > 19 && count < 39 &&
        n >= wide::multiply(powersOfTen[19], powersOfTen[static_cast<std::size_t>(count - 19)]))
        return false;
    char* at = out + count;
    while (n.high != 0) {
        std::uint32_t chunk9 = 0;
        n = wide::divide(n, 1000000000u, chunk9);
        at -= 9;
        writeEight(chunk9 / 10, at);
        at[8] = static_cast<char>('0' + chunk9 % 10);
    }
    // Eight digits at a time: the 32-bit pieces convert side by side.
    std::uint64_t rest = n.low;
    while (at - out > 8) {
        at -= 8;
        writeEight(static_cast<std::uint32_t>(rest % 100000000u), at);
        rest /= 100000000u;
    }
    writeSmall(static_cast<std::uint32_t>(rest), static_cast<int>(at - out), at);
    return true;
}

// v * 10^s rounded half up to a whole number, written as exactly `count` digits; false
// when it has more (the rounding carried into the next power of ten).
bool roundedDigits(const RealParts& v, int s, std::int64_t count, char* out)
{
    const int b = v.exponent - 63;
    U128 twice;
    if (twiceScaledQuick(v.significand, b, s, twice)) {
        // floor(x + 1/2) = floor((floor(2x) + 1) / 2) = floor(2x) / 2 rounded up
        return writeDigits(wide::add(wide::shiftRight(twice, 1), twice.low & 1u), count, out);
    }
    Big rounded = twiceScaledExact(v.significand, b, s);
    rounded.add(1).shiftRight(1);
    const std::string digits = rounded.decimal();
    if (static_cast<std::int64_t>(digits.size()) > count)
        return false;
    const std::size_t zeros = static_cast<std::size_t>(count) - digits.size();
    std::memset(out, '0', zeros);
    std::memcpy(out + zeros, digits.data(), digits.size());
    return true;
}

// v >= 10^k, exactly.
bool atLeastPowerOfTen(const RealParts& v, int k)
{
    const int b = v.exponent - 63;
    U128 twice;
    if (twiceScaledQuick(v.significand, b, -k, twice))
        return twice >= U128{0, 2};
    return !(twiceScaledExact(v.significand, b, -k) < Big(std::uint64_t{2}));
}

// floor(log10(v)) or one less: floor(binary exponent * log10(2)), with log10(2) as
// 1292913986 / 2^32; checked for every binary exponent a Real has.
int decimalExponentGuess(int binaryExponent)
{
    return static_cast<int>((static_cast<std::int64_t>(binaryExponent) * 1292913986) >> 32);
}

std::size_t writeExponent(char* out, int e)
{
    char digits[12];
    std::size_t n = 0;
    unsigned magnitude = e < 0 ? 0u - static_cast<unsigned>(e) : static_cast<unsigned>(e);
    do {
        digits[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    std::size_t length = 0;
    out[length++] = 'e';
    if (e < 0)
        out[length++] = '-';
    while (n > 0)
        out[length++] = digits[--n];
    return length;
}

struct Layout {
    std::int64_t width;
    int lowestExponent;
    int highestExponent;
    std::int64_t position; // characters before the first digit: the sign
    // Exponent form when the decimal exponent lies outside the window, or when the plain
    // form would not fit (a sign and all 20 digits of a value from 10^19 up).
    bool exponentForm(int e) const
    {
        return e < lowestExponent || e > highestExponent || (e >= 0 && position + e + 1 > width);
    }
};

// Writes v (positive, normal) with decimal exponent e into out; false when the rounding
// carried into the next power of ten, which takes the next exponent. The same happens
// when v is 10^(e+1) or more, so a guess one below the true exponent settles itself.
bool formatAt(const RealParts& v, int e, const Layout& layout, char* out, std::size_t& length)
{
    const std::int64_t position = layout.position;
    char suffix[16];
    std::size_t suffixLength = 0;
    std::int64_t budget = layout.width;
    std::int64_t digitIndex; // integer digits minus one
    const bool exponentForm = layout.exponentForm(e);
    if (exponentForm) {
        suffixLength = writeExponent(suffix, e);
        budget -= static_cast<std::int64_t>(suffixLength);
        digitIndex = 0;
    } else {
        digitIndex = e < 0 ? 0 : e;
        // Below 1 the digits do not depend on the exponent, so a guess one low would go
        // unnoticed; it only matters where the next exponent takes the other form.
        if (e < 0 && layout.exponentForm(e + 1) && atLeastPowerOfTen(v, e + 1))
            return false;
    }
    // Fraction places that fit; past the value's own expansion (at most -b places, and
    // e more when dividing by 10^e) every digit is 0 and need not be computed.
    std::int64_t places = budget - position - digitIndex - 2;
    const std::int64_t scale = exponentForm ? e : 0;
    const std::int64_t ownPlaces = std::max<std::int64_t>(0, 63 - v.exponent) + std::max<std::int64_t>(0, scale);
    places = std::clamp<std::int64_t>(places, 0, ownPlaces);
    const std::int64_t count = digitIndex + 1 + places;

    // The digits go one place right of where they belong, so that the integer part can
    // move left and leave the point's place free.
    char* digits = out + position + 1;
    if (!roundedDigits(v, static_cast<int>(places - scale), count, digits))
        return false;
    const std::size_t integerEnd = static_cast<std::size_t>(position + digitIndex + 1);
    std::memmove(out + position, digits, static_cast<std::size_t>(digitIndex + 1));
    std::size_t n = integerEnd;
    std::size_t fractionEnd = integerEnd + 1 + static_cast<std::size_t>(places);
    static constexpr char eightZeros[8] = {'0', '0', '0', '0', '0', '0', '0', '0'};
    while (fractionEnd >= integerEnd + 9 && std::memcmp(out + fractionEnd - 8, eightZeros, 8) == 0)
        fractionEnd -= 8;
    while (fractionEnd > integerEnd + 1 && out[fractionEnd - 1] == '0')
        --fractionEnd;
    if (fractionEnd > integerEnd + 1) {
        out[integerEnd] = '.';
        n = fractionEnd;
    }
    std::memcpy(out + n, suffix, suffixLength);
    length = n + suffixLength;
    return true;
}

} // namespace

std::size_t formatReal(const Real& value, const FormatLayout& format, char* out)
{
    const unsigned top = signAndExponentAt(value);
    const unsigned biased = top & 0x7FFFu;
    const std::uint64_t significand = significandAt(value);
    RealParts parts;
    bool negative;
    if (biased > 1 && biased < 0x7FFE && (significand >> 63) != 0) {
        // A normal number strictly between the smallest normal magnitude and the largest:
        // its bits tell all.
        parts = {significand, static_cast<int>(biased) - 16383};
        negative = (top & 0x8000u) != 0;
    } else {
        // Every other value: the comparisons that define its text.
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
        negative = value < 0;
        parts = partsOf(value);
    }
    if (negative)
        out[0] = '-';
    const Layout layout{format.width, format.lowestExponent, format.highestExponent, negative ? 1 : 0};
    int e = decimalExponentGuess(parts.exponent);
    // A whole number below 2^64 in the plain form is its digits, with no fraction to round.
    if (parts.exponent >= 0 && parts.exponent < 64 &&
        (parts.exponent == 63 || parts.significand << (parts.exponent + 1) == 0)) {
        const std::uint64_t whole = parts.significand >> (63 - parts.exponent);
        if (e < 19 && whole >= powersOfTen[static_cast<std::size_t>(e + 1)])
            ++e;
        if (!layout.exponentForm(e)) {
            writeDigits(U128{0, whole}, e + 1, out + layout.position);
            return static_cast<std::size_t>(layout.position + e + 1);
        }
    }
    std::size_t length = 0;
    while (!formatAt(parts, e, layout, out, length))
        ++e;
    return length;
}

std::size_t formatReal(Real value, int32_t width, Real minExponent, Real maxExponent, char* out)
{
    return formatReal(value, FormatLayout(width, minExponent, maxExponent), out);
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
