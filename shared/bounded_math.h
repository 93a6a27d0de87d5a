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

// Complex values as the extended path forms them (wide.h): plain formulas,
// the same operations in the same order.
struct BoundedComplex {
  Bounded re, im;
};

inline BoundedComplex exact(float re, float im) { return {exact(re), exact(im)}; }
inline BoundedComplex operator+(BoundedComplex a, BoundedComplex b) { return {a.re + b.re, a.im + b.im}; }
inline BoundedComplex operator-(BoundedComplex a, BoundedComplex b) { return {a.re - b.re, a.im - b.im}; }
inline BoundedComplex cmul(BoundedComplex a, BoundedComplex b) {
  return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}
inline BoundedComplex cdiv(BoundedComplex a, BoundedComplex b) {
  const Bounded den = b.re * b.re + b.im * b.im;
  return {(a.re * b.re + a.im * b.im) / den, (a.im * b.re - a.re * b.im) / den};
}

// A stored complex float.  A zero is stored only where it is exact (bound
// zero), so that both forms give it the same sign.
inline cfloat store(BoundedComplex z, bool& ok) {
  const float re = store(z.re, ok), im = store(z.im, ok);
  ok = ok && std::isfinite(re) && std::isfinite(im);
  return {re, im};
}

}  // namespace
}  // namespace num::fast
