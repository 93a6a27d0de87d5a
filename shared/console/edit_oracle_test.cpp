// The first 18 digits of a float against its exact decimal expansion
// (printed with enough digits to be exact), over floats of every exponent.
// The F and E fields are built from these digits alone.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "console/edit.h"

namespace {

#ifdef __SANITIZE_ADDRESS__
constexpr int kCount = 100000;
#else
constexpr int kCount = 1000000;
#endif

// A float has at most 112 significant digits: 120 decimals print it exactly.
con::edit::Digits reference_digits(float v) {
  con::edit::Digits g;
  std::memset(g.d, 0, sizeof g.d);
  if (v == 0 || !std::isfinite(v)) return g;
  char buf[160];
  std::snprintf(buf, sizeof buf, "%.120e", static_cast<double>(std::fabs(v)));
  const char* p = buf;
  int k = 0;
  for (; *p != 'e'; ++p)
    if (*p != '.' && k < 18) g.d[k++] = static_cast<char>(*p - '0');
  g.exponent = std::atoi(p + 1) + 1;
  g.zero = false;
  return g;
}

TEST(EditOracle, DigitsOfEveryExponentAreExact) {
  std::mt19937 gen(99);
  long differ = 0;
  for (int i = 0; i < kCount; ++i) {
    float v;
    if (i % 2 == 0) {
      v = std::bit_cast<float>(static_cast<std::uint32_t>(gen()));  // any bit pattern
    } else {
      v = std::bit_cast<float>(0x30000000u + static_cast<std::uint32_t>(gen() % 0x20000000u));  // 1e-9..1e10
    }
    const con::edit::Digits a = con::edit::digits_of(v);
    const con::edit::Digits b = reference_digits(v);
    const bool same = a.zero == b.zero && (a.zero || (a.exponent == b.exponent && std::memcmp(a.d, b.d, 18) == 0));
    if (!same && ++differ <= 10) ADD_FAILURE() << "v = " << v;
  }
  EXPECT_EQ(differ, 0);
}

}  // namespace
