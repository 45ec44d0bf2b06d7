#include "expression/expression_real.h"

namespace numora {

namespace {

// Node and literal arrays above this many bytes are given back by releaseSurplus.
constexpr std::size_t keptLineBytes = 64 * 1024;

template <class T> bool isLarge(const std::vector<T>& v)
{
    return v.capacity() * sizeof(T) > keptLineBytes;
}

template <class T> bool isLarge(const WorkStack<T>& stack)
{
    return stack.capacity() * sizeof(T) > keptLineBytes;
}

template <class T> bool releaseLarge(std::vector<T>& v)
{
    if (!isLarge(v))
        return false;
    std::vector<T>().swap(v);
    return true;
}

template <class T> bool releaseLarge(WorkStack<T>& stack)
{
    return isLarge(stack) && stack.release();
}

} // namespace

CExpressionReal::CExpressionReal() { state_.walk = &parser_.workingStack(); }

bool CExpressionReal::parse(std::string_view text)
{
    return parser_.compile(text, variables_, line_);
}

Real CExpressionReal::evaluate() { return evaluateLine(line_, variables_, state_); }

bool CExpressionReal::hasSurplus() const
{
    return isLarge(line_.nodes) || isLarge(line_.literals) || isLarge(state_.marks) ||
           state_.evaluationStack.hasSurplus() || isLarge(*state_.walk);
}

bool CExpressionReal::releaseSurplus()
{
    line_.clear();
    bool released = parser_.releaseSurplus();
    released = releaseLarge(line_.nodes) || released;
    released = releaseLarge(line_.literals) || released;
    released = releaseLarge(state_.marks) || released;
    released = state_.evaluationStack.releaseSurplus() || released;
    return released;
}

} // namespace numora
