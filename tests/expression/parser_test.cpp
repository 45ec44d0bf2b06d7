// The parser framework: binding powers, tree shapes and the post-order walk.
#include "engine_fixture.h"

#include "util/error.h"

#include <vector>

namespace numora::testing {
namespace {

TEST(Precedence, LevelsGiveStackAndInputPowers)
{
    struct Row {
        int level;
        int stack, input;
    };
    const Row rows[] = {{0, 0, 0},     {1, 255, 0},   {-1, 0, 255},   {12, 26, 25},  {-3, 7, 8},
                        {63, 128, 127}, {-64, 129, 130}, {4, 10, 9},   {-2, 5, 6}};
    for (const Row& r : rows) {
        Precedence p = setPrecedence(static_cast<int8_t>(r.level));
        EXPECT_EQ(p.stack, r.stack) << "level " << r.level;
        EXPECT_EQ(p.input, r.input) << "level " << r.level;
    }
}

class ParserTest : public EngineTest {
protected:
    const Text& spelling(const Branch* node) { return static_cast<OPINFO*>(node->element)->text; }
    Real literal(const Branch* node) { return static_cast<Valiable*>(node->element)->value; }
};

TEST_F(ParserTest, EqualPowersReduceLeftAndAssignmentsNestRight)
{
    ASSERT_TRUE(engine.parse("1-2-3"));
    const Branch* root = engine.root;
    EXPECT_EQ(spelling(root), "-");
    EXPECT_EQ(literal(root->second), 3);
    EXPECT_EQ(spelling(root->first), "-");
    EXPECT_EQ(literal(root->first->first), 1);
    EXPECT_EQ(root->first->parent, root);

    ASSERT_TRUE(engine.parse("a = b = 1"));
    root = engine.root;
    EXPECT_EQ(spelling(root), "=");
    EXPECT_EQ(root->second->element, engine.state.symbols.at("a").get()); // the target sits in second
    EXPECT_EQ(spelling(root->first), "=");
    EXPECT_EQ(literal(root->first->first), 1);
    EXPECT_EQ(root->first->second->element, engine.state.symbols.at("b").get());
}

TEST_F(ParserTest, BracketsBuildNoNodes)
{
    ASSERT_TRUE(engine.parse("((((7))))"));
    EXPECT_EQ(engine.root->kind(), ElementKind::Literal);
    EXPECT_EQ(literal(engine.root), 7);
}

TEST_F(ParserTest, NextPendingWalksInPostOrder)
{
    ASSERT_TRUE(engine.parse("(1+2)*-3"));
    engine.clearVisits();
    std::vector<std::string> order;
    for (Branch* n = engine.nextPending(engine.root); n; n = engine.nextPending(n)) {
        if (n->kind() == ElementKind::Literal)
            order.push_back(std::to_string(static_cast<int>(literal(n))));
        else
            order.push_back(spelling(n));
    }
    EXPECT_EQ(order, (std::vector<std::string>{"1", "2", "+", "3", "-", "*"}));
    // Evaluating marks every node; clearVisits clears them all again.
    engine.evaluate();
    EXPECT_TRUE(engine.root->visited && engine.root->first->first->visited);
    engine.clearVisits();
    EXPECT_FALSE(engine.root->visited || engine.root->first->first->visited ||
                 engine.root->second->first->visited);
}

TEST_F(ParserTest, FailedParseLeavesNoRoot)
{
    ASSERT_TRUE(engine.parse("1+1"));
    EXPECT_NE(engine.root, nullptr);
    EXPECT_FALSE(engine.parse("1+"));
    EXPECT_EQ(engine.root, nullptr);
}

TEST_F(ParserTest, NodeShapeMustFitItsElement)
{
    ASSERT_TRUE(engine.parse("1+2"));
    Branch* leaf = engine.root->first;
    try {
        engine.makeNode(engine.root->element, leaf, nullptr); // a binary operator with one child
        FAIL() << "no assertion failure";
    } catch (const AssertionError& e) {
        EXPECT_EQ(e.module(), "simpleparser");
    }
}

TEST_F(ParserTest, MatchOperatorTakesTheFirstRegisteredFit)
{
    ParserTables& t = parserTables();
    struct Row {
        const char* text;
        list<OPINFO>* table;
        const char* matched; // nullptr: none
        const char* rest;
    };
    const Row rows[] = {
        {"**=2", &t.binaryOperators, "**=", "2"}, {"**2", &t.binaryOperators, "**", "2"},
        {"=2", &t.binaryOperators, "=", "2"},     {"==2", &t.binaryOperators, "==", "2"},
        {"?i", &t.binaryOperators, "?i", ""},     {"? i", &t.binaryOperators, "?", " i"},
        {"sinh", &t.prefixOperators, "sinh", ""}, {"sinus", &t.prefixOperators, "sin", "us"},
        {"log2x", &t.prefixOperators, "log2", "x"}, {"lrx", &t.postfixOperators, "lr", "x"},
        {"lqx", &t.postfixOperators, "l", "qx"},  {"x", &t.postfixOperators, nullptr, "x"},
    };
    for (const Row& r : rows) {
        std::string_view text = r.text;
        OPINFO* op = nullptr;
        bool matched = engine.matchOperator(text, *r.table, op);
        EXPECT_EQ(matched, r.matched != nullptr) << r.text;
        if (matched && r.matched) {
            EXPECT_EQ(op->text, r.matched) << r.text;
        }
        EXPECT_EQ(text, r.rest) << r.text;
    }
    std::string_view empty;
    OPINFO* op = nullptr;
    EXPECT_TRUE(engine.matchOperator(empty, t.binaryOperators, op));
    EXPECT_EQ(op, &t.terminator);
}

TEST_F(ParserTest, LanguageHasEveryRegistration)
{
    ParserTables& t = parserTables();
    EXPECT_EQ(t.binaryOperators.length(), 29);
    EXPECT_EQ(t.prefixOperators.length(), 34);
    EXPECT_EQ(t.postfixOperators.length(), 13);
    for (const char* name : {"false", "true", "pi", "exp", "inf", "nan"})
        EXPECT_TRUE(engine.state.symbols.at(name)->isConstant) << name;
    EXPECT_EQ(t.prefixOperators.back(), openingBracket);
    EXPECT_EQ(t.postfixOperators.back(), openingBracket->partner);
}

} // namespace
} // namespace numora::testing
