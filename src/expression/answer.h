// What the calculator shows for a line of text: the one way from a line to its answer,
// taken by the window and by numora-calc alike.
#pragma once

#include "number/format.h"
#include "expression/expression_real.h"
#include "util/types.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace numora {

// The screen's settings: a line of 20 columns, plain digits for decimal exponents from -5
// to 19 and the exponent form outside.
constexpr int32_t screenWidth = 20;
constexpr Real screenMinExponent = -5.0L;
constexpr Real screenMaxExponent = 19.0L;

// Bytes an answer may take in a caller's buffer.
constexpr std::size_t answerRoom = formatRoom(screenWidth);

// The engine compiles and evaluates the line, and the value is formatted for the screen.
// Nothing when the line does not compile.
std::optional<Text> answerLine(CExpressionReal& engine, const Text& line);

// The same text written to out, which has answerRoom bytes, without allocating; its
// length, or nothing when the line does not compile.
std::optional<std::size_t> answerLine(CExpressionReal& engine, const Text& line, char* out);

} // namespace numora
