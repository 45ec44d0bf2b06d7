#include "expression/simpleparser.h"

#include "util/error.h"

#include <utility>

namespace numora {

namespace {

constexpr const char* module = "simpleparser";

// The chain of first operands that Branch::evaluate is walking, with the word each
// node's enter() returned. Shared by nested walks; each walk uses the part above the
// size it found.
std::vector<std::pair<Branch*, uint32_t>>& walkStack()
{
    static std::vector<std::pair<Branch*, uint32_t>> stack;
    return stack;
}

// Candidates of a shared table by first byte, in registration order, so a match tries
// only the operators that can fit instead of the whole table.
struct Candidate {
    OPINFO* op;
    const char* text;
    std::size_t length;
};

struct OperatorIndex {
    int count = -1;
    std::array<std::vector<Candidate>, 256> byFirstByte;

    void rebuild(list<OPINFO>& t)
    {
        count = t.length();
        for (auto& v : byFirstByte)
            v.clear();
        t.forEach([this](OPINFO*& op) {
            byFirstByte[static_cast<unsigned char>(op->text[0])].push_back(
                {op, op->text.data(), op->text.size()});
            return 0;
        });
    }
};

std::array<OperatorIndex, 3> operatorIndexes;

OperatorIndex* indexFor(const list<OPINFO>& candidates)
{
    ParserTables& t = parserTables();
    if (&candidates == &t.prefixOperators)
        return &operatorIndexes[0];
    if (&candidates == &t.postfixOperators)
        return &operatorIndexes[1];
    if (&candidates == &t.binaryOperators)
        return &operatorIndexes[2];
    return nullptr;
}

// The candidates for a first byte when the table's index is up to date, else none.
inline const std::vector<Candidate>* indexedCandidates(const list<OPINFO>& candidates,
                                                       unsigned char first)
{
    OperatorIndex* index = indexFor(candidates);
    if (!index || index->count != candidates.length())
        return nullptr;
    return &index->byFirstByte[first];
}

bool startsWith(std::string_view text, const Text& prefix)
{
    return prefix.size() <= text.size() && text.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

// ---------------------------------------------------------------- elements

Status BRINFO::evaluate(Branch&) { return 0; }
Status BRINFO::assign(Branch&) { return 1; }

Precedence setPrecedence(int8_t level)
{
    if (level == 0)
        return {0, 0};
    if (level == 1)
        return {255, 0};
    if (level == -1)
        return {0, 255};
    int n = level;
    if (n > 0)
        return {static_cast<uint8_t>((2 * n + 2) & 0xFF), static_cast<uint8_t>((2 * n + 1) & 0xFF)};
    return {static_cast<uint8_t>((2 * -n + 1) & 0xFF), static_cast<uint8_t>((2 * -n + 2) & 0xFF)};
}

OPINFO::OPINFO(int8_t operandCount, Text spelling, int8_t precedence)
    : BRINFO(ElementKind::Operator, operandCount), text(std::move(spelling))
{
    Precedence p = setPrecedence(precedence);
    stackPrecedence = p.stack;
    inputPrecedence = p.input;
}

OPINFO::OPINFO() : BRINFO(ElementKind::Terminator, 2) {}

Status OPINFO::evaluate(Branch& node)
{
    uint32_t mark = enter(node);
    Status s = node.first ? node.first->evaluate() : 0;
    return leave(node, s, mark);
}

bool OPINFO::descends(const Branch& node) const { return node.first != nullptr; }
uint32_t OPINFO::enter(Branch&) { return 0; }
Status OPINFO::leave(Branch&, Status firstStatus, uint32_t) { return firstStatus; }

// ---------------------------------------------------------------- tree nodes

Branch::Branch(BRINFO* of, CSimpleParser* madeBy) : element(of), owner(madeBy)
{
    checkShape();
}

Branch::Branch(BRINFO* of, Branch* firstChild, Branch* secondChild, CSimpleParser* madeBy)
    : element(of), first(firstChild), second(secondChild), owner(madeBy)
{
    checkShape();
    if (first) {
        first->parent = this;
        bool repeats = element->kind == ElementKind::Operator &&
                       static_cast<OPINFO*>(element)->repeats;
        nesting = first->nesting + (repeats ? 1 : 0);
    }
    if (second) {
        second->parent = this;
        nesting = std::max(nesting, second->nesting + 1);
    }
}

[[gnu::noinline]] void Branch::shapeDoesNotFit() const
{
    throw AssertionError(module, "node shape does not fit its element");
}

Status Branch::evaluate()
{
    if (element->kind != ElementKind::Operator) {
        Status status = element->evaluate(*this);
        visited = true;
        return status;
    }
    auto& walk = walkStack();
    const std::size_t base = walk.size();
    struct Restore {
        std::vector<std::pair<Branch*, uint32_t>>& walk;
        std::size_t base;
        ~Restore() { walk.resize(base); }
    } restore{walk, base};

    Branch* node = this;
    while (node->element->kind == ElementKind::Operator) {
        auto* op = static_cast<OPINFO*>(node->element);
        if (!op->descends(*node))
            break;
        uint32_t mark = op->enter(*node);
        walk.emplace_back(node, mark);
        node = node->first;
    }
    Status status = node->element->evaluate(*node);
    node->visited = true;
    while (walk.size() > base) {
        auto [up, mark] = walk.back();
        walk.pop_back();
        status = static_cast<OPINFO*>(up->element)->leave(*up, status, mark);
        up->visited = true;
    }
    return status;
}

Status Branch::assign()
{
    Status status = element->assign(*this);
    visited = true;
    return status;
}

void Branch::clearVisited()
{
    // Pre-order walk along the parent links; no recursion, so any depth is fine.
    Branch* node = this;
    for (;;) {
        node->visited = false;
        if (node->first) {
            node = node->first;
            continue;
        }
        if (node->second) {
            node = node->second;
            continue;
        }
        for (;;) {
            if (node == this)
                return;
            Branch* up = node->parent;
            if (node == up->first && up->second) {
                node = up->second;
                break;
            }
            node = up;
        }
    }
}

// ---------------------------------------------------------------- shared tables

ParserTables sharedParserTables;

OPINFO* registerUnaryOperator(std::unique_ptr<OPINFO> op)
{
    ParserTables& t = parserTables();
    OPINFO* raw = op.get();
    t.registered.push_back(std::move(op));
    (raw->isRightAssociative() ? t.prefixOperators : t.postfixOperators).pushBack(raw);
    return raw;
}

OPINFO* registerBinaryOperator(std::unique_ptr<OPINFO> op)
{
    ParserTables& t = parserTables();
    OPINFO* raw = op.get();
    t.registered.push_back(std::move(op));
    t.binaryOperators.pushBack(raw);
    return raw;
}

// ---------------------------------------------------------------- the parser

Branch* CSimpleParser::makeLeaf(BRINFO* element) { return nodes_.make(element, this); }

Branch* CSimpleParser::makeNode(BRINFO* element, Branch* first, Branch* second)
{
    return nodes_.make(element, first, second, this);
}

bool CSimpleParser::matchOperand(std::string_view&, BRINFO*& element)
{
    element = nullptr;
    return false;
}

namespace {

// A table without an index is walked in registration order; a shared table whose index
// is out of date gets it rebuilt first.
[[gnu::noinline, gnu::cold]] bool matchSlowly(std::string_view& text, list<OPINFO>& candidates,
                                              OPINFO*& op)
{
    if (OperatorIndex* index = indexFor(candidates))
        index->rebuild(candidates);
    return candidates.forEach([&](OPINFO*& candidate) {
        if (!startsWith(text, candidate->text))
            return 0;
        text.remove_prefix(candidate->text.size());
        op = candidate;
        return 1;
    }) != 0;
}

} // namespace

bool CSimpleParser::matchOperator(std::string_view& text, list<OPINFO>& candidates, OPINFO*& op)
{
    op = nullptr;
    if (text.empty()) {
        op = &parserTables().terminator;
        return true;
    }
    const auto* indexed = indexedCandidates(candidates, static_cast<unsigned char>(text[0]));
    if (!indexed) [[unlikely]]
        return matchSlowly(text, candidates, op);
    const char* at = text.data();
    const std::size_t size = text.size();
    for (const Candidate* c = indexed->data(), *end = c + indexed->size(); c != end; ++c) {
        const std::size_t length = c->length;
        if (length > size)
            continue;
        std::size_t i = 1; // the first byte is known to fit
        while (i < length && at[i] == c->text[i])
            ++i;
        if (i == length) {
            text.remove_prefix(length);
            op = c->op;
            return true;
        }
    }
    return false;
}

bool CSimpleParser::parse(const Text& source)
{
    root = nullptr;
    nodes_.reset();
    ParserTables& t = parserTables();
    t.operandStack.clear();
    t.operatorStack.clear();
    t.operatorStack.pushBack(&t.terminator);

    std::string_view text(source);
    for (;;) {
        for (;;) {
            Shift s = readOperator(text, t.prefixOperators);
            if (s == Shift::NoMatch)
                break;
            if (s == Shift::Failed)
                return false;
        }
        if (!readOperand(text))
            return false;
        for (;;) {
            Shift s = readOperator(text, t.postfixOperators);
            if (s == Shift::NoMatch)
                break;
            if (s == Shift::Failed)
                return finish(text);
        }
        if (readOperator(text, t.binaryOperators) == Shift::Failed)
            return false;
    }
}

static void skipBlanks(std::string_view& text)
{
    std::size_t i = 0;
    while (i < text.size() && isBlank(static_cast<unsigned char>(text[i])))
        ++i;
    text.remove_prefix(i);
}

// The steps of parse's loop are inlined into it: calls per token cost more than the
// steps themselves.
[[gnu::always_inline]] inline CSimpleParser::Shift
CSimpleParser::readOperator(std::string_view& text, list<OPINFO>& candidates)
{
    skipBlanks(text);
    OPINFO* op = nullptr;
    if (!matchOperator(text, candidates, op))
        return Shift::NoMatch;
    return shiftOperator(op) ? Shift::Shifted : Shift::Failed;
}

[[gnu::always_inline]] inline bool CSimpleParser::readOperand(std::string_view& text)
{
    skipBlanks(text);
    if (text.empty())
        return false;
    BRINFO* element = nullptr;
    if (!matchOperand(text, element) || !element)
        return false;
    parserTables().operandStack.pushBack(makeLeaf(element));
    return true;
}

[[gnu::always_inline]] inline bool CSimpleParser::shiftOperator(OPINFO* op)
{
    ParserTables& t = parserTables();
    for (;;) {
        OPINFO* top = t.operatorStack.back();
        if (!top)
            return false;
        if (top->stackPrecedence < op->inputPrecedence) {
            t.operatorStack.pushBack(op);
            return true;
        }
        t.operatorStack.popBack();
        if (top->kind == ElementKind::Terminator)
            return false;
        require(top->kind == ElementKind::Operator, module, "operand on the operator stack");
        if (top->partner && top->partner != op)
            return false;
        if (!top->buildsNode())
            return true;
        if (!reduce(top))
            return false;
    }
}

inline bool CSimpleParser::reduce(OPINFO* op)
{
    ParserTables& t = parserTables();
    if (t.operandStack.length() < op->arity)
        return false;
    Branch* node;
    if (op->arity == 2) {
        Branch* right = t.operandStack.popBack();
        Branch* left = t.operandStack.popBack();
        node = op->isRightAssociative() ? makeNode(op, right, left) : makeNode(op, left, right);
    } else if (op->arity == 1) {
        node = makeNode(op, t.operandStack.popBack(), nullptr);
    } else {
        node = makeNode(op, nullptr, nullptr);
    }
    if (node->nesting > maxNesting)
        return false; // too deeply nested to evaluate safely: the text does not compile
    t.operandStack.pushBack(node);
    return true;
}

bool CSimpleParser::finish(std::string_view text)
{
    ParserTables& t = parserTables();
    if (!text.empty() || t.operandStack.length() != 1 || !t.operatorStack.empty())
        return false;
    root = t.operandStack.popBack();
    return true;
}

void CSimpleParser::clearVisits()
{
    if (root)
        root->clearVisited();
}

Status CSimpleParser::evaluateRoot() { return root ? root->evaluate() : 0; }

Branch* CSimpleParser::nextPending(Branch* node)
{
    while (node) {
        if (node->first && !node->first->visited) {
            node = node->first;
            continue;
        }
        if (node->second && !node->second->visited) {
            node = node->second;
            continue;
        }
        if (node->visited) {
            node = node->parent;
            continue;
        }
        node->visited = true;
        return node;
    }
    return nullptr;
}

} // namespace numora
