// Powers of five far beyond 64 bits, as 128-bit bounds, for exact decimal conversion.
#pragma once

#include "number/wideint.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace numora {

// 5^(27 j) lies in [W * 2^exponent, (W + 2) * 2^exponent), where W = high:low has its top
// bit set: the power's leading 128 bits, give or take. j runs from -183 (5^-4941, below
// the smallest normal Real's 10^-4932) to 185 (5^4995: the smallest Real scaled up by
// all the digits a line can show). Any 5^s in that range is one entry times an exact
// 5^r, r from 0 to 26.
struct PowerOfFiveBound {
    std::uint64_t high;
    std::uint64_t low;
    int exponent;
};
inline constexpr int powerChunk = 27;
inline constexpr int lowestPowerChunk = -183;
inline constexpr int highestPowerChunk = 185;

namespace detail {

// Keeps the leading 256 bits of x, rounding down; exponent counts the bits dropped.
constexpr void keepLeading256(wide::Big& x, int& exponent)
{
    const int excess = x.bitWidth() - 256;
    if (excess > 0) {
        x.shiftRight(excess);
        exponent += excess;
    } else {
        x.shiftLeft(-excess);
        exponent += excess;
    }
}

constexpr PowerOfFiveBound leading128(wide::Big x, int exponent)
{
    x.shiftRight(128);
    const wide::U128 w = x.low128();
    return {w.high, w.low, exponent + 128};
}

} // namespace detail

// Built when the program is compiled, in 256 bits, each step rounding down: the error
// of a few units in the 256th bit stays far inside the 2 units in the 128th bit that the
// bound allows (the formatter's tests check every entry against the exact power).
inline constexpr std::array<PowerOfFiveBound, highestPowerChunk - lowestPowerChunk + 1> powerOfFiveBounds = [] {
    std::array<PowerOfFiveBound, highestPowerChunk - lowestPowerChunk + 1> table{};
    auto at = [](int j) { return static_cast<std::size_t>(j - lowestPowerChunk); };

    wide::Big up(std::uint64_t{1}); // 5^(27 j) >= up * 2^upExponent
    int upExponent = 0;
    for (int j = 0; j <= highestPowerChunk; ++j) {
        detail::keepLeading256(up, upExponent);
        table[at(j)] = detail::leading128(up, upExponent);
        up.multiplyByPowerOfFive(powerChunk);
    }

    wide::Big down(std::uint64_t{1}); // 5^(-27 j) >= down * 2^downExponent
    int downExponent = 0;
    detail::keepLeading256(down, downExponent);
    for (int j = 1; j <= -lowestPowerChunk; ++j) {
        down.shiftLeft(64);
        downExponent -= 64;
        for (int k = 0; k < 3; ++k)
            down.divide(1953125u); // 5^9
        detail::keepLeading256(down, downExponent);
        table[at(-j)] = detail::leading128(down, downExponent);
    }
    return table;
}();

} // namespace numora
