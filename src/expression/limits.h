// Limits on the texts the engine is given and on the work and memory of one evaluation.
#pragma once
#include "util/limits.h"

#include <cstddef>
#include <cstdint>
namespace numora {
// The work of one evaluation, in steps: every node evaluated is one, a function call or
// a power costlyStepWeight more. An evaluation may take the steps its text could take
// without a loop (stepsPerTextByte per byte: a run of "1**" is the costliest) plus the
// step limit, which is sized so that the slowest kind of step ends within about a second.
constexpr uint64_t defaultStepLimit = 10'000'000;
constexpr int64_t costlyStepWeight = 24;
constexpr uint64_t stepsPerTextByte = 9;
// No step bound at all (numora-calc --no-limit).
constexpr uint64_t noStepLimit = UINT64_MAX;
// Slots of the evaluation stack: a comma list or a function's arguments take one per two
// bytes of text at most, and nothing else grows it beyond the nesting limit. Past this
// the evaluation stops as at the step bound (256 MiB of Reals at most).
constexpr std::size_t maxStackSlots = (maxLineBytes / 2) + 4096;
} // namespace numora
