/*
 * Produces pseudo-random 32-bit words from a 624-word state and scales them to integer ranges or
 * Reals. Seeding fills the state but makes no output; the first draw after it renews the whole
 * block, and later draws read that block until it is used up. The scaled draws all go through
 * word32, so they share one sequence, and the order of calls decides which value each gets.
 */
#include "expression/rand.h"

#include "util/error.h"

#include <algorithm>
#include <chrono>

namespace numora {

namespace {
constexpr int middle = 397;
constexpr uint32_t matrixA = 0x9908B0DFu;
constexpr uint32_t upperMask = 0x80000000u;
constexpr uint32_t lowerMask = 0x7FFFFFFFu;
const Real inverse32Closed = 1.0L / 4294967295.0L; // nearest Real to 1/(2^32 - 1)
constexpr Real inverse32 = 1.0L / 4294967296.0L;
constexpr Real inverse53 = 1.0L / 9007199254740992.0L;
} // namespace

uint32_t clockSeed()
{
    auto now = std::chrono::system_clock::now().time_since_epoch();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
    return static_cast<uint32_t>(static_cast<uint64_t>(ms));
}

Rand::Rand() { initState(clockSeed()); }

void Rand::seed(int64_t s) { initState(static_cast<uint32_t>(static_cast<uint64_t>(s))); }

uint32_t Rand::nextBelow(uint32_t n) { return n == 0 ? 0 : word32() % n; }

int32_t Rand::nextWithin(int32_t n)
{
    // Returns before drawing, so a range of zero or less leaves the sequence where it was.
    if (n <= 0)
        return 0;
    // 64 bits hold the span even for the largest n. With n = 3 the span is 7, and a word of 12
    // gives 12 % 7 - 3 = 2.
    uint64_t span = 2 * static_cast<uint64_t>(n) + 1;
    return static_cast<int32_t>(static_cast<int64_t>(word32() % span) - n);
}

Real Rand::uniformTo(Real x) { return x * realClosed(); }
Real Rand::uniformAround(Real x) { return realClosed() * (x * 2) - x; }

uint32_t Rand::mixBits(uint32_t u, uint32_t v) const { return (u & upperMask) | (v & lowerMask); }

uint32_t Rand::twist(uint32_t u, uint32_t v) const
{
    return (mixBits(u, v) >> 1) ^ ((v & 1u) ? matrixA : 0u);
}

void Rand::initState(uint32_t s)
{
    state_[0] = s;
    for (uint32_t i = 1; i < stateSize; ++i)
        state_[i] = 1812433253u * (state_[i - 1] ^ (state_[i - 1] >> 30)) + i;
    // One left means the next word32 counts down to zero and regenerates, which also resets the
    // cursor.
    remaining_ = 1;
    seeded_ = 1;
}

void Rand::initStateFromKey(std::span<const uint32_t> key, uint32_t keyLength)
{
    require(keyLength >= 1, "rand", "empty key");
    initState(19650218u);
    uint32_t i = 1, j = 0;
    // Runs for the longer of state and key, so every key word is mixed in; the shorter one wraps
    // round.
    for (uint32_t k = std::max<uint32_t>(stateSize, keyLength); k > 0; --k) {
        checkIndex(j, static_cast<std::ptrdiff_t>(key.size()), "rand");
        state_[i] = (state_[i] ^ ((state_[i - 1] ^ (state_[i - 1] >> 30)) * 1664525u)) + key[j] + j;
        ++i;
        ++j;
        if (i >= stateSize) {
            state_[0] = state_[stateSize - 1];
            i = 1;
        }
        if (j >= keyLength)
            j = 0;
    }
    for (uint32_t k = stateSize - 1; k > 0; --k) {
        state_[i] = (state_[i] ^ ((state_[i - 1] ^ (state_[i - 1] >> 30)) * 1566083941u)) - i;
        ++i;
        if (i >= stateSize) {
            state_[0] = state_[stateSize - 1];
            i = 1;
        }
    }
    state_[0] = 0x80000000u;
    remaining_ = 1;
    seeded_ = 1;
}

void Rand::regenerate()
{
    if (seeded_ == 0)
        initState(5489u);
    remaining_ = stateSize;
    cursor_ = 0;
    int p = 0;
    for (; p < stateSize - middle; ++p)
        state_[p] = state_[p + middle] ^ twist(state_[p], state_[p + 1]);
    // The index wraps here to words already renewed in this pass, so the loops must run in
    // ascending order.
    for (; p < stateSize - 1; ++p)
        state_[p] = state_[p + middle - stateSize] ^ twist(state_[p], state_[p + 1]);
    state_[stateSize - 1] = state_[middle - 1] ^ twist(state_[stateSize - 1], state_[0]);
}

uint32_t Rand::word32()
{
    if (--remaining_ == 0)
        regenerate();
    uint32_t y = state_[cursor_++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    return y;
}

Real Rand::realClosed() { return word32() * inverse32Closed; }
Real Rand::realHalfOpen() { return word32() * inverse32; }
// The half keeps both ends out: word 0 gives 2^-33, the largest word 1 - 2^-33.
Real Rand::realOpen() { return (word32() + 0.5L) * inverse32; }

Real Rand::real53()
{
    // 27 high bits, then 26, make a whole number below 2^53; swapping the two draws would change
    // the result.
    uint32_t a = word32() >> 5;
    uint32_t b = word32() >> 6;
    return (a * 67108864.0L + b) * inverse53;
}

} // namespace numora
