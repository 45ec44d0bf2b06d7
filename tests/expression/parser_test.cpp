// The compiler: binding powers, the scanner's operator order, and the compiled form.
#include "engine_fixture.h"

#include "expression/scanner.h"

#include <string>
#include <vector>

namespace numora::testing {
namespace {

// Tests the compiler from the bottom up: the two binding powers made from a level, the recognition
// of operators at the front of a text, and the nodes and references a parse leaves behind. The
// parser tests compile a text through the engine and then walk its compiled form from the root.
// That form belongs to the latest parse, so it has to be inspected before another text is
// compiled.
TEST(Precedence, LevelsGiveStackAndInputPowers)
{
    struct Row {
        int level;
        int stack, input;
    };
    // For a level n of 2 or more the powers are 2n + 2 and 2n + 1, so 12 gives 26 and 25. A
    // negative level swaps which one is higher: -3 gives 7 and 8. Levels 0, 1 and -1 stand outside
    // this rule and take the extreme values 0 and 255.
    const Row rows[] = {{0, 0, 0},     {1, 255, 0},   {-1, 0, 255},   {12, 26, 25},  {-3, 7, 8},
                        {63, 128, 127}, {-64, 129, 130}, {4, 10, 9},   {-2, 5, 6}};
    for (const Row& r : rows) {
        Precedence p = setPrecedence(static_cast<int8_t>(r.level));
        EXPECT_EQ(p.stack, r.stack) << "level " << r.level;
        EXPECT_EQ(p.input, r.input) << "level " << r.level;
    }
}

TEST(Scanner, OperatorsAreTriedInTableOrder)
{
    struct Row {
        const char* text;
        const OperatorIndexByByte* place;
        const char* matched; // nullptr: none
        const char* rest;
    };
    // Longer spellings have to win over their own beginnings: "**=2" must give "**=" and not "**".
    // A match needs no word end, so "sinus" gives "sin" and leaves "us". A blank does break a
    // spelling, which is why "? i" is only "?".
    const Row rows[] = {
        {"**=2", &binaryOperators, "**=", "2"}, {"**2", &binaryOperators, "**", "2"},
        {"=2", &binaryOperators, "=", "2"},     {"==2", &binaryOperators, "==", "2"},
        {"?i", &binaryOperators, "?i", ""},     {"? i", &binaryOperators, "?", " i"},
        {"sinh", &prefixOperators, "sinh", ""}, {"sinus", &prefixOperators, "sin", "us"},
        {"log2x", &prefixOperators, "log2", "x"}, {"lrx", &postfixOperators, "lr", "x"},
        {"lqx", &postfixOperators, "l", "qx"},  {"x", &postfixOperators, nullptr, "x"},
        {"+1", &prefixOperators, "+", "1"},      {"++1", &prefixOperators, "++", "1"},
    };
    for (const Row& r : rows) {
        Scanner scanner(r.text);
        const int op = scanner.takeOperator(*r.place);
        EXPECT_EQ(op != OperatorIndexByByte::none, r.matched != nullptr) << r.text;
        // The check above does not stop the test, so this guard keeps a missing match from being
        // used as a table index.
        if (op != OperatorIndexByByte::none && r.matched) {
            EXPECT_EQ(language::operators[op].text, r.matched) << r.text;
        }
        // A failed attempt must leave the scanner where it was: for "x" the whole text remains.
        EXPECT_EQ(scanner.rest(), r.rest) << r.text;
    }
}

TEST(Scanner, TheTableHasEveryOperatorInItsPlace)
{
    std::size_t prefix = 0, postfix = 0, binary = 0;
    for (const OPINFO& op : language::operators) {
        prefix += op.place() == Place::prefix;
        postfix += op.place() == Place::postfix;
        binary += op.place() == Place::binary;
    }
    EXPECT_EQ(binary, 29u);
    EXPECT_EQ(prefix, 34u);
    EXPECT_EQ(postfix, 13u);
    // The brackets are reached through fixed indexes, which must go on pointing at the right rows
    // when the table changes.
    EXPECT_EQ(operatorAt(openingBracket).text, "(");
    EXPECT_EQ(operatorAt(closingBracket).text, ")");
}

class ParserTest : public EngineTest {
protected:
    const Node& node(Ref ref)
    {
        // A fatal assertion cannot be used in a function that returns a value, so at() is what
        // stops an index out of range, by throwing.
        EXPECT_TRUE(ref.isNode());
        return engine.compiled().nodes.at(ref.index());
    }
    std::string_view spelling(Ref ref) { return operatorAt(node(ref).op).text; }
    Ref root() { return engine.compiled().root; }
    Ref refOf(const char* name)
    {
        // Compiling the bare name gives the reference every later text uses for it.
        EXPECT_TRUE(engine.parse(name));
        return engine.compiled().root;
    }
};

TEST_F(ParserTest, EqualPowersReduceLeftAndAssignmentsNestRight)
{
    ASSERT_TRUE(engine.parse("1-2-3"));
    // Nodes follow their operands: the inner "-" first.
    ASSERT_EQ(engine.compiled().nodes.size(), 2u);
    // Node 0 is 1-2 and node 1 takes 3 from it, which gives -4. Grouping to the right would give
    // 1-(2-3) = 2.
    EXPECT_EQ(root(), Ref::node(1));
    EXPECT_EQ(spelling(root()), "-");
    EXPECT_EQ(node(root()).second, Ref::whole(3));
    EXPECT_EQ(node(root()).first, Ref::node(0));
    EXPECT_EQ(node(Ref::node(0)).first, Ref::whole(1));

    // Both references are fetched before the text under test, because refOf compiles a text itself
    // and would replace the result.
    const Ref a = refOf("a");
    const Ref b = refOf("b");
    ASSERT_TRUE(engine.parse("a = b = 1"));
    EXPECT_EQ(spelling(root()), "=");
    EXPECT_EQ(node(root()).second, a) << "the target sits in second";
    // An assignment keeps its value in first, the opposite of "-", where first is the left
    // operand; the inner assignment is therefore found there.
    const Ref inner = node(root()).first;
    EXPECT_EQ(spelling(inner), "=");
    EXPECT_EQ(node(inner).first, Ref::whole(1));
    EXPECT_EQ(node(inner).second, b);
}

TEST_F(ParserTest, OperandsTakeNoNode)
{
    struct Row {
        const char* text;
        std::size_t nodes;
        std::size_t literals;
    };
    // Nodes count operators and literals count stored numbers. "1.5 + 2.5 + 1.5" has two operators
    // and three literals, as the repeated 1.5 is not shared. In "sin() + x" both the empty
    // argument and the variable are plain references, so only the function and the sum take nodes.
    const Row rows[] = {
        {"((((7))))", 0, 0}, // brackets build nothing
        {"7", 0, 0},
        {"2*(3+4)", 2, 0},
        {"0.5 + 1073741821", 1, 1}, // the largest whole number a reference holds
        {"0.5 + 1073741822", 1, 2},
        {"1.0 + 007 + 1e3", 2, 2}, // only digits alone are held in the reference
        {"1.5 + 2.5 + 1.5", 2, 3},
        {"sin() + x", 2, 0},
    };
    for (const Row& r : rows) {
        ASSERT_TRUE(engine.parse(r.text)) << r.text;
        EXPECT_EQ(engine.compiled().nodes.size(), r.nodes) << r.text;
        EXPECT_EQ(engine.compiled().literals.size(), r.literals) << r.text;
    }
    // Even without a node the empty brackets compile to a root of their own, distinct from the
    // none of a failed parse.
    ASSERT_TRUE(engine.parse("()"));
    EXPECT_EQ(root(), Ref::emptyArgument());
}

TEST_F(ParserTest, FailedParseLeavesNoRoot)
{
    // A good parse comes first so that there is an old root to clear; if it survived, the
    // evaluation below would give 2.
    ASSERT_TRUE(engine.parse("1+1"));
    EXPECT_NE(root(), Ref::none());
    EXPECT_FALSE(engine.parse("1+"));
    EXPECT_EQ(root(), Ref::none());
    EXPECT_EQ(engine.evaluate(), 0) << "nothing to evaluate: the stack's fill value";
}

TEST_F(ParserTest, ConstantsAreInEveryEngine)
{
    for (const language::Constant& c : language::constants) {
        ASSERT_NE(engine.find(c.name), nullptr) << c.name;
        EXPECT_TRUE(engine.find(c.name)->isConstant) << c.name;
    }
}

} // namespace
} // namespace numora::testing
