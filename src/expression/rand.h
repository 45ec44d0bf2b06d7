// MT19937, the 32-bit Mersenne Twister with the lazy regeneration of its reference
// implementation, plus clock seeding and helpers that scale its output.
#pragma once

#include "util/types.h"

#include <cstdint>
#include <span>

namespace numora {

class Rand {
public:
    Rand(); // seeded from the clock

    // Seeding: by a number (its low 32 bits), or by a key as the reference
    // init_by_array does.
    void seed(int64_t s);
    void initStateFromKey(std::span<const uint32_t> key, uint32_t keyLength);

    // The next tempered word, and draws made from it.
    uint32_t word32();
    uint32_t nextBelow(uint32_t n);
    int32_t nextWithin(int32_t n);
    Real uniformTo(Real x);     // from 0 to x, both included
    Real uniformAround(Real x); // from -x to x, both included
    Real realClosed();
    Real realHalfOpen();
    Real realOpen();
    Real real53(); // two words

private:
    static constexpr int stateSize = 624;

    uint32_t mixBits(uint32_t u, uint32_t v) const;
    uint32_t twist(uint32_t u, uint32_t v) const;
    void initState(uint32_t s);
    void regenerate();

    uint32_t state_[stateSize] = {};
    int32_t remaining_ = 1;
    uint32_t seeded_ = 0;
    int cursor_ = 0;
};

// Low 32 bits of the current UTC time in milliseconds since 1970-01-01 00:00.
uint32_t clockSeed();

} // namespace numora
