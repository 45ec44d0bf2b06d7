// MT19937, the 32-bit Mersenne Twister with the lazy regeneration of its reference
// implementation, plus clock seeding and helpers that scale its output.
#pragma once

#include "util/types.h"

#include <cstdint>
#include <span>

namespace numora::old {

class Rand {
public:
    static constexpr int stateSize = 624;

    Rand(); // seeded from the clock
    virtual ~Rand() = default;

    virtual void seed(int64_t s);
    virtual uint32_t nextWord();
    virtual uint32_t nextBelow(uint32_t n);
    virtual int32_t nextWithin(int32_t n);
    virtual Real uniformTo(float x);
    virtual Real uniformAround(float x);
    virtual Real uniformTo(Real x);
    virtual Real uniformAround(Real x);
    virtual uint32_t mixBits(uint32_t u, uint32_t v) const;
    virtual uint32_t twist(uint32_t u, uint32_t v) const;
    virtual void initState(uint32_t s);
    virtual void initStateFromKey(std::span<const uint32_t> key, uint32_t keyLength);
    virtual void regenerate();
    virtual uint32_t word32();
    virtual uint32_t word31();
    virtual Real realClosed();
    virtual Real realHalfOpen();
    virtual Real realOpen();
    virtual Real real53();

private:
    uint32_t state_[stateSize] = {};
    int32_t remaining_ = 1;
    uint32_t seeded_ = 0;
    int cursor_ = 0;
};

// Low 32 bits of the current UTC time in milliseconds since 1970-01-01 00:00.
uint32_t clockSeed();

} // namespace numora::old
