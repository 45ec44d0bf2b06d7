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
#include <utility>
#include <vector>

namespace numora::old {

class Branch;
class CSimpleParser;
class FlatTree;

using Status = int32_t;

// The work left to the evaluation under way, in steps: every operator a walk evaluates
// takes one (its operands come with it), and elements whose own work is costly take more. It is counted down without a
// check; the elements that repeat compare it with zero, and count only their own steps
// (a text without loops, whose work its length bounds, is never stopped by it). Set by
// the engine before it evaluates.
extern int64_t stepsLeft;

enum class ElementKind : uint8_t { Terminator = 0, Literal = 1, Operator = 2 };

// Base record of every parse element.
class BRINFO {
public:
    BRINFO(ElementKind elementKind, int8_t elementArity) : kind(elementKind), arity(elementArity) {}
    virtual ~BRINFO() = default;

    virtual Status evaluate(Branch& node);
    virtual Status assign(Branch& node);
    // The same for a node of a flat tree, what a long line compiles to (FlatTree below).
    virtual Status evaluateFlat(FlatTree& tree, uint32_t node);
    virtual Status assignFlat(FlatTree& tree, uint32_t node);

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
    // The same steps for a node of a flat tree.
    Status evaluateFlat(FlatTree& tree, uint32_t node) override;
    virtual bool descendsFlat(const FlatTree& tree, uint32_t node) const;
    virtual uint32_t enterFlat(FlatTree& tree, uint32_t node);
    virtual Status leaveFlat(FlatTree& tree, uint32_t node, Status firstStatus, uint32_t mark);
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
    CSimpleParser* owner;
    // Evaluation recursion this subtree needs: one level per second operand and per
    // repeated first operand; chains of first operands are walked in a loop.
    uint32_t nesting = 0;
    bool visited = false;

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
    // Drops the object made last.
    void dropLast() { current_->pop_back(); }
    void reset()
    {
        for (auto& c : chunks_)
            c.clear();
        chunk_ = 0;
        current_ = chunks_.empty() ? nullptr : &chunks_[0];
    }
    // Drops every object and keeps the storage of an ordinary parse only (the first
    // chunks); what a long text grew is given back. True when something was.
    bool releaseSurplus()
    {
        reset();
        if (chunks_.size() <= keptChunks)
            return false;
        chunks_.resize(keptChunks);
        chunks_.shrink_to_fit();
        current_ = chunks_.empty() ? nullptr : &chunks_[0];
        return true;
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

    static constexpr std::size_t keptChunks = 2; // 64 and 128 objects

    std::vector<std::vector<T>> chunks_;
    std::size_t chunk_ = 0;
    std::vector<T>* current_ = nullptr;
};

// A compiled expression laid out in arrays: what a long line compiles to. It is the tree
// Branch nodes would form, with the same element for every node, in a fraction of the
// memory and without an allocation per node; the elements evaluate it by the same steps
// (their ...Flat operations). Elements are kept once in a table (met again soon after,
// as the "+" and the 1s of a long sum are, they take no new entry) and named by their
// place in it. A reference names an operator node by its index, or, with leafBit set, an
// operand by its element: operands take no node.
class FlatTree {
public:
    static constexpr uint32_t none = UINT32_MAX;
    static constexpr uint32_t leafBit = uint32_t{1} << 31;
    // Indices stay below this, so that the parser and the walk can mark a reference in
    // the bit below leafBit.
    static constexpr uint32_t maxNodes = uint32_t{1} << 30;

    struct Node {
        uint32_t element;
        uint32_t first;
        uint32_t second;
    };

    static bool isLeaf(uint32_t ref) { return (ref & leafBit) != 0; }
    BRINFO* element(uint32_t ref) const
    {
        return elements_[isLeaf(ref) ? ref & ~leafBit : nodes_[ref].element];
    }
    uint32_t first(uint32_t ref) const { return nodes_[ref].first; }
    uint32_t second(uint32_t ref) const { return nodes_[ref].second; }
    bool hasFirst(uint32_t ref) const { return !isLeaf(ref) && nodes_[ref].first != none; }
    std::size_t nodeCount() const { return nodes_.size(); }

    // Evaluates the subtree at ref: chains of first operands in a loop, as Branch does.
    Status evaluate(uint32_t ref);
    Status assign(uint32_t ref) { return element(ref)->assignFlat(*this, ref); }

    void clear();
    void reserve(std::size_t nodes) { nodes_.reserve(nodes); }
    uint32_t add(BRINFO* element, uint32_t first, uint32_t second)
    {
        nodes_.push_back({place(element), first, second});
        return static_cast<uint32_t>(nodes_.size() - 1);
    }
    uint32_t leaf(BRINFO* element) { return place(element) | leafBit; }
    // Gives the storage back; true when there was any.
    bool release();

    // The stack of the chain walk in evaluate. The parser, which is done before any
    // evaluation begins, keeps its operands on it: memory taken once serves both.
    std::vector<uint32_t>& walkStack() { return walk_; }

    uint32_t root = none;

private:
    uint32_t place(BRINFO* element);

    struct RecentElement {
        BRINFO* element;
        uint32_t index;
    };
    using RecentElements = std::array<RecentElement, 256>;

