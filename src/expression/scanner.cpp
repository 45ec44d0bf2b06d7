/*
 * Measures how far a number or a name reaches at the start of a text, and turns a measured number
 * into its value. The length functions only look: 0 means no match, and the caller moves its own
 * cursor. Scanner::takeNumber passes exactly the bytes numberLength counted to toReal, which
 * relies on that shape and does not check it again. No state is kept between calls.
 */
#include "expression/scanner.h"

#include "number/powers.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace numora {

namespace {

std::size_t digitsAt(std::string_view text, std::size_t i)
{
    std::size_t start = i;
    while (i < text.size() && isDigit(text[i]))
        ++i;
    return i - start;
}

} // namespace

std::size_t numberLength(std::string_view text)
{
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    std::size_t n = digitsAt(text, i);
    // A literal needs a digit before any point, so ".5" and a lone sign give 0.
    if (n == 0)
        return 0;
    i += n;
    if (i < text.size() && text[i] == '.')
        ++i;
    i += digitsAt(text, i);
    if (i < text.size() && text[i] == 'e') {
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-'))
            ++j;
        // The exponent counts only if it has a digit: for "2e+" the length is 1, and "e+" is left
        // for the next token.
        std::size_t e = digitsAt(text, j);
        if (e > 0)
            i = j + e;
    }
    return i;
}

std::size_t identifierLength(std::string_view text)
{
    // "$" is accepted as the first byte only; the loop below stops at a later one.
    if (text.empty() || !(isLetter(text[0]) || text[0] == '_' || text[0] == '$'))
        return 0;
    std::size_t i = 1;
    while (i < text.size() && (isLetter(text[i]) || isDigit(text[i]) || text[i] == '_'))
        ++i;
    return i;
}

Real toReal(std::string_view literal)
{
    // A significand of up to 19 digits and a power of ten up to 10^27 are both exact, so
    // one correctly rounded multiplication or division gives exactly what strtold gives;
    // everything else goes to strtold itself.
    std::size_t i = 0;
    bool negative = false;
    if (i < literal.size() && (literal[i] == '+' || literal[i] == '-'))
        negative = literal[i++] == '-';
    uint64_t significand = 0;
    int digits = 0;
    long scale = 0;
    bool fast = true;
    for (; i < literal.size() && literal[i] != 'e'; ++i) {
        char c = literal[i];
        if (c == '.') {
            for (++i; i < literal.size() && isDigit(literal[i]); ++i) {
                // Zeros before the first significant digit move the scale but use up none of the
                // 19 digits: 0.0025 becomes 25 with scale -4.
                if (significand == 0 && literal[i] == '0') {
                    --scale;
                    continue;
                }
                // Nineteen nines still fit in 64 bits; a twentieth digit could wrap around.
                if (++digits > 19) {
                    fast = false;
                    break;
                }
                significand = significand * 10 + static_cast<uint64_t>(literal[i] - '0');
                --scale;
            }
            // Leaves i on the "e" or at the end, where the exponent step expects it.
            break;
        }
        if (significand == 0 && c == '0')
            continue;
        if (++digits > 19) {
            fast = false;
            break;
        }
        significand = significand * 10 + static_cast<uint64_t>(c - '0');
    }
    if (fast && i < literal.size() && literal[i] == 'e') {
        ++i;
        bool negativeExponent = false;
        if (i < literal.size() && (literal[i] == '+' || literal[i] == '-'))
            negativeExponent = literal[i++] == '-';
        // Counts characters, leading zeros included, which keeps e at 9999 or less.
        if (literal.size() - i > 4) {
            fast = false;
        } else {
            long e = 0;
            for (; i < literal.size(); ++i)
                e = e * 10 + (literal[i] - '0');
            // For 1.25e3 the significand is 125 and the scale -2 + 3 = 1, so the result is 125 *
            // 10.
            scale += negativeExponent ? -e : e;
        }
    }
    // Zero needs no scaling whatever its exponent, but keeps its sign.
    if (fast && significand == 0)
        return negative ? -0.0L : 0.0L;
    if (fast && scale >= -exactPowers && scale <= exactPowers) {
        Real r = static_cast<Real>(significand);
        if (scale > 0)
            r *= exactPowersOfTen[static_cast<std::size_t>(scale)];
        else if (scale < 0)
            r /= exactPowersOfTen[static_cast<std::size_t>(-scale)];
        return negative ? -r : r;
    }
    // strtold wants a terminated string: one on the stack for ordinary long literals, and
    // one of its own for a very long one, which then does not stay.
    constexpr std::size_t onStack = 4096;
    // A literal of 4095 bytes still fits the array with its terminator.
    if (literal.size() >= onStack)
        return std::strtold(std::string(literal).c_str(), nullptr);
    char terminated[onStack];
    std::memcpy(terminated, literal.data(), literal.size());
    terminated[literal.size()] = '\0';
    return std::strtold(terminated, nullptr);
}

} // namespace numora
