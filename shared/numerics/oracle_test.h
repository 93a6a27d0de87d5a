// What the oracle tests of the double forms share: bitwise equality of the
// stored floats, and the number of random draws.
#pragma once

#include <bit>
#include <cstdint>
#include <cstdlib>

#include "wide.h"

namespace num::testing {

inline bool same(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }
inline bool same(cfloat a, cfloat b) { return same(a.real(), b.real()) && same(a.imag(), b.imag()); }

// The draws of a random oracle test: the environment's `variable` sets them
// (a long run by hand); fewer under AddressSanitizer, whose checks slow each
// draw.
inline long oracle_draws(const char* variable, long plain, long sanitized) {
  if (const char* env = std::getenv(variable)) return std::atol(env);
#ifdef __SANITIZE_ADDRESS__
  return sanitized;
#else
  (void)sanitized;
  return plain;
#endif
}

}  // namespace num::testing
