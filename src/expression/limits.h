// Limits on the texts the engine is given and on the work and memory of one evaluation.
#pragma once
#include "util/limits.h"

#include <cstddef>
#include <cstdint>
namespace numora {
// The work of one evaluation's loops, in steps: every operator evaluated and every
// repetition is one, a function call or a power costlyStepWeight more. Counted from a
// loop's first repetition on, for all loops of the evaluation together; what is evaluated
// once is bounded by the text's length and not counted. Sized so that the slowest kind of
// step (a chain of rounding suffixes) ends within about a second. Reaching it stops the
// evaluation, which then yields NaN; variables keep what they were given.
constexpr uint64_t defaultStepLimit = 10'000'000;
constexpr int64_t costlyStepWeight = 24;
// No step bound at all (numora-calc --no-limit).
constexpr uint64_t noStepLimit = UINT64_MAX;
// Slots of the evaluation stack: a comma list or a function's arguments take one per two
// bytes of text at most, and nothing else grows it beyond the nesting limit. Past this
// the evaluation stops as at the step bound (256 MiB of Reals at most).
constexpr std::size_t maxStackSlots = (maxLineBytes / 2) + 4096;
// What the engine's working arrays (the compiler's stacks, the compiled line, the
// evaluation stack) keep from one line to the next; more than this goes back after the
// line. A line at least this long also hands the C library's free memory back to the
// system once it is answered (CExpressionReal::releaseAfterLine).
constexpr std::size_t keptWorkBytes = 64 * 1024;
} // namespace numora
