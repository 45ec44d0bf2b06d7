// Unsigned integers wider than a machine word, for exact decimal conversion: a 128-bit
// pair of words for the everyday sizes and a growable multi-word integer for the rest.
// Everything is built from 64-bit and 32-bit operations, so every target (32-bit Windows
// has no 128-bit type) computes the same bits; all of it also runs at compile time.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

namespace numora::wide {

// 5^0 to 5^27, every power of five below 2^64; up to 5^13 they fit 32 bits.
inline constexpr std::array<std::uint64_t, 28> powersOfFive = [] {
    std::array<std::uint64_t, 28> table{};
    table[0] = 1;
    for (std::size_t i = 1; i < table.size(); ++i)
        table[i] = table[i - 1] * 5;
    return table;
}();
inline constexpr std::uint32_t fiveTo13 = static_cast<std::uint32_t>(powersOfFive[13]);

struct U128 {
    std::uint64_t high = 0;
    std::uint64_t low = 0;

    friend constexpr bool operator==(const U128&, const U128&) = default;
    friend constexpr bool operator<(const U128& a, const U128& b)
    {
        return a.high != b.high ? a.high < b.high : a.low < b.low;
    }
    friend constexpr bool operator>=(const U128& a, const U128& b) { return !(a < b); }
};

// a * b from four 32-bit products.
constexpr U128 multiplyPortable(std::uint64_t a, std::uint64_t b)
{
    const std::uint64_t a0 = a & 0xFFFFFFFFu, a1 = a >> 32;
    const std::uint64_t b0 = b & 0xFFFFFFFFu, b1 = b >> 32;
    const std::uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    const std::uint64_t middle = (p00 >> 32) + (p01 & 0xFFFFFFFFu) + (p10 & 0xFFFFFFFFu);
    return {p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32), (middle << 32) | (p00 & 0xFFFFFFFFu)};
}

// a * b; one instruction where the compiler has a 128-bit type, the same bits either way.
constexpr U128 multiply(std::uint64_t a, std::uint64_t b)
{
#if defined(__SIZEOF_INT128__)
    if (!std::is_constant_evaluated()) {
        __extension__ const unsigned __int128 p = static_cast<unsigned __int128>(a) * b;
        return {static_cast<std::uint64_t>(p >> 64), static_cast<std::uint64_t>(p)};
    }
#endif
    return multiplyPortable(a, b);
}

constexpr U128 add(U128 a, U128 b)
{
    const std::uint64_t low = a.low + b.low;
    return {a.high + b.high + (low < a.low ? 1u : 0u), low};
}
constexpr U128 add(U128 a, std::uint64_t b) { return add(a, U128{0, b}); }

// a >> n and a << n for n from 0 to 127.
constexpr U128 shiftRight(U128 a, int n)
{
    if (n == 0)
        return a;
    if (n >= 64)
        return {0, a.high >> (n - 64)};
    return {a.high >> n, (a.low >> n) | (a.high << (64 - n))};
}
constexpr U128 shiftLeft(U128 a, int n)
{
    if (n == 0)
        return a;
    if (n >= 64)
        return {a.low << (n - 64), 0};
    return {(a.high << n) | (a.low >> (64 - n)), a.low << n};
}

constexpr int bitWidth(U128 a)
{
    return a.high != 0 ? 64 + static_cast<int>(std::bit_width(a.high)) : static_cast<int>(std::bit_width(a.low));
}

// a / d, the remainder in rest; d is not 0. Four 64-by-32-bit divisions.
constexpr U128 divide(U128 a, std::uint32_t d, std::uint32_t& rest)
{
    std::uint64_t r = 0;
    std::uint64_t q[4] = {};
    const std::uint64_t parts[4] = {a.high >> 32, a.high & 0xFFFFFFFFu, a.low >> 32, a.low & 0xFFFFFFFFu};
    for (int i = 0; i < 4; ++i) {
        const std::uint64_t x = (r << 32) | parts[i];
        q[i] = x / d;
        r = x % d;
    }
    rest = static_cast<std::uint32_t>(r);
    return {(q[0] << 32) | q[1], (q[2] << 32) | q[3]};
}

