// Bounded values (bounded.h) of the elementary functions, for the scalar fast
// paths: the double sine, cosine and logarithm of fast_math.h against the
// checked functions of the extended path.  Compiled for the baseline only
// (internal linkage, as fast_math.h).
#pragma once

#include <cmath>

#include "bounded.h"
#include "fast_math.h"
#include "wide.h"

namespace num::fast {
namespace {

inline Bounded exact(double v) { return {v, 0}; }

// Constants of the formulas, exact in both forms; with these the extended
// path's expressions read the same over Bounded values.
inline Bounded operator+(Bounded a, double b) { return a + exact(b); }
inline Bounded operator-(Bounded a, double b) { return a - exact(b); }
inline Bounded operator-(double a, Bounded b) { return exact(a) - b; }
inline Bounded operator*(double a, Bounded b) { return exact(a) * b; }

// Sine and cosine of an exact argument |a| <= kTrigLimit.  Near their zeros
// they are good to their own size: the reductions err by 2u |r| + 2^-100 here
// (fast_math.h) and by far less on the x87, the polynomials by 4u relative,
// fsincos by an ulp.  Both forms are within 2^-50 |v| + 2^-98 of the true
// value, so they differ by at most trig_bound(v).
constexpr double kTrigLimit = 0x1p16;
inline double trig_bound(double v) { return 0x1p-49 * std::fabs(v) + 0x1p-97; }

// Sine and cosine of n angles, kLanes at a time; false where an angle is
// beyond kTrigLimit (or not a number).
inline bool sincos_n(const double* a, int n, Bounded* s, Bounded* c) {
  for (int i = 0; i < n; i += kLanes) {
    dv x = splat(0.0);
    for (int j = 0; j < kLanes && i + j < n; ++j) {
      if (!(std::fabs(a[i + j]) <= kTrigLimit)) return false;
      x[j] = a[i + j];
    }
    dv vs, vc;
    sincos(x, vs, vc);
    for (int j = 0; j < kLanes && i + j < n; ++j) {
      s[i + j] = {vs[j], trig_bound(vs[j])};
      c[i + j] = {vc[j], trig_bound(vc[j])};
    }
  }
  return true;
}

// ln of a bounded positive value.  An argument within e of a moves the true
// logarithm by at most e / (a - e); the double logarithm errs by 2^-50 |ln a|
// and the x87 one by 2^-60 |ln| (fast_math.h): within
// (e / (a - e) + 2^-49 |ln a|) (1 + 2^-50) in all.
inline Bounded ln(Bounded a) {
  if (!(a.v - 2 * a.e > 0) || !(a.v <= 0x1p1000) || !(a.v >= 0x1p-1000)) return {0, kNoBound};
  const double l = log(splat(a.v))[0];
  return {l, (a.e / (a.v - a.e) + 0x1p-49 * std::fabs(l)) * kGrow};
}

// e^x for |x| <= 700, within 2^-50 e^x.
//
// x = n ln 2 + r with n the nearest integer to x / ln 2: n L1 is exact
// (L1 = ln 2 to 42 bits, |n| < 2^11), x - n L1 exact by Sterbenz's lemma
// (or within u |r| where the rounded quotient puts n off by one at a
// half), n L2 and the subtraction u |r| and 2^-80 more, the rest of ln 2
// beyond L2 2^-84 |n|: |r| <= 0.347 within 0.75u of its true value, which
// moves e^r by 0.75u relative.  Taylor series through r^13: the first
// omitted term is below 2^-57 e^r; Horner's rule with the rounded
// coefficients, the terms shrinking by 0.35 a step, errs by about 3.2u
// relative.  In all 4.1u < 2^-50; the scaling by 2^n is exact.  The
// extended path's expl is within an ulp, 2^-63, of e^x.
struct InverseFactorials {
  double v[14] = {};
};
constexpr InverseFactorials make_inverse_factorials() {
  InverseFactorials t;
  long double f = 1;
  for (int i = 0; i < 14; ++i) {
    if (i > 0) f *= i;
    t.v[i] = static_cast<double>(1 / f);
  }
  return t;
}
constexpr InverseFactorials kInvFact = make_inverse_factorials();

inline double exp(double x) {
  constexpr double kInvLn2 = 1.4426950408889634;
  constexpr double kL1 = 0x1.62e42fefa38p-1;
  constexpr double kL2 = 0x1.ef35793c7673p-45;
  const double n = std::nearbyint(x * kInvLn2);
  const double r = (x - n * kL1) - n * kL2;
  double p = kInvFact.v[13];
  for (int i = 12; i >= 0; --i) p = p * r + kInvFact.v[i];
  return std::ldexp(p, static_cast<int>(n));
}

// Complex values as the extended path forms them (wide.h): plain formulas,
// the same operations in the same order.
struct BoundedComplex {
  Bounded re, im;
};

inline BoundedComplex exact(float re, float im) { return {exact(re), exact(im)}; }
inline BoundedComplex operator+(BoundedComplex a, BoundedComplex b) { return {a.re + b.re, a.im + b.im}; }
inline BoundedComplex operator-(BoundedComplex a, BoundedComplex b) { return {a.re - b.re, a.im - b.im}; }
NUM_FAST_INLINE BoundedComplex cmul(BoundedComplex a, BoundedComplex b) {
  return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}
NUM_FAST_INLINE BoundedComplex cdiv(BoundedComplex a, BoundedComplex b) {
  const Bounded den = b.re * b.re + b.im * b.im;
  return {(a.re * b.re + a.im * b.im) / den, (a.im * b.re - a.re * b.im) / den};
}

// con::cexp: e^Re times the cosine and sine of Im, Re = 0 giving exactly 1;
// the bound of e^Re is that of exp() and 2^-63 for the extended path, and
// e_x (1 + 2^-29) more for an argument within e_x < 2^-30 of Re (which also
// covers an extended Re of exactly 0).  Im must be exact.
inline BoundedComplex cexp(Bounded re, double im, bool& ok) {
  Bounded m = exact(1);
  if (!(re.v == 0 && re.e == 0)) {
    ok = ok && std::fabs(re.v) <= 700 && re.e < 0x1p-30;
    const double e = exp(re.v);
    m = {e, e * (re.e * (1 + 0x1p-29) + 0x1p-49)};
  }
  Bounded s{0, kNoBound}, c{0, kNoBound};  // read only when `ok` is already false
  ok = ok && sincos_n(&im, 1, &s, &c);
  return {m * c, m * s};
}

// A stored complex float.  A zero is stored only where it is exact (bound
// zero), so that both forms give it the same sign; an infinity only where
// the whole interval lies beyond the float range.
inline cfloat store(BoundedComplex z, bool& ok) {
  const float re = store(z.re, ok), im = store(z.im, ok);
  ok = ok && std::isfinite(z.re.v) && std::isfinite(z.im.v);
  return {re, im};
}

}  // namespace
}  // namespace num::fast
