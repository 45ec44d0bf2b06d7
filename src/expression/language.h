// The vocabulary of the expression language as constant data: every operator, function
// and constant, the level at which each binds, and what each does. The order of the
// operator table is part of the language: the scanner tries the operators of one kind of
// place (prefix, postfix, binary) in that order, so where one text begins with another,
// the longer stands first.
#pragma once

#include "util/types.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string_view>

namespace numora {

// The exact 80-bit constants of the language.
inline constexpr Real piValue = 0xC90FDAA22168C235p-62L;      // 3.14159265358979323851
inline constexpr Real eulerValue = 0xADF85458A2BB4A9Bp-62L;   // 2.71828182845904523542
inline constexpr Real degreeFactor = 0x8EFA351294E9C8AEp-69L; // pi / 180

// The kinds of operator; each evaluates by its own rule (evaluation.h has the table of
// what each leaves on the stack and passes up as its status).
enum class OperatorKind : uint8_t {
    MOPINFO,  // prefix and postfix operators that change their operand's value
    MAOPINFO, // increment and decrement: change a variable
    BOPINFO,  // binary operators, the conditional and loop operators and the comma
    BAOPINFO, // assignments
    FUNCINFO, // functions: a prefix operator that calls by its argument count
    Bracket,  // "(" and ")": they group and build nothing
};

// Where an operator stands: before an operand, after one, or between two.
enum class Place : uint8_t { prefix, postfix, binary };

// What an operator computes.
enum class Operation : uint8_t {
    // binary
    equal, notEqual, less, lessOrEqual, greater, greaterOrEqual,
    add, subtract, multiply, divide, remainder, power, exclusiveOr,
    takeRight, // the conditionals and loops: the second operand's value, when taken in
    keepBoth,  // the comma: both values stay on the stack
    // assignments: the value to store from the value and the target's current value
    assign, addAssign, subtractAssign, powerAssign, multiplyAssign, divideAssign,
    remainderAssign,
    // increment and decrement
    preIncrement, preDecrement, postIncrement, postDecrement,
    // monadic
    identity, negate, logicalNot, truthOf, truncate, expand, floor, ceil, round, absolute,
    sign, degrees, timesPi,
    // functions
    sinh, cosh, tanh, asinh, acosh, atanh, sin, cos, tan, asin, acos, atan,
    log10, log2, loge, randomAround, randomTo,
    // brackets
    open, close,
};

// When a binary operator takes its second operand in: once (the plain operators), or as
// its control decides from the first operand's value and the status so far.
enum class Control : uint8_t { once, andThen, orElse, whileTrue, untilTrue, select, caseOf, otherwise };

// The two binding powers of a level: an operator on the parse's stack is reduced before
// an arriving one whose input power is not above its stack power.
struct Precedence {
    uint8_t stack;
    uint8_t input;
};

constexpr Precedence setPrecedence(int8_t level)
{
    if (level == 0)
        return {0, 0};
    if (level == 1)
        return {255, 0};
    if (level == -1)
        return {0, 255};
    const int n = level;
    if (n > 0)
        return {static_cast<uint8_t>((2 * n + 2) & 0xFF), static_cast<uint8_t>((2 * n + 1) & 0xFF)};
    return {static_cast<uint8_t>((2 * -n + 1) & 0xFF), static_cast<uint8_t>((2 * -n + 2) & 0xFF)};
}

// Argument counts a function takes, as a set of bits (bit n: a call with n arguments).
using ArgumentCounts = uint16_t;
constexpr uint32_t maxArguments = 16; // a call with more has no meaning: status 1

// One operator of the language.
struct OPINFO {
    std::string_view text;
    OperatorKind kind;
    int8_t level; // negative: prefix; positive: postfix (binary operators: either)
    Operation operation;
    Control control = Control::once;
    ArgumentCounts argumentCounts = 0; // FUNCINFO only

