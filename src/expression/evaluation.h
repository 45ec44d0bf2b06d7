// The evaluation machine: the stack every evaluation computes on, the state an engine's
// evaluations change, and the walk that runs a compiled line on them.
//
// When a node is evaluated, the slot at the top of the stack is its result slot. An
// operator that needs room for a further operand pushes a slot, has the operand evaluated
// into it, combines, and pops it again. Every evaluation also yields a status, which the
// conditional and loop operators read: 0 for done, 1 for nothing stored or no overload,
// and for the conditionals a branch counter. What each kind does:
//
//   kind       after its first operand is in the result slot        status passed up
//   ---------  ----------------------------------------------------  --------------------
//   operand    (an operand is its own value; "()" leaves the slot)    0
//   MOPINFO    changes the value in the slot                          its operand's
//   MAOPINFO   pushes a slot for the result, stores it into the       the store's: 0, or 1
//              operand (a variable), pops: the slot keeps the new       when the operand is
//              value (prefix) or the old one (postfix)                  no variable
//   BOPINFO    as its control decides (below): pushes a slot, has the  the second operand's
//              second operand evaluated there, combines into the        when taken in, else
//              result slot, pops. The comma leaves its extra slot:      the control's
//              its second operand's value above the first's
//   BAOPINFO   first is the value (the right-hand side), second the    the store's
//              target: pushes two slots, evaluates the target into
//              the upper, computes the new value into the lower,
//              pops, stores it into the target, pops
//   FUNCINFO   pushes a mark before its argument; the argument (a      0, or 1 without an
//              comma list leaves one slot per value, last one on top)   overload for the
//              is cut off at the mark and the call's result put in      argument count
//              the result slot. "f()" calls the overload for none.
//
// Controls, from the first operand's value v and the status so far (s):
//   once       take the second operand in (the plain operators)
//   andThen    "&&" and "?": v == 0: skip, s = 1; else take it in
//   orElse     "||": v != 0: skip, s = 1; else take it in
//   whileTrue  "?w": v == 0: skip, s = 1; else take it in, evaluate the first again, ask anew
//   untilTrue  "?u": the same with v != 0
//   select     "?i": s = v as a whole number (NaN: INT32_MIN, out of range: INT32_MAX);
//              take it in when s == 0
//   caseOf     ":": s = s - 1 (wrapping); take it in when that is 0
//   otherwise  ":<": take it in when s > 0; s = 0
//
// Work is bounded by one budget of steps (limits.h): every operator node a walk enters is
// one, a function call or a power costlyStepWeight more, and each repetition of a loop
// one. The budget counts from the first repetition of an outermost loop to its end, for
// all loops of an evaluation together; what is evaluated once outside loops takes none.
#pragma once

#include "expression/limits.h"
#include "expression/rand.h"
#include "expression/simpleparser.h"
#include "expression/variables.h"
#include "util/types.h"

#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace numora {

// to = from, as the ten bytes of the value.
inline void copyReal(Real& to, const Real& from) { std::memcpy(&to, &from, 10); }

// Thrown through the evaluation when one of its bounds is reached; caught where the
// evaluation began, never by the user.
struct BoundReached {};

class STACKAREA final {
public:
    explicit STACKAREA(Real fill);

    void setTop(Real v) { slots_[topIndex_] = v; }
    // The same for a value held in memory: copied as bytes, which the integer unit does
    // faster than an 80-bit load and store through the x87 registers.
    void setTopFrom(const Real& v) { copyReal(slots_[topIndex_], v); }
    Real& peek(uint32_t n)
    {
        if (topIndex_ < n) [[unlikely]]
            belowBottom();
        return slots_[topIndex_ - n];
    }
    void reset();
    // One slot more, holding the fill value; returns the previous top.
    uint32_t push()
    {
        uint32_t previous = topIndex_++;
        if (topIndex_ == slots_.size()) [[unlikely]]
            grow();
        copyReal(slots_[topIndex_], fillValue_);
        return previous;
    }
    void pop()
    {
        if (topIndex_ == 0) [[unlikely]]
            belowBottom();
        --topIndex_;
    }
    // The slots above mark, taken off: the top is mark again.
    std::span<const Real> cutTo(uint32_t mark);
    // The top back to a slot at or below it, dropping what lay above.
    void dropTo(uint32_t index) { topIndex_ = index < topIndex_ ? index : topIndex_; }

    uint32_t topIndex() const { return topIndex_; }
    // Whether the slot above the top exists, so that a push would not grow the stack.
    bool hasRoomAbove() const { return topIndex_ + 1 < slots_.size(); }
    // Room for this many slots, taken as pushes reach it, so that a deep stack is not
    // copied as it grows.
    void reserve(std::size_t slots) { slots_.reserve(slots); }
    // The most slots an evaluation may take (maxStackSlots unless set lower).
    void setSlotLimit(std::size_t slots) { slotLimit_ = slots; }
    // Whether a long line or a deep evaluation has made it grow beyond what it keeps.
    bool hasSurplus() const { return slots_.capacity() * sizeof(Real) > keptWorkBytes; }
    // Back to the capacity it was made with; true when memory was given back. Only
    // between evaluations.
    bool releaseSurplus();

private:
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

// What an engine's evaluations change, apart from the variables: the stack, the budget of
// steps and the random generator behind "rnd" and "rnds". Each engine owns one and passes
// it to every evaluation, so two engines never share a slot, a step or a random draw.
struct EngineState {
    STACKAREA evaluationStack{0.0L};
    Rand randomGenerator;                  // seeded from the clock
    uint64_t stepLimit = defaultStepLimit; // the budget of one evaluation
    int64_t stepsLeft = 0;                 // counted down without a check; loops check it
    int64_t loopStepsLeft = 0;             // what the loops left, while none repeats
    bool inLoop = false;                   // whether a loop of the evaluation repeats
    bool stopped = false;                  // whether the last evaluation reached a bound
    // The chain of first operands being walked, and the marks of the calls on it; nested
    // walks use the part above what they found. The walk is also the compiler's operand
    // stack (CSimpleParser), whose memory it takes over once a line is compiled.
    WorkStack<uint32_t> walk;
    WorkStack<uint32_t> marks;
};

// Evaluates a compiled line with the engine's state and variables: its value, or NaN when
// a bound stopped it (state.stopped then). The value is the bottom slot of the evaluation
// stack, where it stays until the next evaluation.
const Real& evaluateLine(const CompiledLine& line, Variables& variables, EngineState& state);

} // namespace numora
