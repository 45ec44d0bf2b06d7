// The bits of a Real as the processor stores them: the 64-bit significand, its integer
// bit included, then the sign and the 15-bit biased exponent. Every place that takes a
// Real apart, or makes one from its bits, does it through these.
#pragma once

#include "util/types.h"

#include <cstdint>
#include <cstring>

namespace numora {


// The Real with this significand (top bit set) and unbiased exponent, in the normal range.
inline Real realFromBits(std::uint64_t significand, int exponent)
{
    unsigned char bytes[sizeof(Real)] = {};
    std::memcpy(bytes, &significand, sizeof significand);
    const auto biased = static_cast<unsigned>(exponent + 16383);
    bytes[8] = static_cast<unsigned char>(biased & 0xFFu);
    bytes[9] = static_cast<unsigned char>(biased >> 8);
    Real result;
    std::memcpy(&result, bytes, sizeof result);
    return result;
}

// A Real as the processor stores it: the 64-bit significand (with its integer bit) in two
// 32-bit words, then the sign and the biased exponent. A load of the low word right after
// the Real was stored waits some 20 cycles for the store to complete; loads of the rest
// do not, so the hot paths read only those. The union is volatile so that the compiler
// keeps the narrow loads as written instead of merging them into one that takes the low
// word along.
union RealImage {
    Real value;
    std::uint32_t words[4];
    std::uint16_t halves[8];
};

[[gnu::always_inline]] inline std::uint32_t upperWord(Real x)
{
    volatile RealImage image;
    image.value = x;
    return image.words[1];
}

[[gnu::always_inline]] inline unsigned exponentBits(Real x)
{
    volatile RealImage image;
    image.value = x;
    return image.halves[4];
}

// All 64 bits of the significand, for the paths where the wait does not matter.
[[gnu::always_inline]] inline std::uint64_t significandBits(Real x)
{
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

// The bits of a Real held in memory, read where it lies: the significand, and the sign
// with the biased exponent.
inline std::uint64_t significandAt(const Real& x)
{
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}
inline std::uint16_t signAndExponentAt(const Real& x)
{
    std::uint16_t bits;
    std::memcpy(&bits, reinterpret_cast<const unsigned char*>(&x) + 8, sizeof bits);
    return bits;
}

// The parts of a positive normal Real (the sign is not looked at): value = significand *
// 2^(exponent - 63), the significand's top bit set.
struct RealParts {
    std::uint64_t significand;
    int exponent;
};
inline RealParts partsOf(Real v)
{
    return {significandBits(v), static_cast<int>(exponentBits(v) & 0x7FFFu) - 16383};
}

} // namespace numora
