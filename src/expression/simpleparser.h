// Operator-precedence parser framework.
//
// It turns one line of text into an expression tree. It knows parse elements (operands
// and operators), three tables of registered operators, two working stacks and the tree
// nodes it builds; it knows nothing about numbers. A derived parser supplies the operand
// recogniser; derived element classes give the elements their meaning.
#pragma once

#include "util/list.h"
#include "util/types.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace numora {

class Branch;
class CSimpleParser;

using Status = int32_t;

enum class ElementKind : uint8_t { Terminator = 0, Literal = 1, Operator = 2 };

// Base record of every parse element.
class BRINFO {
public:
    BRINFO(ElementKind elementKind, int8_t elementArity) : kind(elementKind), arity(elementArity) {}
    virtual ~BRINFO() = default;

    virtual Status evaluate(Branch& node);
    virtual Status assign(Branch& node);

    ElementKind kind;
    int8_t arity;
};

// An operand element. A plain LITINFO evaluates to nothing with status 0.
class LITINFO : public BRINFO {
public:
    LITINFO() : BRINFO(ElementKind::Literal, 0) {}
};

// An operator element.
class OPINFO : public BRINFO {
public:
    OPINFO(int8_t operandCount, Text spelling, int8_t precedence);
    OPINFO(); // the terminator

    virtual bool isRightAssociative() const { return stackPrecedence < inputPrecedence; }
    virtual bool buildsNode() const { return true; }

    // Evaluation is split where the first operand is evaluated: enter() runs before it,
    // leave() after it with its status. Branch::evaluate walks a chain of first operands
    // (a long sum, a comma list, a run of prefix operators) in a loop instead of one
    // recursion per level; evaluate() below is the same thing for a single node.
    Status evaluate(Branch& node) override;
    virtual bool descends(const Branch& node) const;
    virtual uint32_t enter(Branch& node);
    virtual Status leave(Branch& node, Status firstStatus, uint32_t mark);
    Text text;
    uint8_t stackPrecedence = 0;
    uint8_t inputPrecedence = 0;
    OPINFO* partner = nullptr;
    // True for operators that may evaluate their first operand again (loops); the parser
    // counts that as one more level of nesting.
    bool repeats = false;
};

// The two binding powers of a signed level.
struct Precedence {
    uint8_t stack;
    uint8_t input;
};
Precedence setPrecedence(int8_t level);

// A node of the expression tree. Nodes live in their parser's node store until the next
// parse begins, so dropping a tree of any depth is free and never recursive.
class Branch final {
public:
    Branch(BRINFO* of, CSimpleParser* madeBy);
    Branch(BRINFO* of, Branch* firstChild, Branch* secondChild, CSimpleParser* madeBy);

    ElementKind kind() const { return element->kind; }
    Status evaluate();
    Status assign();
    void clearVisited();

    BRINFO* element;
    Branch* first = nullptr;
    Branch* second = nullptr;
    Branch* parent = nullptr;
    bool visited = false;
    CSimpleParser* owner;
    // Evaluation recursion this subtree needs: one level per second operand and per
    // repeated first operand; chains of first operands are walked in a loop.
    uint32_t nesting = 0;

private:
    void checkShape() const
    {
        int expected = element ? element->arity : -1;
        int children = (first ? 1 : 0) + (second ? 1 : 0);
        if (expected != children || (second && !first))
            shapeDoesNotFit();
    }
    [[noreturn]] void shapeDoesNotFit() const;
};

// Objects made for one parse and dropped together when the next begins. Storage is kept,
// so after the first few parses making an object allocates nothing.
template <class T> class ParseStore {
public:
    template <class... Args> T* make(Args&&... args)
    {
        if (!current_ || current_->size() == current_->capacity()) [[unlikely]]
            nextChunk();
        return &current_->emplace_back(std::forward<Args>(args)...);
    }
    void reset()
    {
        for (auto& c : chunks_)
            c.clear();
        chunk_ = 0;
        current_ = chunks_.empty() ? nullptr : &chunks_[0];
    }

private:
    [[gnu::noinline]] void nextChunk()
    {
        if (current_)
            ++chunk_;
        while (chunk_ < chunks_.size() && chunks_[chunk_].size() == chunks_[chunk_].capacity())
            ++chunk_;
        if (chunk_ == chunks_.size()) {
            std::vector<T> fresh;
            fresh.reserve(std::size_t{64} << std::min<std::size_t>(chunks_.size(), 14));
            chunks_.push_back(std::move(fresh)); // moving keeps every chunk's storage in place
        }
        current_ = &chunks_[chunk_];
    }

    std::vector<std::vector<T>> chunks_;
    std::size_t chunk_ = 0;
    std::vector<T>* current_ = nullptr;
};

// The process-wide operator tables and working stacks shared by every parser.
struct ParserTables {
    list<OPINFO> prefixOperators;
    list<OPINFO> postfixOperators;
    list<OPINFO> binaryOperators;
    list<OPINFO> operatorStack;
    list<Branch> operandStack;
    OPINFO terminator;
    std::vector<std::unique_ptr<OPINFO>> registered; // keeps the operators alive
};
// One set for the whole process, made before main runs (no other static object uses it
// while being made), so reaching it on the parser's hot path costs no guard.
extern ParserTables sharedParserTables;
inline ParserTables& parserTables() { return sharedParserTables; }

OPINFO* registerUnaryOperator(std::unique_ptr<OPINFO> op);
OPINFO* registerBinaryOperator(std::unique_ptr<OPINFO> op);

// Deepest evaluation recursion a compiled expression may need. Each level costs a few
// hundred bytes of machine stack, so this keeps evaluation far inside a 1 MB stack.
constexpr uint32_t maxNesting = 1000;

class CSimpleParser {
public:
    CSimpleParser() = default;
    CSimpleParser(const CSimpleParser&) = delete;
    CSimpleParser& operator=(const CSimpleParser&) = delete;
    virtual ~CSimpleParser() = default;

    virtual Branch* makeLeaf(BRINFO* element);
    virtual Branch* makeNode(BRINFO* element, Branch* first, Branch* second);
    virtual bool matchOperand(std::string_view& text, BRINFO*& element);
    virtual bool matchOperator(std::string_view& text, list<OPINFO>& candidates, OPINFO*& op);
    virtual bool parse(const Text& text);
    virtual void clearVisits();
    virtual Status evaluateRoot();
    virtual Branch* nextPending(Branch* node);

    Branch* root = nullptr;

private:
    enum class Shift { NoMatch, Shifted, Failed };
    Shift readOperator(std::string_view& text, list<OPINFO>& candidates);
    bool readOperand(std::string_view& text);
    bool shiftOperator(OPINFO* op);
    bool reduce(OPINFO* op);
    bool finish(std::string_view text);

    ParseStore<Branch> nodes_;
};

// Blanks between tokens: bytes 9 to 13 and 32.
inline bool isBlank(unsigned char c) { return c == ' ' || (c >= 9 && c <= 13); }

} // namespace numora
