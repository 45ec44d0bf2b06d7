// numora-calc: the calculator's engine for terminals and scripts.
#include "app/format.h"
#include "expression/expression_real.h"
#include "expression/language.h"
#include "platform/process.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char* const helpText = R"(usage: numora-calc [--seed N] [EXPRESSION ...]

Evaluates expressions as the numora window does, in 80-bit extended precision.
With EXPRESSIONs as arguments they are evaluated in order; without, standard input
is read line by line (a trailing CR is dropped). Variables keep their values from
one expression to the next. Every expression writes exactly one line to standard
output: its value as the window shows it (at most 20 characters), or, for a text
that does not compile, an empty line and "numora-calc: line N: does not compile"
on standard error. The exit status is 0 when every expression compiled, else 1.

Options (anything else, "-3 a" included, is an expression):
  --seed N   seed the random generator with N, so that runs repeat
             (otherwise it is seeded from the clock)
  --help     show this text
  --         end of options

The language:
  numbers    12  3.5  1.  1e-5 (lower-case e only; .5 is not a number)
  names      letters, digits, _ and a leading $: a new name is a variable, 0
             until assigned. Constants: pi exp (Euler's number) true false inf nan
  binary     from loosest to tightest binding:
             ,  (a list; yields its leftmost value)
             = += -= *= /= %= **=  (right to left)
             c ? a : b    s ?i a0 : a1 : a2 :< otherwise
             c ?w body (while c)   c ?u body (until c)
             || ^^   &&   == !=   < <= > >=   + -   * / %   ** (left to right)
  postfix    x++ x--, suffixes lf lc lx lr (floor, ceil, away from 0, round),
             l (toward 0), a (abs), s (sign), b (bool), deg (degrees to
             radians), pi (times pi): 2pi, 90deg, -3 s
  prefix     ++x --x + - ! bool int expand floor ceil round abs sign
  functions  sin cos tan asin acos atan atan(y, x) sinh cosh tanh asinh acosh
             atanh log10 log2 lg ln loge log log(b, x) rnd rnd(x) rnd(a, b)
             rnds rnds(x) rnds(a, b); a function binds tighter than anything,
             so "sin 90deg" is sin(90) in degrees; write sin(90deg)
  brackets   ( ) group; () is an empty argument list, as in rnd()

Limits: loops stop after 10,000,000 repetitions in one expression, which then
yields nan (variables keep what they were given). Expressions nested more than
1,000 levels deep (brackets inside operands, loops inside loops) do not compile;
long chains such as a sum of a million terms are fine.
)";

struct Output {
    std::string buffer;
    void line(const std::string& text)
    {
        buffer += text;
        buffer += '\n';
        if (buffer.size() >= (1u << 16))
            flush();
    }
    void number(numora::Real value)
    {
        char text[numora::formatRoom(numora::screenWidth) + 1];
        std::size_t n = numora::formatReal(value, numora::screenWidth, numora::screenMinExponent,
                                           numora::screenMaxExponent, text);
        text[n++] = '\n';
        buffer.append(text, n);
        if (buffer.size() >= (1u << 16))
            flush();
    }
    void flush()
    {
        if (!buffer.empty())
            std::fwrite(buffer.data(), 1, buffer.size(), stdout);
        buffer.clear();
    }
};

class Calculator {
public:
    bool run(const std::string& text, unsigned long lineNumber, Output& out)
    {
        if (!engine_.parse(text)) {
            out.line(std::string());
            out.flush();
            std::fflush(stdout);
            std::fprintf(stderr, "numora-calc: line %lu: does not compile\n", lineNumber);
            return false;
        }
        out.number(engine_.evaluate());
        return true;
    }

private:
    numora::CExpressionReal engine_;
};

bool parseSeed(const char* text, long long& seed)
{
    if (!text || !*text)
        return false;
    errno = 0;
    char* end = nullptr;
    seed = std::strtoll(text, &end, 10);
    return errno == 0 && end && *end == '\0';
}

} // namespace

int main(int argc, char** argv)
{
    numora::prepareProcess();
    std::vector<std::string> expressions;
    bool haveSeed = false;
    long long seed = 0;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (options && std::strcmp(arg, "--") == 0) {
            options = false;
        } else if (options && std::strcmp(arg, "--help") == 0) {
            std::fputs(helpText, stdout);
            return 0;
        } else if (options && std::strcmp(arg, "--seed") == 0) {
            if (i + 1 >= argc || !parseSeed(argv[i + 1], seed)) {
                std::fprintf(stderr, "numora-calc: --seed needs a whole number\n");
                return 2;
            }
            haveSeed = true;
            ++i;
        } else if (options && std::strncmp(arg, "--seed=", 7) == 0) {
            if (!parseSeed(arg + 7, seed)) {
                std::fprintf(stderr, "numora-calc: --seed needs a whole number\n");
                return 2;
            }
            haveSeed = true;
        } else {
            expressions.emplace_back(arg);
        }
    }

    numora::initializeLanguage();
    if (haveSeed)
        numora::randomGenerator->seed(seed);

    Calculator calculator;
    Output out;
    bool allCompiled = true;
    if (!expressions.empty()) {
        unsigned long n = 0;
        for (const std::string& e : expressions)
            allCompiled &= calculator.run(e, ++n, out);
    } else {
        // Read in large blocks; lines are cut out of the block without copying twice.
        std::string pending;
        std::string lineText;
        std::vector<char> block(1 << 16);
        unsigned long n = 0;
        auto runLine = [&](const char* begin, std::size_t length) {
            if (length > 0 && begin[length - 1] == '\r')
                --length;
            lineText.assign(begin, length);
            allCompiled &= calculator.run(lineText, ++n, out);
        };
        std::size_t got;
        while ((got = std::fread(block.data(), 1, block.size(), stdin)) > 0) {
            const char* data = block.data();
            std::size_t start = 0;
            for (std::size_t i = 0; i < got; ++i) {
                if (data[i] != '\n')
                    continue;
                if (pending.empty()) {
                    runLine(data + start, i - start);
                } else {
                    pending.append(data + start, i - start);
                    runLine(pending.data(), pending.size());
                    pending.clear();
                }
                start = i + 1;
            }
            pending.append(data + start, got - start);
        }
        if (!pending.empty())
            runLine(pending.data(), pending.size());
    }
    out.flush();
    return allCompiled ? 0 : 1;
}
