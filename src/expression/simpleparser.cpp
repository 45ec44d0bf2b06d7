#include "expression/simpleparser.h"

#include "expression/scanner.h"

#include <algorithm>

namespace numora {

namespace {

// Lines at least this long reserve their nodes at once (untouched until used), so that
// a long line's arrays are not copied as they grow.
constexpr std::size_t reservingFrom = 4096;

} // namespace

// A node's step starts as its operator's kind, by the value the two enums share.
static_assert(static_cast<Step>(OperatorKind::MOPINFO) == Step::MOPINFO);
static_assert(static_cast<Step>(OperatorKind::MAOPINFO) == Step::MAOPINFO);
static_assert(static_cast<Step>(OperatorKind::BOPINFO) == Step::BOPINFO);
static_assert(static_cast<Step>(OperatorKind::BAOPINFO) == Step::BAOPINFO);
static_assert(static_cast<Step>(OperatorKind::FUNCINFO) == Step::FUNCINFO);

// The steps of the parse loop are inlined into it: a call per token costs more than the
// steps themselves.

// An operator arrives: what binds at least as tightly is reduced, then it is pushed.
[[gnu::always_inline]] inline CSimpleParser::Shift CSimpleParser::shift(int op, CompiledLine& line)
{
    const uint8_t input = language::traits[op].precedence.input;
    // The terminator at the bottom of the stack is only taken off by a failing shift, which
    // ends the parse: the stack is never empty here.
    for (;;) {
        OperatorRun& run = operators_.back();
        const int top = run.op;
        const language::OperatorTraits& traits = language::traits[top];
        if (traits.precedence.stack < input) {
            if (top == op)
                ++run.count;
            else
                operators_.push_back({1, op});
            return Shift::shifted;
        }
        if (--run.count == 0)
            operators_.pop_back();
        if (top == terminator)
            return Shift::failed;
        if (top == openingBracket && op != closingBracket)
            return Shift::failed; // only its partner closes a bracket
        if (traits.bracket)
            return Shift::shifted; // the pair is matched; ")" is not kept
        if (!reduce(static_cast<OperatorIndex>(top), traits, line))
            return Shift::failed;
    }
}

[[gnu::always_inline]] inline bool CSimpleParser::reduce(OperatorIndex op,
                                                         const language::OperatorTraits& traits,
                                                         CompiledLine& line)
{
    const uint32_t repeats = traits.repeats ? 1 : 0;
    Node node;
    node.op = op;
    node.step = static_cast<Step>(traits.kind); // brackets build no node (shift)
    uint32_t nesting;
    if (traits.binary) {
        if (operands_.size() < 2)
            return false;
        const uint32_t rightBits = operands_.back();
        const uint32_t leftBits = operands_[operands_.size() - 2];
        operands_.pop_back();
        // A right-associative operator evaluates its right-hand side first.
        node.first = Ref::fromBits(traits.swaps ? rightBits : leftBits);
        node.second = Ref::fromBits(traits.swaps ? leftBits : rightBits);
        nesting = std::max<uint32_t>(line.nesting(node.first) + repeats,
                                     line.nesting(node.second) + 1u);
        if (traits.plain)
            node.step = node.second.kind() != Ref::Kind::node && node.second != Ref::emptyArgument()
                            ? Step::plainWithOperand
                            : Step::plain;
    } else {
        if (operands_.empty())
            return false;
        node.first = Ref::fromBits(operands_.back());
        node.second = Ref::none();
        nesting = line.nesting(node.first) + repeats;
    }
    if (nesting > maxNesting)
        return false; // too deeply nested to evaluate safely
    node.nesting = static_cast<uint16_t>(nesting);
    operands_.back() = Ref::node(static_cast<uint32_t>(line.nodes.size())).bits();
    line.nodes.push_back(node);
    return true;
}

[[gnu::always_inline]] inline void CSimpleParser::pushLiteral(Real value, CompiledLine& line)
{
    operands_.push_back(Ref::literal(static_cast<uint32_t>(line.literals.size())).bits());
    line.literals.push_back(value);
}

[[gnu::always_inline]] inline bool CSimpleParser::operand(Scanner& scanner, Variables& variables,
                                                          CompiledLine& line)
{
    // A small whole number written without a point is held in the reference; any other
    // literal in the line.
    PlainNumber plain;
    if (scanner.takePlainNumber(plain)) {
        if (plain.scale == 0 && plain.significand <= Ref::maxWhole)
            operands_.push_back(Ref::whole(static_cast<uint32_t>(plain.significand)).bits());
        else
            pushLiteral(plain.value(), line);
        return true;
    }
    return otherOperand(scanner, variables, line);
}

bool CSimpleParser::otherOperand(Scanner& scanner, Variables& variables, CompiledLine& line)
{
    Real value;
    if (scanner.takeNumber(value)) {
        pushLiteral(value, line);
        return true;
    }
    const std::string_view name = scanner.takeName();
    if (!name.empty()) {
        operands_.push_back(Ref::variable(variables.variableNamed(name)).bits());
        return true;
    }
    // "()": an empty argument between a bracket and its partner; the ")" stays to close it.
    if (!operators_.empty() && operators_.back().op == openingBracket &&
        scanner.startsWith(language::operators[closingBracket].text[0])) {
        operands_.push_back(Ref::emptyArgument().bits());
        return true;
    }
    return false;
}


bool CSimpleParser::compile(std::string_view text, Variables& variables, CompiledLine& line)
{
    line.clear();
    operators_.clear();
    operands_.clear();
    if (text.size() >= reservingFrom) {
        // Operators alternate with operands in most long lines, which then have a node for
        // every second byte; two pending operands have a binary operator between them.
        line.nodes.reserve(text.size() / 2 + 1);
        operands_.reserve(text.size() / 2 + 2);
    }
    operators_.push_back({1, terminator});
    Scanner scanner(text);
    // The text is complete when the terminator (or one surplus ")") took the last operator
    // off the stack and left one operand.
    auto complete = [&] {
        if (!scanner.atEnd() || operands_.size() != 1 || !operators_.empty())
            return false;
        line.root = Ref::fromBits(operands_.back());
        operands_.clear();
        return true;
    };
    for (;;) {
        // Before an operand: prefix operators. The end of the text here (the terminator
        // arriving) never completes it.
        for (;;) {
            scanner.skipBlanks();
            if (scanner.atEnd())
                return false;
            const int op = scanner.takeOperator(prefixOperators);
            if (op == OperatorIndexByByte::none)
                break;
            if (shift(op, line) == Shift::failed)
                return false;
        }
        if (!operand(scanner, variables, line))
            return false;
        // After it: postfix operators, then a binary operator or none (the next operand
        // follows without one). The terminator, and any operator whose arrival takes the
        // terminator off the stack, ends the text.
        for (;;) {
            scanner.skipBlanks();
            if (scanner.atEnd()) {
                shift(terminator, line);
                return complete();
            }
            int op = scanner.takeOperator(postfixOperators);
            if (op != OperatorIndexByByte::none) {
                if (shift(op, line) == Shift::failed)
                    return complete();
                continue;
            }
            op = scanner.takeOperator(binaryOperators);
            if (op != OperatorIndexByByte::none && shift(op, line) == Shift::failed)
                return false;
            break;
        }
    }
}

bool CSimpleParser::releaseSurplus(std::size_t keptBytes)
{
    operators_.clear();
    return operators_.releaseIfMoreThan(keptBytes);
}

} // namespace numora
