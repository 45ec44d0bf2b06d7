#include "oldengine/evaluation.h"

#include "util/error.h"

namespace numora::old {

namespace {

constexpr const char* module = "expression_real";

STACKAREA& stack() { return runningEvaluation().evaluationStack; }

// The two forms of tree, seen alike by the steps below: a node's operands, and evaluating
// or assigning one. Every step is written once and serves both.
struct BranchNodes {
    using Node = Branch*;
    static Node first(Node node) { return node->first; }
    static Node second(Node node) { return node->second; }
    static Status evaluate(Node node) { return node->evaluate(); }
    static Status assign(Node node) { return node->assign(); }
    static BRINFO* element(Node node) { return node->element; }
};

struct FlatNodes {
    using Node = uint32_t;
    FlatTree& tree;
    Node first(Node node) const { return tree.first(node); }
    Node second(Node node) const { return tree.second(node); }
    Status evaluate(Node node) const { return tree.evaluate(node); }
    Status assign(Node node) const { return tree.assign(node); }
    BRINFO* element(Node node) const { return tree.element(node); }
};

// The control protocol shared by the binary operators and the assignments: after the
// first operand, ask the control; unless it skips, take in the second operand once
// (`once` returns its status); on Repeat, evaluate the first operand again and ask anew.
template <class Nodes, class Once>
Status controlled(const Nodes& nodes, typename Nodes::Node node, Status status, Control control,
                  Once once)
{
    if (control == evaluateOnce) // the plain operators: once, without the indirect call
        return once();
    // The result slot. A repetition starts from it again: what the last one left on the
    // stack (the values of a comma list) is dropped, so a loop does not grow the stack.
    const uint32_t resultSlot = stack().topIndex();
    bool outermost = false; // whether this loop's repetitions count the steps of all within
    for (;;) {
        ControlDecision d = control(status);
        if (d != ControlDecision::Skip)
            status = once();
        if (d != ControlDecision::Repeat) {
            if (outermost)
                runningEvaluation().leaveOutermostLoop();
            return status;
        }
        EngineState& state = runningEvaluation();
        if (!state.inLoop) {
            outermost = true;
            state.enterOutermostLoop();
        }
        state.countRepetition();
        stack().dropTo(resultSlot);
        status = nodes.evaluate(nodes.first(node));
    }
}

// What each operator class does once its first operand is in its result slot.

template <class Nodes>
Status leaveIncrement(MonadicAssignApply apply, const Nodes& nodes, typename Nodes::Node node)
{
    STACKAREA& s = stack();
    s.push();
    apply(s.peek(0), s.peek(1));
    Status status = nodes.assign(nodes.first(node));
    s.pop();
    return status;
}

template <class Nodes>
Status leaveBinary(const BOPINFO& op, const Nodes& nodes, typename Nodes::Node node,
                   Status firstStatus)
{
    return controlled(nodes, node, firstStatus, op.control, [&] {
        STACKAREA& s = stack();
        s.push();
        Status status = nodes.evaluate(nodes.second(node));
        Real right = s.peek(0);
        op.apply(s.peek(1), right);
        s.pop();
        return status;
    });
}

template <class Nodes>
Status leaveAssignment(const BAOPINFO& op, const Nodes& nodes, typename Nodes::Node node,
                       Status firstStatus)
{
    return controlled(nodes, node, firstStatus, op.control, [&] {
        STACKAREA& s = stack();
        s.push();
        s.push();
        nodes.evaluate(nodes.second(node));
        Real current = s.peek(0);
        op.apply(s.peek(1), s.peek(2), current);
        s.pop();
        Status status = nodes.assign(nodes.second(node));
        s.pop();
        return status;
    });
}

// A call without arguments, whose operand is the empty argument: the overload for none.
template <class Nodes>
bool callWithoutArguments(const FUNCINFO& f, const Nodes& nodes, typename Nodes::Node node,
                          Status& status)
{
    if (nodes.element(nodes.first(node)) != emptyArgument.get())
        return false;
    status = 1;
    if (f.overloads[0]) {
        stepsLeft -= costlyStepWeight;
        stack().setTop(f.overloads[0](std::span<const Real>()));
        status = 0;
    }
    return true;
}

Status leaveCall(const FUNCINFO& f, uint32_t mark)
{
    STACKAREA& s = stack();
    std::span<const Real> args = s.cutTo(mark);
    // Sixteen or more arguments have no overload slot: treated like a missing overload.
    if (args.size() >= FUNCINFO::maxArguments || !f.overloads[args.size()])
        return 1;
    stepsLeft -= costlyStepWeight;
    Real result = f.overloads[args.size()](args);
    s.setTop(result);
    return 0;
}

} // namespace

std::unique_ptr<LITINFO> emptyArgument;
EngineState* runningState = nullptr;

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

Status Valiable::evaluateFlat(FlatTree&, uint32_t)
{
    stack().setTopFrom(value);
    return 0;
}

Status Valiable::assignFlat(FlatTree&, uint32_t)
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

Status MOPINFO::leaveFlat(FlatTree&, uint32_t, Status firstStatus, uint32_t)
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
    return leaveIncrement(apply, BranchNodes{}, &node);
}

