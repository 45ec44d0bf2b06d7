#include "oldengine/expression_real.h"

#include "number/powers.h"
#include "number/realbits.h"
#include "util/error.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

namespace numora::old {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::size_t digitsAt(std::string_view text, std::size_t i)
{
    std::size_t start = i;
    while (i < text.size() && isDigit(text[i]))
        ++i;
    return i - start;
}


} // namespace

MOPINFO* openingBracket = nullptr;

SymbolTable& languageConstants()
{
    static SymbolTable constants;
    return constants;
}

CExpressionReal::CExpressionReal()
{
    require(parserTables().isComplete(), "expression_real",
            "an engine made before the language was initialized");
    for (const auto& [name, constant] : languageConstants())
        state.symbols.emplace(name, std::make_unique<Valiable>(constant->value));
}

std::size_t CExpressionReal::numberLength(std::string_view text)
{
    // [+-]?[0-9]+\.?[0-9]*(e[+-]?[0-9]+)?
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    std::size_t n = digitsAt(text, i);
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
        std::size_t e = digitsAt(text, j);
        if (e > 0)
            i = j + e;
    }
    return i;
}

std::size_t CExpressionReal::identifierLength(std::string_view text)
{
    // [_A-Za-z$][_A-Za-z0-9]*
    if (text.empty() || !(isLetter(text[0]) || text[0] == '_' || text[0] == '$'))
        return 0;
    std::size_t i = 1;
    while (i < text.size() && (isLetter(text[i]) || isDigit(text[i]) || text[i] == '_'))
        ++i;
    return i;
}

Real CExpressionReal::toReal(std::string_view literal)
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
                if (significand == 0 && literal[i] == '0') {
                    --scale;
                    continue;
                }
                if (++digits > 19) {
                    fast = false;
                    break;
                }
                significand = significand * 10 + static_cast<uint64_t>(literal[i] - '0');
                --scale;
            }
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
        if (literal.size() - i > 4) {
            fast = false;
        } else {
            long e = 0;
            for (; i < literal.size(); ++i)
                e = e * 10 + (literal[i] - '0');
            scale += negativeExponent ? -e : e;
        }
    }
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
    if (literal.size() >= onStack)
        return std::strtold(std::string(literal).c_str(), nullptr);
    char terminated[onStack];
    std::memcpy(terminated, literal.data(), literal.size());
    terminated[literal.size()] = '\0';
    return std::strtold(terminated, nullptr);
}

bool CExpressionReal::parse(const Text& text)
{
    literals_.reset();
    if (compilesFlat(text.size())) {
        if (!recentLiterals_)
            recentLiterals_ = std::make_unique<std::array<Valiable*, 256>>();
        recentLiterals_->fill(nullptr);
    }
    treeIsFresh_ = true;
    return CSimpleParser::parse(text);
}

bool CExpressionReal::releaseSurplus()
{
    bool released = CSimpleParser::releaseSurplus();
    released = recentLiterals_ != nullptr || released;
    recentLiterals_.reset();
    treeIsFresh_ = false;
    released = literals_.releaseSurplus() || released;
    released = state.evaluationStack.releaseSurplus() || released;
    return released;
}

// Literals are constants that nothing can change, so in a flat tree one object serves
// every equal one: the literal just made is dropped again when an equal one was made
// recently.
Valiable* CExpressionReal::shareLiteral(Valiable* made)
{
    const uint64_t hash =
        (significandBits(made->value) ^ (uint64_t{exponentBits(made->value)} << 48)) *
        0x9E3779B97F4A7C15u;
    Valiable*& recent = (*recentLiterals_)[static_cast<std::size_t>(hash >> 56)];
    if (recent && std::memcmp(&recent->value, &made->value, 10) == 0) {
        literals_.dropLast();
        return recent;
    }
    recent = made;
    return made;
}

