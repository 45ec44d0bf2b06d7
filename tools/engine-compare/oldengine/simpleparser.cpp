/*
 * Parses expressions by operator precedence and evaluates the result. parse chooses between two
 * forms: Branch nodes linked by pointers, or a compact FlatTree of indices for texts that
 * compilesFlat accepts; parseInto runs the same algorithm for both through the steps of TreeForm
 * or FlatForm. Operators wait on a stack until one that binds less tightly arrives, and are then
 * reduced to nodes over the pending operands. Evaluation follows the chain of first operands with
 * a loop and recurses for the others, which is why nesting is counted and limited. Registration
 * fills shared tables, which must be completed before they are indexed.
 */
#include "oldengine/simpleparser.h"

#include "util/error.h"

#include <utility>

namespace numora::old {

namespace {

constexpr const char* module = "simpleparser";

// FlatTree::evaluate keeps its chain leaner, because a long line's chain can be millions
// of nodes deep: one word per node, whose top bit (never a leaf's here) says that its
// enter word, when not 0, is on a second stack.
constexpr uint32_t markedNode = uint32_t{1} << 31;
// A pending operand whose nesting is on the parser's nesting stack.
constexpr uint32_t nestedOperand = uint32_t{1} << 30;

// Stacks above this many bytes are given back by releaseSurplus.
constexpr std::size_t keptStackBytes = 64 * 1024;

template <class T> bool releaseLarge(std::vector<T>& v)
{
    if (v.capacity() * sizeof(T) <= keptStackBytes)
        return false;
    // Swapping with an empty vector surely gives the memory back, whereas clear would keep the
    // capacity.
    std::vector<T>().swap(v);
    return true;
}

bool startsWith(std::string_view text, const Text& prefix)
{
    return prefix.size() <= text.size() && text.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

// Budget of evaluation steps, shared by both tree forms. The walks charge one step for each
// operator they enter, and costly operators subtract more themselves, so the value can fall below
// zero.
int64_t stepsLeft = 0;

// ---------------------------------------------------------------- elements

Status BRINFO::evaluate(Branch&) { return 0; }
Status BRINFO::assign(Branch&) { return 1; }
Status BRINFO::evaluateFlat(FlatTree&, uint32_t) { return 0; }
Status BRINFO::assignFlat(FlatTree&, uint32_t) { return 1; }

// Gives a level two neighbouring numbers, and their order decides the grouping. Level 12 has 26 on
// the stack and 25 for input, so a second minus reduces the first: (a - b) - c. Level 13 has input
// 27, which is above 26, so a * waits on top of a +. Level -3 has 7 and 8, so an equal operator is
// stacked and groups to the right. Levels beyond 126 in size would wrap in the 8-bit mask.
Precedence setPrecedence(int8_t level)
{
    if (level == 0)
        return {0, 0};
    // A closing bracket comes in with 0, below nothing on the stack, so it reduces back to its
    // opener and is not pushed itself. An opening bracket comes in with 255, goes on top of the
    // waiting operators and then holds its place with 0 until a 0 arrives.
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

// Does enter, first operand and leave by recursion. Branch::evaluate performs the same three steps
// in a loop for operators that descend, and calls evaluate on the operator where its walk down
// stops.
Status OPINFO::evaluate(Branch& node)
{
    uint32_t mark = enter(node);
    Status s = node.first ? node.first->evaluate() : 0;
    return leave(node, s, mark);
}

// Tells the walk whether it may go down to the first operand itself. An operator that must steer
// that evaluation returns false and is then evaluated as a whole.
bool OPINFO::descends(const Branch& node) const { return node.first != nullptr; }
// The returned mark is kept during the evaluation of the first operand and handed to leave; the
// flat walk stores a mark of 0 without an extra word.
uint32_t OPINFO::enter(Branch&) { return 0; }
Status OPINFO::leave(Branch&, Status firstStatus, uint32_t) { return firstStatus; }

Status OPINFO::evaluateFlat(FlatTree& tree, uint32_t node)
{
    uint32_t mark = enterFlat(tree, node);
    Status s = tree.hasFirst(node) ? tree.evaluate(tree.first(node)) : 0;
    return leaveFlat(tree, node, s, mark);
}

bool OPINFO::descendsFlat(const FlatTree& tree, uint32_t node) const { return tree.hasFirst(node); }
uint32_t OPINFO::enterFlat(FlatTree&, uint32_t) { return 0; }
Status OPINFO::leaveFlat(FlatTree&, uint32_t, Status firstStatus, uint32_t) { return firstStatus; }

// ---------------------------------------------------------------- tree nodes

Branch::Branch(BRINFO* of, CSimpleParser* madeBy) : element(of), owner(madeBy)
{
    checkShape();
}

Branch::Branch(BRINFO* of, Branch* firstChild, Branch* secondChild, CSimpleParser* madeBy)
    : element(of), first(firstChild), second(secondChild), owner(madeBy)
{
    checkShape();
    // nesting counts recursion depth, not tree height. The first child is reached by the loop in
    // evaluate and adds nothing unless the operator repeats it; the second child adds one. So a +
    // b + c stays at 1 however long it grows, while a + (b + c) has 2.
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
    // The stack belongs to the parser and is shared with the evaluations started inside leave for
    // other operands. base marks where this call's entries begin; Restore cuts back to it when an
    // exception passes through, so the outer walk finds its own entries on top.
    auto& walk = owner->walk_;
    const std::size_t base = walk.size();
    struct Restore {
        std::vector<std::pair<Branch*, uint32_t>>& walk;
        std::size_t base;
        ~Restore() { walk.resize(base); }
    } restore{walk, base};

    Branch* node = this;
    // Walks down the first operands until a leaf or an operator that does not descend, which is
    // then evaluated directly.
    while (node->element->kind == ElementKind::Operator) {
        auto* op = static_cast<OPINFO*>(node->element);
        if (!op->descends(*node))
            break;
        uint32_t mark = op->enter(*node);
        walk.emplace_back(node, mark);
        node = node->first;
    }
    stepsLeft -= static_cast<int64_t>(walk.size() - base);
    Status status = node->element->evaluate(*node);
    node->visited = true;
    while (walk.size() > base) {
        // The entry is copied and popped before leave runs, because leave can evaluate another
        // operand on this same vector and move its storage.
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
        // Climbs until a parent is found whose first child is done and whose second is waiting.
        // Testing for this before going up keeps the walk inside the subtree, even when it has a
        // parent and siblings.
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

// ---------------------------------------------------------------- flat trees

Status FlatTree::evaluate(uint32_t ref)
{
    BRINFO* element = this->element(ref);
    if (element->kind != ElementKind::Operator)
        return element->evaluateFlat(*this, ref);
    auto& walk = walk_;
    auto& marks = marks_;
    // Both stacks are shared with nested evaluations, so both need their own base and both are cut
    // back on an exception.
    const std::size_t base = walk.size();
    const std::size_t markBase = marks.size();
    struct Restore {
        std::vector<uint32_t>& walk;
        std::vector<uint32_t>& marks;
        std::size_t base;
        std::size_t markBase;
        ~Restore()
        {
            walk.resize(base);
            marks.resize(markBase);
        }
    } restore{walk, marks, base, markBase};

    // Operators are nodes, never leaves.
    while (element->kind == ElementKind::Operator) {
        auto* op = static_cast<OPINFO*>(element);
        if (!op->descendsFlat(*this, ref))
            break;
        uint32_t mark = op->enterFlat(*this, ref);
        // The top bit of the entry records that a mark was stored. Marks come off in the reverse
        // order they went on, so no index to them is needed.
        if (mark != 0) {
            marks.push_back(mark);
            walk.push_back(ref | markedNode);
        } else {
            walk.push_back(ref);
        }
        ref = nodes_[ref].first;
        element = this->element(ref);
    }
    stepsLeft -= static_cast<int64_t>(walk.size() - base);
    Status status = element->evaluateFlat(*this, ref);
    while (walk.size() > base) {
        uint32_t up = walk.back();
        walk.pop_back();
        uint32_t mark = 0;
        if (up & markedNode) {
            up &= ~markedNode;
            mark = marks.back();
            marks.pop_back();
        }
        auto* op = static_cast<OPINFO*>(elements_[nodes_[up].element]);
        status = op->leaveFlat(*this, up, status, mark);
    }
    return status;
}

uint32_t FlatTree::place(BRINFO* element)
{
    auto bits = reinterpret_cast<std::uintptr_t>(element);
    // A table of 256 slots, chosen by address bits, remembers where recent elements were placed.
    // Elements that share a slot evict one another, so an element may be stored twice; both
    // indices lead to the same pointer. The table exists from clear until release.
    RecentElement& recent = (*recentElements_)[(bits >> 4 ^ bits >> 12) & 0xFF];
    if (recent.element == element)
        return recent.index;
    elements_.push_back(element);
    recent = {element, static_cast<uint32_t>(elements_.size() - 1)};
    return recent.index;
}

void FlatTree::clear()
{
    nodes_.clear();
    elements_.clear();
    if (!recentElements_)
        recentElements_ = std::make_unique<RecentElements>();
    // The remembered indices refer to the list just emptied and would point past its end if they
    // were kept.
    recentElements_->fill({nullptr, 0});
    walk_.clear();
    marks_.clear();
    root = none;
}

bool FlatTree::release()
{
    bool had = nodes_.capacity() != 0 || elements_.capacity() != 0 || walk_.capacity() != 0 ||
               recentElements_;
    root = none;
    recentElements_.reset();
    std::vector<Node>().swap(nodes_);
    std::vector<BRINFO*>().swap(elements_);
    std::vector<uint32_t>().swap(walk_);
    std::vector<uint32_t>().swap(marks_);
    return had;
}

// ---------------------------------------------------------------- shared tables

ParserTables sharedParserTables;

void ParserTables::complete()
{
    if (complete_)
        return;
    // index_[i] belongs to tables[i], with one bucket per first byte. forEach appends in
    // registration order, so the first candidate that fits is still the one registered first. The
    // candidates point into the operators' own texts, which must not change from here on.
    list<OPINFO>* tables[] = {&prefixOperators, &postfixOperators, &binaryOperators};
    for (std::size_t i = 0; i < index_.size(); ++i) {
        tables[i]->forEach([&](OPINFO*& op) {
            index_[i][static_cast<unsigned char>(op->text[0])].push_back(
                {op, op->text.data(), op->text.size()});
            return 0;
        });
    }
    complete_ = true;
}

namespace {

ParserTables& openTables()
{
    ParserTables& t = parserTables();
    require(!t.isComplete(), module, "operator registered after the language was complete");
    return t;
}

} // namespace

OPINFO* registerUnaryOperator(std::unique_ptr<OPINFO> op)
{
    ParserTables& t = openTables();
    // Taken before the move: registered owns the operator, while the lists hold plain pointers to
    // it.
    OPINFO* raw = op.get();
    t.registered.push_back(std::move(op));
    (raw->isRightAssociative() ? t.prefixOperators : t.postfixOperators).pushBack(raw);
    return raw;
}

OPINFO* registerBinaryOperator(std::unique_ptr<OPINFO> op)
{
    ParserTables& t = openTables();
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

// A list without an index (another list than the language's tables, or the tables while
// the language is being set up) is walked in registration order.
[[gnu::noinline, gnu::cold]] bool matchInOrder(std::string_view& text, list<OPINFO>& candidates,
                                               OPINFO*& op)
{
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
    // The end of the text matches in whichever table is asked, as the terminator. Its arrival
    // reduces the waiting operators as another operator would.
    if (text.empty()) {
        op = &parserTables().terminator;
        return true;
    }
    const auto* indexed =
        parserTables().candidates(candidates, static_cast<unsigned char>(text[0]));
    if (!indexed) [[unlikely]]
        return matchInOrder(text, candidates, op);
    const char* at = text.data();
    const std::size_t size = text.size();
    for (const OperatorCandidate* c = indexed->data(), *end = c + indexed->size(); c != end; ++c) {
        const std::size_t length = c->length;
        // Skipped rather than ended, since a shorter operator can follow: with only = left, == is
        // passed over and = still fits.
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

// The two forms a parse can build. Both keep the operand and operator stacks of the
// algorithm; the tree form in the parser's lists with Branch nodes, the flat form in
// vectors and a FlatTree. Each is a set of steps on the parser.
struct CSimpleParser::TreeForm {
    static OPINFO* topOperator(CSimpleParser& parser) { return parser.operatorStack.back(); }
    static void pushOperator(CSimpleParser& parser, OPINFO* op)
    {
        parser.operatorStack.pushBack(op);
    }
    static void popOperator(CSimpleParser& parser) { parser.operatorStack.popBack(); }
    static void pushLeaf(CSimpleParser& parser, BRINFO* element)
    {
        parser.operandStack.pushBack(parser.makeLeaf(element));
    }

    // Replaces the operands of op by one node. A missing operand, as in 1 +, fails here.
    static bool reduce(CSimpleParser& parser, OPINFO* op)
    {
        list<Branch>& operands = parser.operandStack;
        if (operands.length() < op->arity)
            return false;
        Branch* node;
        if (op->arity == 2) {
            // The right operand was pushed last and comes off first. For a right-associative
            // operator it becomes the first child, so a = b = c = 1 forms a chain of first
            // children that evaluation follows without recursion.
            Branch* right = operands.popBack();
            Branch* left = operands.popBack();
            node = op->isRightAssociative() ? parser.makeNode(op, right, left)
                                            : parser.makeNode(op, left, right);
        } else if (op->arity == 1) {
            node = parser.makeNode(op, operands.popBack(), nullptr);
        } else {
            node = parser.makeNode(op, nullptr, nullptr);
        }
        if (node->nesting > maxNesting)
            return false; // too deeply nested to evaluate safely: the text does not compile
        operands.pushBack(node);
        return true;
    }

    // Succeeds when nothing is left over: no text, no waiting operator and exactly one operand,
    // which becomes the root. An unclosed bracket leaves the terminator on the stack and fails
    // here.
    static bool finish(CSimpleParser& parser, std::string_view text)
    {
        if (!text.empty() || parser.operandStack.length() != 1 || !parser.operatorStack.empty())
            return false;
        parser.root = parser.operandStack.popBack();
        return true;
    }
};

struct CSimpleParser::FlatForm {
    static OPINFO* topOperator(CSimpleParser& parser)
    {
        return parser.flatOperators_.empty() ? nullptr : parser.flatOperators_.back().op;
    }
    static void pushOperator(CSimpleParser& parser, OPINFO* op)
    {
        // Equal operators in a row share one entry with a count, so ((((1 needs a single entry of
        // 4 for its brackets.
        auto& operators = parser.flatOperators_;
        if (!operators.empty() && operators.back().op == op)
            ++operators.back().count;
        else
            operators.push_back({op, 1});
    }
    static void popOperator(CSimpleParser& parser)
    {
        auto& operators = parser.flatOperators_;
        if (--operators.back().count == 0)
            operators.pop_back();
    }

    static void pushOperand(CSimpleParser& parser, uint32_t ref, uint32_t nesting)
    {
        // Operands without nesting, such as leaves, take one word. Others set bit 30 and put their
        // nesting on a second stack, so that bit must be free in a reference, and popOperand has
        // to take both parts off together.
        if (nesting == 0) {
            parser.flatOperands_.push_back(ref);
            return;
        }
        parser.flatNestings_.push_back(nesting);
        parser.flatOperands_.push_back(ref | nestedOperand);
    }
    // The reference of the top operand; its nesting in nesting.
    static uint32_t popOperand(CSimpleParser& parser, uint32_t& nesting)
    {
        uint32_t ref = parser.flatOperands_.back();
        parser.flatOperands_.pop_back();
        nesting = 0;
        if (ref & nestedOperand) {
            ref &= ~nestedOperand;
            nesting = parser.flatNestings_.back();
            parser.flatNestings_.pop_back();
        }
        return ref;
    }

    // Leaves and nodes take the shapes Branch checks, with the same error when one does
    // not fit.
    static void pushLeaf(CSimpleParser& parser, BRINFO* element)
    {
        if (element->arity != 0)
            throw AssertionError(module, "node shape does not fit its element");
        parser.flatOperands_.push_back(parser.flat_.leaf(element));
    }

    static bool reduce(CSimpleParser& parser, OPINFO* op)
    {
        if (static_cast<std::ptrdiff_t>(parser.flatOperands_.size()) < op->arity)
            return false;
        FlatTree& tree = parser.flat_;
        const uint32_t repeats = op->repeats ? 1 : 0;
        uint32_t node = 0;
        uint32_t nesting = 0;
        // Follows the same child order and nesting rule as TreeForm and the Branch constructor;
        // the three must agree, or a text would be refused in one form and accepted in the other.
        // For a + (b + c) the left operand has 0 and the right 1, which gives max(0, 1 + 1) = 2.
        if (op->arity == 2) {
            uint32_t rightNesting = 0;
            uint32_t leftNesting = 0;
            uint32_t right = popOperand(parser, rightNesting);
            uint32_t left = popOperand(parser, leftNesting);
            if (op->isRightAssociative()) {
                node = tree.add(op, right, left);
                nesting = std::max(rightNesting + repeats, leftNesting + 1);
            } else {
                node = tree.add(op, left, right);
                nesting = std::max(leftNesting + repeats, rightNesting + 1);
            }
        } else if (op->arity == 1) {
            uint32_t only = popOperand(parser, nesting);
            node = tree.add(op, only, FlatTree::none);
            nesting += repeats;
        } else if (op->arity == 0) {
            node = tree.add(op, FlatTree::none, FlatTree::none);
        } else {
            throw AssertionError(module, "node shape does not fit its element");
        }
        if (nesting > maxNesting)
            return false;
        pushOperand(parser, node, nesting);
        return true;
    }

    static bool finish(CSimpleParser& parser, std::string_view text)
    {
        if (!text.empty() || parser.flatOperands_.size() != 1 || !parser.flatOperators_.empty())
            return false;
        uint32_t nesting = 0;
        parser.flat_.root = popOperand(parser, nesting);
        // The flat tree is wrapped in a single leaf whose element evaluates it, so root can be
        // used the same way for both forms.
        parser.root = parser.makeLeaf(&parser.flatRoot_);
        return true;
    }
};

Status CSimpleParser::FlatRoot::evaluate(Branch&)
{
    // After release the flat tree has no root, and the evaluation gives 0.
    if (tree.root == FlatTree::none)
        return 0;
    return tree.evaluate(tree.root);
}

bool CSimpleParser::parse(const Text& source)
{
    // Cleared before the nodes are reset, as it points into them. It is set again only by a
    // successful finish, so after a failed parse evaluateRoot returns 0.
    root = nullptr;
    nodes_.reset();
    ParserTables& t = parserTables();
    operandStack.clear();
    operatorStack.clear();

    parsingFlat_ = compilesFlat(source.size());
    if (!parsingFlat_) {
        // The terminator at the bottom gives the first operator something to be compared with, and
        // its removal marks the end of the expression.
        operatorStack.pushBack(&t.terminator);
        return parseInto<TreeForm>(source);
    }
    flat_.clear(); // its walk stack, flatOperands_, too
    flatNestings_.clear();
    flatOperators_.clear();
    // Reserved, not touched: the memory is taken as the nodes come. Operators alternate
    // with operands in most long lines, which then have a node for every second byte; two
    // pending operands have a binary operator between them. Memory the operands touched,
    // the evaluation's walk reuses.
    flat_.reserve(source.size() / 2 + 1);
    flatOperands_.reserve(source.size() / 2 + 2);
    flatOperators_.push_back({&t.terminator, 1});
    bool parsed = parseInto<FlatForm>(source);
    // A failed parse can leave operands behind, and the evaluation's walk, which uses this same
    // vector, must not meet them.
    flatOperands_.clear();
    releaseLarge(flatNestings_);
    return parsed;
}

static void skipBlanks(std::string_view& text)
{
    std::size_t i = 0;
    while (i < text.size() && isBlank(static_cast<unsigned char>(text[i])))
        ++i;
    text.remove_prefix(i);
}

namespace {

// An operator arrived from the input: reduce what binds more tightly, then push it.
template <class Form>
[[gnu::always_inline]] inline bool shiftOperator(CSimpleParser& parser, OPINFO* op)
{
    for (;;) {
        OPINFO* top = Form::topOperator(parser);
        if (!top)
            return false;
        // In 1 + 2 * 3 the * has input 27 against 26 for the waiting +, so it is pushed. In 1 * 2
        // + 3 the + has 25 against 28, so the product is reduced first and the loop compares again
        // with what lies below.
        if (top->stackPrecedence < op->inputPrecedence) {
            Form::pushOperator(parser, op);
            return true;
        }
        Form::popOperator(parser);
        // The terminator has been popped, so the expression is over. The caller decides whether
        // this is a proper end or an error.
        if (top->kind == ElementKind::Terminator)
            return false;
        require(top->kind == ElementKind::Operator, module, "operand on the operator stack");
        // An opener may be removed by its own closer alone; when the end of the text reaches it,
        // the parse fails.
        if (top->partner && top->partner != op)
            return false;
        // A matched pair of brackets builds no node. The operand between them stays as it is, and
        // the closer is used up without being pushed.
        if (!top->buildsNode())
            return true;
        if (!Form::reduce(parser, top))
            return false;
    }
}

// NoMatch leaves the text as it was apart from leading blanks, so another table can be tried.
// Failed covers both an error and the end of the expression.
enum class Shift { NoMatch, Shifted, Failed };

// The steps of the parse loop are inlined into it: calls per token cost more than the
// steps themselves.
template <class Form>
[[gnu::always_inline]] inline Shift readOperator(CSimpleParser& parser, std::string_view& text,
                                                 list<OPINFO>& candidates)
{
    skipBlanks(text);
    OPINFO* op = nullptr;
    if (!parser.matchOperator(text, candidates, op))
        return Shift::NoMatch;
    return shiftOperator<Form>(parser, op) ? Shift::Shifted : Shift::Failed;
}

template <class Form>
[[gnu::always_inline]] inline bool readOperand(CSimpleParser& parser, std::string_view& text)
{
    skipBlanks(text);
    if (text.empty())
        return false;
    BRINFO* element = nullptr;
    if (!parser.matchOperand(text, element) || !element)
        return false;
    Form::pushLeaf(parser, element);
    return true;
}

} // namespace

template <class Form> bool CSimpleParser::parseInto(std::string_view text)
{
    ParserTables& t = parserTables();
    // One round reads prefix operators, an operand, postfix operators and a binary operator. The
    // position decides the table, so a minus after an operand is binary and one after an operator
    // is a sign.
    for (;;) {
        for (;;) {
            Shift s = readOperator<Form>(*this, text, t.prefixOperators);
            if (s == Shift::NoMatch)
                break;
            if (s == Shift::Failed)
                return false;
        }
        if (!readOperand<Form>(*this, text))
            return false;
        for (;;) {
            Shift s = readOperator<Form>(*this, text, t.postfixOperators);
            if (s == Shift::NoMatch)
                break;
            // After an operand the postfix table is asked first, so the end of a complete text
            // shows up here as a failed shift, and finish judges what is left.
            if (s == Shift::Failed)
                return Form::finish(*this, text);
        }
        // A missing operator is not refused at once: for 2 3 the loop goes on, both operands stay
        // on the stack, and finish rejects the text.
        if (readOperator<Form>(*this, text, t.binaryOperators) == Shift::Failed)
            return false;
    }
}

OPINFO* CSimpleParser::pendingOperator() const
{
    if (parsingFlat_)
        return flatOperators_.empty() ? nullptr : flatOperators_.back().op;
    return operatorStack.back();
}

void CSimpleParser::clearVisits()
{
    if (root)
        root->clearVisited();
}

Status CSimpleParser::evaluateRoot() { return root ? root->evaluate() : 0; }

bool CSimpleParser::releaseSurplus()
{
    // The nodes may be freed below, so the expression is given up and has to be parsed again
    // before it can be evaluated.
    root = nullptr;
    bool released = nodes_.releaseSurplus();
    if (released) {
        // A text that long may have filled the working stacks as well, which keep a node
        // for every entry they ever held.
        operandStack.clearAndRelease();
        operatorStack.clearAndRelease();
    }
    // The call stands on the left of || so that it runs even when something was released before.
    released = flat_.release() || released;
    released = releaseLarge(flatNestings_) || released;
    released = releaseLarge(flatOperators_) || released;
    released = releaseLarge(walk_) || released;
    return released;
}

// Returns the nodes not yet visited, children before parents, marking each as it is returned. For
// an unvisited a + b, passing the root and then each result gives a, b, the + node and at last
// null. Evaluation marks nodes too, so after one this finds those it passed over.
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

} // namespace numora::old
