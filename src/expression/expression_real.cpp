/*
 * Compiles a text into the line the engine holds, evaluates that line on the engine's own state,
 * and gives back oversized buffers between lines.
 */
#include "expression/expression_real.h"

namespace numora {

namespace {

// Compiled arrays and evaluation stacks above this many bytes are given back by
// releaseSurplus.
constexpr std::size_t keptLineBytes = 64 * 1024;

} // namespace

// The evaluation walk borrows the parser's stack, so compiling and evaluating must not overlap.
CExpressionReal::CExpressionReal() { state_.walk = &parser_.workingStack(); }

bool CExpressionReal::parse(std::string_view text)
{
    return parser_.compile(text, variables_, line_);
}

// Returns a copy, since evaluateLine's reference points into a stack slot that the next evaluation
// overwrites.
Real CExpressionReal::evaluate() { return evaluateLine(line_, variables_, state_); }

bool CExpressionReal::hasSurplus() const
{
    return line_.nodes.holdsMoreThan(keptLineBytes) ||
           line_.literals.holdsMoreThan(keptLineBytes) ||
           state_.marks.holdsMoreThan(keptLineBytes) || state_.evaluationStack.hasSurplus() ||
           state_.walk->holdsMoreThan(keptLineBytes);
}

bool CExpressionReal::releaseSurplus()
{
    line_.clear();
    bool released = parser_.releaseSurplus();
    // Each release stands left of ||, so an earlier true cannot short-circuit it away.
    released = line_.nodes.releaseIfMoreThan(keptLineBytes) || released;
    released = line_.literals.releaseIfMoreThan(keptLineBytes) || released;
    released = state_.marks.releaseIfMoreThan(keptLineBytes) || released;
    released = state_.evaluationStack.releaseSurplus() || released;
    return released;
}

} // namespace numora
