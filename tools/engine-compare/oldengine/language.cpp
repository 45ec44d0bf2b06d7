/*
 * Fills the parser's tables with the operators, functions and constants of the expression
 * language, and holds the small functions that compute them. initializeLanguage makes the
 * registrations once and then closes the tables; the helpers above it build an operator, hand it
 * to the tables that own it and return a plain pointer for further setup. The parser takes the
 * first text that fits, so the order of the calls decides how an expression is read. Control
 * functions turn a value on the evaluation stack into a status, which neighbouring operators pass
 * along to choose an operand.
 */
#include "oldengine/language.h"

#include "oldengine/expression_real.h"
#include "number/realmath.h"
#include "oldengine/simpleparser.h"

#include "util/error.h"

#include <cmath>
#include <limits>

namespace numora::old {

namespace {

// setPrecedence turns -64 into 129 on the stack and 130 for input, and 63 into 128 and 127. A
// prefix operator therefore binds tighter than a postfix one: 129 is not below 127, so it is
// reduced first, and sin 30deg means (sin 30)deg.
constexpr int8_t prefixLevel = -64;
constexpr int8_t postfixLevel = 63;

Real truth(bool b) { return b ? 1.0L : 0.0L; }
Real remainderOf(Real left, Real right)
{
    // Truncating the quotient gives the result the sign of left: -7 and 3 go through -2.33, -2 and
    // -6 to -1. A zero or infinite right gives NaN.
    Real quotient = left / right;
    Real whole = std::trunc(quotient);
    Real product = whole * right;
    return left - product;
}
Real expandOf(Real x) { return x < 0 ? std::floor(x) : std::ceil(x); }
// Halves go away from zero: 2.5 becomes 3 and -2.5 becomes -3.
Real roundOf(Real x) { return x < 0 ? std::ceil(x - 0.5L) : std::floor(x + 0.5L); }
Real signOf(Real x) { return x > 0 ? 1.0L : x < 0 ? -1.0L : 0.0L; }

Rand& randomGenerator() { return runningEvaluation().randomGenerator; }

// Status from the value of the first operand: zero or not, NaN counting as given.
Status zeroStatus(bool zeroGivesOne)
{
    Real v = runningEvaluation().evaluationStack.peek(0);
    bool zero = v == 0;
    return (zero == zeroGivesOne) ? 1 : 0;
}

} // namespace

// ---------------------------------------------------------------- control functions

ControlDecision andControl(Status& status)
{
    status = zeroStatus(true); // NaN is not 0
    return status != 0 ? ControlDecision::Skip : ControlDecision::Once;
}

ControlDecision orControl(Status& status)
{
    status = zeroStatus(false);
    return status != 0 ? ControlDecision::Skip : ControlDecision::Once;
}

// NaN is not zero, so a NaN condition keeps this loop going, while in untilControl it ends the
// loop.
ControlDecision whileControl(Status& status)
{
    status = zeroStatus(true);
    return status != 0 ? ControlDecision::Skip : ControlDecision::Repeat;
}

ControlDecision untilControl(Status& status)
{
    status = zeroStatus(false);
    return status != 0 ? ControlDecision::Skip : ControlDecision::Repeat;
}

ControlDecision selectControl(Status& status)
{
    Real v = runningEvaluation().evaluationStack.peek(0);
    // The range is tested before the cast, because converting NaN or an out-of-range value to an
    // integer is undefined. In range the fraction is dropped: 2.9 selects 2, and 0.5 selects 0,
    // which runs the operand beside the selector.
    if (std::isnan(v))
        status = std::numeric_limits<Status>::min();
    else if (v < 0 || v >= 2147483647.0L)
        status = std::numeric_limits<Status>::max();
    else
        status = static_cast<Status>(v);
    return status != 0 ? ControlDecision::Skip : ControlDecision::Once;
}

ControlDecision caseControl(Status& status)
{
    // Counts down to the wanted case. In 2 ?i a : b : c the selector leaves 2, the first colon
    // makes it 1 and skips b, the second makes it 0 and runs c. After a plain ? a zero condition
    // has left 1, so the colon's operand runs; otherwise 0 becomes -1 and it is skipped. The
    // unsigned subtraction wraps where a signed one at the lowest status would be undefined.
    status = static_cast<Status>(static_cast<uint32_t>(status) - 1u);
    return status == 0 ? ControlDecision::Once : ControlDecision::Skip;
}

ControlDecision otherwiseControl(Status& status)
{
    // A positive status means that no earlier case was chosen, since a chosen one has brought it
    // to 0 or below.
    bool taken = status > 0;
    status = 0;
    return taken ? ControlDecision::Once : ControlDecision::Skip;
}

void takeRight(Real& left, Real right) { left = right; }
// Where takeRight overwrites the left value, this leaves both alone and takes a further stack
// slot, so the operands of a comma stay separate.
void keepBoth(Real&, Real) { runningEvaluation().evaluationStack.push(); }

// ---------------------------------------------------------------- registration

namespace {

// The loops evaluate their first operand again; the parser counts that as nesting.
template <class Operator> Operator* registerControlled(std::unique_ptr<Operator> op)
{
    // Must be set before the move, which empties op.
    op->repeats = op->control == whileControl || op->control == untilControl;
    return static_cast<Operator*>(registerBinaryOperator(std::move(op)));
}

} // namespace

BAOPINFO* addBinaryAssign(const Text& text, BinaryAssignApply apply, int8_t level, Control control)
{
    return registerControlled(std::make_unique<BAOPINFO>(text, level, apply, control));
}

BOPINFO* addBinary(const Text& text, BinaryApply apply, int8_t level, Control control)
{
    return registerControlled(std::make_unique<BOPINFO>(text, level, apply, control));
}

MAOPINFO* addMonadicAssign(const Text& text, MonadicAssignApply apply, int8_t level)
{
    return static_cast<MAOPINFO*>(
        registerUnaryOperator(std::make_unique<MAOPINFO>(text, level, apply)));
}

MOPINFO* addMonadic(const Text& text, MonadicApply apply, int8_t level)
{
    return static_cast<MOPINFO*>(registerUnaryOperator(std::make_unique<MOPINFO>(text, level, apply)));
}

FUNCINFO* addFunction(const Text& text, int8_t level)
{
    return static_cast<FUNCINFO*>(registerUnaryOperator(std::make_unique<FUNCINFO>(text, level)));
}

// Level 1 gives the closer input precedence 0, so its arrival reduces everything back to the
// opener, which level -1 gives 0 on the stack. The parser compares partner with the arriving
// operator to see that the pair matches. The pair computes nothing, hence no apply function.
MOPINFO* registerBracket(const Text& opening, const Text& closing)
{
    MOPINFO* closer = addMonadic(closing, nullptr, 1);
    MOPINFO* opener = addMonadic(opening, nullptr, -1);
    opener->partner = closer;
    return opener;
}

void defineConstant(const Text& text, Real value)
{
    require(!parserTables().isComplete(), "expression_real",
            "constant defined after the language was complete");
    languageConstants()[text] = std::make_unique<Valiable>(value);
}

// ---------------------------------------------------------------- the language

void initializeLanguage()
{
    if (parserTables().isComplete())
        return;
    emptyArgument = std::make_unique<LITINFO>();

    // Binary operators. Where one text begins with another, the longer stands first.
    addBinary("==", [](Real& l, Real r) { l = truth(l == r); }, 8);
    // value enters as the right operand, and on return it and result both hold the new value;
    // current is the target's value before. Level -3 groups to the right, so a = b = 1 is a = (b =
    // 1).
    addBinaryAssign("=", [](Real& result, Real& value, Real) { result = value; }, -3, nullptr);
    addBinaryAssign("+=", [](Real& result, Real& value, Real current) { result = value = current + value; }, -3, nullptr);
    addBinaryAssign("-=", [](Real& result, Real& value, Real current) { result = value = current - value; }, -3, nullptr);
    addBinaryAssign("**=", [](Real& result, Real& value, Real current) { stepsLeft -= costlyStepWeight; result = value = realmath::pow(current, value); }, -3, nullptr);
    addBinaryAssign("*=", [](Real& result, Real& value, Real current) { result = value = current * value; }, -3, nullptr);
    addBinaryAssign("/=", [](Real& result, Real& value, Real current) { result = value = current / value; }, -3, nullptr);
    addBinaryAssign("%=", [](Real& result, Real& value, Real current) { result = value = remainderOf(current, value); }, -3, nullptr);
    addBinary("+", [](Real& l, Real r) { l = l + r; }, 12);
    addBinary("-", [](Real& l, Real r) { l = l - r; }, 12);
    // Positive levels group to the left: 2 ** 3 ** 2 is (2 ** 3) ** 2, or 64. A power also costs
    // extra steps from the budget.
    addBinary("**", [](Real& l, Real r) { stepsLeft -= costlyStepWeight; l = realmath::pow(l, r); }, 14);
    addBinary("*", [](Real& l, Real r) { l = l * r; }, 13);
    addBinary("/", [](Real& l, Real r) { l = l / r; }, 13);
    addBinary("%", [](Real& l, Real r) { l = remainderOf(l, r); }, 13);
    addBinary("<=", [](Real& l, Real r) { l = truth(l <= r); }, 9);
    addBinary(">=", [](Real& l, Real r) { l = truth(l >= r); }, 9);
    addBinary("<", [](Real& l, Real r) { l = truth(l < r); }, 9);
    addBinary(">", [](Real& l, Real r) { l = truth(l > r); }, 9);
    addBinary("!=", [](Real& l, Real r) { l = truth(l != r); }, 8);
    addBinary("||", takeRight, 5, orControl);
    addBinary("&&", takeRight, 6, andControl);
    addBinary("^^", [](Real& l, Real r) { l = truth((l != 0) != (r != 0)); }, 5);
    // These operators share level 4 and group to the left, so c ? a : b is (c ? a) : b and the
    // colon receives the status the question mark left. The lettered forms must stand before ?,
    // and :< before :, or the shorter text would match first.
    addBinary("?i", takeRight, 4, selectControl);
    addBinary("?w", takeRight, 4, whileControl);
    addBinary("?u", takeRight, 4, untilControl);
    addBinary("?", takeRight, 4, andControl);
    addBinary(":<", takeRight, 4, otherwiseControl);
    addBinary(":", takeRight, 4, caseControl);
    // Level -2 groups to the right, and the parser makes the right operand of such an operator the
    // first child. In f(a, b, c) c is thus evaluated first and a last, the order the functions
    // below rely on.
    addBinary(",", keepBoth, -2);

    // Prefix operators; "++" and "--" stand before the signs.
    addMonadicAssign("++", [](Real& result, Real& operand) { result = operand = operand + 1; }, prefixLevel);
    addMonadicAssign("--", [](Real& result, Real& operand) { result = operand = operand - 1; }, prefixLevel);
    addMonadic("+", [](Real&) {}, prefixLevel);
    addMonadic("-", [](Real& x) { x = -x; }, prefixLevel);
    addMonadic("!", [](Real& x) { x = truth(x == 0); }, prefixLevel);
    addMonadic("bool", [](Real& x) { x = truth(x != 0); }, prefixLevel);
    addMonadic("int", [](Real& x) { x = std::trunc(x); }, prefixLevel);
    addMonadic("expand", [](Real& x) { x = expandOf(x); }, prefixLevel);
    addMonadic("floor", [](Real& x) { x = std::floor(x); }, prefixLevel);
    addMonadic("ceil", [](Real& x) { x = std::ceil(x); }, prefixLevel);
    addMonadic("round", [](Real& x) { x = roundOf(x); }, prefixLevel);
    addMonadic("abs", [](Real& x) { x = std::fabs(x); }, prefixLevel);
    addMonadic("sign", [](Real& x) { x = signOf(x); }, prefixLevel);

    // Postfix operators; the two-letter suffixes stand before "l".
    addMonadicAssign("++", [](Real& result, Real& operand) { result = operand + 1; }, postfixLevel);
    addMonadicAssign("--", [](Real& result, Real& operand) { result = operand - 1; }, postfixLevel);
    addMonadic("lf", [](Real& x) { x = std::floor(x); }, postfixLevel);
    addMonadic("lc", [](Real& x) { x = std::ceil(x); }, postfixLevel);
    addMonadic("lx", [](Real& x) { x = expandOf(x); }, postfixLevel);
    addMonadic("lr", [](Real& x) { x = roundOf(x); }, postfixLevel);
    addMonadic("l", [](Real& x) { x = std::trunc(x); }, postfixLevel);
    addMonadic("a", [](Real& x) { x = std::fabs(x); }, postfixLevel);
    addMonadic("s", [](Real& x) { x = signOf(x); }, postfixLevel);
    addMonadic("b", [](Real& x) { x = truth(x != 0); }, postfixLevel);
    addMonadic("deg", [](Real& x) { x = x * degreeFactor; }, postfixLevel);
    addMonadic("pi", [](Real& x) { x = x * piValue; }, postfixLevel);

    // Functions. The argument sequence holds the arguments last one first.
    using Args = std::span<const Real>;
    Overload cosine = [](Args a) { return realmath::cos(a[0]); };
    Overload binaryLog = [](Args a) { return realmath::log2(a[0]); };
    Overload naturalLog = [](Args a) { return realmath::log(a[0]); };
    Overload decimalLog = [](Args a) { return realmath::log10(a[0]); };
    addFunction("sinh", prefixLevel)->setOverload(1, [](Args a) { return realmath::sinh(a[0]); });
    addFunction("cosh", prefixLevel)->setOverload(1, [](Args a) { return realmath::cosh(a[0]); });
    addFunction("tanh", prefixLevel)->setOverload(1, [](Args a) { return realmath::tanh(a[0]); });
    addFunction("asinh", prefixLevel)->setOverload(1, [](Args a) { return realmath::asinh(a[0]); });
    addFunction("acosh", prefixLevel)->setOverload(1, [](Args a) { return realmath::acosh(a[0]); });
    addFunction("atanh", prefixLevel)->setOverload(1, [](Args a) { return realmath::atanh(a[0]); });
    addFunction("sin", prefixLevel)->setOverload(1, [](Args a) { return realmath::sin(a[0]); });
    addFunction("cos", prefixLevel)->setOverload(1, cosine);
    addFunction("tan", prefixLevel)->setOverload(1, [](Args a) { return realmath::tan(a[0]); });
    addFunction("asin", prefixLevel)->setOverload(1, [](Args a) { return realmath::asin(a[0]); });
    addFunction("acos", prefixLevel)->setOverload(1, [](Args a) { return realmath::acos(a[0]); });
    // With two arguments a[1] is the one written first: atan(1, -1) computes atan2(1, -1), which
    // is 3/4 pi.
    addFunction("atan", prefixLevel)
        ->setOverload(1, [](Args a) { return realmath::atan(a[0]); })
        ->setOverload(2, [](Args a) { return realmath::atan2(a[1], a[0]); });
    addFunction("log10", prefixLevel)->setOverload(1, decimalLog);
    addFunction("log2", prefixLevel)->setOverload(1, binaryLog);
    addFunction("loge", prefixLevel)->setOverload(1, naturalLog);
    addFunction("lg", prefixLevel)->setOverload(1, binaryLog);
    addFunction("ln", prefixLevel)->setOverload(1, naturalLog);
    // The base is written first: log(2, 8) is log2(8) / log2(2), or 3.
    addFunction("log", prefixLevel)
        ->setOverload(1, decimalLog)
        ->setOverload(2, [](Args a) { return realmath::log2(a[0]) / realmath::log2(a[1]); });
    addFunction("rnds", prefixLevel)
        ->setOverload(0, [](Args) { return randomGenerator().uniformAround(1.0L); })
        ->setOverload(1, [](Args a) { return randomGenerator().uniformAround(a[0]); })
        ->setOverload(2, [](Args a) {
            Real d = a[0] - a[1];
            Real low = a[1];
            Real r = randomGenerator().uniformTo(d);
            // One draw settles both size and sign: for rnds(2, 6) d is 4, so a draw of 3 gives 2 +
            // 3 = 5 and a draw of 1 gives -1 - 2 = -3. NaN takes the first form.
            return (r >= d * 0.5L || std::isunordered(r, d * 0.5L)) ? low + r : -r - low;
        });
    addFunction("rnd", prefixLevel)
        ->setOverload(0, [](Args) { return randomGenerator().uniformTo(1.0L); })
        ->setOverload(1, [](Args a) { return randomGenerator().uniformTo(a[0]); })
        ->setOverload(2, [](Args a) { return a[1] + randomGenerator().uniformTo(a[0] - a[1]); });

    openingBracket = registerBracket("(", ")");

    defineConstant("false", 0.0L);
    defineConstant("true", 1.0L);
    defineConstant("pi", piValue);
    defineConstant("exp", eulerValue);
    defineConstant("inf", std::numeric_limits<Real>::infinity());
    defineConstant("nan", std::numeric_limits<Real>::quiet_NaN());

    // Must come last, because it builds the lookup index from the finished lists and refuses later
    // registrations.
    parserTables().complete();
}

} // namespace numora::old
