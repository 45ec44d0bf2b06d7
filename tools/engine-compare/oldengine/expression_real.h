// The calculator's expression engine: compiles one line of text into a tree and
// evaluates it to an 80-bit Real.
#pragma once

#include "oldengine/evaluation.h"
#include "oldengine/simpleparser.h"
#include "util/types.h"

#include <array>
#include <memory>
#include <string_view>

namespace numora::old {

// The registered "(" operator, whose partner is ")".
extern MOPINFO* openingBracket;

// The named constants of the language ("pi", "true", ...), which every engine's symbols
// start with. Filled by initializeLanguage, never changed after.
SymbolTable& languageConstants();

// One engine owns everything that changes while its texts are parsed and evaluated: the
// parse's working stacks (its CSimpleParser part) and its state: the symbol table, the
// evaluation stack, the random generator and the loop bound. A program holds one for its
// whole run, so variables keep their values from one text to the next; two engines share
// nothing but the language, which is complete before the first engine is made.
class CExpressionReal : public CSimpleParser {
public:
    CExpressionReal(); // requires initializeLanguage to have run

    bool parse(const Text& text) override;
    bool matchOperand(std::string_view& text, BRINFO*& element) override;
    // Runs the tree with this engine's state as the running one.
    Status evaluateRoot() override;
    virtual Real evaluate();
    // Also gives back the literals' storage and the evaluation stack's.
    bool releaseSurplus() override;

    // How many bytes of a number literal or a name start the text (0 if none); exactly
    // what the two operand patterns accept.
    static std::size_t numberLength(std::string_view text);
    static std::size_t identifierLength(std::string_view text);
    // The C library's decimal-to-long-double conversion of a number literal.
    static Real toReal(std::string_view literal);

private:
    Valiable* shareLiteral(Valiable* made);

    ParseStore<Valiable> literals_; // the number literals of the current tree
    // A long line repeats its literals: a flat tree's equal literals share one constant,
    // found here by the value's bytes. Made for the first long line, and held apart so
    // that the engine stays small.
    std::unique_ptr<std::array<Valiable*, 256>> recentLiterals_;
    bool treeIsFresh_ = false;

public:
    EngineState state;
};

} // namespace numora::old
