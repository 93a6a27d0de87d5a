// SCI against the straightforward form of the same formulas (divisions,
// powers by repeated squaring, the library's sinl/cosl/logl), over
// log-spaced and random arguments in every regime of both forms.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "sci.h"

namespace {

using wide = long double;

namespace reference {

// Rounds to double after each factor, in ascending order, as the kernel's table does; a product
// kept in long double could differ once it no longer fits 53 bits.
double fact(int n) {
  double f = 1;
  for (int i = 1; i <= n; ++i) f = i * f;
  return f;
}

// Binary powering from the low bit up. For n = 6 the first pass only squares b, the second sets r
// to the square and the third multiplies in the fourth power.
wide ipow(wide b, int n) {
  wide r = 1;
  for (unsigned m = static_cast<unsigned>(n); m != 0; m >>= 1) {
    if (m & 1u) r *= b;
    b *= b;
  }
  return r;
}

num::SciResult series(float x) {
  wide si = 0, c = 0;
  for (int n = 1; n <= 20; ++n) {
    const wide sign = n % 2 != 0 ? -1 : 1;
    // Each term is rounded to float before it joins the long double sum; unrounded terms could
    // change the result. For n = 1 they are -x^3/18 and -x^2/4.
    const float s_n = static_cast<float>(sign * ipow(x, 2 * n + 1) / (static_cast<wide>(2 * n + 1) * fact(2 * n + 1)));
    const float c_n = static_cast<float>(sign * ipow(x, 2 * n) / (static_cast<wide>(2 * n) * fact(2 * n)));
    si += s_n;
    if (n == 1) si += x;
    c += c_n;
  }
  const float C = static_cast<float>(c);
  // Ci adds the C already rounded to float, not the wide sum, and Cin is its exact negative.
  return {static_cast<float>(si), static_cast<float>((std::log(static_cast<wide>(x)) + 0.577215672f) + C), -C};
}

float ratio(const float (&k)[8], float x2, float x4, float x6, float x8, float xm) {
  const wide num = x8 + k[0] * static_cast<wide>(x6) + k[1] * static_cast<wide>(x4) + k[2] * static_cast<wide>(x2) + k[3];
  const wide den = x8 + k[4] * static_cast<wide>(x6) + k[5] * static_cast<wide>(x4) + k[6] * static_cast<wide>(x2) + k[7];
  return static_cast<float>(num / (den * xm));
}

num::SciResult rational(float x) {
  static constexpr float kF[8] = {38.0272636f, 265.187042f, 335.677307f, 38.1024933f,
                                  40.0214348f, 322.624908f, 570.236267f, 157.105423f};
  static constexpr float kG[8] = {42.2428551f, 302.757874f, 352.018494f, 21.8218994f,
                                  48.1969261f, 482.485992f, 1114.97888f, 449.690338f};
  const float x2 = static_cast<float>(static_cast<wide>(x) * x);
  const float x4 = static_cast<float>(static_cast<wide>(x2) * x2);
  // Taken from x itself, not from x2 and x4, whose float rounding would carry into the higher
  // powers.
  const float x6 = static_cast<float>(ipow(x, 6));
  const float x8 = static_cast<float>(ipow(x, 8));
  const float f = ratio(kF, x2, x4, x6, x8, x);
  const float g = ratio(kG, x2, x4, x6, x8, x2);
  const wide cx = std::cos(static_cast<wide>(x));
  const wide sx = std::sin(static_cast<wide>(x));
  num::SciResult r;
  r.Si = static_cast<float>(1.57079637f - f * cx - g * sx);
  r.Ci = static_cast<float>(f * sx - g * cx);
  // Uses Ci after its rounding to float, so this has to follow the line that stores it.
  r.Cin = static_cast<float>(std::log(static_cast<wide>(x)) - (r.Ci - static_cast<wide>(0.577215672f)));
  return r;
}

// Gives s at x = 1, the mean at x = 1.5 and a at x = 2.
float blend(float x, float s, float a) { return static_cast<float>(s - (static_cast<wide>(x) - 1) * (static_cast<wide>(s) - a)); }

num::SciResult SCI(float x, num::SciForm form) {
  if (x <= 1) return series(x);
  // At x = 2 the Blended form still blends, with the whole weight on the rational value.
  if (form == num::SciForm::Direct || x > 2) return rational(x);
  const num::SciResult s = series(x), a = rational(x);
  return {blend(x, s.Si, a.Si), blend(x, s.Ci, a.Ci), blend(x, s.Cin, a.Cin)};
}

}  // namespace reference

#ifdef __SANITIZE_ADDRESS__
constexpr int kCount = 100000;
#else
constexpr int kCount = 1000000;
#endif

// Stricter than == in that zeros must agree in sign, looser in that two NaNs match.
bool same(float a, float b) { return a == b ? std::signbit(a) == std::signbit(b) : std::isnan(a) && std::isnan(b); }

TEST(SciOracle, BothFormsEqualTheStraightforwardForm) {
  // 1, 2 and their neighbours fall on both sides of each switch; the last two arguments lie below
  // the double kernel's lower limit of 2^-60.
  std::vector<float> xs = {1e-4f, 1.0f, std::nextafter(1.0f, 2.0f), 1.5f, std::nextafter(2.0f, 0.0f), 2.0f,
                           std::nextafter(2.0f, 3.0f), 3.1415927f, 1e3f, 1e-38f, 1e-45f};
  std::mt19937 gen(7);
  std::uniform_real_distribution<float> join(0.9f, 2.1f);
  std::uniform_real_distribution<float> any(1e-4f, 1e3f);
  for (int i = 0; i < kCount; ++i) {
    switch (i % 3) {
      case 0: xs.push_back(static_cast<float>(std::pow(10.0, -4.0 + 7.0 * i / kCount))); break;
      case 1: xs.push_back(join(gen)); break;
      default: xs.push_back(any(gen)); break;
    }
  }
  long differ = 0;
  for (const float x : xs) {
    for (const num::SciForm form : {num::SciForm::Direct, num::SciForm::Blended}) {
      const num::SciResult a = num::SCI(x, form);
      const num::SciResult b = reference::SCI(x, form);
      const bool ok = same(a.Si, b.Si) && same(a.Ci, b.Ci) && same(a.Cin, b.Cin);
      // Counts every mismatch but prints only the first ten.
      if (!ok && ++differ <= 10) ADD_FAILURE() << "x = " << x << " form " << static_cast<int>(form);
    }
  }
  EXPECT_EQ(differ, 0);
}

}  // namespace
