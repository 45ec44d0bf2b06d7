// The compiler: one line of text into its compiled form, by operator precedence.
//
// The compiled form, for every line length, is an array of operator nodes in the order
// the parse reduces them (each node after its operands). A node names its operands by a
// compact reference: another node, a literal of the line, a variable, a small whole
// number held in the reference itself, or the empty argument of "()". Operands take no
// node, so "1+1+1" is two nodes of 12 bytes.
#pragma once

#include "expression/language.h"
#include "expression/variables.h"
#include "expression/workstack.h"
#include "util/types.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace numora {

// An operand reference: the kind in the top two bits, an index or value below.
class Ref {
public:
    enum class Kind : uint8_t { node = 0, literal = 1, variable = 2, whole = 3 };
    static constexpr uint32_t indexBits = 30;
    static constexpr uint32_t indexMask = (uint32_t{1} << indexBits) - 1;
    // The largest whole number a reference holds; the two above it are none and the
    // empty argument.
    static constexpr uint32_t maxWhole = indexMask - 2;

    static constexpr Ref node(uint32_t index) { return Ref(index); }
    static constexpr Ref literal(uint32_t index) { return Ref(1u << indexBits | index); }
    static constexpr Ref variable(uint32_t index) { return Ref(2u << indexBits | index); }
    static constexpr Ref whole(uint32_t value) { return Ref(3u << indexBits | value); }
    static constexpr Ref emptyArgument() { return Ref(UINT32_MAX); }
    static constexpr Ref none() { return Ref(UINT32_MAX - 1); }
    static constexpr Ref fromBits(uint32_t bits) { return Ref(bits); }

    constexpr Kind kind() const { return static_cast<Kind>(bits_ >> indexBits); }
    constexpr bool isNode() const { return bits_ <= indexMask; }
    constexpr uint32_t index() const { return bits_ & indexMask; }
    constexpr uint32_t bits() const { return bits_; }
    constexpr bool operator==(const Ref&) const = default;

    constexpr Ref() = default;

private:
    constexpr explicit Ref(uint32_t bits) : bits_(bits) {}
    uint32_t bits_ = UINT32_MAX - 1;
};

// Deepest evaluation recursion a compiled line may need: one level per second operand and
// per first operand a loop evaluates again (chains of first operands are walked in a
// loop). Each level costs a few hundred bytes of machine stack, so this keeps evaluation
// far inside a 1 MB stack. A deeper text does not compile.
constexpr uint32_t maxNesting = 1000;

// How the evaluation takes a node on: its operator's kind, or the common cases of a plain
// binary operator (one that takes its second operand in once and combines the two),
// whose second operand is a number or a variable or else a node.
enum class Step : uint8_t { MOPINFO, MAOPINFO, BOPINFO, BAOPINFO, FUNCINFO, plain, plainWithOperand };

struct Node {
    Ref first;  // evaluated first; for a right-associative operator the right-hand side
    Ref second; // Ref::none() for the one operand of a prefix or postfix operator
    OperatorIndex op;
    Step step;
    uint16_t nesting; // the evaluation recursion this node's subtree needs
};
static_assert(sizeof(Node) == 12);

// One compiled line.
struct CompiledLine {
    WorkStack<Node> nodes;
    WorkStack<Real> literals; // the number literals that no reference holds itself
    Ref root;

    uint16_t nesting(Ref ref) const { return ref.isNode() ? nodes[ref.index()].nesting : 0; }
    void clear()
    {
        nodes.clear();
        literals.clear();
        root = Ref::none();
    }
};

// The operator-precedence parser. It keeps the algorithm and every quirk of the language:
// an operand is read after any prefix operators; after it come postfix operators, and
// then a binary operator or, without one, the next operand; an arriving operator reduces
// what binds at least as tightly; ")" matches "(", and one surplus ")" at the end closes
// the whole text.
class CSimpleParser {
public:
    // The operand stack is the engine's (EngineState::walk): once a text is compiled the
    // evaluation walks its chains on the same array, so the memory the operands of a long
    // line took serves both.
    explicit CSimpleParser(WorkStack<uint32_t>& operands) : operands_(operands) {}
    CSimpleParser(const CSimpleParser&) = delete;
    CSimpleParser& operator=(const CSimpleParser&) = delete;

    // Compiles text into line; false when it is no text of the language (line is then
    // incomplete). Names become variables as they are read, also in a text that fails.
    // The working stacks are kept for the next text.
    bool compile(std::string_view text, Variables& variables, CompiledLine& line);

    // Whether the operator stack holds more than keptBytes, and giving it back if so (true
    // when it did). The operand stack is given back with the engine's other arrays.
    bool hasSurplus(std::size_t keptBytes) const { return operators_.holdsMoreThan(keptBytes); }
    bool releaseSurplus(std::size_t keptBytes);

private:
    // The operator stack holds runs of one operator: a long comma list is one run, not a
    // million entries.
    struct OperatorRun {
        uint32_t count;
        int op; // an operator index, or terminator
    };
    static constexpr int terminator = language::terminatorIndex;
    enum class Shift { shifted, failed };

    Shift shift(int op, CompiledLine& line);
    bool reduce(OperatorIndex op, const language::OperatorTraits& traits, CompiledLine& line);
    bool operand(class Scanner& scanner, Variables& variables, CompiledLine& line);
    bool otherOperand(class Scanner& scanner, Variables& variables, CompiledLine& line);
    void pushLiteral(Real value, CompiledLine& line);

    WorkStack<OperatorRun> operators_;
    WorkStack<uint32_t>& operands_; // references' bits
};

} // namespace numora