// A non-negative integer of any size: 32-bit limbs, least significant first, no zero limb
// at the top (zero has no limbs).
class Big {
public:
    constexpr Big() = default;
    constexpr explicit Big(std::uint64_t v)
    {
        while (v != 0) {
            limbs_.push_back(static_cast<std::uint32_t>(v));
            v >>= 32;
        }
    }

    constexpr bool isZero() const { return limbs_.empty(); }
    constexpr std::size_t size() const { return limbs_.size(); }
    constexpr std::uint32_t limb(std::size_t i) const { return i < limbs_.size() ? limbs_[i] : 0; }

    constexpr int bitWidth() const
    {
        return limbs_.empty() ? 0
                              : static_cast<int>(32 * (limbs_.size() - 1) + std::bit_width(limbs_.back()));
    }
    // The value as 128 bits; the caller knows it fits.
    constexpr U128 low128() const
    {
        return {static_cast<std::uint64_t>(limb(3)) << 32 | limb(2), static_cast<std::uint64_t>(limb(1)) << 32 | limb(0)};
    }

    constexpr Big& multiply(std::uint32_t f)
    {
        std::uint64_t carry = 0;
        for (std::uint32_t& l : limbs_) {
            const std::uint64_t p = static_cast<std::uint64_t>(l) * f + carry;
            l = static_cast<std::uint32_t>(p);
            carry = p >> 32;
        }
        if (carry != 0)
            limbs_.push_back(static_cast<std::uint32_t>(carry));
        trim();
        return *this;
    }
    // this * 5^n, n >= 0
    constexpr Big& multiplyByPowerOfFive(int n)
    {
        for (; n >= 13; n -= 13)
            multiply(fiveTo13);
        return multiply(static_cast<std::uint32_t>(powersOfFive[static_cast<std::size_t>(n)]));
    }
    constexpr Big& add(std::uint32_t a)
    {
        for (std::size_t i = 0; a != 0; ++i) {
            if (i == limbs_.size())
                limbs_.push_back(0);
            const std::uint64_t s = static_cast<std::uint64_t>(limbs_[i]) + a;
            limbs_[i] = static_cast<std::uint32_t>(s);
            a = static_cast<std::uint32_t>(s >> 32);
        }
        return *this;
    }
    constexpr Big& shiftLeft(int n)
    {
        if (limbs_.empty() || n <= 0)
            return *this;
        const std::size_t words = static_cast<std::size_t>(n) / 32;
        const int bits = n % 32;
        limbs_.insert(limbs_.begin(), words, 0);
        if (bits != 0) {
            std::uint32_t carry = 0;
            for (std::size_t i = words; i < limbs_.size(); ++i) {
                const std::uint32_t l = limbs_[i];
                limbs_[i] = (l << bits) | carry;
                carry = l >> (32 - bits);
            }
            if (carry != 0)
                limbs_.push_back(carry);
        }
        return *this;
    }
    // this >> n, rounded down.
    constexpr Big& shiftRight(int n)
    {
        if (n <= 0)
            return *this;
        const std::size_t words = static_cast<std::size_t>(n) / 32;
        const int bits = n % 32;
        if (words >= limbs_.size()) {
            limbs_.clear();
            return *this;
        }
        limbs_.erase(limbs_.begin(), limbs_.begin() + static_cast<std::ptrdiff_t>(words));
        if (bits != 0) {
            for (std::size_t i = 0; i < limbs_.size(); ++i) {
                const std::uint32_t next = i + 1 < limbs_.size() ? limbs_[i + 1] : 0;
                limbs_[i] = (limbs_[i] >> bits) | (next << (32 - bits));
            }
        }
        trim();
        return *this;
    }

    // this / d; the remainder is returned.
    constexpr std::uint32_t divide(std::uint32_t d)
    {
        std::uint64_t r = 0;
        for (std::size_t i = limbs_.size(); i-- > 0;) {
            const std::uint64_t x = (r << 32) | limbs_[i];
            limbs_[i] = static_cast<std::uint32_t>(x / d);
            r = x % d;
        }
        trim();
        return static_cast<std::uint32_t>(r);
    }

