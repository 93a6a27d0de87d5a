// The fast sine and cosine against the library's sinl/cosl, over the
// arguments the programs form: floats up to a few thousand (products k*x)
// and extended-format products, plus the edges of the reduction.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "console/checked.h"

namespace {

using con::wide;

#ifdef __SANITIZE_ADDRESS__
constexpr int kCount = 100000;
#else
constexpr int kCount = 1000000;
#endif

std::vector<wide> arguments() {
  std::vector<wide> xs = {0.0L, -0.0L, 1e-30L, 0.785398163397448309615L, 0.7853982f, 1.5707964f, 3.1415927f,
                          4.712389f, 6.2831855f, 710.0L, 3216.99f, 65535.99L, 65536.0L, 1e5L, 823549.0L};
  std::mt19937_64 gen(20240611);
  std::uniform_real_distribution<float> small(0.0f, 8.0f);
  std::uniform_real_distribution<float> mid(0.0f, 4000.0f);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::uniform_real_distribution<float> k(0.001f, 20.0f);
  for (int i = 0; i < kCount; ++i) {
    float x;
    switch (i % 4) {
      case 0: x = small(gen); break;
      case 1: x = mid(gen); break;
      case 2: x = static_cast<float>(std::pow(10.0, -6.0 + 10.0 * unit(gen))); break;  // 1e-6..1e4
      default: x = 0;
    }
    if (i % 4 == 3) {
      xs.push_back(static_cast<wide>(k(gen)) * k(gen) * 0.5f);  // a product in the extended format
    } else {
      xs.push_back(i % 8 < 4 ? x : -x);
    }
  }
  return xs;
}

wide ulp(wide v) { return std::nextafter(std::fabs(v), wide{2}) - std::fabs(v); }

TEST(CheckedOracle, SineAndCosineRoundAsTheLibrary) {
  long wide_diffs = 0;
  long float_diffs = 0;
  for (const wide x : arguments()) {
    const wide s = std::sin(x), c = std::cos(x);
    const con::SinCos sc = con::sincos(x);
    const wide s1 = con::sin(x), c1 = con::cos(x);
    ASSERT_EQ(sc.sin, s1);
    ASSERT_EQ(sc.cos, c1);
    // Within an ulp or so of the library in the extended format.
    EXPECT_LE(std::fabs(s1 - s), 2 * ulp(s)) << x;
    EXPECT_LE(std::fabs(c1 - c), 2 * ulp(c)) << x;
    EXPECT_EQ(std::signbit(s1), std::signbit(s)) << x;
    wide_diffs += (s1 != s) + (c1 != c);
    float_diffs += (static_cast<float>(s1) != static_cast<float>(s)) + (static_cast<float>(c1) != static_cast<float>(c));
  }
  EXPECT_EQ(float_diffs, 0);
  RecordProperty("extended_format_differences", static_cast<int>(wide_diffs));
}

}  // namespace

namespace {

// The logarithms on the x87 unit against the library's logl/log10l, in the
// extended format, over floats of every exponent and extended products.
TEST(CheckedOracle, LogarithmsEqualTheLibrary) {
  std::mt19937_64 gen(7);
  std::uniform_real_distribution<double> exponent(-40.0, 38.0);
  std::uniform_real_distribution<float> k(0.001f, 20.0f);
  for (int i = 0; i < kCount; ++i) {
    const wide x = i % 2 == 0 ? static_cast<wide>(static_cast<float>(std::pow(10.0, exponent(gen))))
                              : static_cast<wide>(k(gen)) * k(gen);
    ASSERT_EQ(con::ln(x), std::log(x)) << x;
    ASSERT_EQ(con::log10(x), std::log10(x)) << x;
  }
}

}  // namespace

namespace {

// The complex exponential through the fast sine and cosine: its parts round
// to the same floats as the library's.
TEST(CheckedOracle, ComplexExponentialRoundsAsTheLibrary) {
  std::mt19937_64 gen(11);
  std::uniform_real_distribution<float> phase(-30000.0f, 30000.0f);
  std::uniform_real_distribution<float> re(-20.0f, 5.0f);
  for (int i = 0; i < kCount; ++i) {
    const con::cwide z(i % 3 == 0 ? 0.0f : re(gen), i % 5 == 0 ? phase(gen) / 1000 : phase(gen));
    const con::cwide w = con::cexp(z);
    const wide m = std::exp(z.real());
    ASSERT_EQ(static_cast<float>(w.real()), static_cast<float>(m * std::cos(z.imag()))) << z.imag();
    ASSERT_EQ(static_cast<float>(w.imag()), static_cast<float>(m * std::sin(z.imag()))) << z.imag();
  }
}

}  // namespace
