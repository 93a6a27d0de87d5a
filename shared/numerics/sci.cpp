#include "sci.h"

#include <cmath>
#include <cstddef>
#include <utility>

#include "console/checked.h"
#include "extended_only.h"
#include "sci_batch.h"
#include "sci_fast.h"
#include "sci_parts.h"
#include "wide.h"

namespace num {
namespace {

constexpr int kTerms = 20;
constexpr float kEuler = 0.577215672f;
constexpr float kHalfPi = 1.57079637f;

// Factorials 0!..42! by repeated multiplication in double, built once.
struct Factorials {
  double f[43] = {};
};

constexpr Factorials make_factorials() {
  Factorials t;
  t.f[0] = 1.0;
  for (int n = 1; n <= 42; ++n) t.f[n] = n * t.f[n - 1];
  return t;
}

constexpr Factorials kFact = make_factorials();

// The series denominator m * m!; exact in the extended format (m <= 41 has 6
// bits, m! 53).
inline wide series_den(unsigned m) { return static_cast<wide>(m) * kFact.f[m]; }

// Integer powers with exactly the products con::ipow forms: the repeated
// squares of x, multiplied in for each set bit of the exponent, lowest first.
// Unrolled for a fixed exponent.  A finite float cannot overflow the extended
// format here, so no report is possible; for a non-finite x the checked
// routine itself is called, and writes its reports.
struct Squares {
  wide sq[6];  // x, x^2, x^4, ..., x^32
  explicit Squares(float x) {
    sq[0] = x;
    for (int i = 1; i < 6; ++i) sq[i] = sq[i - 1] * sq[i - 1];
  }
};

template <unsigned m>
wide power(const Squares& s) {
  static_assert(m < 64);
  wide r = 1;
  [&]<std::size_t... bit>(std::index_sequence<bit...>) {
    ((((m >> bit) & 1u) != 0 ? static_cast<void>(r *= s.sq[bit]) : static_cast<void>(0)), ...);
  }(std::make_index_sequence<6>{});
  return r;
}

// Adds the n-th sine and cosine terms, given x^(2n+1) and x^(2n).
// Si = s(1) + x + s(2) + ... + s(20), C = c(1) + ... + c(20): each term is
// stored in single precision, the sums run in the extended format.
inline void add_terms(unsigned n, float x, wide odd, wide even, wide& si, wide& c) {
  const wide sign = (n & 1u) != 0 ? -1 : 1;
  const float s_n = f32(sign * odd / series_den(2 * n + 1));
  const float c_n = f32(sign * even / series_den(2 * n));
  si += s_n;
  if (n == 1) si += x;
  c += c_n;
}

// Rational approximations of the auxiliary functions f and g, with their
// coefficients as stored in single precision: numerator x^6, x^4, x^2, 1
// terms, then the denominator's.
constexpr float kF[8] = {38.0272636f, 265.187042f, 335.677307f, 38.1024933f,
                         40.0214348f, 322.624908f, 570.236267f, 157.105423f};
constexpr float kG[8] = {42.2428551f, 302.757874f, 352.018494f, 21.8218994f,
                         48.1969261f, 482.485992f, 1114.97888f, 449.690338f};

// (x8 + c0*x6 + c1*x4 + c2*x2 + c3) / ((x8 + c4*x6 + c5*x4 + c6*x2 + c7) * xm)
float ratio(const float (&c)[8], float x2, float x4, float x6, float x8, float xm) {
  const wide num = x8 + c[0] * static_cast<wide>(x6) + c[1] * static_cast<wide>(x4) +
                   c[2] * static_cast<wide>(x2) + c[3];
  const wide den = x8 + c[4] * static_cast<wide>(x6) + c[5] * static_cast<wide>(x4) +
                   c[6] * static_cast<wide>(x2) + c[7];
  return f32(num / (den * xm));
}

// R_series - (x - 1) * (R_series - R_asym): the series at x = 1, the
// approximation at x = 2.
float blend(float x, float series, float asym) {
  return f32(series - (static_cast<wide>(x) - 1) * (static_cast<wide>(series) - asym));
}

}  // namespace

namespace sci_parts {

SciResult series(float x, con::Site at) {
  wide si = 0;
  wide c = 0;
  if (std::isfinite(x)) {
    const Squares sq(x);
    [&]<std::size_t... i>(std::index_sequence<i...>) {
      (add_terms(i + 1, x, power<2 * i + 3>(sq), power<2 * i + 2>(sq), si, c), ...);
    }(std::make_index_sequence<kTerms>{});
  } else {
    for (unsigned n = 1; n <= kTerms; ++n) {
      const wide odd = con::ipow(x, static_cast<int>(2 * n + 1), at);
      const wide even = con::ipow(x, static_cast<int>(2 * n), at);
      add_terms(n, x, odd, even, si, c);
    }
  }
  const float C = f32(c);
  SciResult r;
  r.Si = f32(si);
  r.Ci = f32((con::ln(x, at) + kEuler) + C);
  r.Cin = -C;
  return r;
}

SciResult rational(float x, con::Site at) {
  const bool finite = std::isfinite(x);
  const Squares sq(x);
  const float x2 = f32(static_cast<wide>(x) * x);
  const float x4 = f32(static_cast<wide>(x2) * x2);
  const float x6 = f32(finite ? power<6>(sq) : con::ipow(x, 6, at));
  const float x8 = f32(finite ? power<8>(sq) : con::ipow(x, 8, at));
  const float f = ratio(kF, x2, x4, x6, x8, x);
  const float g = ratio(kG, x2, x4, x6, x8, x2);
  const con::SinCos t = con::sincos(x, at);  // reports as cos, then sin
  const wide cx = t.cos;
  const wide sx = t.sin;
  SciResult r;
  r.Si = f32(kHalfPi - f * cx - g * sx);
  r.Ci = f32(f * sx - g * cx);
  r.Cin = f32(con::ln(x, at) - (r.Ci - static_cast<wide>(kEuler)));
  return r;
}

SciResult extended(float x, SciForm form, con::Site at) {
  con::Frame frame("SCI", at);
  if (x <= 1) return sci_parts::series(x);
  // A NaN argument fails every comparison and takes the approximation.
  if (form == SciForm::Direct || !(x <= 2)) return sci_parts::rational(x);
  const SciResult s = sci_parts::series(x);
  const SciResult a = sci_parts::rational(x);
  return {blend(x, s.Si, a.Si), blend(x, s.Ci, a.Ci), blend(x, s.Cin, a.Cin)};
}

}  // namespace sci_parts

// The double form where it is proved to give the same floats; no report can
// come from there.
SciResult SCI(float x, SciForm form, con::Site at) {
  if (SciResult r; !fast::extended_only && fast::sci(x, form, r)) return r;
  return sci_parts::extended(x, form, at);
}

void SCI(const float* x, std::size_t n, SciForm form, SciResult* out, con::Site at) {
  for (std::size_t i = 0; i < n; i += 4) {
    const std::size_t m = n - i < 4 ? n - i : 4;
    float xs[4];
    for (std::size_t j = 0; j < 4; ++j) xs[j] = x[i + (j < m ? j : m - 1)];
    SciResult r[4];
    const unsigned proved = fast::extended_only ? 0u : fast::sci4(xs, form, r);
    // The rest in order, by the path that reports.
    for (std::size_t j = 0; j < m; ++j) out[i + j] = (proved >> j & 1u) != 0 ? r[j] : sci_parts::extended(xs[j], form, at);
  }
}

}  // namespace num
