#include "expression/evaluation.h"

#include "number/realmath.h"
#include "util/error.h"

#include <cmath>
#include <limits>

namespace numora {

namespace {

constexpr const char* module = "expression_real";

using Status = int32_t;

enum class Decision : uint8_t { skip, once, repeat };

Real truth(bool b) { return b ? 1.0L : 0.0L; }
Real remainderOf(Real left, Real right)
{
    Real quotient = left / right;
    Real whole = std::trunc(quotient);
    Real product = whole * right;
    return left - product;
}
Real expandOf(Real x) { return x < 0 ? std::floor(x) : std::ceil(x); }
Real roundOf(Real x) { return x < 0 ? std::ceil(x - 0.5L) : std::floor(x + 0.5L); }
Real signOf(Real x) { return x > 0 ? 1.0L : x < 0 ? -1.0L : 0.0L; }

void applyMonadic(Operation operation, Real& x)
{
    switch (operation) {
    case Operation::identity: break;
    case Operation::negate: x = -x; break;
    case Operation::logicalNot: x = truth(x == 0); break;
    case Operation::truthOf: x = truth(x != 0); break;
    case Operation::truncate: x = std::trunc(x); break;
    case Operation::expand: x = expandOf(x); break;
    case Operation::floor: x = std::floor(x); break;
    case Operation::ceil: x = std::ceil(x); break;
    case Operation::round: x = roundOf(x); break;
    case Operation::absolute: x = std::fabs(x); break;
    case Operation::sign: x = signOf(x); break;
    case Operation::degrees: x = x * degreeFactor; break;
    case Operation::timesPi: x = x * piValue; break;
    default: throw AssertionError(module, "not a monadic operation");
    }
}

// The walk of one evaluation: the line, the variables and the engine's state, passed to
// every step.
class Machine {
public:
    Machine(const CompiledLine& line, Variables& variables, EngineState& state)
        : nodes_(line.nodes.data()), literals_(line.literals.data()), variables_(variables),
          state_(state), stack_(state.evaluationStack), walk_(state.walk), marks_(state.marks)
    {
    }

    Status evaluate(Ref ref);

private:
    [[gnu::always_inline]] Status operand(Ref ref)
    {
        switch (ref.kind()) {
        case Ref::Kind::whole:
            if (ref != Ref::emptyArgument()) // which leaves its slot as it is
                stack_.setTop(static_cast<Real>(ref.index()));
            break;
        case Ref::Kind::literal: stack_.setTopFrom(literals_[ref.index()]); break;
        case Ref::Kind::variable: stack_.setTopFrom(variables_[ref.index()].value); break;
        case Ref::Kind::node: throw AssertionError(module, "a node taken for an operand");
        }
        return 0;
    }
    // The value of an operand other than the empty argument.
    Real value(Ref ref) const
    {
        switch (ref.kind()) {
        case Ref::Kind::whole: return static_cast<Real>(ref.index());
        case Ref::Kind::literal: return literals_[ref.index()];
        case Ref::Kind::variable: return variables_[ref.index()].value;
        case Ref::Kind::node: break;
        }
        throw AssertionError(module, "a node taken for an operand");
    }
    // Stores the top into the operand if it is a variable.
    Status assign(Ref ref)
    {
        if (ref.kind() != Ref::Kind::variable)
            return 1;
        Valiable& v = variables_[ref.index()];
        if (v.isConstant)
            return 1;
        v.value = stack_.peek(0);
        v.assigned = true;
        return 0;
    }
    void spend(int64_t steps) { state_.stepsLeft -= steps; }

    Decision decide(Control control, Status& status);
    template <class Once> Status controlled(const Node& node, Status status, Control control, Once once);
    Status leaveBinary(const Node& node, const OPINFO& op, Status status);
    [[gnu::always_inline]] void combine(Operation operation, Real& l, Real r);
    Status leaveAssignment(const Node& node, const OPINFO& op, Status status);
    Status leaveIncrement(const Node& node, const OPINFO& op);
    Status call(const OPINFO& op, std::span<const Real> args);
    Real overload(Operation operation, std::span<const Real> args);

