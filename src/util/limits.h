// The bound on the lines the programs take, written once for the engine and for the
// clipboard code of every desktop alike.
#pragma once
#include <cstddef>
namespace numora {
// The longest line that is compiled; a longer one is not (16 MiB).
constexpr std::size_t maxLineBytes = std::size_t{16} << 20;
} // namespace numora
