// The reference code of the elementary functions: pairs of Reals throughout, rounded once
// at the end. Internal to the number code.
#pragma once

#include "number/realpair.h"
#include "util/types.h"

namespace numora::realmath::detail {

struct Exponential {
    Wide significand; // e^x / 2^exponent, in [0.99, 2.01]
    int exponent;
    long steps; // x = steps * ln2/64 + a remainder below ln2/128
    Wide remainderExpm1;
};

// e^x for |x| up to about 11500, to about 2^-90 of the result.
Exponential exponential(Wide x);
// e^x - 1 for |x| up to about 50, to about 2^-90 of the result.
Wide expm1Wide(Real x);
// log(x) for a finite x.hi > 0, to about 2^-100.
Wide logarithm(Wide x);
// log(1 + v) for v > -1.
Wide log1pWide(Wide v);
// x = q pi/2 + r with |r| <= pi/4 for a finite x > pi/4 (Payne and Hanek's reduction);
// returns q mod 4.
int reduceLarge(Real x, Wide& r);
// The same for any finite x >= 0.
int reduce(Real x, Wide& r);
// sin r and cos r for |r| <= pi/4.
Wide sinKernel(Wide r);
Wide cosKernel(Wide r);
// atan t for t >= 0 (t.hi may be infinite), to about 2^-95.
Wide arctangent(Wide t);
// (a.hi + a.lo) 2^k rounded once, also where the result is subnormal.
Real scaledRounded(Wide a, int k);

// The correctly rounded functions but for rare near-ties, with their special values.
Real preciseWholePower(Real x, unsigned n, bool reciprocal);
Real preciseExp(Real x);
Real preciseLog(Real x);
Real preciseLog2(Real x);
Real preciseLog10(Real x);
Real preciseSin(Real x);
Real preciseCos(Real x);
Real preciseTan(Real x);
Real preciseAtan(Real x);
Real preciseAsin(Real x);
Real preciseAcos(Real x);
Real preciseSinh(Real x);
Real preciseCosh(Real x);
Real preciseTanh(Real x);
Real precisePower(Real x, Real y);

} // namespace numora::realmath::detail
