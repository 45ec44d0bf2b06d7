// The one scanner of the expression language: blanks, number literals (a fast path for
// the common ones and the exact path for the rest), names, and operators, found through
// an index by first byte into the language's table.
#pragma once

#include "expression/language.h"
#include "util/types.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace numora {

// Blanks between tokens: bytes 9 to 13 and 32.
constexpr bool isBlank(unsigned char c) { return c == ' ' || (c >= 9 && c <= 13); }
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
// most 19 significant digits. Its value is exact or one correctly rounded division, as in
// toReal. Anything else (an exponent, long digit runs) answers false and takes the exact
// path (numberLength and toReal).
bool scanPlainNumber(const char* at, const char* end, std::size_t& length, Real& value);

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
                if (op.place() == place && static_cast<unsigned char>(op.text[0]) == byte)
                    order_[next++] = static_cast<OperatorIndex>(i);
            }
            count_[byte] = static_cast<uint8_t>(next - start_[byte]);
        }
    }

    static constexpr int none = -1;

    // The operator whose text starts at `at` (before end), tried in table order; none.
    int match(const char* at, const char* end) const
    {
        const unsigned char first = static_cast<unsigned char>(*at);
        const std::size_t room = static_cast<std::size_t>(end - at);
        for (uint8_t k = start_[first], last = static_cast<uint8_t>(k + count_[first]); k != last; ++k) {
            const OperatorIndex index = order_[k];
            const std::string_view text = language::operators[index].text;
            if (text.size() > room)
                continue;
            std::size_t i = 1; // the first byte is known to fit
            while (i < text.size() && at[i] == text[i])
                ++i;
            if (i == text.size())
                return index;
        }
        return none;
    }

private:
    std::array<uint8_t, 256> start_{};
    std::array<uint8_t, 256> count_{};
    std::array<OperatorIndex, language::operatorCount> order_{};
};

inline constexpr OperatorIndexByByte prefixOperators{Place::prefix};
inline constexpr OperatorIndexByByte postfixOperators{Place::postfix};
inline constexpr OperatorIndexByByte binaryOperators{Place::binary};

// A cursor over one line of text.
class Scanner {
public:
    explicit Scanner(std::string_view text) : at_(text.data()), end_(text.data() + text.size()) {}

    bool atEnd() const { return at_ == end_; }
    std::string_view rest() const { return {at_, static_cast<std::size_t>(end_ - at_)}; }
    bool startsWith(char c) const { return at_ != end_ && *at_ == c; }
    void skipBlanks()
    {
        while (at_ != end_ && isBlank(static_cast<unsigned char>(*at_)))
            ++at_;
    }
    // The operator of the index at the cursor, taken; OperatorIndexByByte::none if none.
    int takeOperator(const OperatorIndexByByte& index)
    {
        const int found = index.match(at_, end_);
        if (found != OperatorIndexByByte::none)
            at_ += language::operators[found].text.size();
        return found;
    }
    // A number literal at the cursor, taken, with its value.
    bool takeNumber(Real& value)
    {
        std::size_t length = 0;
        if (scanPlainNumber(at_, end_, length, value)) {
            at_ += length;
            return true;
        }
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
    const char* at_;
    const char* end_;
};

} // namespace numora
