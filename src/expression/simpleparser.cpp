#include "expression/simpleparser.h"

#include "expression/scanner.h"

#include <algorithm>
#include <cmath>

namespace numora {

namespace {

// Stacks above this many bytes are given back by releaseSurplus.
constexpr std::size_t keptStackBytes = 64 * 1024;

template <class T> bool releaseLarge(std::vector<T>& v)
{
    if (v.capacity() * sizeof(T) <= keptStackBytes)
        return false;
    std::vector<T>().swap(v);
    return true;
}

// The binding powers of the operator stack's entries; the terminator binds least.
Precedence precedenceOf(int op)
{
    return op < 0 ? Precedence{0, 0} : language::operators[op].precedence();
}

// Lines at least this long reserve their nodes at once (untouched until used), so that
// a long line's arrays are not copied as they grow.
constexpr std::size_t reservingFrom = 4096;

} // namespace

CSimpleParser::Shift CSimpleParser::shift(int op, CompiledLine& line)
{
    const uint8_t input = precedenceOf(op).input;
    for (;;) {
        if (operators_.empty())
            return Shift::failed;
        OperatorRun& run = operators_.back();
        const int top = run.op;
        if (precedenceOf(top).stack < input) {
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
        const OPINFO& popped = language::operators[top];
        if (top == openingBracket && op != closingBracket)
            return Shift::failed; // only its partner closes a bracket
        if (popped.kind == OperatorKind::Bracket)
            return Shift::shifted; // the pair is matched; ")" is not kept
        if (!reduce(static_cast<OperatorIndex>(top), line))
            return Shift::failed;
    }
}

bool CSimpleParser::reduce(OperatorIndex op, CompiledLine& line)
{
    const OPINFO& info = language::operators[op];
    const bool binary = info.place() == Place::binary;
    if (operands_.size() < (binary ? 2u : 1u))
        return false;
    const uint32_t repeats = info.repeats() ? 1 : 0;
    Node node{};
    node.op = op;
    uint32_t nesting = 0;
    if (binary) {
        const uint32_t rightBits = operands_.back();
        operands_.pop_back();
        const uint32_t leftBits = operands_.back();
        operands_.pop_back();
        // A right-associative operator evaluates its right-hand side first.
        const bool swapped = info.isRightAssociative();
        node.first = Ref::fromBits(swapped ? rightBits : leftBits);
        node.second = Ref::fromBits(swapped ? leftBits : rightBits);
        nesting = std::max<uint32_t>(line.nesting(node.first) + repeats,
                                     line.nesting(node.second) + 1u);
    } else {
        node.first = Ref::fromBits(operands_.back());
        operands_.pop_back();
        node.second = Ref::none();
        nesting = line.nesting(node.first) + repeats;
    }
    if (nesting > maxNesting)
        return false; // too deeply nested to evaluate safely
    node.nesting = static_cast<uint16_t>(nesting);
    operands_.push_back(Ref::node(static_cast<uint32_t>(line.nodes.size())).bits());
    line.nodes.push_back(node);
    return true;
}

bool CSimpleParser::operand(Scanner& scanner, Variables& variables, CompiledLine& line)
{
    Real value;
    if (scanner.takeNumber(value)) {
        // A small whole number is held in the reference; any other literal in the line.
        if (value >= 0 && value <= Ref::maxWhole && !std::signbit(value) &&
            value == static_cast<Real>(static_cast<uint32_t>(value))) {
            operands_.push_back(Ref::whole(static_cast<uint32_t>(value)).bits());
        } else {
            operands_.push_back(Ref::literal(static_cast<uint32_t>(line.literals.size())).bits());
            line.literals.push_back(value);
        }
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
    // The operator at the cursor in one place: at the end of the text, the terminator.
    auto next = [&scanner](const OperatorIndexByByte& index) {
        scanner.skipBlanks();
        return scanner.atEnd() ? terminator : scanner.takeOperator(index);
    };
    for (;;) {
        for (int op; (op = next(prefixOperators)) != OperatorIndexByByte::none;)
            if (shift(op, line) == Shift::failed)
                return false;
        scanner.skipBlanks();
        if (scanner.atEnd() || !operand(scanner, variables, line))
            return false;
        for (int op; (op = next(postfixOperators)) != OperatorIndexByByte::none;) {
            if (shift(op, line) == Shift::failed) {
                // The text is complete when the terminator (or one surplus ")") took the
                // last operator off the stack and left one operand.
                if (!scanner.atEnd() || operands_.size() != 1 || !operators_.empty())
                    return false;
                line.root = Ref::fromBits(operands_.back());
                operands_.clear();
                return true;
            }
        }
        const int op = next(binaryOperators);
        if (op != OperatorIndexByByte::none && shift(op, line) == Shift::failed)
            return false;
    }
}

bool CSimpleParser::releaseSurplus()
{
    bool released = releaseLarge(operators_);
    released = releaseLarge(operands_) || released;
    return released;
}

} // namespace numora
