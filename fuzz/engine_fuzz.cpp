// Arbitrary bytes through the engine and the formatter, a line at a time, with variables
// carried from line to line as the window carries them between clipboard changes. Every
// input is a run of its own, with an engine of its own, so that a finding repeats.
//
// The lines of an input share one step bound, a 32nd of the window's (the sanitizers make
// every step about 50 times as slow), so that the engine's bounds alone keep every input
// within the fuzzer's time-out (scripts/test.sh): an endless loop, however costly its
// rounds, must end by them.
#include "expression/answer.h"
#include "expression/expression_real.h"
#include "expression/limits.h"

#include <algorithm>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    numora::CExpressionReal engine;
    engine.seed(1);
    std::string input(reinterpret_cast<const char*>(data), size);
    const auto lines = static_cast<uint64_t>(std::count(input.begin(), input.end(), '\n')) + 1;
    engine.setStepLimit(numora::defaultStepLimit / 32 / lines);
    std::size_t start = 0;
    while (start <= input.size()) {
        std::size_t end = input.find('\n', start);
        if (end == std::string::npos)
            end = input.size();
        const std::string line = input.substr(start, end - start);
        char text[numora::answerRoom];
        const numora::LineAnswer answer = engine.answerLine(line, text);
        if (answer.hasText()) {
            if (answer.length == 0 || answer.length > 20)
                std::abort();
            // A stopped line shows "nan", as the work bound always has.
            if (answer.outcome == numora::LineOutcome::stopped &&
                std::string(text, answer.length) != "nan")
                std::abort();
        } else if (answer.outcome != numora::LineOutcome::doesNotCompile || engine.compiled().root != numora::Ref::none()) {
            std::abort();
        }
        engine.releaseAfterLine();
        start = end + 1;
    }
    return 0;
}
