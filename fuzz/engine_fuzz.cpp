// Arbitrary bytes through the engine and the formatter, a line at a time, with variables
// carried from line to line as the window carries them between clipboard changes. Every
// input is a run of its own, with an engine of its own, so that a finding repeats.
#include "expression/answer.h"
#include "expression/expression_real.h"
#include "expression/language.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool languageReady = [] {
        numora::initializeLanguage();
        return true;
    }();
    (void)languageReady;
    numora::CExpressionReal engine;
    engine.state.randomGenerator.seed(1);
    std::string input(reinterpret_cast<const char*>(data), size);
    std::size_t start = 0;
    while (start <= input.size()) {
        std::size_t end = input.find('\n', start);
        if (end == std::string::npos)
            end = input.size();
        if (const auto text = numora::answerLine(engine, input.substr(start, end - start))) {
            if (text->empty() || text->size() > 20)
                std::abort();
        } else if (engine.root) {
            std::abort();
        }
        start = end + 1;
    }
    return 0;
}
