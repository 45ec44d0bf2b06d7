// Shared helpers of the engine tests: one engine, texts in, screen texts out.
#pragma once

#include "number/format.h"
#include "expression/expression_real.h"
#include "expression/language.h"

#include <gtest/gtest.h>

#include <string>

namespace numora::testing {

constexpr const char* noParse = "(does not parse)";

class EngineTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { initializeLanguage(); }

    // The text the window would show for this line, or noParse.
    std::string show(const std::string& text)
    {
        if (!engine.parse(text))
            return noParse;
        return formatReal(engine.evaluate(), screenWidth, screenMinExponent, screenMaxExponent);
    }
    Real value(const std::string& text)
    {
        EXPECT_TRUE(engine.parse(text)) << text;
        return engine.evaluate();
    }
    Real variable(const std::string& name) { return symbols().at(name)->value; }

    CExpressionReal engine;
};

} // namespace numora::testing
