// The one scanner of the expression language: blanks, number literals (a fast path for
// the common ones and the exact path for the rest), names, and operators, found through
// an index by first byte into the language's table.
#pragma once

#include "expression/language.h"
#include "number/powers.h"
#include "util/types.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace numora {

// Blanks between tokens: bytes 9 to 13 and 32.
inline constexpr auto blankBytes = [] {
    std::array<bool, 256> blank{};
    for (unsigned c : {9u, 10u, 11u, 12u, 13u, 32u})
        blank[c] = true;
    return blank;
}();
constexpr bool isBlank(unsigned char c) { return blankBytes[c]; }
constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// How many bytes of a number literal, [+-]?[0-9]+\.?[0-9]*(e[+-]?[0-9]+)?, start the text
// (0 if none).
std::size_t numberLength(std::string_view text);
// How many bytes of a name, [_A-Za-z$][_A-Za-z0-9]*, start the text (0 if none).
std::size_t identifierLength(std::string_view text);
// The C library's decimal-to-long-double conversion of a number literal (what strtold
// gives, without its cost for the common literals).
Real toReal(std::string_view literal);
// The common literal in one pass: digits, an optional point and digits, no exponent, at
// most 19 significant digits. Its value is its significand divided by 10^scale: exact, or
// one correctly rounded division, as in toReal. Anything else (an exponent, long digit
// runs) answers false and takes the exact path (numberLength and toReal).
struct PlainNumber {
    uint64_t significand;
    int scale;
    std::size_t length;
    Real value() const;
};
bool scanPlainNumber(const char* at, const char* end, PlainNumber& number);

inline Real PlainNumber::value() const
{
    Real v = static_cast<Real>(significand);
    if (scale > 0)
        v /= exactPowersOfTen[static_cast<std::size_t>(scale)];
    return v;
}

inline bool scanPlainNumber(const char* at, const char* end, PlainNumber& number)
{
    const char* p = at;
    while (p != end && *p == '0')
        ++p; // zeros before the first significant digit
    const char* significant = p;
    uint64_t significand = 0;
    while (p != end && isDigit(*p))
        significand = significand * 10 + static_cast<uint64_t>(*p++ - '0');
    if (p == at)
        return false;
    std::ptrdiff_t digits = p - significant;
    if (digits > 19)
        return false; // also before the significand could have wrapped around
    std::ptrdiff_t scale = 0;
    if (p != end && *p == '.') {
        const char* fraction = ++p;
        if (digits == 0)
            while (p != end && *p == '0')
                ++p;
        const char* rest = p;
        while (p != end && isDigit(*p))
            significand = significand * 10 + static_cast<uint64_t>(*p++ - '0');
        digits += p - rest;
        scale = p - fraction;
        if (digits > 19 || scale > exactPowers)
            return false;
    }
    if (p != end && *p == 'e')
        return false; // maybe an exponent: the exact path decides
    number = {significand, static_cast<int>(scale), static_cast<std::size_t>(p - at)};
    return true;
}

// The operators of one place whose text begins with a given byte, in table order.
class OperatorIndexByByte {
public:
    constexpr explicit OperatorIndexByByte(Place place)
    {
        uint8_t next = 0;
        for (std::size_t byte = 0; byte < 256; ++byte) {
            start_[byte] = next;
            for (std::size_t i = 0; i < language::operatorCount; ++i) {
                const OPINFO& op = language::operators[i];
                if (op.place() != place || static_cast<unsigned char>(op.text[0]) != byte)
                    continue;
                // Member by member: GCC 12 folds a braced assignment here wrongly.
                Candidate& c = order_[next++];
                c.length = static_cast<uint8_t>(op.text.size());
                c.index = static_cast<OperatorIndex>(i);
                c.word = 0;
                c.mask = 0;
                for (std::size_t k = 0; k < op.text.size(); ++k) {
                    c.word |= uint64_t{static_cast<unsigned char>(op.text[k])} << (8 * k);
                    c.mask |= uint64_t{0xFF} << (8 * k);
                }
            }
            count_[byte] = static_cast<uint8_t>(next - start_[byte]);
            if (count_[byte] == 1 && order_[start_[byte]].length == 1)
                sole_[byte] = static_cast<uint8_t>(order_[start_[byte]].index + 1);
        }
    }

