/*
 * Takes a line through parsing, evaluation and formatting, and turns each way it can end into a
 * LineOutcome. The string overload wraps the buffer one. releaseAfterLine is a separate step, for
 * when the answer has been used.
 */
#include "oldengine/answer.h"

#include "util/process.h"

#include <new>

namespace numora::old {

namespace {

// Lines at least this long leave freed memory (their transfer, their copy, their tree)
// worth handing back to the system.
constexpr std::size_t longLineBytes = 64 * 1024;

} // namespace

LineAnswer answerLine(CExpressionReal& engine, const Text& line, char* out)
{
    if (line.size() > maxLineBytes)
        return {LineOutcome::tooLong};
    // Memory can run out in any of the three steps, so one handler covers them all.
    try {
        if (!engine.parse(line))
            return {LineOutcome::doesNotCompile};
        const Real value = engine.evaluate();
        const std::size_t length =
            formatReal(value, screenWidth, screenMinExponent, screenMaxExponent, out);
        return {engine.state.stopped ? LineOutcome::stopped : LineOutcome::value, length};
    } catch (const std::bad_alloc&) {
        return {LineOutcome::outOfMemory};
    }
}

std::optional<Text> answerLine(CExpressionReal& engine, const Text& line)
{
    char out[answerRoom];
    const LineAnswer answer = answerLine(engine, line, out);
    if (!answer.hasText())
        return std::nullopt;
    return Text(out, answer.length);
}

void releaseAfterLine(CExpressionReal& engine, std::size_t lineBytes, LineOutcome outcome)
{
    const bool exhausted = outcome == LineOutcome::outOfMemory;
    // Read before releaseSurplus, because the answer is needed again after it. A short line can
    // still have grown the stack, so length alone does not decide.
    const bool deep = engine.state.evaluationStack.hasSurplus();
    if (!compilesFlat(lineBytes) && !deep && !exhausted)
        return;
    engine.releaseSurplus();
    if (lineBytes >= longLineBytes || deep || exhausted)
        giveFreeMemoryBack();
}

} // namespace numora::old
