// The elementary functions of the engine and the formatter on Real.
//
// Written here rather than taken from the C library so that every system computes the
// same bits: the libraries' long double functions differ in their last bits (and
// MinGW's sine, cosine and tangent use the x87 instructions, whose argument reduction is
// wrong far from zero). These work with pairs of Reals (about 128 bits) inside and round
// once at the end, so results are the correctly rounded ones but for rare near-ties.
// Special values follow C's Annex F: NaN in, NaN out; domain errors give NaN, poles
// give infinities.
#pragma once

#include "util/types.h"

namespace numora::realmath {

Real sin(Real x);
Real cos(Real x);
Real tan(Real x);
Real asin(Real x);
Real acos(Real x);
Real atan(Real x);
Real atan2(Real y, Real x);
Real sinh(Real x);
Real cosh(Real x);
Real tanh(Real x);
Real asinh(Real x);
Real acosh(Real x);
Real atanh(Real x);
Real exp(Real x);
Real log(Real x);
Real log2(Real x);
Real log10(Real x);
Real pow(Real x, Real y);

} // namespace numora::realmath
