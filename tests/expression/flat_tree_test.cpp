// Long lines compile to a flat tree instead of Branch nodes. The two forms must mean the
// same: every text, led by blanks past the length where the flat form starts, gives the
// same compile result, the same value bit for bit and the same variables. (Blanks lead,
// because after a surplus ")" at the end even blanks are text left over.)
#include "engine_fixture.h"

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace numora::testing {
namespace {

const std::vector<std::string> variableNames = {"fa", "fb", "fc", "fd"};
const std::vector<std::string> operands = {"0",  "1",   "2",    "7",    "2.5", "1e3", "0.1",
                                           "fa", "fb",  "fc",   "fd",   "pi",  "nan", "inf",
                                           "true", "1e4999", "123456789012345678901234"};

std::vector<std::string> texts(const list<OPINFO>& table, const std::string& without)
{
    std::vector<std::string> out;
    list<OPINFO>& t = const_cast<list<OPINFO>&>(table);
    t.forEach([&](OPINFO*& op) {
        if (op->text != without)
            out.push_back(op->text);
        return 0;
    });
    return out;
}

// Random expressions over the whole vocabulary: mostly well formed, some not.
class Generator {
public:
    explicit Generator(unsigned seed)
        : random_(seed), prefix_(texts(parserTables().prefixOperators, "(")),
          postfix_(texts(parserTables().postfixOperators, ")")),
          binary_(texts(parserTables().binaryOperators, ""))
    {
    }

    std::string expression(int depth)
    {
        const int pick = depth <= 0 ? 0 : below(100);
        if (pick < 30)
            return one(operands);
        if (pick < 42)
            return one(prefix_) + " " + expression(depth - 1);
        if (pick < 47)
            return one(prefix_) + "()";
        if (pick < 57)
            return "(" + expression(depth - 1) + ")";
        if (pick < 65)
            return expression(depth - 1) + " " + one(postfix_);
        if (pick < 97)
            return expression(depth - 1) + " " + one(binary_) + " " + expression(depth - 1);
        // Token soup: anything of the vocabulary in any order.
        std::string soup;
        for (int i = below(6); i >= 0; --i)
            soup += " " + one(below(2) ? binary_ : operands);
        return soup;
    }

private:
    int below(int n) { return static_cast<int>(random_() % static_cast<unsigned>(n)); }
    const std::string& one(const std::vector<std::string>& from)
    {
        return from[static_cast<std::size_t>(below(static_cast<int>(from.size())))];
    }

    std::mt19937 random_;
    std::vector<std::string> prefix_;
    std::vector<std::string> postfix_;
    std::vector<std::string> binary_;
};

struct Outcome {
    bool compiled = false;
    Real value = 0;
    std::vector<Real> variables;
};

bool sameBits(Real a, Real b) { return std::memcmp(&a, &b, 10) == 0; }

class FlatTreeTest : public EngineTest {
protected:
    // Evaluates text from the same start: the same variables, the same random draws.
    Outcome run(const std::string& text)
    {
        Outcome o;
        for (std::size_t i = 0; i < variableNames.size(); ++i)
            variableNamed(variableNames[i]).value = static_cast<Real>(i) - 1.5L;
        engine.state.randomGenerator.seed(5);
        o.compiled = engine.parse(text);
        if (o.compiled)
            o.value = engine.evaluate();
        for (const std::string& name : variableNames)
            o.variables.push_back(variableNamed(name).value);
        return o;
    }

    // Reading a name creates it.
    Valiable& variableNamed(const std::string& name)
    {
        if (!engine.state.symbols.count(name)) {
            EXPECT_TRUE(engine.parse(name));
        }
        return *engine.state.symbols.at(name);
    }

    static std::string padded(const std::string& text)
    {
        return std::string(flatTreeFrom, ' ') + text;
    }

    // Both forms of text agree; why says how they do not.
    ::testing::AssertionResult formsAgree(const std::string& text)
    {
        EXPECT_LT(text.size(), flatTreeFrom);
        Outcome tree = run(text);
        Outcome flat = run(padded(text));
        if (tree.compiled != flat.compiled)
            return ::testing::AssertionFailure()
                   << "compiles " << tree.compiled << " as a tree, " << flat.compiled << " flat";
        if (!sameBits(tree.value, flat.value))
            return ::testing::AssertionFailure() << "value " << static_cast<double>(tree.value)
                                                 << " as a tree, " << static_cast<double>(flat.value)
                                                 << " flat";
        for (std::size_t i = 0; i < variableNames.size(); ++i)
            if (!sameBits(tree.variables[i], flat.variables[i]))
                return ::testing::AssertionFailure() << "variable " << variableNames[i] << " differs";
        return ::testing::AssertionSuccess();
    }
};

TEST_F(FlatTreeTest, RandomTextsMeanTheSameInBothForms)
{
    engine.state.loopLimit = 300;
    Generator generate(20240613);
    int compiled = 0;
    for (int i = 0; i < 20000; ++i) {
        const std::string text = generate.expression(5);
        ASSERT_TRUE(formsAgree(text)) << "text: " << text;
        compiled += run(text).compiled ? 1 : 0;
    }
    // Most of them compile, so the evaluation is compared and not only the parse.
    EXPECT_GT(compiled, 10000);
}

TEST_F(FlatTreeTest, TheLanguagesOwnEdgesMeanTheSameInBothForms)
{
    const char* const rows[] = {
        "()", "(,)", "1+2)", "(1+2))", "1+2))", "1)+2", "(1", "1 2", "1+", "* 2", "#",
        "1 + (2, 3)", "sin()", "sin(1, 2)", "5 + sin()", "rnd()", "rnd(5, 5)", "rnds(3)",
        "atan(1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16)",
        "5 + atan(1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17)", "fa = 3", "3 = 4", "++5",
        "fa++ + ++fb", "fb = fa, fa = 7", "fa = fb = fc = 4", "(fa + 1) = 2",
        "fa = 3, fa ?w (fa -= 1)", "fb >= 5 ?u (fb += 1)", "2 ?i 10 : 11 : 12 :< 99",
        "nan ?i 1 : 2 :< 3", "1 ? (pi = 4) : 7", "fa < 4 ?w (fb += (fa += 1))", "1 ?w 1",
        "sin sin sin 1", "- - - 1", "!!!0", "2 ** 3 ** 2", "-2 ** 2", "1\n+\r\n2",
        "The quick brown fox",
    };
    engine.state.loopLimit = 1000;
    for (const char* text : rows)
        EXPECT_TRUE(formsAgree(text)) << "text: " << text;
}

TEST_F(FlatTreeTest, TheNestingLimitHoldsInBothForms)
{
    auto nested = [](std::size_t levels) {
        std::string s;
        for (std::size_t i = 0; i < levels; ++i)
            s += "1+(";
        s += "1";
        s += std::string(levels, ')');
        return s;
    };
    EXPECT_EQ(show(padded(nested(maxNesting))), std::to_string(maxNesting + 1));
    EXPECT_EQ(show(padded(nested(maxNesting + 1))), noParse);
    std::string loops;
    for (int i = 0; i < 1100; ++i)
        loops += "(0 ?w 0) ?w ";
    EXPECT_EQ(show(loops + "0"), noParse);
}

// The one departure of the flat form that shows: the tree is a single leaf.
TEST_F(FlatTreeTest, ALongLinesTreeIsOneLeafThatStandsForIt)
{
    ASSERT_TRUE(engine.parse(padded("6*7")));
    ASSERT_NE(engine.root, nullptr);
    EXPECT_EQ(engine.root->first, nullptr);
    EXPECT_EQ(engine.root->kind(), ElementKind::Literal);
    engine.clearVisits();
    EXPECT_EQ(engine.nextPending(engine.root), engine.root);
    EXPECT_EQ(engine.nextPending(engine.root), nullptr);
    EXPECT_EQ(engine.evaluate(), 42);
    EXPECT_EQ(engine.evaluate(), 42) << "a tree may be evaluated again";
}

TEST_F(FlatTreeTest, GivingTheSurplusBackLeavesTheEngineWorking)
{
    std::string sum = "1";
    for (int i = 0; i < 200000; ++i)
        sum += "+1";
    EXPECT_EQ(show(sum), "200001");
    EXPECT_TRUE(engine.releaseSurplus()) << "a long line grew the stores";
    EXPECT_EQ(engine.root, nullptr);
    EXPECT_FALSE(engine.releaseSurplus()) << "nothing left to give back";
    EXPECT_EQ(show("2*(3+4)"), "14");
    EXPECT_FALSE(engine.releaseSurplus()) << "an ordinary text keeps its storage";
    EXPECT_EQ(show(sum), "200001");
}

} // namespace
} // namespace numora::testing