    constexpr Place place() const
    {
        if (kind == OperatorKind::BOPINFO || kind == OperatorKind::BAOPINFO)
            return Place::binary;
        const Precedence p = setPrecedence(level);
        return p.stack < p.input ? Place::prefix : Place::postfix;
    }
    constexpr Precedence precedence() const { return setPrecedence(level); }
    // Right-associative operators: assignments and the comma among the binary ones.
    constexpr bool isRightAssociative() const
    {
        const Precedence p = precedence();
        return p.stack < p.input;
    }
    // Loops evaluate their first operand again; the compiler counts that as nesting.
    constexpr bool repeats() const
    {
        return control == Control::whileTrue || control == Control::untilTrue;
    }
    constexpr bool takes(std::size_t arguments) const
    {
        return arguments < maxArguments && ((argumentCounts >> arguments) & 1u) != 0;
    }
};

namespace language {

constexpr int8_t prefixLevel = -64;
constexpr int8_t postfixLevel = 63;

using K = OperatorKind;
using O = Operation;
using C = Control;

constexpr ArgumentCounts counts(std::initializer_list<int> of)
{
    ArgumentCounts bits = 0;
    for (int n : of)
        bits = static_cast<ArgumentCounts>(bits | (1u << n));
    return bits;
}

// Every operator in the order the language registers it. The order within each place is
// the order the scanner tries them in.
inline constexpr OPINFO operators[] = {
    // Binary operators.
    {"==", K::BOPINFO, 8, O::equal},
    {"=", K::BAOPINFO, -3, O::assign},
    {"+=", K::BAOPINFO, -3, O::addAssign},
    {"-=", K::BAOPINFO, -3, O::subtractAssign},
    {"**=", K::BAOPINFO, -3, O::powerAssign},
    {"*=", K::BAOPINFO, -3, O::multiplyAssign},
    {"/=", K::BAOPINFO, -3, O::divideAssign},
    {"%=", K::BAOPINFO, -3, O::remainderAssign},
    {"+", K::BOPINFO, 12, O::add},
    {"-", K::BOPINFO, 12, O::subtract},
    {"**", K::BOPINFO, 14, O::power},
    {"*", K::BOPINFO, 13, O::multiply},
    {"/", K::BOPINFO, 13, O::divide},
    {"%", K::BOPINFO, 13, O::remainder},
    {"<=", K::BOPINFO, 9, O::lessOrEqual},
    {">=", K::BOPINFO, 9, O::greaterOrEqual},
    {"<", K::BOPINFO, 9, O::less},
    {">", K::BOPINFO, 9, O::greater},
    {"!=", K::BOPINFO, 8, O::notEqual},
    {"||", K::BOPINFO, 5, O::takeRight, C::orElse},
    {"&&", K::BOPINFO, 6, O::takeRight, C::andThen},
    {"^^", K::BOPINFO, 5, O::exclusiveOr},
    {"?i", K::BOPINFO, 4, O::takeRight, C::select},
    {"?w", K::BOPINFO, 4, O::takeRight, C::whileTrue},
    {"?u", K::BOPINFO, 4, O::takeRight, C::untilTrue},
    {"?", K::BOPINFO, 4, O::takeRight, C::andThen},
    {":<", K::BOPINFO, 4, O::takeRight, C::otherwise},
    {":", K::BOPINFO, 4, O::takeRight, C::caseOf},
    {",", K::BOPINFO, -2, O::keepBoth},

    // Prefix operators; "++" and "--" stand before the signs.
    {"++", K::MAOPINFO, prefixLevel, O::preIncrement},
    {"--", K::MAOPINFO, prefixLevel, O::preDecrement},
    {"+", K::MOPINFO, prefixLevel, O::identity},
    {"-", K::MOPINFO, prefixLevel, O::negate},
    {"!", K::MOPINFO, prefixLevel, O::logicalNot},
    {"bool", K::MOPINFO, prefixLevel, O::truthOf},
    {"int", K::MOPINFO, prefixLevel, O::truncate},
    {"expand", K::MOPINFO, prefixLevel, O::expand},
    {"floor", K::MOPINFO, prefixLevel, O::floor},
    {"ceil", K::MOPINFO, prefixLevel, O::ceil},
    {"round", K::MOPINFO, prefixLevel, O::round},
    {"abs", K::MOPINFO, prefixLevel, O::absolute},
    {"sign", K::MOPINFO, prefixLevel, O::sign},

    // Postfix operators; the two-letter suffixes stand before "l".
    {"++", K::MAOPINFO, postfixLevel, O::postIncrement},
    {"--", K::MAOPINFO, postfixLevel, O::postDecrement},
    {"lf", K::MOPINFO, postfixLevel, O::floor},
    {"lc", K::MOPINFO, postfixLevel, O::ceil},
    {"lx", K::MOPINFO, postfixLevel, O::expand},
    {"lr", K::MOPINFO, postfixLevel, O::round},
    {"l", K::MOPINFO, postfixLevel, O::truncate},
    {"a", K::MOPINFO, postfixLevel, O::absolute},
    {"s", K::MOPINFO, postfixLevel, O::sign},
    {"b", K::MOPINFO, postfixLevel, O::truthOf},
    {"deg", K::MOPINFO, postfixLevel, O::degrees},
    {"pi", K::MOPINFO, postfixLevel, O::timesPi},

    // Functions; the arguments of a call with several are the comma list's values.
    {"sinh", K::FUNCINFO, prefixLevel, O::sinh, C::once, counts({1})},
    {"cosh", K::FUNCINFO, prefixLevel, O::cosh, C::once, counts({1})},
    {"tanh", K::FUNCINFO, prefixLevel, O::tanh, C::once, counts({1})},
    {"asinh", K::FUNCINFO, prefixLevel, O::asinh, C::once, counts({1})},
    {"acosh", K::FUNCINFO, prefixLevel, O::acosh, C::once, counts({1})},
    {"atanh", K::FUNCINFO, prefixLevel, O::atanh, C::once, counts({1})},
    {"sin", K::FUNCINFO, prefixLevel, O::sin, C::once, counts({1})},
    {"cos", K::FUNCINFO, prefixLevel, O::cos, C::once, counts({1})},
    {"tan", K::FUNCINFO, prefixLevel, O::tan, C::once, counts({1})},
    {"asin", K::FUNCINFO, prefixLevel, O::asin, C::once, counts({1})},
    {"acos", K::FUNCINFO, prefixLevel, O::acos, C::once, counts({1})},
    {"atan", K::FUNCINFO, prefixLevel, O::atan, C::once, counts({1, 2})},
    {"log10", K::FUNCINFO, prefixLevel, O::log10, C::once, counts({1})},
    {"log2", K::FUNCINFO, prefixLevel, O::log2, C::once, counts({1})},
    {"loge", K::FUNCINFO, prefixLevel, O::loge, C::once, counts({1})},
    {"lg", K::FUNCINFO, prefixLevel, O::log2, C::once, counts({1})},
    {"ln", K::FUNCINFO, prefixLevel, O::loge, C::once, counts({1})},
    {"log", K::FUNCINFO, prefixLevel, O::log10, C::once, counts({1, 2})},
    {"rnds", K::FUNCINFO, prefixLevel, O::randomAround, C::once, counts({0, 1, 2})},
    {"rnd", K::FUNCINFO, prefixLevel, O::randomTo, C::once, counts({0, 1, 2})},

    // The brackets: the closer first, then the opener, whose partner it is.
    {")", K::Bracket, 1, O::close},
    {"(", K::Bracket, -1, O::open},
};

inline constexpr std::size_t operatorCount = std::size(operators);
// The scanner compares an operator's bytes as one word, and finds none in a text of NULs.
static_assert([] {
    for (const OPINFO& op : operators)
        if (op.text.empty() || op.text.size() > 8 || op.text.find('\0') != std::string_view::npos)
            return false;
    return true;
}());

// The named constants every engine's variables start with.
struct Constant {
    std::string_view name;
    Real value;
};
inline constexpr Constant constants[] = {
    {"false", 0.0L},
    {"true", 1.0L},
    {"pi", piValue},
    {"exp", eulerValue},
    {"inf", std::numeric_limits<Real>::infinity()},
    {"nan", std::numeric_limits<Real>::quiet_NaN()},
};

// What the compiler asks of an operator, worked out once from the table.
struct OperatorTraits {
    Precedence precedence;
    bool plain;   // a binary operator that takes its second operand once and combines
    OperatorKind kind;
    bool binary;  // reduces two operands
    bool swaps;   // right-associative binary: its right-hand side becomes its first
    bool repeats; // a loop
    bool bracket; // builds no node
};
// Member by member: GCC 12 folds a braced assignment to an element of a constant array
// wrongly (a member read back at run time as 0).
constexpr OperatorTraits traitsOf(const OPINFO& op)
{
    OperatorTraits t{};
    t.precedence = op.precedence();
    t.plain = op.kind == OperatorKind::BOPINFO && op.control == Control::once &&
              op.operation != Operation::keepBoth;
    t.kind = op.kind;
    t.binary = op.place() == Place::binary;
    t.swaps = t.binary && op.isRightAssociative();
    t.repeats = op.repeats();
    t.bracket = op.kind == OperatorKind::Bracket;
    return t;
}
// One entry more, last: the terminator, which stands for the end of the text and binds
// least (both powers 0).
inline constexpr std::size_t terminatorIndex = operatorCount;
inline constexpr auto traits = [] {
    std::array<OperatorTraits, operatorCount + 1> t{};
    for (std::size_t i = 0; i < operatorCount; ++i)
        t[i] = traitsOf(operators[i]);
    return t;
}();

} // namespace language

// An operator's place in the table, which is how compiled lines name it.
using OperatorIndex = uint8_t;
static_assert(language::operatorCount < 255, "operator indices fit a byte, with one to spare");

inline const OPINFO& operatorAt(OperatorIndex index) { return language::operators[index]; }

// The index of the opening bracket, whose partner is the closing one.
inline constexpr OperatorIndex openingBracket = language::operatorCount - 1;
inline constexpr OperatorIndex closingBracket = language::operatorCount - 2;
static_assert(language::operators[openingBracket].operation == Operation::open);
static_assert(language::operators[closingBracket].operation == Operation::close);

} // namespace numora
