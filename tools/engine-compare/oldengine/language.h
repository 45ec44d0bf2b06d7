// The vocabulary of the expression language: every operator, function and constant,
// the level at which each binds, and what each computes. The order of registration is
// part of the language: the parser tries the operators of each table in that order.
#pragma once

#include "oldengine/evaluation.h"
#include "util/types.h"

namespace numora::old {

// Registers the whole language (its operators, functions and constants) and completes the
// operator tables, which never change after. Runs once, before the first engine is made;
// later calls do nothing.
void initializeLanguage();

// The exact 80-bit constants of the language.
inline constexpr Real piValue = 0xC90FDAA22168C235p-62L;        // 3.14159265358979323851
inline constexpr Real eulerValue = 0xADF85458A2BB4A9Bp-62L;     // 2.71828182845904523542
inline constexpr Real degreeFactor = 0x8EFA351294E9C8AEp-69L;   // pi / 180

BAOPINFO* addBinaryAssign(const Text& text, BinaryAssignApply apply, int8_t level, Control control);
BOPINFO* addBinary(const Text& text, BinaryApply apply, int8_t level, Control control = nullptr);
MAOPINFO* addMonadicAssign(const Text& text, MonadicAssignApply apply, int8_t level);
MOPINFO* addMonadic(const Text& text, MonadicApply apply, int8_t level);
FUNCINFO* addFunction(const Text& text, int8_t level);
MOPINFO* registerBracket(const Text& opening, const Text& closing);
void defineConstant(const Text& text, Real value);

ControlDecision andControl(Status& status);
ControlDecision orControl(Status& status);
ControlDecision whileControl(Status& status);
ControlDecision untilControl(Status& status);
ControlDecision selectControl(Status& status);
ControlDecision caseControl(Status& status);
ControlDecision otherwiseControl(Status& status);
void takeRight(Real& left, Real right);
void keepBoth(Real& left, Real right);

} // namespace numora::old
