// The two value types shared by every module.
#pragma once

#include <cfloat>
#include <string>

namespace numora {

// The engine's number: the 80-bit extended format, 64-bit significand with explicit
// integer bit. MSVC's 64-bit long double would silently change every result.
using Real = long double;
static_assert(LDBL_MANT_DIG == 64, "Real must be the 80-bit extended format");

// Bytes as they are, in the ANSI code page; no encoding conversion anywhere.
using Text = std::string;

} // namespace numora
