// The evaluation machine: the stack every evaluation computes on, the operand class, the
// five operator classes, and the state of an engine that its evaluations change.
//
// When a node is evaluated the slot at the top of the stack is its result slot. An
// operator that needs room for a further operand pushes a slot, has the operand
// evaluated into it, combines, and pops it again. The classes carry no arithmetic of
// their own: the built-in table gives each operator its functions.
#pragma once

#include "oldengine/limits.h"
#include "oldengine/rand.h"
#include "oldengine/simpleparser.h"
#include "util/types.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace numora::old {

// to = from, as the ten bytes of the value.
inline void copyReal(Real& to, const Real& from) { std::memcpy(&to, &from, 10); }

class STACKAREA final {
public:
    explicit STACKAREA(Real fill);
    virtual ~STACKAREA() = default;

    // The operations are virtual, but the class is final: a call through a STACKAREA is
    // direct, and those defined here inline into the operators that use them.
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
    // The top back to a slot at or below it, dropping what lay above.
    void dropTo(uint32_t index) { topIndex_ = index < topIndex_ ? index : topIndex_; }

    uint32_t topIndex() const { return topIndex_; }
    std::size_t capacity() const { return slots_.capacity(); }
    // Room for this many slots, taken as pushes reach it, so that a deep stack is not
    // copied as it grows.
    void reserve(std::size_t slots) { slots_.reserve(slots); }
    // The most slots an evaluation may take (maxStackSlots unless set lower).
    void setSlotLimit(std::size_t slots) { slotLimit_ = slots; }
    // Whether a long line or a deep evaluation has made it grow beyond what it keeps.
    bool hasSurplus() const { return slots_.capacity() > keptSlots; }
    // Back to the capacity it was made with, once a long line has made it grow; true when
    // memory was given back. Only between evaluations.
    bool releaseSurplus();

private:
    static constexpr std::size_t keptSlots = 1024;
    [[noreturn]] static void belowBottom();
    // One slot more; past the slot limit the evaluation stops (BoundReached).
    void grow();

    Real fillValue_;
    // Slots up to the highest top so far; the storage beyond (the vector's capacity, which
    // doubles) is not written until a push reaches it.
    std::vector<Real> slots_;
    uint32_t topIndex_ = 0;
    std::size_t slotLimit_ = maxStackSlots;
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

ControlDecision evaluateOnce(Status& status);

// What the binary operators and the assignments have in common: two operands, a function
// that combines them, and a control that, once the first operand is in its slot, decides
// whether the second is taken in not at all, once, or once more after the first operand
// has been evaluated again. Without a control, the second is taken in once.
template <class Apply> class ControlledOperator : public OPINFO {
public:
    ControlledOperator(Text spelling, int8_t level, Apply fn, Control ctl)
        : OPINFO(2, std::move(spelling), level), apply(fn), control(ctl ? ctl : evaluateOnce)
    {
    }

    Apply apply;
    Control control;
};

// Binary operators, the conditional and loop operators, and the comma.
class BOPINFO : public ControlledOperator<BinaryApply> {
public:
    using ControlledOperator::ControlledOperator;
    Status leave(Branch& node, Status firstStatus, uint32_t mark) override;
    Status leaveFlat(FlatTree& tree, uint32_t node, Status firstStatus, uint32_t mark) override;
};

// Assignment operators; first is the value side, second the target.
class BAOPINFO : public ControlledOperator<BinaryAssignApply> {
public:
    using ControlledOperator::ControlledOperator;
    Status leave(Branch& node, Status firstStatus, uint32_t mark) override;
    Status leaveFlat(FlatTree& tree, uint32_t node, Status firstStatus, uint32_t mark) override;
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

// The operand that stands for an empty bracket pair: part of the language, made once by
// initializeLanguage and never changed.
extern std::unique_ptr<LITINFO> emptyArgument;

struct SymbolHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// Names to variables and constants; compared byte for byte, never shrinks.
using SymbolTable =
    std::unordered_map<std::string, std::unique_ptr<Valiable>, SymbolHash, std::equal_to<>>;

// Loops are bounded: after this many repetitions in one evaluation (all loops together)
// the evaluation stops and yields NaN. Variables keep what they were given. The step
// bound (expression/limits.h) stops it the same way, as does a full evaluation stack.
constexpr uint64_t defaultLoopLimit = 10'000'000;

// Thrown through the evaluation when one of its bounds is reached; caught by the caller
// of the evaluation, never by the user.
struct BoundReached {};

// What an engine's expressions change as they run, apart from the parse's own stores: the
// variables, the stack every evaluation computes on, the random generator behind "rnd"
// and "rnds", and the count of loop repetitions against its limit. Each engine owns one,
// so two engines never share a variable, a stack slot or a random draw.
class EngineState {
public:
    EngineState() = default;
    EngineState(const EngineState&) = delete;
    EngineState& operator=(const EngineState&) = delete;

    // Counts one more repetition of a loop; throws BoundReached past the loop limit
    // or once the evaluation's steps are spent.
    void countRepetition()
    {
        if (++loopCount > loopLimit || --stepsLeft < 0) [[unlikely]]
            throw BoundReached{};
    }

    SymbolTable symbols;
    STACKAREA evaluationStack{0.0L};
    Rand randomGenerator;                  // seeded from the clock
    uint64_t loopLimit = defaultLoopLimit; // repetitions allowed in one evaluation
    uint64_t loopCount = 0;                // repetitions in the evaluation under way
    uint64_t stepLimit = defaultStepLimit; // steps the loops of one evaluation may take
    bool stopped = false;                  // whether the last evaluation was stopped by a bound

    // The outermost loop under way takes its steps from what earlier loops left; what
    // was evaluated once in between took none.
    void enterOutermostLoop()
    {
        inLoop = true;
        stepsLeft = loopStepsLeft;
    }
    void leaveOutermostLoop()
    {
        inLoop = false;
        loopStepsLeft = stepsLeft;
    }
    bool inLoop = false;       // whether a loop of the evaluation under way repeats
    int64_t loopStepsLeft = 0; // its steps left while none does
};

// The state of the engine whose evaluation is under way, none between evaluations. The
// element classes and the language's functions, whose signatures carry no state, reach
// the evaluation stack, the loop count and the random generator through it; an engine
// makes its state the running one for as long as it evaluates (RunningEvaluation).
extern EngineState* runningState;
inline EngineState& runningEvaluation() { return *runningState; }

// Makes a state the running one for its lifetime, and the previous one again afterwards,
// also when the evaluation ends by an exception.
class RunningEvaluation {
public:
    explicit RunningEvaluation(EngineState& state) : previous_(runningState)
    {
        runningState = &state;
    }
    ~RunningEvaluation() { runningState = previous_; }
    RunningEvaluation(const RunningEvaluation&) = delete;
    RunningEvaluation& operator=(const RunningEvaluation&) = delete;

private:
    EngineState* previous_;
};

} // namespace numora::old
