// The old engine and the new side by side: every text through both, with the same seed
// and budget, and they must agree on whether it compiles, the value's ten bytes, whether
// it was stopped, the text the screen shows, and every variable afterwards.
//   engine-compare FILE...   each line of each file a text
//   engine-compare --generate N SEED
#include "expression/expression_real.h"
#include "oldengine/answer.h"
#include "oldengine/expression_real.h"
#include "oldengine/language.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

// Drives two expression engines in lockstep and counts the texts where their results part. One
// Pair serves a whole run, so whatever state an engine keeps carries over from text to text. Each
// text goes through run, which ends at the first mismatch and hands it to fail; variables compares
// the symbol tables from time to time and once more at the end. The texts are lines of files or
// come from three generators that share one seeded random source, and main turns the failure count
// into the exit code.
struct Pair {
    numora::old::CExpressionReal old;
    numora::CExpressionReal now;
    long texts = 0;
    long compiled = 0;
    long stopped = 0;
    long failures = 0;

    Pair(int64_t seed, uint64_t steps)
    {
        // Seed and step limit must be equal on both sides, or random values and the point where a
        // loop is stopped could differ between engines that otherwise agree.
        old.state.randomGenerator.seed(seed);
        now.seed(seed);
        old.state.stepLimit = steps; // the old loop limit stays at its default
        now.setStepLimit(steps);
    }

    void fail(const std::string& text, const char* what)
    {
        // Each failure counts towards the exit code, but only the first 20 are printed, cut to 200
        // bytes, so one widespread difference does not flood the output.
        if (++failures <= 20)
            std::printf("DIFFER (%s): %.200s\n", what, text.c_str());
    }

    void run(const std::string& text)
    {
        ++texts;
        const bool a = old.parse(text);
        const bool b = now.parse(text);
        if (a != b)
            return fail(text, "compiles");
        if (!a)
            return;
        ++compiled;
        const numora::Real va = old.evaluate();
        const numora::Real vb = now.evaluate();
        // Bits are compared, not numbers: a NaN matches an identical NaN, which == would deny, and
        // 0 differs from -0. An x87 extended number fills ten bytes; the padding behind it may
        // hold anything and must stay out of the comparison.
        if (std::memcmp(&va, &vb, 10) != 0)
            return fail(text, "value");
        if (old.state.stopped != now.stopped())
            return fail(text, "stopped");
        stopped += now.stopped();
        char ta[64], tb[64];
        const std::size_t la = numora::formatReal(va, numora::screenWidth, numora::screenMinExponent,
                                                  numora::screenMaxExponent, ta);
        const std::size_t lb = numora::formatReal(vb, numora::screenWidth, numora::screenMinExponent,
                                                  numora::screenMaxExponent, tb);
        if (la != lb || std::memcmp(ta, tb, la) != 0)
            return fail(text, "shown");
        // Walking the whole table after each short text would be slow. Only a text that compiled
        // and agreed gets here: if text 64 does not compile, the next chance is text 128 or a long
        // text before it.
        if (text.size() >= 4096 || texts % 64 == 0)
            variables(text);
        // A stopped text is passed as value too; the old function only asks whether the outcome is
        // outOfMemory, so for it the two are the same.
        numora::old::releaseAfterLine(old, text.size(), numora::old::LineOutcome::value);
        now.releaseAfterLine(text.size(), numora::LineOutcome::value);
    }

    void variables(const std::string& after)
    {
        // Goes through the old engine's names and looks each one up in the new engine; a missing
        // name counts as a difference. The first one found ends the walk, its name added to the
        // reported text.
        for (const auto& [name, v] : old.state.symbols) {
            const numora::Valiable* w = now.find(name);
            if (!w || w->isConstant != v->isConstant || std::memcmp(&w->value, &v->value, 10) != 0)
                return fail(after + " [variable " + name + "]", "variable");
        }
    }
};

// Strings 1 to 24 tokens together with no regard for grammar, which exercises refusals and the
// splitting into tokens: without a space between them, "x" and "1" read as "x1", and "=" and "="
// as "==".
std::string generated(std::mt19937_64& random)
{
    static const char* const tokens[] = {
        "==", "=", "+=", "-=", "**=", "*=", "/=", "%=", "+", "-", "**", "*", "/", "%", "<=", ">=",
        "<", ">", "!=", "||", "&&", "^^", "?i", "?w", "?u", "?", ":<", ":", ",", "++", "--", "!",
        "bool", "int", "expand", "floor", "ceil", "round", "abs", "sign", "lf", "lc", "lx", "lr",
        "l", "a", "s", "b", "deg", "pi", "sinh", "cosh", "tanh", "asinh", "acosh", "atanh", "sin",
        "cos", "tan", "asin", "acos", "atan", "log10", "log2", "loge", "lg", "ln", "log", "rnds",
        "rnd", "(", ")", "(", ")", "()", "false", "true", "exp", "inf", "nan", "x", "y", "i", "n",
        "e", "$a", "_b", "x1", "sinx", "intx", "0", "1", "2", "3", "7", "10", "0.5", "1.5", "2.25",
        "1e3", "1e-3", "1e", "2e+", "1.", "007", "0.1", "123456789012345678901",
        "12345678901234567890.5", "1e4000", "1e-5000", "4294967296", "1073741822", "1073741823",
        "1073741824", "0.000000000000000000000000001", " ", " ", "  ", "\t", "x = 3", "i < 10 ?w (i += 1)",
        "n = 5, n ?w (n -= 1)", "@", "#", ".", "\x80", ";", "1,234.56", "2024-05-01",
    };
    const std::size_t count = 1 + random() % 24;
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += tokens[random() % std::size(tokens)];
        if (random() % 3 == 0)
            text += ' ';
    }
    return text;
}

