// Limits on the texts the engine is given.
#pragma once
#include <cstddef>
namespace numora {
// The longest line that is compiled; a longer one is not (16 MiB).
constexpr std::size_t maxLineBytes = std::size_t{16} << 20;
} // namespace numora
