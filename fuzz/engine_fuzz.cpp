// Arbitrary bytes through the engine and the formatter, a line at a time, with variables
// carried from line to line as the window carries them between clipboard changes.
#include "number/format.h"
#include "expression/expression_real.h"
#include "expression/language.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static numora::CExpressionReal* engine = [] {
        numora::initializeLanguage();
        numora::setLoopLimit(20000); // keeps endless loops cheap; the bound itself is tested
        numora::randomGenerator->seed(1);
        static numora::CExpressionReal instance;
        return &instance;
    }();
    std::string input(reinterpret_cast<const char*>(data), size);
    std::size_t start = 0;
    while (start <= input.size()) {
        std::size_t end = input.find('\n', start);
        if (end == std::string::npos)
            end = input.size();
        if (engine->parse(input.substr(start, end - start))) {
            numora::Real value = engine->evaluate();
            std::string text = numora::formatReal(value, numora::screenWidth,
                                                  numora::screenMinExponent,
                                                  numora::screenMaxExponent);
            if (text.empty() || text.size() > 20)
                std::abort();
        } else if (engine->root) {
            std::abort();
        }
        start = end + 1;
    }
    return 0;
}