    friend constexpr bool operator<(const Big& a, const Big& b)
    {
        if (a.limbs_.size() != b.limbs_.size())
            return a.limbs_.size() < b.limbs_.size();
        for (std::size_t i = a.limbs_.size(); i-- > 0;)
            if (a.limbs_[i] != b.limbs_[i])
                return a.limbs_[i] < b.limbs_[i];
        return false;
    }

    // floor(u / v) for v not 0: long division by 32-bit digits (Knuth's algorithm D).
    friend constexpr Big quotient(const Big& u, const Big& v)
    {
        if (u < v)
            return Big();
        if (v.limbs_.size() == 1) {
            Big q = u;
            q.divide(v.limbs_[0]);
            return q;
        }
        const std::size_t n = v.limbs_.size();
        const std::size_t m = u.limbs_.size() - n;
        // Normalise: the divisor's top bit set, which bounds each estimated digit to at
        // most two above the true one.
        const int s = std::countl_zero(v.limbs_.back());
        Big vn = v;
        vn.shiftLeft(s);
        std::vector<std::uint32_t> un = u.limbs_;
        un.push_back(0);
        if (s != 0) {
            for (std::size_t i = un.size() - 1; i > 0; --i)
                un[i] = (un[i] << s) | (un[i - 1] >> (32 - s));
            un[0] <<= s;
        }
        const std::uint64_t base = std::uint64_t{1} << 32;
        const std::uint64_t top = vn.limbs_[n - 1], next = vn.limbs_[n - 2];
        Big q;
        q.limbs_.assign(m + 1, 0);
        for (std::size_t j = m + 1; j-- > 0;) {
            const std::uint64_t numerator = (static_cast<std::uint64_t>(un[j + n]) << 32) | un[j + n - 1];
            std::uint64_t qhat = numerator / top;
            std::uint64_t rhat = numerator % top;
            while (qhat >= base || qhat * next > ((rhat << 32) | un[j + n - 2])) {
                --qhat;
                rhat += top;
                if (rhat >= base)
                    break;
            }
            // un[j .. j+n] -= qhat * vn
            std::int64_t borrow = 0;
            std::uint64_t carry = 0;
            for (std::size_t i = 0; i < n; ++i) {
                const std::uint64_t p = qhat * vn.limbs_[i] + carry;
                carry = p >> 32;
                const std::int64_t t = static_cast<std::int64_t>(un[i + j]) - borrow -
                                       static_cast<std::int64_t>(p & 0xFFFFFFFFu);
                un[i + j] = static_cast<std::uint32_t>(t);
                borrow = t < 0 ? 1 : 0;
            }
            const std::int64_t t = static_cast<std::int64_t>(un[j + n]) - borrow - static_cast<std::int64_t>(carry);
            un[j + n] = static_cast<std::uint32_t>(t);
            if (t < 0) { // qhat was one too large: add the divisor back
                --qhat;
                std::uint64_t c = 0;
                for (std::size_t i = 0; i < n; ++i) {
                    const std::uint64_t sum = static_cast<std::uint64_t>(un[i + j]) + vn.limbs_[i] + c;
                    un[i + j] = static_cast<std::uint32_t>(sum);
                    c = sum >> 32;
                }
                un[j + n] = static_cast<std::uint32_t>(un[j + n] + c);
            }
            q.limbs_[j] = static_cast<std::uint32_t>(qhat);
        }
        q.trim();
        return q;
    }

    // The decimal digits, most significant first ("0" for zero).
    std::string decimal() const
    {
        if (limbs_.empty())
            return "0";
        std::string text;
        Big rest = *this;
        while (!rest.isZero()) {
            std::uint32_t chunk = rest.divide(1000000000u);
            for (int i = 0; i < 9; ++i) {
                text.push_back(static_cast<char>('0' + chunk % 10));
                chunk /= 10;
            }
        }
        while (text.size() > 1 && text.back() == '0')
            text.pop_back();
        std::reverse(text.begin(), text.end());
        return text;
    }

private:
    constexpr void trim()
    {
        while (!limbs_.empty() && limbs_.back() == 0)
            limbs_.pop_back();
    }

    std::vector<std::uint32_t> limbs_;
};

} // namespace numora::wide
