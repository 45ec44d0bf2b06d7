// The whole line as the window answers it (compile, evaluate, format into the screen's
// text) over the benchmark corpus: the fastest of several batches, in ns per line.
// bench/answer_vs_commit.sh builds it against this tree and against an earlier commit's
// engine, whose answerLine was a free function taking the engine (and which needed its
// language set up first): NUMORA_FREE_ANSWER_LINE selects that.
#include "expression/answer.h"
#include "expression/expression_real.h"
#ifdef NUMORA_FREE_ANSWER_LINE
#include "expression/language.h"
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: numora-answer-line CORPUS [ROUNDS]\n");
        return 2;
    }
    std::vector<std::string> lines;
    std::ifstream in(argv[1]);
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#')
            lines.push_back(line.substr(0, line.find('\t')));
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 4000;
#ifdef NUMORA_FREE_ANSWER_LINE
    numora::initializeLanguage();
    numora::CExpressionReal engine;
    auto answer = [&](const std::string& line, char* out) { return numora::answerLine(engine, line, out); };
#else
    numora::CExpressionReal engine;
    auto answer = [&](const std::string& line, char* out) { return engine.answerLine(line, out); };
#endif
    char out[numora::answerRoom];
    answer("x = 3", out);
    volatile std::size_t sink = 0;
    const int batches = 40;
    double best = 1e30;
    for (int b = 0; b < batches; ++b) {
        const auto start = std::chrono::steady_clock::now();
        for (int r = 0; r < rounds / batches; ++r)
            for (const std::string& line : lines)
                sink = sink + answer(line, out).length;
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::printf("%.1f\n", best / (rounds / batches) / static_cast<double>(lines.size()) * 1e9);
    return 0;
}
