// Powers of ten that a Real holds exactly.
#pragma once

#include "util/types.h"

#include <array>
#include <cstddef>

namespace numora {

// Up to 10^27 every power of ten is exact in the 64-bit significand (5^27 < 2^64), so a
// multiplication or division by one rounds once, exactly as the library's conversions
// and pow would.
inline constexpr int exactPowers = 27;
inline constexpr std::array<Real, exactPowers + 1> exactPowersOfTen = [] {
    std::array<Real, exactPowers + 1> table{};
    table[0] = 1.0L;
    for (std::size_t i = 1; i < table.size(); ++i)
        table[i] = table[i - 1] * 10.0L;
    return table;
}();

} // namespace numora