namespace {

// The common literal in one pass: digits, an optional point and digits, no exponent, at
// most 19 significant digits. Its value is exact or one correctly rounded division, as
// in toReal. Anything else (a sign, an exponent, long digit runs) answers false and takes
// the general way.
bool scanPlainNumber(std::string_view text, std::size_t& length, Real& value)
{
    const std::size_t size = text.size();
    std::size_t i = 0;
    uint64_t significand = 0;
    int digits = 0;
    while (i < size && isDigit(text[i])) {
        digits += digits > 0 || text[i] != '0'; // significant digits: from the first non-zero one
        significand = significand * 10 + static_cast<uint64_t>(text[i] - '0');
        ++i;
    }
    if (i == 0 || digits > 19)
        return false; // also before the significand could have wrapped around
    int scale = 0;
    if (i < size && text[i] == '.') {
        ++i;
        while (i < size && isDigit(text[i])) {
            digits += digits > 0 || text[i] != '0';
            significand = significand * 10 + static_cast<uint64_t>(text[i] - '0');
            ++scale;
            ++i;
        }
        if (digits > 19 || scale > exactPowers)
            return false;
    }
    if (i < size && text[i] == 'e')
        return false; // maybe an exponent: the general way decides
    length = i;
    value = static_cast<Real>(significand);
    if (scale > 0)
        value /= exactPowersOfTen[static_cast<std::size_t>(scale)];
    return true;
}

} // namespace

bool CExpressionReal::matchOperand(std::string_view& text, BRINFO*& element)
{
    element = nullptr;
    std::size_t plainLength = 0;
    Real plainValue = 0;
    if (scanPlainNumber(text, plainLength, plainValue)) {
        element = literals_.make(plainValue);
        if (parsingFlat()) [[unlikely]]
            element = shareLiteral(static_cast<Valiable*>(element));
        text.remove_prefix(plainLength);
        return true;
    }
    if (std::size_t n = numberLength(text)) {
        element = literals_.make(toReal(text.substr(0, n)));
        if (parsingFlat()) [[unlikely]]
            element = shareLiteral(static_cast<Valiable*>(element));
        text.remove_prefix(n);
        return true;
    }
    if (std::size_t n = identifierLength(text)) {
        std::string_view name = text.substr(0, n);
        SymbolTable& table = state.symbols;
        auto it = table.find(name);
        if (it == table.end())
            it = table.emplace(std::string(name), std::make_unique<Valiable>()).first;
        element = it->second.get();
        text.remove_prefix(n);
        return true;
    }
    if (openingBracket && pendingOperator() == openingBracket &&
        openingBracket->partner && text.starts_with(openingBracket->partner->text)) {
        element = emptyArgument.get();
        return true;
    }
    return false;
}

Status CExpressionReal::evaluateRoot()
{
    RunningEvaluation running(state);
    return CSimpleParser::evaluateRoot();
}

Real CExpressionReal::evaluate()
{
    STACKAREA& stack = state.evaluationStack;
    stack.reset();
    // A long comma list leaves a slot per operand.
    if (parsingFlat())
        stack.reserve(std::min(flatTree().nodeCount() + 8, maxStackSlots));
    state.loopCount = 0;
    state.stopped = false;
    // Saturated, so that no limit never runs out.
    state.loopStepsLeft = static_cast<int64_t>(std::min<uint64_t>(state.stepLimit, INT64_MAX));
    state.inLoop = false;
    stepsLeft = state.loopStepsLeft;
    if (!treeIsFresh_) // nodes are made unvisited; only an evaluated tree needs clearing
        clearVisits();
    treeIsFresh_ = false;
    try {
        CExpressionReal::evaluateRoot(); // a direct call: the override is known here
    } catch (const BoundReached&) {
        stack.reset();
        state.stopped = true;
        return std::numeric_limits<Real>::quiet_NaN();
    }
    return stack.peek(0);
}

} // namespace numora::old
