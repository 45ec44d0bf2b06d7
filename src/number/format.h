// Turns one Real into the text the calculator shows, within a character budget.
#pragma once

#include "util/types.h"

#include <cstddef>
#include <cstdint>

namespace numora {

// As many significant digits as `width` allows: the value's exact decimal expansion
// rounded half away from zero at the last printed place (a rounding that reaches the next
// power of ten prints that power), trailing fraction zeros dropped, no point when no
// fraction digit remains. Exponent form ("1.5e25") when the decimal exponent lies outside
// [minExponent, maxExponent] or the plain form would not fit. NaN and the infinities
// print as "nan", "inf" and "-inf". The result never has more than `width` characters.
Text formatReal(Real value, int32_t width, Real minExponent, Real maxExponent);

// The same text written to out, which has formatRoom(width) bytes; returns its length.
// For callers that show many numbers and want no allocation per number.
std::size_t formatReal(Real value, int32_t width, Real minExponent, Real maxExponent, char* out);
constexpr std::size_t formatRoom(int32_t width) { return (width > 0 ? static_cast<std::size_t>(width) : 0) + 24; }

// A width and an exponent window made once for many values: the window's ends become the
// whole exponents they let through, so that formatting compares whole numbers only. A
// decimal exponent e takes the exponent form when e < lowestExponent or e > highestExponent,
// exactly when it lies outside [minExponent, maxExponent] (an end that is NaN bounds
// nothing, as no comparison with it holds).
struct FormatLayout {
    constexpr FormatLayout(int32_t columns, Real minExponent, Real maxExponent)
        : width(columns), lowestExponent(lowestAllowed(minExponent)),
          highestExponent(highestAllowed(maxExponent))
    {
    }

    int32_t width;
    int32_t lowestExponent;
    int32_t highestExponent;

private:
    // Decimal exponents of Reals lie within +-5000: ends beyond this bound act alike.
    static constexpr int32_t bound = 1000000;
    // The least whole e with !(e < m): m rounded up.
    static constexpr int32_t lowestAllowed(Real m)
    {
        if (m != m || m <= -bound)
            return -bound;
        if (m >= bound)
            return bound;
        const auto whole = static_cast<int32_t>(m); // toward zero
        return static_cast<Real>(whole) < m ? whole + 1 : whole;
    }
    // The greatest whole e with !(e > m): m rounded down.
    static constexpr int32_t highestAllowed(Real m)
    {
        if (m != m || m >= bound)
            return bound;
        if (m <= -bound)
            return -bound;
        const auto whole = static_cast<int32_t>(m);
        return static_cast<Real>(whole) > m ? whole - 1 : whole;
    }
};

// The same text for a value held in memory, with a layout made beforehand. The value is
// read through its bits, not loaded into the floating-point unit, wherever it is a normal
// number.
std::size_t formatReal(const Real& value, const FormatLayout& layout, char* out);

} // namespace numora
