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

} // namespace numora
