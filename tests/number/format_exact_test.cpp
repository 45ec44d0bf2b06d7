// The formatter's text against the Real's exact value: for many Reals from every range,
// the text read back lies within half a unit of the last place the width allows, in the
// form the exponent calls for, with only the characters a number may have. The check
// works in its own exact arithmetic: both sides scaled to whole numbers and compared.
// Also the formatter's wide integers and its table of powers of five, against the same.
#include "number/fivepowers.h"
#include "number/format.h"
#include "number/wideint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace numora {
namespace {

// The arguments the window formats with (one screen line of 20 columns, plain digits for
// decimal exponents from -5 to 19), for which the texts here are given.
constexpr int32_t screenWidth = 20;
constexpr Real screenMinExponent = -5.0L;
constexpr Real screenMaxExponent = 19.0L;

// A non-negative whole number in 32-bit limbs, least significant first.
struct Whole {
    std::vector<std::uint32_t> limbs;

    static Whole of(std::uint64_t v)
    {
        Whole w;
        for (; v != 0; v >>= 32)
            w.limbs.push_back(static_cast<std::uint32_t>(v));
        return w;
    }
    void trim()
    {
        while (!limbs.empty() && limbs.back() == 0)
            limbs.pop_back();
    }
    void multiplyAdd(std::uint32_t f, std::uint32_t add)
    {
        std::uint64_t carry = add;
        for (std::uint32_t& l : limbs) {
            const std::uint64_t p = std::uint64_t{l} * f + carry;
            l = static_cast<std::uint32_t>(p);
            carry = p >> 32;
        }
        if (carry != 0)
            limbs.push_back(static_cast<std::uint32_t>(carry));
    }
    void shiftLeft(long n)
    {
        if (limbs.empty())
            return;
        limbs.insert(limbs.begin(), static_cast<std::size_t>(n / 32), 0u);
        if (const int bits = static_cast<int>(n % 32)) {
            std::uint32_t carry = 0;
            for (std::size_t i = static_cast<std::size_t>(n / 32); i < limbs.size(); ++i) {
                const std::uint32_t l = limbs[i];
                limbs[i] = (l << bits) | carry;
                carry = l >> (32 - bits);
            }
            if (carry != 0)
                limbs.push_back(carry);
        }
    }
    friend Whole operator*(const Whole& a, const Whole& b)
    {
        Whole p;
        p.limbs.assign(a.limbs.size() + b.limbs.size(), 0);
        for (std::size_t i = 0; i < a.limbs.size(); ++i) {
            std::uint64_t carry = 0;
            for (std::size_t j = 0; j < b.limbs.size(); ++j) {
                const std::uint64_t t = std::uint64_t{a.limbs[i]} * b.limbs[j] + p.limbs[i + j] + carry;
                p.limbs[i + j] = static_cast<std::uint32_t>(t);
                carry = t >> 32;
            }
            p.limbs[i + b.limbs.size()] = static_cast<std::uint32_t>(carry);
        }
        p.trim();
        return p;
    }
    // a + b, and a - b for a >= b
    friend Whole operator+(Whole a, const Whole& b)
    {
        a.limbs.resize(std::max(a.limbs.size(), b.limbs.size()) + 1, 0);
        std::uint64_t carry = 0;
        for (std::size_t i = 0; i < a.limbs.size(); ++i) {
            carry += std::uint64_t{a.limbs[i]} + (i < b.limbs.size() ? b.limbs[i] : 0u);
            a.limbs[i] = static_cast<std::uint32_t>(carry);
            carry >>= 32;
        }
        a.trim();
        return a;
    }
    friend Whole operator-(Whole a, const Whole& b)
    {
        std::int64_t borrow = 0;
        for (std::size_t i = 0; i < a.limbs.size(); ++i) {
            const std::int64_t t = std::int64_t{a.limbs[i]} - (i < b.limbs.size() ? b.limbs[i] : 0u) - borrow;
            borrow = t < 0 ? 1 : 0;
            a.limbs[i] = static_cast<std::uint32_t>(t + (borrow << 32));
        }
        a.trim();
        return a;
    }
    friend int compare(const Whole& a, const Whole& b)
    {
        if (a.limbs.size() != b.limbs.size())
            return a.limbs.size() < b.limbs.size() ? -1 : 1;
        for (std::size_t i = a.limbs.size(); i-- > 0;)
            if (a.limbs[i] != b.limbs[i])
                return a.limbs[i] < b.limbs[i] ? -1 : 1;
        return 0;
    }
};

// 5^n for every n the checks meet, each from the one before.
const Whole& powerOfFive(long n)
{
    static std::vector<Whole> powers{Whole::of(1)};
    while (static_cast<long>(powers.size()) <= n) {
        Whole next = powers.back();
        next.multiplyAdd(5, 0);
        powers.push_back(next);
    }
    return powers[static_cast<std::size_t>(n)];
}

// A positive finite Real as m * 2^b, m whole.
struct Exact {
    std::uint64_t m;
    long b;
};
Exact exactOf(Real v)
{
    int x = 0;
    const Real f = std::frexp(v, &x); // v = f 2^x, f in [0.5, 1)
    return {static_cast<std::uint64_t>(std::ldexp(f, 64)), static_cast<long>(x) - 64};
}

// The sign of 2 v - k 10^q.
int compareTwice(const Exact& v, const Whole& k, long q)
{
    Whole left = Whole::of(v.m);
    Whole right = k;
    long twos = v.b + 1 - q; // 2 v = m 2^(b+1); k 10^q = k 5^q 2^q
    if (q >= 0)
        right = right * powerOfFive(q);
    else
        left = left * powerOfFive(-q);
    if (twos >= 0)
        left.shiftLeft(twos);
    else
        right.shiftLeft(-twos);
    return compare(left, right);
}

// (2 d - 1) 10^q <= 2 v < (2 d + 1) 10^q: v rounded half up at 10^q is d 10^q.
bool roundsTo(const Exact& v, const Whole& d, long q)
{
    const long twos = v.b + 1 - q; // 2 v / 10^q = m 2^twos 5^-q
    Whole twice = Whole::of(v.m);
    Whole unit = Whole::of(1); // 10^q, on the same scale as twice
    if (q < 0)
        twice = twice * powerOfFive(-q);
    else
        unit = powerOfFive(q);
    if (twos >= 0)
        twice.shiftLeft(twos);
    else
        unit.shiftLeft(-twos);
    Whole centre = d * unit;
    centre.shiftLeft(1);
    return compare(centre - unit, twice) <= 0 && compare(twice, centre + unit) < 0;
}

Whole wholeOfDigits(const std::string& digits, long zeros)
{
    Whole w;
    for (char c : digits)
        w.multiplyAdd(10, static_cast<std::uint32_t>(c - '0'));
    for (long i = 0; i < zeros; ++i)
        w.multiplyAdd(10, 0);
    w.trim();
    return w;
}

struct Settings {
    int32_t width;
    Real minExponent;
    Real maxExponent;
};

// Where the text of a value with decimal exponent e puts its last digit, by the layout
// rules: q is the exponent of one unit in the last place the width allows.
struct Layout {
    bool exponentForm;
    long digitIndex;
    long q;
};
Layout layoutFor(long e, bool negative, const Settings& s)
{
    const long position = negative ? 1 : 0;
    const Real exponent = static_cast<Real>(e);
    Layout l{};
    l.exponentForm = exponent < s.minExponent || exponent > s.maxExponent || (e >= 0 && position + e + 1 > s.width);
    long budget = s.width;
    long scale = 0;
    if (l.exponentForm) {
        budget -= static_cast<long>(("e" + std::to_string(e)).size());
        scale = e;
    } else {
        l.digitIndex = std::max(e, 0L);
    }
    const long places = std::max(0L, budget - position - l.digitIndex - 2);
    l.q = scale - places;
    return l;
}

// floor(log10 v), exactly.
long decimalExponentOf(Real v, const Exact& x)
{
    const Real logarithm = std::log10(v);
    long e = static_cast<long>(std::floor(logarithm));
    if (logarithm - static_cast<Real>(e) > 1e-9L && logarithm - static_cast<Real>(e) < 1 - 1e-9L)
        return e; // far from a power of ten: the logarithm's last bits cannot matter
    const Whole two = Whole::of(2);
    while (compareTwice(x, two, e) < 0) // v < 10^e
        --e;
    while (compareTwice(x, two, e + 1) >= 0) // v >= 10^(e+1)
        ++e;
    return e;
}

// Empty when the text is right for the value; otherwise what is wrong.
std::string problemWith(Real value, const std::string& text, const Settings& s)
{
    if (text.size() > static_cast<std::size_t>(s.width))
        return "longer than the width";
    if (text.find_first_not_of("0123456789-.e") != std::string::npos)
        return "a character a number does not have";
    // -?digits(.digits)?(e-?digits)?
    std::size_t i = 0;
    const bool negative = text[0] == '-';
    if (negative != (value < 0))
        return "wrong sign";
    if (negative)
        ++i;
    const std::size_t intStart = i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
        ++i;
    const std::string integer = text.substr(intStart, i - intStart);
    std::string fraction;
    if (i < text.size() && text[i] == '.') {
        const std::size_t start = ++i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
            ++i;
        fraction = text.substr(start, i - start);
        if (fraction.empty() || fraction.back() == '0')
            return "a point without digits, or a trailing zero";
    }
    bool exponentForm = false;
    long suffix = 0;
    if (i < text.size() && text[i] == 'e') {
        exponentForm = true;
        const std::string rest = text.substr(i + 1);
        const std::size_t digitsAt = !rest.empty() && rest[0] == '-' ? 1 : 0;
        if (rest.size() == digitsAt || rest.find_first_not_of("0123456789", digitsAt) != std::string::npos ||
            (rest[digitsAt] == '0' && rest.size() > digitsAt + 1) || rest == "-0")
            return "a malformed exponent";
        suffix = std::strtol(rest.c_str(), nullptr, 10);
        i = text.size();
    }
    if (i != text.size() || integer.empty())
        return "not a number's shape";
    if (integer.size() > 1 && integer[0] == '0')
        return "a leading zero";

    // The printed value's decimal exponent, and the layout it calls for.
    const std::string digits = integer + fraction;
    const std::size_t firstNonZero = digits.find_first_not_of('0');
    if (firstNonZero == std::string::npos)
        return "all digits zero";
    long printed;
    if (exponentForm) {
        if (integer.size() != 1 || integer[0] == '0')
            return "exponent form without one leading digit from 1 to 9";
        printed = suffix;
    } else {
        printed = static_cast<long>(integer.size()) - 1 - static_cast<long>(firstNonZero);
    }
    const Layout layout = layoutFor(printed, negative, s);
    if (layout.exponentForm != exponentForm)
        return "the other form was due";
    if (!exponentForm && static_cast<long>(integer.size()) != layout.digitIndex + 1)
        return "wrong number of integer digits";
    // The text is d 10^p; at the finest place q the width allows it is d 10^(p - q) units.
    const long p = (exponentForm ? suffix : 0) - static_cast<long>(fraction.size());
    if (p < layout.q)
        return "more fraction digits than the width allows";
    const Exact x = exactOf(std::fabs(value));
    // Rounded half away from zero: (2 d - 1) 10^q <= 2 |v| < (2 d + 1) 10^q
    if (!roundsTo(x, wholeOfDigits(digits, p - layout.q), layout.q))
        return "not the value rounded at the last place the width allows";

    // The exponent is the value's own, or the next one when the rounding at the value's
    // own layout reached the next power of ten.
    const long e = decimalExponentOf(std::fabs(value), x);
    if (printed == e)
        return "";
    if (printed != e + 1)
        return "the exponent is neither the value's nor the next";
    if (digits.substr(firstNonZero).find_first_not_of('0') != std::string::npos)
        return "moved to the next exponent but did not print its power";
    const Layout own = layoutFor(e, negative, s);
    if (compareTwice(x, wholeOfDigits("2", e + 1 - own.q) - Whole::of(1), own.q) < 0)
        return "moved to the next exponent without rounding up to it";
    return "";
}

struct Tally {
    long checked = 0;
    long failed = 0;
};
void check(Real v, const Settings& s, Tally& tally)
{
    const std::string text = formatReal(v, s.width, s.minExponent, s.maxExponent);
    ++tally.checked;
    const std::string problem = problemWith(v, text, s);
    if (!problem.empty() && ++tally.failed <= 20) {
        std::ostringstream value;
        value.precision(21);
        value << std::hexfloat << v << " (" << std::defaultfloat << v << ")";
        ADD_FAILURE() << value.str() << " width " << s.width << " printed " << text << ": " << problem;
    }
}

// A Real with a random 64-bit significand and the given binary exponent.
Real randomReal(std::mt19937_64& random, int exponent)
{
    return std::ldexp(static_cast<Real>(random() | (std::uint64_t{1} << 63)), exponent - 63);
}

// Whole numbers from 10^18 to 10^20, every magnitude around 2^63 and 2^64 included.
void wholeNumbers(std::mt19937_64& random, const Settings& s, Tally& tally, int count)
{
    for (int i = 0; i < count; ++i) {
        Real v = std::floor(randomReal(random, 59 + static_cast<int>(random() % 8)));
        if (v >= 1e18L && v < 1e20L)
            check(random() & 1 ? v : -v, s, tally);
    }
    for (int k = 59; k <= 67; ++k)
        for (std::uint64_t d = 0; d < 64; ++d) {
            const Real p = std::ldexp(1.0L, k);
            for (Real v : {p + static_cast<Real>(d) * std::ldexp(1.0L, k - 63), p - static_cast<Real>(d) * std::ldexp(1.0L, k - 64)})
                for (Real signed_ : {v, -v})
                    check(signed_, s, tally);
        }
}

// Values next to the half-way point between two texts: a Real printed, then the decimal
// half a unit above its last digit read back, and its neighbours.
void nearHalfUnits(std::mt19937_64& random, const Settings& s, Tally& tally, int count)
{
    for (int i = 0; i < count; ++i) {
        const int exponent = static_cast<int>(random() % 32700) - 16350;
        Real v = randomReal(random, i % 3 == 0 ? exponent : static_cast<int>(random() % 160) - 80);
        if (random() & 1)
            v = -v;
        std::string text = formatReal(v, s.width, s.minExponent, s.maxExponent);
        // append a 5 one place past the last the width allows, as a literal
        const std::size_t e = text.find('e');
        std::string mantissa = text.substr(0, e), suffix = e == std::string::npos ? "" : text.substr(e);
        if (mantissa.find('.') == std::string::npos)
            mantissa += '.';
        while (mantissa.size() + suffix.size() < static_cast<std::size_t>(s.width))
            mantissa += '0';
        const Real tie = std::strtold((mantissa + "5" + suffix).c_str(), nullptr);
        Real near = std::nextafter(std::nextafter(tie, 0.0L), 0.0L);
        for (int k = 0; k < 5; ++k, near = std::nextafter(near, tie < 0 ? -HUGE_VALL : HUGE_VALL))
            if (std::isfinite(near) && std::fabs(near) > LDBL_MIN && std::fabs(near) < LDBL_MAX)
                check(near, s, tally);
    }
}

void everyRange(std::mt19937_64& random, const Settings& s, Tally& tally, int count)
{
    for (int i = 0; i < count; ++i) {
        int exponent;
        switch (i % 8) {
        case 0: exponent = static_cast<int>(random() % 16300) - 16382; break;  // exponent form, small
        case 1: exponent = static_cast<int>(random() % 16320) + 64; break;     // exponent form, large
        case 2:
        case 3: exponent = static_cast<int>(random() % 400) - 200; break;      // around 10^+-60
        default: exponent = static_cast<int>(random() % 84) - 17; break;       // plain: 10^-5 .. 10^20
        }
        const Real v = randomReal(random, exponent);
        if (v < LDBL_MAX)
            check(random() & 1 ? v : -v, s, tally);
    }
    // the ends of the normal range, and whole numbers below 2^64 with few digits
    for (int i = 0; i < 200; ++i) {
        check(randomReal(random, -16382), s, tally);
        check(-std::nextafter(LDBL_MAX, 0.0L) / static_cast<Real>(1 + i), s, tally);
        check(static_cast<Real>(1 + random() % 100000) * 1000, s, tally);
    }
}

TEST(FormatProperty, ScreenTextIsTheExactValueRounded)
{
    std::mt19937_64 random(20261213);
    const Settings screen{screenWidth, screenMinExponent, screenMaxExponent};
    Tally tally;
    wholeNumbers(random, screen, tally, 60000);
    everyRange(random, screen, tally, 200000);
    nearHalfUnits(random, screen, tally, 20000);
    EXPECT_EQ(tally.failed, 0) << "of " << tally.checked;
    EXPECT_GT(tally.checked, 300000);
    std::printf("values checked at the screen's width: %ld\n", tally.checked);
}

TEST(FormatProperty, OtherWidthsAndWindows)
{
    // Wide texts need more than 128 bits; narrow ones round far from the value.
    std::mt19937_64 random(7);
    Tally tally;
    for (const Settings& s : {Settings{12, -3, 8}, Settings{30, -5, 19}, Settings{45, -20, 40}, Settings{70, -8, 60}}) {
        wholeNumbers(random, s, tally, 1000);
        everyRange(random, s, tally, 3000);
        nearHalfUnits(random, s, tally, 400);
    }
    EXPECT_EQ(tally.failed, 0) << "of " << tally.checked;
    std::printf("values checked at other widths: %ld\n", tally.checked);
}

TEST(FormatProperty, SubnormalsPrintZero)
{
    std::mt19937_64 random(3);
    for (int i = 0; i < 1000; ++i) {
        const Real v = std::ldexp(static_cast<Real>(random() >> (1 + random() % 63)), -16382 - 63);
        ASSERT_LT(std::fabs(v), LDBL_MIN);
        EXPECT_EQ(formatReal(random() & 1 ? v : -v, screenWidth, screenMinExponent, screenMaxExponent), "0");
    }
}

Whole wholeOf(const wide::Big& b)
{
    Whole w;
    for (std::size_t i = 0; i < b.size(); ++i)
        w.limbs.push_back(b.limb(i));
    w.trim();
    return w;
}
Whole wholeOf(wide::U128 v)
{
    Whole w = Whole::of(v.high);
    w.shiftLeft(64);
    Whole low = Whole::of(v.low);
    w.limbs.resize(std::max(w.limbs.size(), std::size_t{2}), 0);
    for (std::size_t i = 0; i < low.limbs.size(); ++i)
        w.limbs[i] = low.limbs[i];
    w.trim();
    return w;
}

TEST(FormatExactness, PowerOfFiveBoundsHold)
{
    // 5^(27 j) in [W 2^x, (W + 2) 2^x): for j >= 0, W 2^x <= 5^n < (W + 2) 2^x; for
    // j < 0, W 5^n <= 2^-x < (W + 2) 5^n.
    for (int j = lowestPowerChunk; j <= highestPowerChunk; ++j) {
        const PowerOfFiveBound& p = powerOfFiveBounds[static_cast<std::size_t>(j - lowestPowerChunk)];
        ASSERT_EQ(p.high >> 63, 1u) << j;
        const Whole w = wholeOf(wide::U128{p.high, p.low});
        const Whole w2 = wholeOf(wide::add(wide::U128{p.high, p.low}, 2));
        const Whole& power = powerOfFive(27L * std::abs(j));
        Whole low = j >= 0 ? w : w * power, high = j >= 0 ? w2 : w2 * power, middle = j >= 0 ? power : Whole::of(1);
        const long twos = j >= 0 ? p.exponent : -p.exponent;
        if (j >= 0 && twos >= 0) {
            low.shiftLeft(twos);
            high.shiftLeft(twos);
        } else {
            middle.shiftLeft(j >= 0 ? -twos : twos);
        }
        EXPECT_LE(compare(low, middle), 0) << "j " << j;
        EXPECT_LT(compare(middle, high), 0) << "j " << j;
    }
}

TEST(FormatExactness, WideIntegers)
{
    std::mt19937_64 random(11);
    for (int i = 0; i < 20000; ++i) {
        // the product on every target's path, against the limb by limb one
        const std::uint64_t a = random() >> (random() % 64), b = random() >> (random() % 64);
        const wide::U128 p = wide::multiplyPortable(a, b);
        ASSERT_TRUE(p == wide::multiply(a, b)) << a << " * " << b;
        ASSERT_EQ(compare(wholeOf(p), Whole::of(a) * Whole::of(b)), 0) << a << " * " << b;
        // division by 32 bits: q d + r = x, r < d
        const std::uint32_t d = static_cast<std::uint32_t>(random() >> (32 + random() % 32)) | 1u;
        std::uint32_t r = 0;
        const wide::U128 q = wide::divide(p, d, r);
        ASSERT_LT(r, d);
        Whole back = wholeOf(q) * Whole::of(d);
        back.multiplyAdd(1, r);
        ASSERT_EQ(compare(back, wholeOf(p)), 0);
    }
    for (int i = 0; i < 3000; ++i) {
        // long division: q v <= u < (q + 1) v, for sizes up to some hundred limbs
        wide::Big u(random()), v(random() | 1u);
        u.multiplyByPowerOfFive(static_cast<int>(random() % 900)).shiftLeft(static_cast<int>(random() % 200));
        v.multiplyByPowerOfFive(static_cast<int>(random() % 600)).shiftLeft(static_cast<int>(random() % 100));
        const wide::Big q = quotient(u, v);
        Whole qv = wholeOf(q) * wholeOf(v);
        Whole next = wholeOf(q);
        next.multiplyAdd(1, 1);
        ASSERT_LE(compare(qv, wholeOf(u)), 0) << i;
        ASSERT_LT(compare(wholeOf(u), next * wholeOf(v)), 0) << i;
    }
}

} // namespace
} // namespace numora
