// The calculator's expression engine: compiles one line of text into a tree and
// evaluates it to an 80-bit Real.
#pragma once

#include "expression/evaluation.h"
#include "expression/simpleparser.h"
#include "util/types.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace numora {

struct SymbolHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// Names to variables and constants; compared byte for byte, never shrinks.
using SymbolTable =
    std::unordered_map<std::string, std::unique_ptr<Valiable>, SymbolHash, std::equal_to<>>;
SymbolTable& symbols();

// The registered "(" operator, whose partner is ")".
extern MOPINFO* openingBracket;

class CExpressionReal : public CSimpleParser {
public:
    CExpressionReal() = default;

    bool parse(const Text& text) override;
    bool matchOperand(std::string_view& text, BRINFO*& element) override;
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
    // found here by the value's bytes.
    std::array<Valiable*, 256> recentLiterals_{};
    bool treeIsFresh_ = false;
};

} // namespace numora
