#include "erfc.h"

#include <cmath>

#include "bounded_math.h"
#include "console/checked.h"
#include "erfc_fast.h"
#include "extended_only.h"
#include "wide.h"

namespace field {
namespace {

using num::c32;
using num::cdiv;
using num::cw;
using num::cwide;
using num::f32;
using num::wide;

constexpr float kSwitch = 3.5f;            // |z| where the two series meet
constexpr float kRootPiInv = 0.564189553f;  // 1/sqrt(pi)
constexpr float kTwoRootPiInv = 1.12837923f;  // 2/sqrt(pi)
constexpr float kAsymptoticStop = 1.0e-5f;  // relative term size
constexpr float kSeriesStop = 1.0e-11f;     // squared relative term size
// The power series converges for every finite argument, and a NaN ends it
// (its comparisons are false); the cap only keeps a wild argument from
// running for long.
constexpr int kSeriesCap = 1000;

// z*z as (Re^2 - Im^2) + j*(2*Re*Im).
cwide square(cfloat z) {
  const wide re = z.real();
  const wide im = z.imag();
  return {re * re - im * im, 2 * re * im};
}

}  // namespace

cfloat fast::erfc_extended(cfloat z, con::Site at) {
  con::Frame frame("ERFC", at);
  if (z.real() >= 0) {
    const cfloat w = UP(z);
    return c32(cdiv(cw(w), con::cexp(square(z))));
  }
  // erfc(z) = 2 - erfc(-z): the series behind UP hold only for Re(z) >= 0.
  const cfloat w = UP(-z);
  return c32(2.0L - cdiv(cw(w), con::cexp(square(z))));
}

cfloat fast::up_extended(cfloat z, con::Site at) {
  con::Frame frame("UP", at);
  if (con::cabs(cw(z)) - kSwitch <= 0) return c32(con::cexp(square(z)) - cw(DOWN(z)));

  // exp(z^2)*erfc(z) = (1/(sqrt(pi)*z)) * (1 - 1/(2z^2) + 1*3/(2z^2)^2 - ...)
  const cfloat g = c32(-square(z));
  const float m = f32(con::cabs(cw(g)));
  cfloat t = c32(cdiv(cwide(kRootPiInv), cw(z)));
  cfloat s = t;
  float n = 0.5f;
  for (;;) {
    t = c32(cdiv(cw(t) * static_cast<wide>(n), cw(g)));
    s = c32(cw(s) + cw(t));
    if (!(con::cabs(cdiv(cw(t), cw(s))) - kAsymptoticStop > 0)) break;
    n = f32(static_cast<wide>(n) + 1);
    // Beyond n = |z|^2 the terms grow again.
    if (!(static_cast<wide>(n) - m < 0)) break;
  }
  return s;
}

cfloat fast::down_extended(cfloat z, con::Site at) {
  con::Frame frame("DOWN", at);
  // exp(z^2)*erf(z) = (2/sqrt(pi)) * sum z^(2k+1) / ((3/2)*(5/2)*...*((2k+1)/2))
  cfloat t = c32(cw(z) * static_cast<wide>(kTwoRootPiInv));
  cfloat s = t;
  const wide re = z.real();
  const wide im = z.imag();
  const cfloat z2 = c32(cwide(re * re - im * im, (re * 2) * im));
  float n = 1.5f;
  for (int i = 0; i < kSeriesCap; ++i) {
    t = c32(cw(t) * cw(z2) / static_cast<wide>(n));
    s = c32(cw(s) + cw(t));
    const wide abs_t = con::cabs(cw(t));
    const wide abs_s = con::cabs(cw(s));
    // For z = 0 this is 0/0: the comparison is false and the loop ends.
    if (!((abs_t * abs_t) / (abs_s * abs_s) - kSeriesStop > 0)) break;
    n = f32(static_cast<wide>(n) + 1);
  }
  return s;
}

// ---- the double forms ----

namespace {

using num::fast::Bounded;
using num::fast::BoundedComplex;
using num::fast::exact;
using num::fast::store;

bool finite(cfloat z) { return std::isfinite(z.real()) && std::isfinite(z.imag()); }

// Whether v > c, with v within e of the extended value: false in `ok` where
// the bound does not decide it.
bool above(double v, double e, double c, bool& ok) {
  ok = ok && std::fabs(v - c) > e + 0x1p-52 * std::fabs(v);
  return v > c;
}

// square(z) of the extended path: the squares and 2 Re Im are exact.
BoundedComplex square_of(cfloat z) {
  const Bounded re = exact(z.real()), im = exact(z.imag());
  return {re * re - im * im, exact(2 * static_cast<double>(z.real()) * z.imag())};
}

BoundedComplex exact(cfloat z) { return num::fast::exact(z.real(), z.imag()); }

// Both parts of a complex value in one register, [re, im].
//
// Rounds both parts to float where each is within 2^-51 |v| of the extended
// value, or equal to it where its bit of `exact` is set; the further 2^-52 |v|
// covers the rounding of the ends v -+ w (as store() in bounded.h).  A part
// that is not exact is not zero; a part beyond the float range fails.
__m128d decided(__m128d v, int exact, bool& ok) {
  const __m128d sign = _mm_set1_pd(-0.0);
  const __m128d a = _mm_andnot_pd(sign, v);
  const __m128d w = _mm_mul_pd(a, _mm_set1_pd(0x1p-50));
  const __m128 f = _mm_cvtpd_ps(v);
  const int same = _mm_movemask_ps(_mm_cmpeq_ps(_mm_cvtpd_ps(_mm_sub_pd(v, w)), _mm_cvtpd_ps(_mm_add_pd(v, w)))) & 3;
  const int nonzero = _mm_movemask_pd(_mm_cmpneq_pd(v, _mm_setzero_pd()));
  const __m128d r = _mm_cvtps_pd(f);
  const int finite = _mm_movemask_pd(_mm_cmplt_pd(_mm_andnot_pd(sign, r), _mm_set1_pd(HUGE_VAL)));
  ok = ok && ((exact | (same & nonzero)) & finite) == 3;
  return r;
}

// Which parts of s, the double sum of the floats a and b, are exact (then
// they are the extended sums too, and their floats the same even on a
// midpoint, which such sums often are): the larger less s is exact, and s
// exact when the smaller comes back from it (Dekker).
int exact_sum(__m128d a, __m128d b, __m128d s) {
  const __m128d sign = _mm_set1_pd(-0.0);
  const __m128d larger_a = _mm_cmpge_pd(_mm_andnot_pd(sign, a), _mm_andnot_pd(sign, b));
  const __m128d from_a = _mm_cmpeq_pd(_mm_sub_pd(s, a), b);
  const __m128d from_b = _mm_cmpeq_pd(_mm_sub_pd(s, b), a);
  return _mm_movemask_pd(_mm_or_pd(_mm_and_pd(larger_a, from_a), _mm_andnot_pd(larger_a, from_b)));
}

// re^2 + im^2.
double norm(__m128d v) {
  const __m128d q = _mm_mul_pd(v, v);
  return _mm_cvtsd_f64(q) + _mm_cvtsd_f64(_mm_unpackhi_pd(q, q));
}

}  // namespace

// The power series with the arithmetic written out: every operand is a
// float, so the products of a step are exact in both forms.
//
// A part of t * z2 is a sum of two exact products, rounded once in each
// form: a zero only where the exact sum is zero (then both forms give the
// same zero), otherwise within u and 2^-64 of it.  Divided by n through the
// rounded reciprocal (two roundings, against one in the extended form) the
// part is within 3u + 2^-63 < 2^-51.4 of the extended one, relative.  The
// new sum s + t is rounded once in each form: within u + 2^-64.  Term
// ratio: |t|^2 / |s|^2 from the exact squares in two roundings each, 2u; the
// extended path takes the root of each rounded sum and squares it again,
// within 2^-60 in all: within 2^-51 of the ratio.
bool fast::down(cfloat z, cfloat& out) {
  if (!finite(z) || (z.real() == 0 && z.imag() == 0)) return false;
  bool ok = true;
  const double c = kTwoRootPiInv;
  // Products of two floats are exact: their floats are the extended ones.
  const float tr = static_cast<float>(z.real() * c), ti = static_cast<float>(z.imag() * c);
  __m128d t = _mm_set_pd(ti, tr);
  __m128d s = t;
  const cfloat z2 = store(square_of(z), ok);
  // t * z2 as [tr zr + ti (-zi), ti zr + tr zi]: the formula's parts (a sum
  // and a difference do not depend on the order of their terms).
  const __m128d zr = _mm_set1_pd(z2.real());
  const __m128d zi = _mm_set_pd(z2.imag(), -static_cast<double>(z2.imag()));
  const double stop = kSeriesStop;
  float n = 1.5f;
  for (int i = 0; i < kSeriesCap && ok; ++i) {
    const __m128d p = _mm_add_pd(_mm_mul_pd(t, zr), _mm_mul_pd(_mm_shuffle_pd(t, t, 1), zi));
    const __m128d inv = _mm_set1_pd(1 / static_cast<double>(n));
    t = decided(_mm_mul_pd(p, inv), _mm_movemask_pd(_mm_cmpeq_pd(p, _mm_setzero_pd())), ok);
    const __m128d a = _mm_add_pd(s, t);
    s = decided(a, exact_sum(s, t, a), ok);
    const double tt = norm(t), ss = norm(s);
    // A sum that is exactly zero (a partial sum of the series can vanish on
    // a float argument) makes the extended ratio infinite: the series goes
    // on.  With a zero term as well the ratio is 0/0 and it ends.
    if (!(ss > 0)) {
      if (!(tt > 0)) break;
      n = n + 1;
      continue;
    }
    // tt / ss against stop without the division: a margin of 2^-47 of
    // stop ss exceeds the ratio's bound and the roundings of the two
    // products, and decides the comparison either way.
    const double q = stop * ss;
    if (tt > q * (1 + 0x1p-47)) {
      n = n + 1;  // exact
      continue;
    }
    ok = ok && tt < q * (1 - 0x1p-47);
    break;
  }
  out = {static_cast<float>(_mm_cvtsd_f64(s)), static_cast<float>(_mm_cvtsd_f64(_mm_unpackhi_pd(s, s)))};
  return ok;
}

namespace {

// UP's double form.  Where the power series ran, `e` is the bounded
// exp(z^2) it formed and `have_e` is set: ERFC divides by the same value
// ((-z)^2 is z^2 to the bit, its parts being exact squares and products).
bool up_form(cfloat z, cfloat& out, BoundedComplex& e, bool& have_e) {
  if (!finite(z)) return false;
  bool ok = true;
  // |z| <= 3.5 as the extended path decides it (the root of the rounded sum
  // of the exact squares): the double sum is within 2^-52 of it, and only
  // sums within 2^-62 of 12.25 could round their root to 3.5 from above.
  const double a2 = static_cast<double>(z.real()) * z.real() + static_cast<double>(z.imag()) * z.imag();
  const double sw = static_cast<double>(kSwitch) * kSwitch;
  if (!(std::fabs(a2 - sw) > 0x1p-40 * sw)) return false;
  if (a2 <= sw) {
    cfloat d;
    if (!fast::down(z, d)) return false;
    const BoundedComplex q = square_of(z);
    e = num::fast::cexp(q.re, q.im.v, ok);
    have_e = true;
    out = store(e - exact(d), ok);
    return ok;
  }

  // The asymptotic series.
  const BoundedComplex z2 = square_of(z);
  const cfloat g = store(BoundedComplex{-z2.re, -z2.im}, ok);
  const float m = store(sqrt(exact(g.real()) * exact(g.real()) + exact(g.imag()) * exact(g.imag())), ok);
  cfloat t = store(num::fast::cdiv({exact(kRootPiInv), exact(0)}, exact(z)), ok);
  cfloat s = t;
  float n = 0.5f;
  const double stop = kAsymptoticStop;
  for (int i = 0; i < 1000 && ok; ++i) {
    const BoundedComplex tn = {exact(t.real()) * exact(n), exact(t.imag()) * exact(n)};
    t = store(num::fast::cdiv(tn, exact(g)), ok);
    s = store(exact(s) + exact(t), ok);
    // |t / s|: within the bounds of the two parts, plus the roots' roundings.
    const BoundedComplex q = num::fast::cdiv(exact(t), exact(s));
    const double mag = std::sqrt(q.re.v * q.re.v + q.im.v * q.im.v);
    if (!above(mag, (q.re.e + q.im.e) * num::fast::kGrow + 0x1p-51 * mag, stop, ok)) break;
    n = n + 1;
    if (!(n - m < 0)) break;
  }
  out = s;
  return ok;
}

}  // namespace

bool fast::up(cfloat z, cfloat& out) {
  BoundedComplex e;
  bool have_e = false;
  return up_form(z, out, e, have_e);
}

bool fast::erfc(cfloat z, cfloat& out) {
  if (!finite(z)) return false;
  bool ok = true;
  const bool right = z.real() >= 0;
  cfloat w;
  BoundedComplex e;
  bool have_e = false;
  if (!up_form(right ? z : -z, w, e, have_e)) return false;
  if (!have_e) {
    const BoundedComplex q = square_of(z);
    e = num::fast::cexp(q.re, q.im.v, ok);
  }
  const BoundedComplex r = num::fast::cdiv(exact(w), e);
  out = store(right ? r : BoundedComplex{exact(2.0) - r.re, -r.im}, ok);
  return ok;
}

// The double forms where they are proved to give the same floats; no report
// can come from there.
cfloat ERFC(cfloat z, con::Site at) {
  if (cfloat r; !num::fast::extended_only && fast::erfc(z, r)) return r;
  return fast::erfc_extended(z, at);
}

cfloat UP(cfloat z, con::Site at) {
  if (cfloat r; !num::fast::extended_only && fast::up(z, r)) return r;
  return fast::up_extended(z, at);
}

cfloat DOWN(cfloat z, con::Site at) {
  if (cfloat r; !num::fast::extended_only && fast::down(z, r)) return r;
  return fast::down_extended(z, at);
}

}  // namespace field
