// What the calculator shows for a line of text: the one way from a line to its outcome,
// taken by the window and by numora-calc alike, and what is given back after it.
#pragma once

#include "number/format.h"
#include "oldengine/expression_real.h"
#include "oldengine/limits.h"
#include "util/types.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace numora::old {

// The screen's settings: a line of 20 columns, plain digits for decimal exponents from -5
// to 19 and the exponent form outside.
constexpr int32_t screenWidth = 20;
constexpr Real screenMinExponent = -5.0L;
constexpr Real screenMaxExponent = 19.0L;

// Bytes an answer may take in a caller's buffer.
constexpr std::size_t answerRoom = formatRoom(screenWidth);

// How a line ended. A value and a stopped evaluation have a text to show (a stopped one
// the value its loop limit has always given: "nan"); the others show nothing.
enum class LineOutcome : uint8_t {
    value,          // evaluated to the end
    doesNotCompile, // not a text of the language
    tooLong,        // longer than maxLineBytes
    outOfMemory,    // memory ran out while compiling, evaluating or formatting
    stopped,        // stopped by a bound on its work or its stack
};

struct LineAnswer {
    LineOutcome outcome;
    std::size_t length = 0; // bytes of text written to out, for value and stopped

    bool hasText() const { return outcome == LineOutcome::value || outcome == LineOutcome::stopped; }
};

// The engine compiles and evaluates the line, and the value is formatted for the screen
// into out, which has answerRoom bytes. Exhausted memory is an outcome like the others;
// the engine is ready for the next line whatever the outcome.
LineAnswer answerLine(CExpressionReal& engine, const Text& line, char* out);

// The same as a string: the text to show, or nothing.
std::optional<Text> answerLine(CExpressionReal& engine, const Text& line);

// Once a line's answer is used: what the line made the engine grow goes back, and after a
// long line or exhausted memory the C library's free memory goes back to the system too.
// Both programs call it after every line; an ordinary short line costs one comparison.
void releaseAfterLine(CExpressionReal& engine, std::size_t lineBytes, LineOutcome outcome);

} // namespace numora::old