// A text of the language's shape: operands with prefix and postfix operators, joined by
// binary ones, with brackets and calls; mostly texts that compile.
std::string grammatical(std::mt19937_64& random, int depth = 0)
{
    static const char* const prefixes[] = {"-", "+", "!", "++", "--", "int", "abs", "sign", "round",
                                           "floor", "sin ", "cos", "log", "ln ", "bool ", "expand "};
    static const char* const postfixes[] = {"lf", "lc", "lx", "lr", "l", "a", "s", "b", "deg", "pi",
                                            "++", "--", ")"};
    static const char* const binaries[] = {"==", "=", "+=", "-=", "**=", "*=", "/=", "%=", "+", "-",
                                           "**", "*", "/", "%", "<=", ">=", "<", ">", "!=", "||",
                                           "&&", "^^", "?i", "?w", "?u", "?", ":<", ":", ",", "+",
                                           "*", "-", "/", ",", "?", ":"};
    static const char* const operands[] = {"0", "1", "2", "3", "0.5", "1.25", "10", "1e3", "2.5e-4",
                                           "x", "y", "i", "n", "pi", "exp", "true", "inf", "nan", "e",
                                           "1e4932", "0.1", "4294967295", "1073741821", "99999999999999999999"};
    static const char* const functions[] = {"sin", "cos", "tan", "atan", "log", "log10", "lg", "ln",
                                            "rnd", "rnds", "sinh", "asin", "acosh", "atanh", "loge"};
    std::string text;
    // k starts at 0 to 3 and the loop runs only while it is above 2, so one text in four gets a
    // prefix, and never more than one.
    for (int k = static_cast<int>(random() % 4); k > 2; --k)
        text += prefixes[random() % std::size(prefixes)];
    // Of eight draws, 0 gives brackets, 1 a call with 0 to 3 arguments, and 2 to 7 a plain
    // operand. From depth 5 on, the first two fall through to the operand, which ends the
    // recursion.
    switch (random() % 8) {
    case 0:
        if (depth < 5) {
            text += "(" + grammatical(random, depth + 1) + ")";
            break;
        }
        [[fallthrough]];
    case 1:
        if (depth < 5) {
            text += functions[random() % std::size(functions)];
            text += "(";
            for (int args = static_cast<int>(random() % 4), a = 0; a < args; ++a)
                text += (a ? "," : "") + grammatical(random, depth + 1);
            text += ")";
            break;
        }
        [[fallthrough]];
    default: text += operands[random() % std::size(operands)];
    }
    if (random() % 5 == 0)
        text += postfixes[random() % std::size(postfixes)];
    // The right-hand sides go one level deeper, to depth 6 at most, where this loop no longer
    // runs. Operators listed twice in binaries are drawn twice as often.
    while (depth < 6 && random() % 2 == 0) {
        text += random() % 4 == 0 ? " " : "";
        text += binaries[random() % std::size(binaries)];
        text += random() % 4 == 0 ? " " : "";
        text += grammatical(random, depth + 1);
    }
    return text;
}

// A long line: a generated text's tokens repeated past the length where the old engine
// changed its compiled form.
std::string long_generated(std::mt19937_64& random)
{
    std::string part = random() % 2 ? generated(random) : grammatical(random);
    const char* joints[] = {"+", ",", "*", "-", " ", "+(", ")"};
    std::string text = part;
    // The target lies between 4096 and 24095 bytes, and the last piece may overshoot it. Such a
    // text therefore always meets the size test in Pair::run and has its variables compared if it
    // gets that far.
    const std::size_t target = 4096 + random() % 20000;
    while (text.size() < target) {
        text += joints[random() % std::size(joints)];
        text += random() % 4 == 0 ? grammatical(random) : part;
    }
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    numora::old::initializeLanguage();
    if (argc == 4 && std::strcmp(argv[1], "--generate") == 0) {
        const long n = std::atol(argv[2]);
        // The generator's sequence is fixed by the C++ standard and is reduced with % alone, so
        // the same N and SEED give the same texts again. The engines' own seed, 7, is separate.
        std::mt19937_64 random(static_cast<uint64_t>(std::atoll(argv[3])));
        Pair pair(7, 2000);
        // In each 2000 texts, one is long (i = 1999), 500 are loose tokens and 1499 are
        // grammatical.
        for (long i = 0; i < n; ++i)
            pair.run(i % 2000 == 1999 ? long_generated(random)
                     : i % 4 == 0      ? generated(random)
                                       : grammatical(random));
        // Catches differences left by the texts since the last periodic comparison.
        pair.variables("the end");
        std::printf("generated: %ld texts, %ld compiled, %ld stopped, %ld differ\n", pair.texts,
                    pair.compiled, pair.stopped, pair.failures);
        return pair.failures ? 1 : 0;
    }
    Pair pair(3, numora::defaultStepLimit);
    for (int i = 1; i < argc; ++i) {
        // Binary mode keeps each byte of a line as it is, a carriage return included; only the
        // newline is dropped.
        std::ifstream in(argv[i], std::ios::binary);
        std::string line;
        while (std::getline(in, line))
            pair.run(line);
    }
    pair.variables("the end");
    std::printf("files: %ld texts, %ld compiled, %ld stopped, %ld differ\n", pair.texts,
                pair.compiled, pair.stopped, pair.failures);
    return pair.failures ? 1 : 0;
}
