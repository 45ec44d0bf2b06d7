// What the calculator shows for a line of text: the outcomes a line can have and the
// screen's settings for its value. The engine (expression_real.h) gives the answer.
#pragma once

#include "number/format.h"
#include "util/types.h"

#include <cstddef>
#include <cstdint>

namespace numora {

// The screen's settings: a line of 20 columns, plain digits for decimal exponents from -5
// to 19 and the exponent form outside.
constexpr int32_t screenWidth = 20;
constexpr Real screenMinExponent = -5.0L;
constexpr Real screenMaxExponent = 19.0L;

constexpr FormatLayout screenLayout{screenWidth, screenMinExponent, screenMaxExponent};

// Bytes an answer may take in a caller's buffer.
constexpr std::size_t answerRoom = formatRoom(screenWidth);

// How a line ended. A value and a stopped evaluation have a text to show (a stopped one
// the value a bound has always given: "nan"); the others show nothing.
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

} // namespace numora