    static constexpr int none = -1;

    // Whether any operator of the place begins with this byte.
    bool mayStartWith(unsigned char byte) const { return count_[byte] != 0; }
    // The operator whose text is this byte alone, where no other operator of the place
    // begins with it: its index plus one; 0 otherwise.
    uint8_t sole(unsigned char byte) const { return sole_[byte]; }

    // The operator whose text begins the eight bytes of word (the first lowest; zeros
    // past the end of the text, which no operator has), tried in table order; none. Its
    // length in length.
    int match(uint64_t word, std::size_t& length) const
    {
        const auto first = static_cast<unsigned char>(word);
        const uint8_t count = count_[first];
        for (const Candidate *c = &order_[start_[first]], *last = c + count; c != last; ++c) {
            if ((word & c->mask) == c->word) {
                length = c->length;
                return c->index;
            }
        }
        return none;
    }

private:
    struct Candidate {
        uint64_t word; // the text's bytes, the first lowest
        uint64_t mask; // 0xFF for each byte of the text
        uint8_t length;
        OperatorIndex index;
    };
    static_assert(std::endian::native == std::endian::little);
    std::array<uint8_t, 256> start_{};
    std::array<uint8_t, 256> count_{};
    std::array<uint8_t, 256> sole_{};
    std::array<Candidate, language::operatorCount> order_{};
};

inline constexpr OperatorIndexByByte prefixOperators{Place::prefix};
inline constexpr OperatorIndexByByte postfixOperators{Place::postfix};
inline constexpr OperatorIndexByByte binaryOperators{Place::binary};

// A cursor over one line of text.
class Scanner {
public:
    explicit Scanner(std::string_view text) : at_(text.data()), end_(text.data() + text.size())
    {
        // The last bytes again, with zeros after them, so that eight bytes can be read at
        // every place of the text.
        const std::size_t n = std::min<std::size_t>(text.size(), sizeof(uint64_t));
        tailStart_ = end_ - n;
        std::memcpy(tail_, tailStart_, n);
    }

    bool atEnd() const { return at_ == end_; }
    std::string_view rest() const { return {at_, static_cast<std::size_t>(end_ - at_)}; }
    bool startsWith(char c) const { return at_ != end_ && *at_ == c; }
    void skipBlanks()
    {
        while (at_ != end_ && isBlank(static_cast<unsigned char>(*at_))) [[unlikely]]
            ++at_;
    }
    // The operator of the index at the cursor (not at the end), taken;
    // OperatorIndexByByte::none if none.
    int takeOperator(const OperatorIndexByByte& index)
    {
        if (const uint8_t sole = index.sole(static_cast<unsigned char>(*at_))) {
            ++at_;
            return sole - 1;
        }
        if (!index.mayStartWith(static_cast<unsigned char>(*at_)))
            return OperatorIndexByByte::none;
        std::size_t length = 0;
        const int found = index.match(nextWord(), length);
        at_ += length;
        return found;
    }
    // A common number literal at the cursor (scanPlainNumber), taken.
    bool takePlainNumber(PlainNumber& number)
    {
        if (!scanPlainNumber(at_, end_, number))
            return false;
        at_ += number.length;
        return true;
    }
    // Any other number literal at the cursor, taken, with its value.
    bool takeNumber(Real& value)
    {
        if (const std::size_t n = numberLength(rest())) {
            value = toReal({at_, n});
            at_ += n;
            return true;
        }
        return false;
    }
    // A name at the cursor, taken; empty if none.
    std::string_view takeName()
    {
        const std::size_t n = identifierLength(rest());
        std::string_view name{at_, n};
        at_ += n;
        return name;
    }

private:
    // The eight bytes from the cursor on, zeros past the end.
    uint64_t nextWord() const
    {
        uint64_t word;
        std::memcpy(&word, at_ < tailStart_ ? at_ : tail_ + (at_ - tailStart_), sizeof word);
        return word;
    }

    const char* at_;
    const char* end_;
    const char* tailStart_;
    char tail_[2 * sizeof(uint64_t)] = {};
};

} // namespace numora
