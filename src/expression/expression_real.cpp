/*
 * Compiles a text into the engine's one line, runs it on the engine's own state and variables, and
 * gives back grown buffers between lines.
 */
#include "expression/expression_real.h"

namespace numora {

CExpressionReal::CExpressionReal() = default;

bool CExpressionReal::parse(std::string_view text)
{
    return parser_.compile(text, variables_, line_);
}

// Returns a copy of the bottom stack slot, so the result outlives the next evaluation.
Real CExpressionReal::evaluate() { return evaluateLine(line_, variables_, state_); }

bool CExpressionReal::hasSurplus() const
{
    return parser_.hasSurplus(keptWorkBytes) || state_.walk.holdsMoreThan(keptWorkBytes) ||
           line_.nodes.holdsMoreThan(keptWorkBytes) ||
           line_.literals.holdsMoreThan(keptWorkBytes) ||
           state_.marks.holdsMoreThan(keptWorkBytes) || state_.evaluationStack.hasSurplus();
}

bool CExpressionReal::releaseSurplus()
{
    line_.clear();
    bool released = parser_.releaseSurplus(keptWorkBytes);
    // The call stands left of || so that it runs even when released is already true; swapped, the
    // first buffer freed would leave the later ones unreleased.
    released = state_.walk.releaseIfMoreThan(keptWorkBytes) || released;
    released = line_.nodes.releaseIfMoreThan(keptWorkBytes) || released;
    released = line_.literals.releaseIfMoreThan(keptWorkBytes) || released;
    released = state_.marks.releaseIfMoreThan(keptWorkBytes) || released;
    released = state_.evaluationStack.releaseSurplus() || released;
    return released;
}

} // namespace numora
