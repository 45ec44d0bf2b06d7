#include "app/format.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <limits>

namespace numora {

namespace {

const Real ten = 10.0L;
const Real half = 0.5L;
const Real oneTenth = 0xCCCCCCCCCCCCCCCDp-67L; // the extended value nearest to 0.1, a little above

// Exact powers of ten for the exponents a Real can have; pow is exact on them too, but
// this keeps the corrections below cheap.
Real powerOfTen(long e) { return std::pow(ten, static_cast<Real>(e)); }

// floor(log10(v)) as an integer, corrected so that 10^e <= v < 10^(e+1): the library's
// log10 may be one unit off in the last place next to a power of ten.
long decimalExponent(Real v)
{
    long e = static_cast<long>(std::floor(std::log10(v)));
    if (powerOfTen(e) > v)
        --e;
    else if (powerOfTen(e + 1) <= v)
        ++e;
    return e;
}

struct Layout {
    bool exponentForm;
    long exponent;
};

// Writes value (positive, finite, normal) at the given exponent. Returns false when the
// rounding carried into the next power of ten, which needs the next exponent.
bool formatAt(Real value, bool negative, long e, int32_t width, Real minExponent,
              Real maxExponent, Text& out)
{
    out.clear();
    if (negative)
        out.push_back('-');
    const int32_t position = static_cast<int32_t>(out.size());
    const Real exponent = static_cast<Real>(e);

    bool exponentForm = exponent < minExponent || exponent > maxExponent;
    // A plain form wider than the budget (the sign and all 20 digits of a value from 10^19
    // up) is written in exponent form instead.
    if (!exponentForm && e >= 0 && position + e + 1 > width)
        exponentForm = true;

    Text suffix;
    int32_t budget = width;
    long digitIndex;
    if (exponentForm) {
        value = value * std::pow(ten, -exponent);
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "e%ld", e);
        suffix = buffer;
        budget = width - static_cast<int32_t>(suffix.size());
        digitIndex = 0;
    } else {
        digitIndex = e < 0 ? 0 : e;
    }

    Real unit = 1.0L;
    for (long k = digitIndex + position + 2; k <= budget - 1; ++k)
        unit = unit * oneTenth;
    value = value + unit * half;

    if (value >= powerOfTen(digitIndex + 1))
        return false; // carried into one more integer digit

    out.resize(static_cast<std::size_t>(position + digitIndex + 1), '0');
    Real t = value;
    for (long j = digitIndex; j >= 0; --j) {
        Real q = std::floor(t * oneTenth);
        int digit = static_cast<int>(std::trunc(t - q * ten));
        out[static_cast<std::size_t>(position + j)] = static_cast<char>('0' + digit);
        t = q;
    }

    Real fraction = value - std::floor(value);
    int32_t at = position + static_cast<int32_t>(digitIndex) + 1;
    if (at < budget && fraction > unit) {
        out.push_back('.');
        ++at;
        Real f = fraction * ten;
        for (; at < budget; ++at) {
            Real q = std::floor(f);
            out.push_back(static_cast<char>('0' + static_cast<int>(std::trunc(q))));
            f = (f - q) * ten;
        }
        while (!out.empty() && out.back() == '0')
            out.pop_back();
    }
    out += suffix;
    return true;
}

} // namespace

Text formatReal(Real value, int32_t width, Real minExponent, Real maxExponent)
{
    const Real largest = LDBL_MAX;
    const Real smallestNormal = LDBL_MIN;
    if (std::isnan(value))
        return "nan";
    if (value >= largest)
        return "inf";
    if (value <= -largest)
        return "-inf";
    if (-smallestNormal <= value && value <= smallestNormal)
        return "0";

    bool negative = value < 0;
    if (negative)
        value = -value;

    Text out;
    long e = decimalExponent(value);
    while (!formatAt(value, negative, e, width, minExponent, maxExponent, out))
        ++e;
    return out;
}

} // namespace numora
