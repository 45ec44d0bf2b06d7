// MT19937, the 32-bit Mersenne Twister with the lazy regeneration of its reference
// implementation, plus clock seeding and helpers that scale its output.
#pragma once

#include "util/types.h"

#include <cstdint>
#include <span>

namespace numora {

class Rand {
public:
    static constexpr int stateSize = 624;

    Rand(); // seeded from the clock

    void seed(int64_t s);
    uint32_t nextWord();
    uint32_t nextBelow(uint32_t n);
    int32_t nextWithin(int32_t n);
    Real uniformTo(float x);
    Real uniformAround(float x);
    Real uniformTo(Real x);
    Real uniformAround(Real x);
    uint32_t mixBits(uint32_t u, uint32_t v) const;
    uint32_t twist(uint32_t u, uint32_t v) const;
    void initState(uint32_t s);
    void initStateFromKey(std::span<const uint32_t> key, uint32_t keyLength);
    void regenerate();
    uint32_t word32();
    uint32_t word31();
    Real realClosed();
    Real realHalfOpen();
    Real realOpen();
    Real real53();

private:
    uint32_t state_[stateSize] = {};
    int32_t remaining_ = 1;
    uint32_t seeded_ = 0;
    int cursor_ = 0;
};

// Low 32 bits of the current UTC time in milliseconds since 1970-01-01 00:00.
uint32_t clockSeed();

} // namespace numora
