#include "expression/answer.h"

namespace numora {

std::optional<Text> answerLine(CExpressionReal& engine, const Text& line)
{
    if (!engine.parse(line))
        return std::nullopt;
    return formatReal(engine.evaluate(), screenWidth, screenMinExponent, screenMaxExponent);
}

std::optional<std::size_t> answerLine(CExpressionReal& engine, const Text& line, char* out)
{
    if (!engine.parse(line))
        return std::nullopt;
    return formatReal(engine.evaluate(), screenWidth, screenMinExponent, screenMaxExponent, out);
}

} // namespace numora
