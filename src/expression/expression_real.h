// The calculator's expression engine: one line of text to its outcome. A line is
// scanned and compiled (simpleparser.h) into its compiled form, which the evaluation
// machine (evaluation.h) runs on the engine's state; the value is formatted for the
// screen (answer.h).
#pragma once

#include "expression/answer.h"
#include "expression/evaluation.h"
#include "expression/simpleparser.h"
#include "expression/variables.h"
#include "util/types.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace numora {

// One engine owns everything that changes while its lines are compiled and evaluated:
// the compiler's working stacks, the compiled line, the variables, the evaluation stack,
// the budget of steps and the random generator. A program holds one for its whole run,
// so variables keep their values from one line to the next; two engines share nothing.
class CExpressionReal {
public:
    CExpressionReal(); // the language's constants; the generator seeded from the clock
    CExpressionReal(const CExpressionReal&) = delete;
    CExpressionReal& operator=(const CExpressionReal&) = delete;

    // The line compiled and evaluated, and the value formatted for the screen into out,
    // which has answerRoom bytes. Exhausted memory is an outcome like the others; the
    // engine is ready for the next line whatever the outcome.
    LineAnswer answerLine(const Text& line, char* out);
    // The same as a string: the text to show, or nothing.
    std::optional<Text> answerLine(const Text& line);
    // Once the answer of the line answered last is used: what the line made the engine
    // grow goes back (the names it only read, the arrays a long line or a deep evaluation
    // grew, the compiled line), and after a long or too-long line, a deep evaluation or
    // exhausted memory the C library's free memory goes back to the system too. Both
    // programs call it after every line they read; an ordinary line costs a few
    // comparisons.
    void releaseAfterLine();
    // The same when memory ran out before a line reached the engine (while it was read).
    void releaseAfterExhaustedMemory();

    void seed(int64_t seed) { state_.randomGenerator.seed(seed); }
    // The budget of steps of one evaluation (limits.h); noStepLimit for none.
    void setStepLimit(uint64_t steps) { state_.stepLimit = steps; }
    // The most slots of the evaluation stack one evaluation may take.
    void setStackLimit(std::size_t slots) { state_.evaluationStack.setSlotLimit(slots); }

    // The two halves of answerLine, for the benchmarks and tests: compile a text (false
    // when it does not compile; names it read became variables all the same, until
    // releaseAfterLine), and evaluate the line compiled last (NaN when a bound stopped
    // it).
    bool parse(std::string_view text);
    Real evaluate();
    // Whether the last evaluation was stopped by a bound.
    bool stopped() const { return state_.stopped; }

    // The variable or constant of a name; none when no line has used it, or when the
    // lines that did only read it and releaseAfterLine came after them.
    const Valiable* find(std::string_view name) const { return variables_.find(name); }
    // How many variables and constants the engine holds.
    std::size_t variableCount() const { return variables_.size(); }
    const CompiledLine& compiled() const { return line_; }
    // Whether a long line or a deep evaluation left more memory than an ordinary line keeps.
    bool hasSurplus() const;
    // Gives that memory back, and drops the compiled line; true when there was some.
    bool releaseSurplus();

private:
    LineAnswer answerOnly(const Text& line, char* out);
    // The one policy of what goes back after a line.
    void release(std::size_t lineBytes, bool exhausted);

    EngineState state_; // before the parser, which compiles on its walk
    CSimpleParser parser_{state_.walk};
    CompiledLine line_;
    Variables variables_;
    // The line answered last, for releaseAfterLine.
    std::size_t answeredBytes_ = 0;
    LineOutcome answeredOutcome_ = LineOutcome::value;
};

} // namespace numora