    std::vector<Node> nodes_;
    std::vector<BRINFO*> elements_;
    // Made by the first clear, for a long line; held apart so that the parser, which
    // holds the tree, stays small.
    std::unique_ptr<RecentElements> recentElements_;
    std::vector<uint32_t> walk_;
    std::vector<uint32_t> marks_;
};

// An operator of a table whose text begins with a given byte.
struct OperatorCandidate {
    OPINFO* op;
    const char* text;
    std::size_t length;
};

// The language's operator tables, one set for the whole process and shared by every
// parser. Operators are registered while the language is set up; complete() ends that, and
// from then on the tables never change. Nothing in here changes while texts are parsed:
// the working stacks belong to each parser.
class ParserTables {
public:
    list<OPINFO> prefixOperators;
    list<OPINFO> postfixOperators;
    list<OPINFO> binaryOperators;
    OPINFO terminator;
    std::vector<std::unique_ptr<OPINFO>> registered; // keeps the operators alive

    // Ends registration and builds each table's index by first byte. Registering an
    // operator afterwards is a programming error.
    void complete();
    bool isComplete() const { return complete_; }

    // The operators of one of the three tables whose text begins with the byte first, in
    // registration order; none for any other list, and before the tables are complete.
    const std::vector<OperatorCandidate>* candidates(const list<OPINFO>& table,
                                                     unsigned char first) const
    {
        if (!complete_)
            return nullptr;
        if (&table == &prefixOperators)
            return &index_[0][first];
        if (&table == &postfixOperators)
            return &index_[1][first];
        if (&table == &binaryOperators)
            return &index_[2][first];
        return nullptr;
    }

private:
    using ByFirstByte = std::array<std::vector<OperatorCandidate>, 256>;
    std::array<ByFirstByte, 3> index_;
    bool complete_ = false;
};
// Made before main runs (no other static object uses it while being made), so reaching
// it on the parser's hot path costs no guard.
extern ParserTables sharedParserTables;
inline ParserTables& parserTables() { return sharedParserTables; }

OPINFO* registerUnaryOperator(std::unique_ptr<OPINFO> op);
OPINFO* registerBinaryOperator(std::unique_ptr<OPINFO> op);

// Deepest evaluation recursion a compiled expression may need. Each level costs a few
// hundred bytes of machine stack, so this keeps evaluation far inside a 1 MB stack.
constexpr uint32_t maxNesting = 1000;

// Texts of at least this many bytes compile to a FlatTree; root is then a single leaf
// that stands for it. Shorter ones compile to Branch nodes.
constexpr std::size_t flatTreeFrom = 4096;

// Whether a text of this many bytes compiles to a FlatTree. Every operator node takes at
// least one byte of the text, so a tree never has more nodes than the text has bytes.
constexpr bool compilesFlat(std::size_t bytes)
{
    return bytes >= flatTreeFrom && bytes < FlatTree::maxNodes;
}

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

    // Drops the tree and gives back what a long text made the parser's stores and the
    // evaluation's stacks grow to; ordinary texts keep their storage. Call it once the
    // result is used; root is none afterwards. True when memory was given back.
    virtual bool releaseSurplus();

    Branch* root = nullptr;

protected:
    // The operator on top of the parse's operator stack, or none.
    OPINFO* pendingOperator() const;
    // Whether the parse under way, or the last one, builds a FlatTree.
    bool parsingFlat() const { return parsingFlat_; }
    const FlatTree& flatTree() const { return flat_; }

    // The working stacks of a parse that builds Branch nodes; their backs are the tops.
    // Cleared by the node-keeping clear, so after the first few parses pushes allocate
    // nothing.
    list<OPINFO> operatorStack;
    list<Branch> operandStack;

private:
    struct TreeForm;
    struct FlatForm;
    friend struct TreeForm;
    friend struct FlatForm;
    friend class Branch;
    template <class Form> bool parseInto(std::string_view text);

    // The single leaf that stands for a FlatTree: evaluating it evaluates the tree.
    class FlatRoot final : public LITINFO {
    public:
        explicit FlatRoot(FlatTree& flat) : tree(flat) {}
        Status evaluate(Branch& node) override;
        FlatTree& tree;
    };
    // The flat form's operator stack holds runs of one operator: a long comma list is one
    // run, not a million entries.
    struct OperatorRun {
        OPINFO* op;
        std::size_t count;
    };

    ParseStore<Branch> nodes_;
    FlatTree flat_;
    FlatRoot flatRoot_{flat_};
    std::vector<OperatorRun> flatOperators_;
    // Pending operands by reference, on the tree's walk stack. Most are leaves, whose
    // nesting is 0; an operand whose nesting is not is marked (in the bit below
    // FlatTree::leafBit) and has its nesting on the second stack.
    std::vector<uint32_t>& flatOperands_ = flat_.walkStack();
    std::vector<uint32_t> flatNestings_;
    // The chain of first operands that Branch::evaluate is walking, with the word each
    // node's enter() returned. Nested walks share it; each uses the part above the size it
    // found.
    std::vector<std::pair<Branch*, uint32_t>> walk_;
    bool parsingFlat_ = false;
};

// Blanks between tokens: bytes 9 to 13 and 32.
inline bool isBlank(unsigned char c) { return c == ' ' || (c >= 9 && c <= 13); }

} // namespace numora::old
