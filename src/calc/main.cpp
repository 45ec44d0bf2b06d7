// numora-calc: the calculator's engine for terminals and scripts.
#include "calc/linereader.h"
#include "calc/standardio.h"
#include "calc/terminal.h"
#include "expression/answer.h"
#include "expression/expression_real.h"
#include "expression/limits.h"
#include "util/process.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#ifndef NUMORA_VERSION
#error "NUMORA_VERSION is defined by the build"
#endif

namespace {

// Where the whole language is described: its manual page, which Windows does not have.
#ifdef _WIN32
#define NUMORA_LANGUAGE_PAGE ""
#else
#define NUMORA_LANGUAGE_PAGE " (all of it, with what surprises: man 7 numora)"
#endif

// The manual page man/numora-calc.1 says the same; tests/man/check_page.sh keeps the
// options of the two alike.
const char* const helpText = R"help(usage: numora-calc [OPTION ...] [EXPRESSION ...]

Evaluates expressions as the numora window does, in 80-bit extended precision.
With EXPRESSIONs as arguments they are evaluated in order. Without, standard
input is read line by line and every line is answered as soon as it has been
read, so that a script or another program can talk to numora-calc through a
pipe. A CR before the end of a line is dropped; a line holding a zero byte is
evaluated up to that byte. Variables keep their values from one expression to
the next.

Every expression writes exactly one line to standard output: its value as the
window shows it (at most 20 characters), or an empty line and a message on
standard error:
  numora-calc: line N: does not compile
  numora-calc: line N: too long         (longer than 16 MiB, 16777216 bytes)
  numora-calc: line N: out of memory
An expression stopped by the work bound (see Limits) writes nan, as the window
shows it, and on standard error
  numora-calc: line N: stopped by the work bound (--steps N or --no-limit)
Only one line is held at a time, so input of any length takes bounded memory.
A line of blanks only writes an empty line and nothing else. At a terminal,
numora-calc shows a prompt and offers line editing and the history of the
session (Up, Down); Ctrl-D ends it.
The exit status is 0 when every expression gave a value and 1 when one did
not (or was stopped); it is 2 for a bad option, and when the input cannot be
read or the results cannot be written (with a message saying so).

Options (any other argument, such as -5+3, is an expression; put -- before an
expression that starts with -- and a letter):
  -h, --help   show this text
  --version    show the version
  --seed N     seed the random generator with N, so that runs repeat
               (otherwise it is seeded from the clock)
  --steps N    let the loops of every expression take up to N steps of work
               (default 10000000, the window's bound), for long computations
  --no-limit   no bound on the work of an expression: a loop that never ends
               runs until numora-calc is stopped
  --           end of options

What newcomers trip over:
  A comma list is evaluated right to left and yields its leftmost value:
  "a=1, a=2" leaves a = 1, and "x=1, y=x+1" sets y (to 1) before x. So write
  the steps of a loop body last to first. The factorial of 5:
    numora-calc 'n=5, f=1' 'n ?w (n--, f*=n)' f     prints 5, 0 and 120
  (f*=n runs before n-- in each round; "(f*=n, n--)" would give 0.)
  A name that is not known is a variable, 0 until assigned: e is 0, Euler's
  number is exp, and a misspelt "sine" is 0 as well.
  rnd(6) is a real number from 0 to 6 (both included), not a die. A die:
    rnd(6) lf % 6 + 1     (lf rounds down; % 6 folds the rare 6 onto 0)

The language in short)help" NUMORA_LANGUAGE_PAGE R"help(:
  numbers    12  3.5  1.  1e-5 (lower-case e only; .5 is not a number)
  names      letters, digits, _ and a leading $: a new name is a variable, 0
             until assigned. Constants: pi, exp (Euler's number), true, false,
             inf, nan
  binary     from loosest to tightest binding:
             ,  (a list; evaluated right to left, yields its leftmost value)
             = += -= *= /= %= **=  (right to left)
             c ? a : b    s ?i a0 : a1 : a2 :< otherwise
             c ?w body (while c)   c ?u body (until c)
             || ^^   &&   == !=   < <= > >=   + -   * / %   ** (left to right)
  postfix    x++ x--, suffixes lf lc lx lr (floor, ceil, away from 0, round),
             l (toward 0), a (abs), s (sign), b (bool), deg (degrees to
             radians), pi (times pi): 2pi, 90deg, -3 s
  prefix     ++x --x + - ! bool int expand floor ceil round abs sign
  functions  sin cos tan asin acos atan atan(y, x) sinh cosh tanh asinh acosh
             atanh log10 log2 lg ln loge log log(b, x) rnd() rnd(x) rnd(a, b)
             rnds() rnds(x) rnds(a, b); a function binds tighter than anything,
             so "sin 90deg" is sin(90) in degrees; write sin(90deg)
  brackets   ( ) group; () is an empty argument list, as in rnd()

Limits: by default an expression is bounded as in the window: its loops may
take 10,000,000 steps of work in all (a step is an operator evaluated or a
repetition; a function call or a power counts 25). An expression that reaches
the bound stops and yields nan; variables keep what they were given. --steps
raises the bound; --no-limit lifts it. Expressions nested more than 1,000
levels deep (brackets inside operands, loops inside loops) do not compile;
long chains such as a sum of a million terms are fine.
)help";

const char* const versionText = "numora-calc " NUMORA_VERSION "\n";

const char* const unknownOptionHint = " (put -- before an expression that starts with --)";

// Standard output through one buffer. The first failed write is kept and ends all
// writing: what follows it would be lost anyway.
class Output {
public:
    static constexpr std::size_t batchBytes = std::size_t{1} << 16;

    void text(std::string_view bytes)
    {
        buffer_.append(bytes);
        if (buffer_.size() >= batchBytes)
            flush();
    }
    bool pending() const { return !buffer_.empty(); }
    int error() const { return error_; }
    void flush()
    {
        if (error_ == 0 && !buffer_.empty())
            error_ = numora::writeOutput(buffer_.data(), buffer_.size());
        buffer_.clear();
    }
    // The last flush, then the close that may report a failure of earlier writes.
    void close()
    {
        flush();
        const int closed = numora::closeOutput();
        if (error_ == 0)
            error_ = closed;
    }

private:
    std::string buffer_;
    int error_ = 0;
};

// The engine of the whole run: variables keep their values from one line to the next.
class Calculator {
public:
    explicit Calculator(Output& out) : out_(out) {}

    void seed(long long seed) { engine_.seed(seed); }
    // The work one line may take; noStepLimit for none.
    void limitSteps(uint64_t steps) { engine_.setStepLimit(steps); }

    // Evaluates one line and writes its answer; false when it gave no value. What the line
    // made the engine grow goes back before the next, as in the window.
    bool run(const std::string& text, unsigned long lineNumber)
    {
        // A blank line is no expression and no mistake: it keeps its place in the output.
        if (text.find_first_not_of(" \t\r") == std::string::npos) {
            out_.text("\n");
            return true;
        }
        char answer[numora::answerRoom + 1]; // on the stack: no allocation per line
        const numora::LineAnswer answered = engine_.answerLine(text, answer);
        engine_.releaseAfterLine();
        if (answered.hasText()) {
            answer[answered.length] = '\n';
            out_.text(std::string_view(answer, answered.length + 1));
        }
        return report(answered.outcome, lineNumber);
    }

    // Memory ran out while a line was read: what the C library holds freed goes back.
    void releaseAfterExhaustedMemory() { engine_.releaseAfterExhaustedMemory(); }

    // The message of a line that gave no value, after its empty line (or, for a stopped
    // one, its nan); true for a value.
    bool report(numora::LineOutcome outcome, unsigned long lineNumber)
    {
        using numora::LineOutcome;
        const char* reason = nullptr;
        switch (outcome) {
        case LineOutcome::value: return true;
        case LineOutcome::doesNotCompile: reason = "does not compile"; break;
        case LineOutcome::tooLong: reason = "too long"; break;
        case LineOutcome::outOfMemory: reason = "out of memory"; break;
        case LineOutcome::stopped:
            reason = "stopped by the work bound (--steps N or --no-limit)";
            break;
        }
        if (outcome != LineOutcome::stopped)
            out_.text("\n");
        // Flushed first, so that a terminal shows the message beside its line.
        out_.flush();
        numora::writeMessage("numora-calc: line " + std::to_string(lineNumber) + ": " + reason +
                             "\n");
        return false;
    }

private:
    Output& out_;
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

// A step count: a whole number from 1, in digits (1e9 is taken too, as scripts write it).
bool parseSteps(const char* text, std::optional<uint64_t>& steps)
{
    if (!text || *text < '0' || *text > '9')
        return false;
    errno = 0;
    char* end = nullptr;
    const long double n = std::strtold(text, &end);
    if (errno != 0 || !end || *end != '\0' || !(n >= 1) || n != std::floor(n))
        return false;
    steps = n >= 18446744073709551615.0L ? numora::noStepLimit : static_cast<uint64_t>(n);
    return true;
}

bool isOptionWord(const char* arg)
{
    const char c = arg[0] == '-' && arg[1] == '-' ? arg[2] : '\0';
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Status 2 for a failed write; a reader that went away ends the run without a word.
int finish(Output& out, int status)
{
    out.close();
    if (out.error() == 0)
        return status;
    if (!numora::readerHasGone(out.error()))
        numora::writeMessage("numora-calc: cannot write the results: " +
                             numora::describeError(out.error()) + "\n");
    return 2;
}

// A person at a terminal: every answer is shown before the next prompt.
int evaluateTerminal(numora::TerminalInput& terminal, Calculator& calculator, Output& out)
{
    bool allGaveValues = true;
    unsigned long n = 0;
    std::string line;
    for (;;) {
        out.flush();
        if (out.error() != 0)
            break;
        const numora::LineReader::Got got = terminal.next(line);
        if (got == numora::LineReader::Got::end)
            break;
        ++n;
        if (got == numora::LineReader::Got::tooLong)
            allGaveValues &= calculator.report(numora::LineOutcome::tooLong, n);
        else
            allGaveValues &= calculator.run(line, n);
    }
    return finish(out, allGaveValues ? 0 : 1);
}

int evaluateInput(Calculator& calculator, Output& out)
{
    if (const std::unique_ptr<numora::TerminalInput> terminal = numora::openTerminalInput())
        return evaluateTerminal(*terminal, calculator, out);
    numora::LineReader reader([&out](char* data, std::size_t room) {
        // Answers go out before a read that would wait for more input; while input is
        // already there they are gathered into large writes.
        if (out.pending() && !numora::inputWaiting())
            out.flush();
        if (out.error() != 0)
            return numora::ReadResult{}; // nobody takes the answers: stop reading
        return numora::readInput(data, room);
    });
    const bool console = numora::inputIsConsole();
    bool allGaveValues = true;
    unsigned long n = 0;
    std::string line;
    for (;;) {
        const numora::LineReader::Got got = reader.next(line);
        if (got == numora::LineReader::Got::end || out.error() != 0)
            break;
        if (got == numora::LineReader::Got::readError) {
            finish(out, 2);
            numora::writeMessage("numora-calc: cannot read the expressions: " +
                                 numora::describeError(reader.error()) + "\n");
            return 2;
        }
        ++n;
        if (got == numora::LineReader::Got::tooLong) {
            allGaveValues &= calculator.report(numora::LineOutcome::tooLong, n);
        } else if (got == numora::LineReader::Got::outOfMemory) {
            calculator.releaseAfterExhaustedMemory();
            allGaveValues &= calculator.report(numora::LineOutcome::outOfMemory, n);
        } else {
            // A console has no end of input of its own: Ctrl-Z at the start of a line is it.
            if (console && !line.empty() && line[0] == '\x1a')
                break;
            allGaveValues &= calculator.run(line, n);
        }
    }
    return finish(out, allGaveValues ? 0 : 1);
}

} // namespace

int main(int argc, char** argv)
{
    numora::prepareProcess();
    std::vector<std::string> expressions;
    bool haveSeed = false;
    long long seed = 0;
    std::optional<uint64_t> steps;
    bool options = true;
    Output out;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (options && std::strcmp(arg, "--") == 0) {
            options = false;
        } else if (options && (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0)) {
            out.text(helpText);
            return finish(out, 0);
        } else if (options && std::strcmp(arg, "--version") == 0) {
            out.text(versionText);
            return finish(out, 0);
        } else if (options && std::strcmp(arg, "--seed") == 0) {
            if (i + 1 >= argc || !parseSeed(argv[i + 1], seed)) {
                numora::writeMessage("numora-calc: --seed needs a whole number\n");
                return 2;
            }
            haveSeed = true;
            ++i;
        } else if (options && std::strncmp(arg, "--seed=", 7) == 0) {
            if (!parseSeed(arg + 7, seed)) {
                numora::writeMessage("numora-calc: --seed needs a whole number\n");
                return 2;
            }
            haveSeed = true;
        } else if (options && std::strcmp(arg, "--no-limit") == 0) {
            steps = numora::noStepLimit;
        } else if (options && (std::strcmp(arg, "--steps") == 0 ||
                               std::strncmp(arg, "--steps=", 8) == 0)) {
            const bool joined = arg[7] == '=';
            const char* value = joined ? arg + 8 : i + 1 < argc ? argv[++i] : nullptr;
            if (!parseSteps(value, steps)) {
                numora::writeMessage("numora-calc: --steps needs a whole number above 0\n");
                return 2;
            }
        } else if (options && isOptionWord(arg)) {
            numora::writeMessage(std::string("numora-calc: unknown option ") + arg +
                                 unknownOptionHint + "\n");
            return 2;
        } else {
            expressions.emplace_back(arg);
        }
    }

    Calculator calculator(out);
    if (haveSeed)
        calculator.seed(seed);
    if (steps)
        calculator.limitSteps(*steps);
    if (expressions.empty())
        return evaluateInput(calculator, out);
    bool allGaveValues = true;
    unsigned long n = 0;
    for (const std::string& e : expressions) {
        ++n;
        allGaveValues &= calculator.run(e, n);
        if (out.error() != 0)
            break;
    }
    return finish(out, allGaveValues ? 0 : 1);
}
