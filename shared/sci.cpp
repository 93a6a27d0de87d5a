#include "sci.h"

#include <cmath>

#include "console/checked.h"
#include "sci_parts.h"
#include "wide.h"

namespace num {
namespace {

constexpr int kTerms = 20;
constexpr float kEuler = 0.577215672f;
constexpr float kHalfPi = 1.57079637f;

// Factorials 0!..42! by repeated multiplication in double, and the series
// denominators m * m! (m = 1..41).  m <= 41 has 6 bits and m! 53, so the
// product is exact in the extended format: the table changes no digit.
struct Tables {
  double fact[43] = {};
  wide den[42] = {};
};

constexpr Tables make_tables() {
  Tables t;
  t.fact[0] = 1.0;
  for (int n = 1; n <= 42; ++n) t.fact[n] = n * t.fact[n - 1];
  for (int m = 1; m <= 41; ++m) t.den[m] = static_cast<wide>(m) * static_cast<wide>(t.fact[m]);
  return t;
}

constexpr Tables kTables = make_tables();

// Integer powers x^m (m < 64) with exactly the products con::ipow forms:
// the repeated squares of x, multiplied in for each set bit, lowest first.
// A finite float cannot overflow the extended format here, so no report is
// possible and the checked routine is needed only for a non-finite x.
class Powers {
 public:
  explicit Powers(float x) : x_(x), finite_(std::isfinite(x)) {
    sq_[0] = x;
    for (int i = 1; i < 6; ++i) sq_[i] = sq_[i - 1] * sq_[i - 1];
  }
  wide operator()(unsigned m) const {
    if (!finite_) return con::ipow(x_, static_cast<int>(m));
    wide r = 1;
    for (int i = 0; m != 0; ++i, m >>= 1)
      if (m & 1u) r *= sq_[i];
    return r;
  }

 private:
  wide x_;
  bool finite_;
  wide sq_[6];
};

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

SciResult series(float x) {
  const Powers pw(x);
  // Si = s(1) + x + s(2) + ... + s(20), C = c(1) + ... + c(20): each term is
  // stored in single precision, the sums run in the extended format.
  wide si = 0;
  wide c = 0;
  for (unsigned n = 1; n <= kTerms; ++n) {
    const wide sign = (n & 1u) ? -1 : 1;
    const float s_n = f32(sign * pw(2 * n + 1) / kTables.den[2 * n + 1]);
    const float c_n = f32(sign * pw(2 * n) / kTables.den[2 * n]);
    si += s_n;
    if (n == 1) si += x;
    c += c_n;
  }
  const float C = f32(c);
  SciResult r;
  r.Si = f32(si);
  r.Ci = f32((con::ln(x) + kEuler) + C);
  r.Cin = -C;
  return r;
}

SciResult rational(float x) {
  const Powers pw(x);
  const float x2 = f32(static_cast<wide>(x) * x);
  const float x4 = f32(static_cast<wide>(x2) * x2);
  const float x6 = f32(pw(6));
  const float x8 = f32(pw(8));
  const float f = ratio(kF, x2, x4, x6, x8, x);
  const float g = ratio(kG, x2, x4, x6, x8, x2);
  const wide cx = con::cos(x);
  const wide sx = con::sin(x);
  SciResult r;
  r.Si = f32(kHalfPi - f * cx - g * sx);
  r.Ci = f32(f * sx - g * cx);
  r.Cin = f32(con::ln(x) - (r.Ci - static_cast<wide>(kEuler)));
  return r;
}

}  // namespace sci_parts

SciResult SCI(float x, SciForm form, con::Site at) {
  con::Frame frame("SCI", at);
  if (x <= 1) return sci_parts::series(x);
  // A NaN argument fails every comparison and takes the approximation.
  if (form == SciForm::Direct || !(x <= 2)) return sci_parts::rational(x);
  const SciResult s = sci_parts::series(x);
  const SciResult a = sci_parts::rational(x);
  return {blend(x, s.Si, a.Si), blend(x, s.Ci, a.Ci), blend(x, s.Cin, a.Cin)};
}

}  // namespace num
