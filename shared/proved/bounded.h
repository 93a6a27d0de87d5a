// A double together with a bound on its distance from the value the extended
// path forms by the same operations (see fast_math.h for the method).
//
// Each operation adds the roundings of both forms, u + 2^-64 of the result,
// to the propagated bounds; writing that as 2^-52 |result| and the propagated
// part times 1 + 2^-50 also covers the roundings of the bound itself.  A
// result that is exact in double (checked, not assumed) is exact in the
// extended format too and keeps a zero bound.
//
// The relative model fails where a product or quotient is near or below the
// smallest normal (it is rounded to a multiple of 2^-1074, and so may be the
// terms of its bound): kTinyError, more than the five such roundings an
// operation and its bound take there, is added to every bound of one (and
// lost in the others' rounding terms beyond 2^-1018).  A sum of doubles that
// lands there is exact.  An exact zero also promises its sign: a product
// that is zero because one operand is, the other not exact, gets that term
// too, for the sign of the extended zero follows the other operand's.
#pragma once

#include <cmath>
#include <limits>

namespace num::fast {
// Internal linkage, as fast_math.h: the objects that include this are built
// with different flags, and no copy of one may stand in for another's.
namespace {

struct Bounded {
  double v;
  double e;  // |v - extended value| <= e
};

inline constexpr double kGrow = 1 + 0x1p-50;
inline constexpr double kNoBound = std::numeric_limits<double>::infinity();
inline constexpr double kTinyError = 0x1p-1070;

inline bool is_float(double v) { return static_cast<double>(static_cast<float>(v)) == v; }

inline Bounded operator+(Bounded a, Bounded b) {
  const double s = a.v + b.v;
  if (a.e == 0 && b.e == 0) {
    const double bb = s - a.v;  // two-sum: the rounding error, exactly
    if ((a.v - (s - bb)) + (b.v - bb) == 0) return {s, 0};
  }
  return {s, (a.e + b.e) * kGrow + 0x1p-52 * std::fabs(s)};
}
inline Bounded operator-(Bounded a) { return {-a.v, a.e}; }
inline Bounded operator-(Bounded a, Bounded b) { return a + -b; }

// |ea eb - a b| <= |a| e_b + |b| e_a + e_a e_b; a product of two floats is
// exact, and so is one of exact operands of which one is zero.
inline Bounded operator*(Bounded a, Bounded b) {
  const double p = a.v * b.v;
  if (a.e == 0 && b.e == 0 && ((is_float(a.v) && is_float(b.v)) || a.v == 0 || b.v == 0)) return {p, 0};
  return {p, (std::fabs(a.v) * b.e + std::fabs(b.v) * a.e + a.e * b.e) * kGrow + 0x1p-52 * std::fabs(p) +
                 kTinyError};
}

// |ea/eb - a/b| <= (e_a + |a/b| e_b) / (|b| - e_b), and 1 / (|b| - e_b) <=
// (1 + 2 e_b/|b|) / |b| for e_b <= |b|/2.  The quotient is a times the
// rounded reciprocal (one division, which a second quotient by the same b
// shares): within 2u of a/b, so 2^-51 |q| covers both forms' roundings.
// The divisor's error is scaled by 1/|b| before |q| multiplies it: the
// product |q| e_b may underflow where |q| (e_b/|b|) does not (a tiny q over
// a divisor with a tiny bound).
// An exact zero over a divisor of known sign is an exact zero of known sign.
// A divisor beyond 2^1020 (a reciprocal near the subnormal range) is refused.
inline Bounded operator/(Bounded a, Bounded b) {
  const double inv = 1 / b.v;
  const double q = a.v * inv;
  const double ai = std::fabs(inv);
  const double rb = b.e * ai;  // relative error of the divisor
  if (!(rb < 0.25) || !(ai >= 0x1p-1020)) return {q, kNoBound};
  if (a.v == 0 && a.e == 0) return {q, 0};
  return {q, (a.e * ai + std::fabs(q) * rb) * (1 + 4 * rb) * (1 + 0x1p-47) + 0x1p-51 * std::fabs(q) + kTinyError};
}

// |sqrt(ea) - sqrt(a)| <= e_a / sqrt(a) for ea >= 0, that is e_a <= a.  A
// root that is a float and squares back exactly is exact; the root of an
// exact zero is that zero, its sign kept.
inline Bounded sqrt(Bounded a) {
  if (a.v == 0 && a.e == 0) return {a.v, 0};
  const double r = std::sqrt(a.v);
  if (a.e == 0 && is_float(r) && r * r == a.v) return {r, 0};
  if (!(a.e < a.v)) return {r, kNoBound};
  return {r, a.e / r * (1 + 0x1p-48) + 0x1p-52 * r};
}

// The float both forms store; clears `ok` where the bound does not decide it
// (as store() in fast_math.h).
inline float store(Bounded a, bool& ok) {
  if (a.e != 0) {
    const double m = std::fabs(a.v);
    const double w = a.e + 0x1p-52 * m;
    ok = ok && static_cast<float>(a.v - w) == static_cast<float>(a.v + w) && w < m;
  }
  return static_cast<float>(a.v);
}

}  // namespace
}  // namespace num::fast
