#include "expression/answer.h"

#include "expression/expression_real.h"
#include "util/process.h"

#include <new>

namespace numora {

LineAnswer CExpressionReal::answerLine(const Text& line, char* out)
{
    const LineAnswer answer = answerOnly(line, out);
    answeredBytes_ = line.size();
    answeredOutcome_ = answer.outcome;
    return answer;
}

LineAnswer CExpressionReal::answerOnly(const Text& line, char* out)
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

void CExpressionReal::releaseAfterLine()
{
    release(answeredBytes_, answeredOutcome_ == LineOutcome::outOfMemory);
}

void CExpressionReal::releaseAfterExhaustedMemory() { release(answeredBytes_, true); }

// What a line leaves behind goes back after every line: the names it only read, and the
// arrays it made grow beyond what the engine keeps. What the C library holds freed (a long
// line's copy and transfer, the arrays just given back) goes to the system after a long or
// too-long line, a deep evaluation or exhausted memory; after an ordinary line there is
// little to give, and asking would cost more than the line.
void CExpressionReal::release(std::size_t lineBytes, bool exhausted)
{
    answeredBytes_ = 0;
    answeredOutcome_ = LineOutcome::value;
    const bool deep = state_.evaluationStack.hasSurplus();
    // The compiled line refers to variables by index, and forgetting moves them.
    line_.clear();
    const bool namesShrank = variables_.forgetUnassigned();
    if (hasSurplus())
        releaseSurplus();
    if (lineBytes >= keptWorkBytes || deep || exhausted || namesShrank)
        giveFreeMemoryBack();
}

} // namespace numora
