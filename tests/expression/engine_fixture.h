// Shared helpers of the engine tests: a fresh engine for every test, texts in, screen
// texts out.
#pragma once

#include "expression/answer.h"
#include "expression/expression_real.h"
#include "expression/language.h"

#include <gtest/gtest.h>

#include <string>

namespace numora::testing {

constexpr const char* noParse = "(does not parse)";

// The text the window would show for this line, or noParse.
inline std::string shown(CExpressionReal& engine, const std::string& text)
{
    const std::optional<Text> answer = engine.answerLine(text);
    return answer ? *answer : noParse;
}

class EngineTest : public ::testing::Test {
protected:
    std::string show(const std::string& text) { return shown(engine, text); }
    Real value(const std::string& text)
    {
        EXPECT_TRUE(engine.parse(text)) << text;
        return engine.evaluate();
    }
    Real variable(const std::string& name) { return engine.find(name)->value; }

    CExpressionReal engine;
};

} // namespace numora::testing
