// The evaluation machine: the stack every evaluation computes on, the operand class and
// the five operator classes.
//
// When a node is evaluated the slot at the top of the stack is its result slot. An
// operator that needs room for a further operand pushes a slot, has the operand
// evaluated into it, combines, and pops it again. The classes carry no arithmetic of
// their own: the built-in table gives each operator its functions.
#pragma once

#include "expression/simpleparser.h"
#include "util/types.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

namespace numora {

// to = from, as the ten bytes of the value.
inline void copyReal(Real& to, const Real& from) { std::memcpy(&to, &from, 10); }

class STACKAREA final {
public:
    explicit STACKAREA(Real fill);
    virtual ~STACKAREA() = default;

    // The operations every operator uses are defined here, so that they inline.
    virtual void setTop(Real v) { slots_[topIndex_] = v; }
    // The same for a value held in memory: copied as bytes, which the integer unit does
    // faster than an 80-bit load and store through the x87 registers.
    void setTopFrom(const Real& v) { copyReal(slots_[topIndex_], v); }
    virtual Real& peek(uint32_t n)
    {
        if (topIndex_ < n) [[unlikely]]
            belowBottom();
        return slots_[topIndex_ - n];
    }
    virtual void reset();
    [[gnu::always_inline]] virtual uint32_t push()
    {
        uint32_t previous = topIndex_++;
        if (topIndex_ == slots_.size()) [[unlikely]]
            grow();
        copyReal(slots_[topIndex_], fillValue_);
        return previous;
    }
    virtual void pop()
    {
        if (topIndex_ == 0) [[unlikely]]
            belowBottom();
        --topIndex_;
    }
    virtual std::span<const Real> cutTo(uint32_t mark);

    uint32_t topIndex() const { return topIndex_; }
    std::size_t capacity() const { return slots_.capacity(); }
    // Room for this many slots, taken as pushes reach it, so that a deep stack is not
    // copied as it grows.
    void reserve(std::size_t slots) { slots_.reserve(slots); }
    // Back to the capacity it was made with, once a long line has made it grow; true when
    // memory was given back. Only between evaluations.
    bool releaseSurplus();

private:
    [[noreturn]] static void belowBottom();
    void grow();

    Real fillValue_;
    // Slots up to the highest top so far; the storage beyond (the vector's capacity, which
    // doubles) is not written until a push reaches it.
    std::vector<Real> slots_;
    uint32_t topIndex_ = 0;
};

// An operand with a value: a number literal, a named constant or a variable.
class Valiable : public LITINFO {
public:
    Valiable() = default;
    explicit Valiable(Real v) : isConstant(true), value(v) {}

    Status evaluate(Branch& node) override;
    Status assign(Branch& node) override;
    Status evaluateFlat(FlatTree& tree, uint32_t node) override;
    Status assignFlat(FlatTree& tree, uint32_t node) override;

    // Declared before the value, where it fills what would be padding: a long line holds
    // many literals.
    bool isConstant = false;
    Real value = 0.0L;
};

enum class ControlDecision : uint8_t { Skip = 0, Once = 1, Repeat = 2 };

using MonadicApply = void (*)(Real& x);
using MonadicAssignApply = void (*)(Real& result, Real& operand);
using BinaryApply = void (*)(Real& left, Real right);
using BinaryAssignApply = void (*)(Real& result, Real& value, Real current);
using Control = ControlDecision (*)(Status& status);
using Overload = Real (*)(std::span<const Real> args);

// Prefix and postfix operators, and the brackets (which have no function).
class MOPINFO : public OPINFO {
public:
    MOPINFO(Text spelling, int8_t level, MonadicApply fn);
    bool buildsNode() const override { return apply != nullptr; }
    Status leave(Branch& node, Status firstStatus, uint32_t mark) override;
    Status leaveFlat(FlatTree& tree, uint32_t node, Status firstStatus, uint32_t mark) override;

    MonadicApply apply;
};

// Increment and decrement.
class MAOPINFO : public OPINFO {
public:
    MAOPINFO(Text spelling, int8_t level, MonadicAssignApply fn);
    Status leave(Branch& node, Status firstStatus, uint32_t mark) override;
    Status leaveFlat(FlatTree& tree, uint32_t node, Status firstStatus, uint32_t mark) override;

    MonadicAssignApply apply;
};

// Binary operators, the conditional and loop operators, and the comma.
class BOPINFO : public OPINFO {
public:
    BOPINFO(Text spelling, int8_t level, BinaryApply fn, Control ctl);
    Status leave(Branch& node, Status firstStatus, uint32_t mark) override;
    Status leaveFlat(FlatTree& tree, uint32_t node, Status firstStatus, uint32_t mark) override;

    BinaryApply apply;
    Control control;
};

// Assignment operators; first is the value side, second the target.
class BAOPINFO : public OPINFO {
public:
    BAOPINFO(Text spelling, int8_t level, BinaryAssignApply fn, Control ctl);
    Status leave(Branch& node, Status firstStatus, uint32_t mark) override;
    Status leaveFlat(FlatTree& tree, uint32_t node, Status firstStatus, uint32_t mark) override;

    BinaryAssignApply apply;
    Control control;
};

// Functions: overloads by argument count. The arguments arrive last one first.
class FUNCINFO : public OPINFO {
public:
    static constexpr uint32_t maxArguments = 16;

    FUNCINFO(Text spelling, int8_t level);
    Status evaluate(Branch& node) override;
    bool descends(const Branch& node) const override;
    uint32_t enter(Branch& node) override;
    Status leave(Branch& node, Status firstStatus, uint32_t mark) override;
    Status evaluateFlat(FlatTree& tree, uint32_t node) override;
    bool descendsFlat(const FlatTree& tree, uint32_t node) const override;
    uint32_t enterFlat(FlatTree& tree, uint32_t node) override;
    Status leaveFlat(FlatTree& tree, uint32_t node, Status firstStatus, uint32_t mark) override;
    virtual FUNCINFO* setOverload(uint32_t count, Overload fn);

    Overload overloads[maxArguments] = {};
};

ControlDecision evaluateOnce(Status& status);

// Process-wide objects made by initializeLanguage.
extern std::unique_ptr<STACKAREA> evaluationStack;
extern std::unique_ptr<LITINFO> emptyArgument;

// Loops are bounded: after this many repetitions in one evaluation (all loops together)
// the evaluation stops and yields NaN. Variables keep what they were given.
constexpr uint64_t defaultLoopLimit = 10'000'000;
void setLoopLimit(uint64_t limit);
uint64_t loopLimit();

// Thrown through the evaluation when the loop limit is reached; caught by the caller of
// the evaluation, never by the user.
struct LoopLimitReached {};
void startEvaluationCount();

} // namespace numora
