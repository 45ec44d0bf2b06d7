// One-shot parse + evaluate of typical copied expressions: numora against muparser in the
// same run, the allocations numora makes per parse once it is warm, and the time the
// formatter takes to turn each result into the text the screen shows.
#include "number/format.h"
#include "expression/answer.h"
#include "expression/expression_real.h"

#include <muParser.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <new>
#include <random>
#include <string>
#include <vector>

namespace numora::buildpaths {
extern const char* const benchCorpus; // bench/corpus.tsv, defined by numora_build_paths
} // namespace numora::buildpaths

namespace {
std::atomic<long> allocations{0};
}

void* operator new(std::size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

struct Entry {
    std::string numora;
    std::string muparser;
};

std::vector<Entry> readCorpus(const char* path)
{
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "numora-bench: cannot read %s\n", path);
        std::exit(2);
    }
    std::vector<Entry> corpus;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        auto tab = line.find('\t');
        if (tab == std::string::npos)
            continue;
        corpus.push_back({line.substr(0, tab), line.substr(tab + 1)});
    }
    return corpus;
}

template <class F> double secondsFor(F&& f)
{
    auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Reals of every size the screen meets: whole numbers up to 2^66, fractions, and the
// exponent form from 10^-4950 to 10^4930, both signs; a fixed seed so runs compare.
std::vector<long double> spreadOfMagnitudes(std::size_t count)
{
    std::mt19937_64 random(20261213);
    std::vector<long double> values;
    values.reserve(count);
    while (values.size() < count) {
        const long double unit = static_cast<long double>(random() >> 11) * 0x1p-53L + 0x1p-54L;
        long double v;
        switch (values.size() % 4) {
        case 0: v = static_cast<long double>(random()) * (1 + (random() & 3)); break; // whole
        case 1: v = std::ldexp(unit, static_cast<int>(random() % 80) - 20); break;   // plain
        case 2: v = std::ldexp(unit, static_cast<int>(random() % 400) - 200); break; // e+-60
        default: v = std::ldexp(unit, static_cast<int>(random() % 32700) - 16440); break;
        }
        values.push_back(random() & 1 ? -v : v);
    }
    return values;
}

// The fastest of several passes of formatting every value with the screen's layout, as
// answerLine does, in ns per number.
double formatNanoseconds(const std::vector<long double>& values, int passes)
{
    char text[numora::answerRoom];
    volatile std::size_t sink = 0;
    double best = 1e30;
    for (int p = 0; p < passes; ++p)
        best = std::min(best, secondsFor([&] {
            for (long double v : values)
                sink = sink + numora::formatReal(v, numora::screenLayout, text);
        }));
    return best / static_cast<double>(values.size()) * 1e9;
}

} // namespace

int main(int argc, char** argv)
{
    const char* path = argc > 1 ? argv[1] : numora::buildpaths::benchCorpus;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 2000;
    std::vector<Entry> corpus = readCorpus(path);

    numora::CExpressionReal engine;
    engine.parse("x = 3");
    engine.evaluate();

    double x = 3;
    mu::Parser parser;
    parser.DefineVar("x", &x);

    // Both must agree on every value before any timing means anything.
    for (const Entry& e : corpus) {
        if (!engine.parse(e.numora)) {
            std::fprintf(stderr, "numora-bench: does not compile: %s\n", e.numora.c_str());
            return 2;
        }
        double ours = static_cast<double>(engine.evaluate());
        parser.SetExpr(e.muparser);
        double theirs = parser.Eval();
        if (std::abs(ours - theirs) > 1e-9 * (1 + std::abs(theirs))) {
            std::fprintf(stderr, "numora-bench: %s gives %.17g, muparser %.17g\n", e.numora.c_str(),
                         ours, theirs);
            return 2;
        }
    }

    // Interleaved batches, the fastest batch of each counting: other load on the machine
    // slows both alike and cannot favour either.
    volatile long double sinkNumora = 0;
    volatile double sinkMu = 0;
    const int batches = 40;
    const int perBatch = rounds / batches > 0 ? rounds / batches : 1;
    double numoraSeconds = 1e30, muSeconds = 1e30;
    long numoraAllocations = 0;
    for (int b = 0; b < batches; ++b) {
        long before = allocations.load();
        numoraSeconds = std::min(numoraSeconds, secondsFor([&] {
            for (int r = 0; r < perBatch; ++r)
                for (const Entry& e : corpus) {
                    engine.parse(e.numora);
                    sinkNumora = engine.evaluate();
                }
        }));
        numoraAllocations += allocations.load() - before;
        muSeconds = std::min(muSeconds, secondsFor([&] {
            for (int r = 0; r < perBatch; ++r)
                for (const Entry& e : corpus) {
                    parser.SetExpr(e.muparser);
                    sinkMu = parser.Eval();
                }
        }));
    }
    const double n = static_cast<double>(perBatch) * static_cast<double>(corpus.size());
    std::printf("expressions: %zu, %d batches of %d rounds\n", corpus.size(), batches, perBatch);
    std::printf("numora   parse+evaluate: %8.1f ns/expression\n", numoraSeconds / n * 1e9);
    std::printf("muparser SetExpr+Eval:   %8.1f ns/expression\n", muSeconds / n * 1e9);
    std::printf("numora allocations per parse (warm): %.3f\n", static_cast<double>(numoraAllocations) / (n * batches));
    std::printf("ratio muparser/numora: %.1fx\n", muSeconds / numoraSeconds);

    // The formatter on the corpus's results (repeated so one pass takes long enough to
    // time) and on a spread of magnitudes.
    std::vector<long double> results;
    for (int r = 0; r < 400; ++r)
        for (const Entry& e : corpus) {
            engine.parse(e.numora);
            results.push_back(engine.evaluate());
        }
    std::printf("numora   format, corpus results: %8.1f ns/number\n", formatNanoseconds(results, 40));
    std::printf("numora   format, all magnitudes: %8.1f ns/number\n",
                formatNanoseconds(spreadOfMagnitudes(20000), 20));
    return 0;
}
