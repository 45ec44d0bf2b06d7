#include "expression/evaluation.h"

#include "util/error.h"

namespace numora {

namespace {

constexpr const char* module = "expression_real";

uint64_t loopLimitValue = defaultLoopLimit;
uint64_t loopsThisEvaluation = 0;

void countRepetition()
{
    if (++loopsThisEvaluation > loopLimitValue)
        throw LoopLimitReached{};
}

STACKAREA& stack() { return *evaluationStack; }

// The control protocol shared by the binary operators and the assignments: after the
// first operand, ask the control; unless it skips, take in the second operand once
// (`once` returns its status); on Repeat, evaluate the first operand again and ask anew.
template <class Once> Status controlled(Branch& node, Status status, Control control, Once once)
{
    if (control == evaluateOnce) // the plain operators: once, without the indirect call
        return once();
    for (;;) {
        ControlDecision d = control(status);
        if (d != ControlDecision::Skip)
            status = once();
        if (d != ControlDecision::Repeat)
            return status;
        countRepetition();
        status = node.first->evaluate();
    }
}

} // namespace

std::unique_ptr<STACKAREA> evaluationStack;
std::unique_ptr<LITINFO> emptyArgument;

void setLoopLimit(uint64_t limit) { loopLimitValue = limit; }
uint64_t loopLimit() { return loopLimitValue; }
void startEvaluationCount() { loopsThisEvaluation = 0; }

// ---------------------------------------------------------------- STACKAREA

STACKAREA::STACKAREA(Real fill) : fillValue_(fill), slots_(8, fill) {}

void STACKAREA::belowBottom() { throw AssertionError(module, "below the bottom of the stack"); }

void STACKAREA::grow() { slots_.resize(slots_.size() * 2, fillValue_); }

void STACKAREA::reset()
{
    topIndex_ = 0;
    slots_[0] = fillValue_;
}

std::span<const Real> STACKAREA::cutTo(uint32_t mark)
{
    require(mark <= topIndex_, module, "cut above the top");
    std::span<const Real> cut(slots_.data() + mark + 1, topIndex_ - mark);
    topIndex_ = mark;
    return cut;
}

// ---------------------------------------------------------------- operands

Status Valiable::evaluate(Branch&)
{
    stack().setTopFrom(value);
    return 0;
}

Status Valiable::assign(Branch&)
{
    if (isConstant)
        return 1;
    value = stack().peek(0);
    return 0;
}

ControlDecision evaluateOnce(Status& status)
{
    status = 0;
    return ControlDecision::Once;
}

// ---------------------------------------------------------------- operators

MOPINFO::MOPINFO(Text spelling, int8_t level, MonadicApply fn)
    : OPINFO(1, std::move(spelling), level), apply(fn)
{
}

Status MOPINFO::leave(Branch&, Status firstStatus, uint32_t)
{
    apply(stack().peek(0));
    return firstStatus;
}

MAOPINFO::MAOPINFO(Text spelling, int8_t level, MonadicAssignApply fn)
    : OPINFO(1, std::move(spelling), level), apply(fn)
{
}

Status MAOPINFO::leave(Branch& node, Status, uint32_t)
{
    STACKAREA& s = stack();
    s.push();
    apply(s.peek(0), s.peek(1));
    Status status = node.first->assign();
    s.pop();
    return status;
}

BOPINFO::BOPINFO(Text spelling, int8_t level, BinaryApply fn, Control ctl)
    : OPINFO(2, std::move(spelling), level), apply(fn), control(ctl ? ctl : evaluateOnce)
{
}

Status BOPINFO::leave(Branch& node, Status firstStatus, uint32_t)
{
    return controlled(node, firstStatus, control, [this, &node] {
        STACKAREA& s = stack();
        s.push();
        Status status = node.second->evaluate();
        Real right = s.peek(0);
        apply(s.peek(1), right);
        s.pop();
        return status;
    });
}

BAOPINFO::BAOPINFO(Text spelling, int8_t level, BinaryAssignApply fn, Control ctl)
    : OPINFO(2, std::move(spelling), level), apply(fn), control(ctl ? ctl : evaluateOnce)
{
}

Status BAOPINFO::leave(Branch& node, Status firstStatus, uint32_t)
{
    return controlled(node, firstStatus, control, [this, &node] {
        STACKAREA& s = stack();
        s.push();
        s.push();
        node.second->evaluate();
        Real current = s.peek(0);
        apply(s.peek(1), s.peek(2), current);
        s.pop();
        Status status = node.second->assign();
        s.pop();
        return status;
    });
}

FUNCINFO::FUNCINFO(Text spelling, int8_t level) : OPINFO(1, std::move(spelling), level) {}

Status FUNCINFO::evaluate(Branch& node)
{
    if (node.first->element == emptyArgument.get()) {
        if (!overloads[0])
            return 1;
        stack().setTop(overloads[0](std::span<const Real>()));
        return 0;
    }
    return OPINFO::evaluate(node);
}

bool FUNCINFO::descends(const Branch& node) const
{
    return node.first->element != emptyArgument.get();
}

uint32_t FUNCINFO::enter(Branch&) { return stack().push(); }

Status FUNCINFO::leave(Branch&, Status, uint32_t mark)
{
    STACKAREA& s = stack();
    std::span<const Real> args = s.cutTo(mark);
    // Sixteen or more arguments have no overload slot: treated like a missing overload.
    if (args.size() >= maxArguments || !overloads[args.size()])
        return 1;
    Real result = overloads[args.size()](args);
    s.setTop(result);
    return 0;
}

FUNCINFO* FUNCINFO::setOverload(uint32_t count, Overload fn)
{
    require(count < maxArguments, module, "overload count out of range");
    overloads[count] = fn;
    return this;
}

} // namespace numora