    const Node* nodes_;
    const Real* literals_;
    Variables& variables_;
    EngineState& state_;
    STACKAREA& stack_;
    WorkStack<uint32_t>& walk_;
    WorkStack<uint32_t>& marks_;
};

// A node's chain of first operands is walked in a loop, not by recursion, so that a long
// sum or comma list needs no machine stack: down the chain (a call pushes its mark on the
// way), the bottom operand, then each node's own step on the way up.
Status Machine::evaluate(Ref ref)
{
    if (!ref.isNode())
        return operand(ref);
    const std::size_t base = walk_.size();
    for (;;) {
        const Node& node = nodes_[ref.index()];
        if (node.step == Step::FUNCINFO) {
            if (node.first == Ref::emptyArgument())
                break; // the bottom: a call without arguments
            marks_.push_back(stack_.push()); // every call on the walk has its mark
        }
        walk_.push_back(ref.index());
        ref = node.first;
        if (!ref.isNode())
            break;
    }
    spend(static_cast<int64_t>(walk_.size() - base));
    Status status = ref.isNode() ? call(operatorAt(nodes_[ref.index()].op), {}) : operand(ref);
    while (walk_.size() > base) {
        const Node& node = nodes_[walk_.back()];
        walk_.pop_back();
        const OPINFO& op = operatorAt(node.op);
        switch (node.step) {
        case Step::plainWithOperand:
            // Combined in place, where the slot it would push exists already, so that a
            // full stack stops the evaluation exactly where it always has.
            if (stack_.hasRoomAbove()) [[likely]] {
                combine(op.operation, stack_.peek(0), value(node.second));
                status = 0;
                break;
            }
            [[fallthrough]];
        case Step::plain: {
            stack_.push();
            status = evaluate(node.second);
            const Real r = stack_.peek(0);
            combine(op.operation, stack_.peek(1), r);
            stack_.pop();
            break;
        }
        case Step::BOPINFO: status = leaveBinary(node, op, status); break;
        case Step::MOPINFO: applyMonadic(op.operation, stack_.peek(0)); break;
        case Step::MAOPINFO: status = leaveIncrement(node, op); break;
        case Step::BAOPINFO: status = leaveAssignment(node, op, status); break;
        case Step::FUNCINFO: {
            const uint32_t mark = marks_.back();
            marks_.pop_back();
            status = call(op, stack_.cutTo(mark));
            break;
        }
        }
    }
    return status;
}

Decision Machine::decide(Control control, Status& status)
{
    const Real v = stack_.peek(0);
    switch (control) {
    case Control::once:
        break; // controlled() takes these in without asking
    case Control::andThen:
        status = v == 0 ? 1 : 0; // NaN is not 0
        return status != 0 ? Decision::skip : Decision::once;
    case Control::orElse:
        status = v == 0 ? 0 : 1;
        return status != 0 ? Decision::skip : Decision::once;
    case Control::whileTrue:
        status = v == 0 ? 1 : 0;
        return status != 0 ? Decision::skip : Decision::repeat;
    case Control::untilTrue:
        status = v == 0 ? 0 : 1;
        return status != 0 ? Decision::skip : Decision::repeat;
    case Control::select:
        if (std::isnan(v))
            status = std::numeric_limits<Status>::min();
        else if (v < 0 || v >= 2147483647.0L)
            status = std::numeric_limits<Status>::max();
        else
            status = static_cast<Status>(v);
        return status != 0 ? Decision::skip : Decision::once;
    case Control::caseOf:
        status = static_cast<Status>(static_cast<uint32_t>(status) - 1u);
        return status == 0 ? Decision::once : Decision::skip;
    case Control::otherwise: {
        const bool taken = status > 0;
        status = 0;
        return taken ? Decision::once : Decision::skip;
    }
    }
    throw AssertionError(module, "no decision for this control");
}

// After the first operand: ask the control; unless it skips, take the second operand in
// once (`once` returns its status); on repeat, evaluate the first operand again and ask
// anew. The outermost loop under way takes its steps from what earlier loops left; what
// was evaluated once in between took none.
template <class Once>
Status Machine::controlled(const Node& node, Status status, Control control, Once once)
{
    if (control == Control::once)
        return once();
    // The result slot. A repetition starts from it again: what the last one left on the
    // stack (the values of a comma list) is dropped, so a loop does not grow the stack.
    const uint32_t resultSlot = stack_.topIndex();
    bool outermost = false;
    for (;;) {
        const Decision d = decide(control, status);
        if (d != Decision::skip)
            status = once();
        if (d != Decision::repeat) {
            if (outermost) {
                state_.inLoop = false;
                state_.loopStepsLeft = state_.stepsLeft;
            }
            return status;
        }
        if (!state_.inLoop) {
            outermost = true;
            state_.inLoop = true;
            state_.stepsLeft = state_.loopStepsLeft;
        }
        if (--state_.stepsLeft < 0) [[unlikely]]
            throw BoundReached{};
        stack_.dropTo(resultSlot);
        status = evaluate(node.first);
    }
}

Status Machine::leaveBinary(const Node& node, const OPINFO& op, Status status)
{
    return controlled(node, status, op.control, [&] {
        stack_.push();
        const Status second = evaluate(node.second);
        const Real r = stack_.peek(0);
        if (op.operation == Operation::keepBoth)
            stack_.push(); // both values stay: the slot pushed now is popped below
        else
            combine(op.operation, stack_.peek(1), r);
        stack_.pop();
        return second;
    });
}

inline void Machine::combine(Operation operation, Real& l, Real r)
{
    switch (operation) {
    case Operation::equal: l = truth(l == r); break;
    case Operation::notEqual: l = truth(l != r); break;
    case Operation::less: l = truth(l < r); break;
    case Operation::lessOrEqual: l = truth(l <= r); break;
    case Operation::greater: l = truth(l > r); break;
    case Operation::greaterOrEqual: l = truth(l >= r); break;
    case Operation::add: l = l + r; break;
    case Operation::subtract: l = l - r; break;
    case Operation::multiply: l = l * r; break;
    case Operation::divide: l = l / r; break;
    case Operation::remainder: l = remainderOf(l, r); break;
    case Operation::power:
        spend(costlyStepWeight);
        l = realmath::pow(l, r);
        break;
    case Operation::exclusiveOr: l = truth((l != 0) != (r != 0)); break;
    case Operation::takeRight: l = r; break;
    default: throw AssertionError(module, "not a binary operation");
    }
}

Status Machine::leaveAssignment(const Node& node, const OPINFO& op, Status status)
{
    return controlled(node, status, op.control, [&] {
        stack_.push();
        stack_.push();
        evaluate(node.second);
        const Real current = stack_.peek(0);
        Real& result = stack_.peek(1);
        Real& value = stack_.peek(2);
        switch (op.operation) {
        case Operation::assign: result = value; break;
        case Operation::addAssign: result = value = current + value; break;
        case Operation::subtractAssign: result = value = current - value; break;
        case Operation::powerAssign:
            spend(costlyStepWeight);
            result = value = realmath::pow(current, value);
            break;
        case Operation::multiplyAssign: result = value = current * value; break;
        case Operation::divideAssign: result = value = current / value; break;
        case Operation::remainderAssign: result = value = remainderOf(current, value); break;
        default: throw AssertionError(module, "not an assignment");
        }
        stack_.pop();
        const Status stored = assign(node.second);
        stack_.pop();
        return stored;
    });
}

Status Machine::leaveIncrement(const Node& node, const OPINFO& op)
{
    stack_.push();
    Real& result = stack_.peek(0);
    Real& operand = stack_.peek(1);
    switch (op.operation) {
    case Operation::preIncrement: result = operand = operand + 1; break;
    case Operation::preDecrement: result = operand = operand - 1; break;
    case Operation::postIncrement: result = operand + 1; break;
    case Operation::postDecrement: result = operand - 1; break;
    default: throw AssertionError(module, "not an increment");
    }
    const Status status = assign(node.first);
    stack_.pop();
    return status;
}

// A call with its arguments, last one first; the result goes into the top slot. A count
// the function does not take leaves the slot and answers 1.
Status Machine::call(const OPINFO& op, std::span<const Real> args)
{
    if (!op.takes(args.size()))
        return 1;
    spend(costlyStepWeight);
    const Real result = overload(op.operation, args);
    stack_.setTop(result);
    return 0;
}

Real Machine::overload(Operation operation, std::span<const Real> a)
{
    Rand& random = state_.randomGenerator;
    switch (operation) {
    case Operation::sinh: return realmath::sinh(a[0]);
    case Operation::cosh: return realmath::cosh(a[0]);
    case Operation::tanh: return realmath::tanh(a[0]);
    case Operation::asinh: return realmath::asinh(a[0]);
    case Operation::acosh: return realmath::acosh(a[0]);
    case Operation::atanh: return realmath::atanh(a[0]);
    case Operation::sin: return realmath::sin(a[0]);
    case Operation::cos: return realmath::cos(a[0]);
    case Operation::tan: return realmath::tan(a[0]);
    case Operation::asin: return realmath::asin(a[0]);
    case Operation::acos: return realmath::acos(a[0]);
    case Operation::atan: return a.size() == 1 ? realmath::atan(a[0]) : realmath::atan2(a[1], a[0]);
    case Operation::log10:
        // log(b, x): the arguments come last one first, so a[0] is x and a[1] the base b.
        return a.size() == 1 ? realmath::log10(a[0]) : realmath::log2(a[0]) / realmath::log2(a[1]);
    case Operation::log2: return realmath::log2(a[0]);
    case Operation::loge: return realmath::log(a[0]);
    case Operation::randomAround:
        switch (a.size()) {
        case 0: return random.uniformAround(1.0L);
        case 1: return random.uniformAround(a[0]);
        default: {
            const Real d = a[0] - a[1];
            const Real low = a[1];
            const Real r = random.uniformTo(d);
            return (r >= d * 0.5L || std::isunordered(r, d * 0.5L)) ? low + r : -r - low;
        }
        }
    case Operation::randomTo:
        switch (a.size()) {
        case 0: return random.uniformTo(1.0L);
        case 1: return random.uniformTo(a[0]);
        default: return a[1] + random.uniformTo(a[0] - a[1]);
        }
    default: throw AssertionError(module, "not a function");
    }
}

} // namespace

// ---------------------------------------------------------------- STACKAREA

STACKAREA::STACKAREA(Real fill) : fillValue_(fill)
{
    slots_.reserve(8);
    slots_.push_back(fill);
}

void STACKAREA::belowBottom() { throw AssertionError(module, "below the bottom of the stack"); }

// The vector doubles its capacity when it is full.
void STACKAREA::grow()
{
    if (slots_.size() >= slotLimit_) [[unlikely]] {
        --topIndex_;
        throw BoundReached{};
    }
    slots_.push_back(fillValue_);
}

bool STACKAREA::releaseSurplus()
{
    topIndex_ = 0;
    if (!hasSurplus())
        return false;
    std::vector<Real> fresh;
    fresh.reserve(8);
    fresh.push_back(fillValue_);
    slots_.swap(fresh);
    return true;
}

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

// ---------------------------------------------------------------- a line

const Real& evaluateLine(const CompiledLine& line, Variables& variables, EngineState& state)
{
    STACKAREA& stack = state.evaluationStack;
    stack.reset();
    // A long comma list leaves a slot per operand.
    if (line.nodes.size() > 1024)
        stack.reserve(std::min(line.nodes.size() + 8, maxStackSlots));
    state.stopped = false;
    // Saturated, so that no limit never runs out.
    state.loopStepsLeft = static_cast<int64_t>(std::min<uint64_t>(state.stepLimit, INT64_MAX));
    state.stepsLeft = state.loopStepsLeft;
    state.inLoop = false;
    state.walk.clear();
    state.marks.clear();
    if (line.root == Ref::none())
        return stack.peek(0); // nothing compiled: the fill value
    try {
        Machine(line, variables, state).evaluate(line.root);
    } catch (const BoundReached&) {
        stack.reset();
        stack.setTop(std::numeric_limits<Real>::quiet_NaN());
        state.stopped = true;
    }
    return stack.peek(0);
}

} // namespace numora
