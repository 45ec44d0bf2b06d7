#include "expression/answer.h"

#include "expression/expression_real.h"
#include "util/process.h"

#include <new>

namespace numora {

namespace {

// Lines at least this long leave freed memory (their transfer, their copy, their compiled
// form) worth handing back to the system.
constexpr std::size_t longLineBytes = 64 * 1024;

} // namespace

LineAnswer CExpressionReal::answerLine(const Text& line, char* out)
{
    if (line.size() > maxLineBytes)
        return {LineOutcome::tooLong};
    try {
        if (!parse(line))
            return {LineOutcome::doesNotCompile};
        // The value is formatted where the evaluation left it.
        const std::size_t length = formatReal(evaluateLine(line_, variables_, state_), screenLayout, out);
        return {stopped() ? LineOutcome::stopped : LineOutcome::value, length};
    } catch (const std::bad_alloc&) {
        return {LineOutcome::outOfMemory};
    }
}

std::optional<Text> CExpressionReal::answerLine(const Text& line)
{
    char out[answerRoom];
    const LineAnswer answer = answerLine(line, out);
    if (!answer.hasText())
        return std::nullopt;
    return Text(out, answer.length);
}

void CExpressionReal::releaseAfterLine(std::size_t lineBytes, LineOutcome outcome)
{
    const bool exhausted = outcome == LineOutcome::outOfMemory;
    const bool deep = state_.evaluationStack.hasSurplus();
    if (!exhausted && !hasSurplus())
        return;
    releaseSurplus();
    if (lineBytes >= longLineBytes || deep || exhausted)
        giveFreeMemoryBack();
}

} // namespace numora