Status MAOPINFO::leaveFlat(FlatTree& tree, uint32_t node, Status, uint32_t)
{
    return leaveIncrement(apply, FlatNodes{tree}, node);
}

Status BOPINFO::leave(Branch& node, Status firstStatus, uint32_t)
{
    return leaveBinary(*this, BranchNodes{}, &node, firstStatus);
}

Status BOPINFO::leaveFlat(FlatTree& tree, uint32_t node, Status firstStatus, uint32_t)
{
    return leaveBinary(*this, FlatNodes{tree}, node, firstStatus);
}

Status BAOPINFO::leave(Branch& node, Status firstStatus, uint32_t)
{
    return leaveAssignment(*this, BranchNodes{}, &node, firstStatus);
}

Status BAOPINFO::leaveFlat(FlatTree& tree, uint32_t node, Status firstStatus, uint32_t)
{
    return leaveAssignment(*this, FlatNodes{tree}, node, firstStatus);
}

FUNCINFO::FUNCINFO(Text spelling, int8_t level) : OPINFO(1, std::move(spelling), level) {}

Status FUNCINFO::evaluate(Branch& node)
{
    Status status = 0;
    if (callWithoutArguments(*this, BranchNodes{}, &node, status))
        return status;
    return OPINFO::evaluate(node);
}

bool FUNCINFO::descends(const Branch& node) const
{
    return node.first->element != emptyArgument.get();
}

uint32_t FUNCINFO::enter(Branch&) { return stack().push(); }

Status FUNCINFO::leave(Branch&, Status, uint32_t mark) { return leaveCall(*this, mark); }

Status FUNCINFO::evaluateFlat(FlatTree& tree, uint32_t node)
{
    Status status = 0;
    if (callWithoutArguments(*this, FlatNodes{tree}, node, status))
        return status;
    return OPINFO::evaluateFlat(tree, node);
}

bool FUNCINFO::descendsFlat(const FlatTree& tree, uint32_t node) const
{
    return tree.element(tree.first(node)) != emptyArgument.get();
}

// The mark is the top index before the push, which may be 0; the walk keeps what enter
// returns only when it is not 0, so the mark travels one higher.
uint32_t FUNCINFO::enterFlat(FlatTree&, uint32_t) { return stack().push() + 1; }

Status FUNCINFO::leaveFlat(FlatTree&, uint32_t, Status, uint32_t mark)
{
    return leaveCall(*this, mark - 1);
}

FUNCINFO* FUNCINFO::setOverload(uint32_t count, Overload fn)
{
    require(count < maxArguments, module, "overload count out of range");
    overloads[count] = fn;
    return this;
}

} // namespace numora::old
