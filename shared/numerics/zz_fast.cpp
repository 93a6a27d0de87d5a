#include "zz_fast.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <cmath>

#include "bounded.h"
#include "fast_math.h"
#include "sci_fast.h"

namespace num::fast {
namespace {

constexpr int kArgs = 18;
// Near their zeros the sines and cosines are good to their own size: the
// reductions err by 2u |r| + 2^-100 here (fast_math.h) and by far less on the
// x87, the polynomials by 4u relative, fsincos by an ulp.  Both forms are
// within 2^-50 |v| + 2^-98 of the true value, so they differ by at most
// trig_bound(v).
constexpr double kTrigLimit = 0x1p17;
double trig_bound(double v) { return 0x1p-49 * std::fabs(v) + 0x1p-97; }

Bounded exact(double v) { return {v, 0}; }

// Sine and cosine of n angles (|a| <= 2^17), kLanes at a time.
void sincos_n(const double* a, int n, double* s, double* c) {
  for (int i = 0; i < n; i += kLanes) {
    dv x = splat(0.0);
    for (int j = 0; j < kLanes && i + j < n; ++j) x[j] = a[i + j];
    dv vs, vc;
    sincos(x, vs, vc);
    for (int j = 0; j < kLanes && i + j < n; ++j) {
      s[i + j] = vs[j];
      c[i + j] = vc[j];
    }
  }
}

// The parts of a pass that depend only on the antennas and the axial offset
// e (not on the distance of the axes): the 9 axial lengths and the 6 angles
// with their sines and cosines.  A horizontal scan has the same e, -hs, in
// both passes and at every height, so the last one formed is kept per thread.
struct Axial {
  std::uint32_t key[4] = {};  // the bits of k, hr, hs, e
  bool formed = false, ok = false;
  float t[9];
  bool twins = false;  // t5 = -t2, t6 = t1, t4 = -t3, t9 = -t7, t8 = 0 (see geometry())
  // Otherwise the first pair each pair repeats (itself where none), exchanged
  // or not, and the number of pairs that repeat none (see geometry()).
  std::int8_t same_as[9];
  bool swapped[9];
  int distinct = 9;
  double A[6];  // exact products of floats
  double s[6], c[6];
};

bool same_bits(const std::uint32_t* key, std::initializer_list<float> v) {
  int i = 0;
  for (const float x : v) {
    if (key[i++] != std::bit_cast<std::uint32_t>(x)) return false;
  }
  return true;
}

const Axial& axial(float k, float hr, float hs, float e) {
  thread_local Axial last;
  if (last.formed && same_bits(last.key, {k, hr, hs, e})) return last;
  Axial& a = last;
  a.formed = false;
  bool ok = true;
  const Bounded E = exact(e), Hr = exact(hr), Hs = exact(hs), Hs2 = exact(2 * static_cast<double>(hs));
  const float t[9] = {store(Hr - E, ok),       store(Hr + E, ok),       store((Hs - Hr) + E, ok),
                      store((Hs + Hr) + E, ok), store((Hs2 - Hr) + E, ok), store((Hs2 + Hr) + E, ok),
                      e,                       store(Hs + E, ok),       store(Hs2 + E, ok)};
  std::copy(t, t + 9, a.t);
  const int angle_of[6] = {0, 1, 4, 5, 6, 8};  // t1, t2, t5, t6, e, t9
  for (int i = 0; i < 6; ++i) {
    a.A[i] = static_cast<float>(static_cast<double>(k) * t[angle_of[i]]);
    ok = ok && std::fabs(a.A[i]) <= kTrigLimit;
  }
  if (ok) sincos_n(a.A, 6, a.s, a.c);
  a.ok = ok;
  // Equal as numbers: a zero of either sign gives the pair (r, r) either way.
  a.twins = t[4] == -t[1] && t[5] == t[0] && t[3] == -t[2] && t[8] == -t[6] && t[7] == 0;
  // Pairs of equal |tau| (the pair is (r + tau, r - tau)) repeat each other,
  // exchanged where the signs differ (a zero's pair is (r, r) either way).
  std::uint32_t mag[9];
  bool negative[9];
  for (int i = 0; i < 9; ++i) {
    const std::uint32_t b = std::bit_cast<std::uint32_t>(t[i]) ^ (i == 2 || i == 4 ? 0u : 0x80000000u);  // tau
    mag[i] = b & 0x7fffffffu;
    negative[i] = (b >> 31) != 0;
  }
  a.distinct = 0;
  for (int i = 0; i < 9; ++i) {
    a.same_as[i] = static_cast<std::int8_t>(i);
    a.swapped[i] = false;
    for (int j = 0; j < i && !a.twins; ++j) {
      if (mag[j] == mag[i] && a.same_as[j] == j) {
        a.same_as[i] = static_cast<std::int8_t>(j);
        a.swapped[i] = negative[j] != negative[i];
        break;
      }
    }
    a.distinct += a.same_as[i] == i;
  }
  const float key[4] = {k, hr, hs, e};
  for (int i = 0; i < 4; ++i) a.key[i] = std::bit_cast<std::uint32_t>(key[i]);
  a.formed = true;
  return a;
}

// The geometry of one pass: the 18 arguments, and the angles with their
// sines and cosines, as zz.cpp forms them.
struct Pass {
  float x[kArgs];
  bool twins;  // x7..x12 and x16..x18 repeat others and are not set (see geometry())
  int distinct;  // otherwise, as Axial's, with same_as and swapped where below 9:
  std::int8_t same_as[9];  // the pairs that repeat others are not set
  bool swapped[9];
  double s[6], c[6];
};

// The arguments k (r -+ t), r = sqrt(t^2 + d^2), as both forms take them:
// t^2 and d^2 exact (floats), then four roundings, u + 2^-64 of each result
// in the two forms together.  The sum and the root put r within 1.5 (u +
// 2^-64) r of the other form's (the root halves the sum's error); the
// difference r -+ t and the product by k add their own roundings, |x| each
// (|k (r -+ t)| is |x| within 2u).  So |x - extended x| <= (u + 2^-64)
// (1.5 |k| r + 2 |x|), and 2^-45 more covers the other form's magnitudes and
// the bound's own roundings.
constexpr double kRounding = 0x1p-53 + 0x1p-64;

// The two arguments at axial length t, in the order of zz.cpp, as the two
// lanes of x, with their bounds: r + t and r - t are r + (t, -t), the same
// operations lane by lane.
using d2 = double __attribute__((vector_size(16)));
using l2 = std::int64_t __attribute__((vector_size(16)));

NUM_FAST_INLINE void arguments(double kd, double t, double dd, bool sum_first, d2& x, d2& e) {
  const double r = std::sqrt(t * t + dd);
  const d2 signed_t = sum_first ? d2{t, -t} : d2{-t, t};
  x = kd * (r + signed_t);
  const double er = 1.5 * std::fabs(kd) * r;
  const d2 ax = (d2)((l2)x & INT64_C(0x7fffffffffffffff));
  // At t = 0 (t8 of every horizontal pass, t2 where the two half-lengths
  // match) r is |d| in both forms (d^2 is exact, and so is its root) and
  // r -+ 0 is r: x = k |d|, a product of two floats, is exact in both, and
  // may be a float midpoint (a d of few bits, as at equal heights).
  e = t == 0 ? d2{} : kRounding * (er + 2 * ax) * (1 + 0x1p-45);
}

// store() of bounded.h for both lanes at once: the floats into out[0] and
// out[1], true where both are decided (a zero bound decides by itself).
NUM_FAST_INLINE bool store_pair(d2 v, d2 e, float* out) {
  const d2 a = (d2)((l2)v & INT64_C(0x7fffffffffffffff));
  const d2 w = e + a * 0x1p-52;
  const __m128 lo = _mm_cvtpd_ps((__m128d)(v - w)), hi = _mm_cvtpd_ps((__m128d)(v + w));
  const int same = _mm_movemask_ps(_mm_cmpeq_ps(lo, hi)) & 3;
  const int inside = _mm_movemask_pd((__m128d)(w < a));
  const int exact = _mm_movemask_pd((__m128d)(e == 0));
  _mm_storel_pi(reinterpret_cast<__m64*>(out), _mm_cvtpd_ps((__m128d)v));
  return ((same & inside) | exact) == 3;
}

// Where a pair is not decided: its lanes whose every operation is exact in
// double (t^2 + d^2 by two-sum, the root squaring back to it, r -+ t by
// two-sum, the product by k), and so in the extended format too, which then
// forms the same value, get a zero bound.  A right triangle of short sides
// (3, 4, 5) gives such a pair, often on a float midpoint.
NUM_FAST_INLINE bool exact_sum(double a, double b, double s) {
  const double bb = s - a;
  return (a - (s - bb)) + (b - bb) == 0;
}

bool exact_pair(double kd, double t, double dd, bool sum_first, d2& e) {
  const double tt = t * t, s = tt + dd;
  if (!exact_sum(tt, dd, s)) return false;
  const double r = std::sqrt(s);
  if (std::fma(r, r, -s) != 0) return false;
  const double signed_t[2] = {sum_first ? t : -t, sum_first ? -t : t};
  bool any = false;
  for (int j = 0; j < 2; ++j) {
    const double u = r + signed_t[j];
    if (exact_sum(r, signed_t[j], u) && std::fma(kd, u, -(kd * u)) == 0) {
      e[j] = 0;
      any = true;
    }
  }
  return any;
}

template <bool kTwins>
NUM_FAST_INLINE bool pairs(double kd, const float* t, double dd, const std::int8_t* same_as, float* x) {
  bool ok = true;
#pragma GCC unroll 9
  for (int i = 0; i < 9; ++i) {
    if (kTwins ? i == 3 || i == 4 || i == 5 || i == 8 : same_as[i] != i) continue;
    d2 v, e;
    const bool sum_first = i == 2 || i == 4;
    arguments(kd, t[i], dd, sum_first, v, e);
    if (!store_pair(v, e, x + 2 * i)) ok &= exact_pair(kd, t[i], dd, sum_first, e) && store_pair(v, e, x + 2 * i);
  }
  return ok;
}

bool geometry(float k, float hr, float hs, float d, float e, Pass& g) {
  const Axial& a = axial(k, hr, hs, e);
  if (!a.ok) return false;
  const double dd = static_cast<double>(d) * d;  // exact: d is a float
  // Pairs at t3 and t5 take the sum first.  Where the axial lengths pair up
  // as t and -t (every pass whose offset e is -hs: each horizontal one), so
  // do the arguments, the same operations on the same values in both forms:
  // t4 = -t3 makes x7, x8 the pair of t3 (r4 - t4 is r3 + t3), t5 = -t2 makes
  // x9, x10 those of t2, t6 = t1 x11, x12 those of t1, t9 = -t7 x17, x18
  // those of t7 exchanged, and t8 = 0 gives x16 = x15.  Only x1..x6 and
  // x13..x15 are formed then.  In general the pair at t is (r + tau, r - tau)
  // with tau = t where the sum comes first and -t otherwise: pairs of equal
  // tau are equal, of opposite tau exchanged (a vertical pass of equal
  // half-lengths has t3 = t7 and t2 = t5 = t8), and are formed once.
  g.twins = a.twins;
  g.distinct = a.distinct;
  if (!g.twins && g.distinct < 9) {
    std::memcpy(g.same_as, a.same_as, sizeof g.same_as);
    std::memcpy(g.swapped, a.swapped, sizeof g.swapped);
  }
  const bool ok = g.twins ? pairs<true>(k, a.t, dd, a.same_as, g.x) : pairs<false>(k, a.t, dd, a.same_as, g.x);
  std::copy(a.s, a.s + 6, g.s);
  std::copy(a.c, a.c + 6, g.c);
  return ok;
}

// R and X of one pass (zz.cpp, term()), before they are stored, each with a
// bound on its distance from the extended path's value.
//
// Each sum is 12 products P = f G of a sine or cosine f (times K for the last
// four) and a sum G of four integrals, added left to right, then multiplied
// by 15.  Both forms take the same operations in the same order on the same
// floats (the integrals and K); their sines and cosines differ by at most
// trig_bound.  The difference of the two values is at most
//  - the rounding of each operation in either form, u + 2^-64 of its result,
//    passed on through the products times the other factor: the group sums'
//    three additions (none where the pass's integrals are all within 2^26 of
//    the largest: their partial sums are then multiples of the smallest
//    one's float ulp below 2^53 of them, exact in both forms; otherwise
//    gamma, the sum of the partial sums' magnitudes, times |f|), each
//    product (|P|) and the factor K times a sine (|P| again), and the eleven
//    additions of the long sum (each partial sum's magnitude);
//  - the sines' and cosines' difference times the exact group sum (within
//    u gamma of the computed one): 2^-49 |f G| + 2^-97 |K or 1| |G|, where
//    |f G| <= |P| (1 + 2^-51) (the one or two roundings of P).
// The other form's results differ from these by at most the bound, so its
// roundings add at most 2^-59 of it; the bound's own roundings some 2^-47:
// (1 + 2^-44) covers both.  Then the factor 15 and its rounding.

// R and X side by side, as the two lanes of each vector (R first): the same
// operations lane by lane as two sums apart.  (C_i, S_i) pairs the integrals.
NUM_FAST_INLINE d2 abs2(d2 v) { return (d2)((l2)v & INT64_C(0x7fffffffffffffff)); }

// A sum of four integrals, signs + + - - (A) or + - - + (B), and the sum of
// its partial sums' magnitudes (the roundings' measure).
struct Group {
  d2 v, gamma;
};
NUM_FAST_INLINE Group group_a(d2 a, d2 b, d2 c, d2 d) {
  const d2 g1 = a + b, g2 = g1 - c, g3 = g2 - d;
  return {g3, abs2(g1) + abs2(g2) + abs2(g3)};
}
NUM_FAST_INLINE Group group_b(d2 a, d2 b, d2 c, d2 d) {
  const d2 g1 = a - b, g2 = g1 - c, g3 = g2 + d;
  return {g3, abs2(g1) + abs2(g2) + abs2(g3)};
}
NUM_FAST_INLINE Group swapped(const Group& g) {
  return {__builtin_shufflevector(g.v, g.v, 1, 0), __builtin_shufflevector(g.gamma, g.gamma, 1, 0)};
}

// Whether every sum of four of the nonzero values is exact (see above): the
// floats' exponent fields lie within 26 of each other (a subnormal's counts
// as the smallest normal one's, whose multiples of 2^-149 it shares).  The
// field orders like the magnitude, so the largest and the smallest nonzero
// magnitude decide; an infinity or a NaN among them (which the integrals
// never are) decides "no".  Reads kArgs + 2 values of each array (they are
// padded), which can only widen the range.
constexpr int kChecked = kArgs + 2;
NUM_FAST_INLINE bool sums_exact(const float* S, const float* C) {
  const __m128 abs = _mm_castsi128_ps(_mm_set1_epi32(INT32_C(0x7fffffff)));
  const __m128 inf = _mm_set1_ps(__builtin_inff());
  __m128 hi = _mm_setzero_ps(), lo = inf, finite = _mm_castsi128_ps(_mm_set1_epi32(-1));
  for (const float* v : {S, C}) {
    for (int n = 0; n < kChecked; n += 4) {
      const __m128 b = _mm_and_ps(_mm_loadu_ps(v + n), abs);
      finite = _mm_and_ps(finite, _mm_cmplt_ps(b, inf));  // false for a NaN too
      hi = _mm_max_ps(hi, b);
      lo = _mm_min_ps(lo, _mm_or_ps(b, _mm_and_ps(_mm_cmpeq_ps(b, _mm_setzero_ps()), inf)));
    }
  }
  if (_mm_movemask_ps(finite) != 0xf) return false;
  hi = _mm_max_ps(hi, _mm_movehl_ps(hi, hi));
  hi = _mm_max_ss(hi, _mm_shuffle_ps(hi, hi, 1));
  lo = _mm_min_ps(lo, _mm_movehl_ps(lo, lo));
  lo = _mm_min_ss(lo, _mm_shuffle_ps(lo, lo, 1));
  // All zero: lo stays infinite, and the range is empty.
  const auto field = [](__m128 v) {
    return std::max(std::bit_cast<std::int32_t>(_mm_cvtss_f32(v)) & INT32_C(0x7f800000), INT32_C(1) << 23);
  };
  return field(hi) - field(lo) <= INT32_C(26) << 23;
}

// One long sum, left to right, with the measures of its bound (for R and X).
struct LongSum {
  d2 v{};
  d2 P{};      // sum of |P|, doubled for the products by K times a sine
  d2 L{};      // sum of the partial sums' magnitudes
  d2 G{};      // sum of |K or 1| |G|
  d2 gamma{};  // sum of |f| gamma and of |K or 1| gamma, where a group sum rounds
  d2 gamma_w{};
  template <bool kExactSums>
  NUM_FAST_INLINE void add(d2 sign, double f, const Group& g, double w, bool by_k) {
    const d2 p = f * g.v;
    v = v + sign * p;
    P += by_k ? 2 * abs2(p) : abs2(p);
    L += abs2(v);
    G += w * abs2(g.v);
    if (!kExactSums) {
      gamma += std::fabs(f) * g.gamma;
      gamma_w += w * g.gamma;
    }
  }
  // The first term's addition to zero is exact but counted; it may turn a
  // negative zero positive, so the bound is never zero and a zero is never
  // stored from here.
  d2 e(bool exact_sums) const {
    d2 trig = 0x1p-49 * (1 + 0x1p-50) * P + 0x1p-97 * G;
    d2 rounding = P + L;
    if (!exact_sums) {
      rounding += gamma;
      trig += kRounding * (0x1p-49 * gamma + 0x1p-97 * gamma_w);
    }
    return (kRounding * rounding + trig) * (1 + 0x1p-44) + kTinyError;
  }
};

struct TermBounds {
  double R, eR, X, eX;
};

template <bool kExactSums>
void long_sums(const double* s, const double* c, const float* S, const float* C, double K, LongSum& rx) {
  // 1-based as in the formulas.
  auto CS = [S, C](int n) { return d2{static_cast<double>(C[n - 1]), static_cast<double>(S[n - 1])}; };
  constexpr int group[6][4] = {{1, 2, 5, 6}, {3, 4, 7, 8}, {5, 6, 9, 10}, {7, 8, 11, 12}, {13, 14, 15, 16}, {15, 16, 17, 18}};
  // Signs of the cosine's and the sine's products in R and in X.
  constexpr double rc[6] = {1, 1, -1, -1, -1, 1}, rs[6] = {-1, -1, -1, 1, 1, -1};
  constexpr double xc[6] = {1, 1, -1, -1, -1, 1}, xs[6] = {1, 1, 1, -1, -1, 1};
#pragma GCC unroll 6
  for (int j = 0; j < 6; ++j) {
    const int* i = group[j];
    const d2 a = CS(i[0]), b = CS(i[1]), cc = CS(i[2]), d = CS(i[3]);
    const Group A = group_a(a, b, cc, d);           // (CA, SA)
    const Group B = swapped(group_b(a, b, cc, d));  // (SB, CB)
    const bool by_k = j >= 4;
    const double fc = by_k ? K * c[j] : c[j], fs = by_k ? K * s[j] : s[j];
    const double w = by_k ? std::fabs(K) : 1.0;
    // R takes c CA and s SB, X c SA and s CB, each in that order.
    rx.add<kExactSums>(d2{rc[j], xc[j]}, fc, A, w, by_k);
    rx.add<kExactSums>(d2{rs[j], xs[j]}, fs, B, w, by_k);
  }
}

TermBounds term_values(const Pass& g, const float* S, const float* C, float Kf) {
  const double* s = g.s;
  const double* c = g.c;
  const bool exact_sums = sums_exact(S, C);
  LongSum rx;
  if (exact_sums) {
    long_sums<true>(s, c, S, C, Kf, rx);
  } else {
    long_sums<false>(s, c, S, C, Kf, rx);
  }
  const double R = 15 * rx.v[0], X = -15 * rx.v[1];
  const d2 e = rx.e(exact_sums);
  return {R, 15 * e[0] * kGrow + kRounding * std::fabs(R), X, 15 * e[1] * kGrow + kRounding * std::fabs(X)};
}

bool term(const Pass& g, const float* S, const float* C, float Kf, float& R, float& X) {
  const TermBounds t = term_values(g, S, C, Kf);
  bool ok = true;
  R = store(Bounded{t.R, t.eR}, ok);
  X = store(Bounded{t.X, t.eX}, ok);
  return ok;
}

// K = 2 cos(k hr) stored and the divisor sin(k hs) sin(k hr) of the feed
// reference: the same at every height of a scan, so the last ones formed are
// kept per thread.
struct Ends {
  std::uint32_t key[3] = {};  // the bits of k, hr, hs
  bool formed = false, ok = false;
  float K = 0;
  Bounded den{};
};

const Ends& antenna_ends(float k, float hr, float hs) {
  thread_local Ends last;
  if (last.formed && same_bits(last.key, {k, hr, hs})) return last;
  Ends& a = last;
  const double angles[2] = {static_cast<double>(k) * hr, static_cast<double>(k) * hs};
  a.ok = std::fabs(angles[0]) <= kTrigLimit && std::fabs(angles[1]) <= kTrigLimit;
  if (a.ok) {
    double s[2], c[2];
    sincos_n(angles, 2, s, c);
    a.K = store(Bounded{2 * c[0], 2 * trig_bound(c[0])}, a.ok);
    a.den = Bounded{s[1], trig_bound(s[1])} * Bounded{s[0], trig_bound(s[0])};
  }
  const float key[3] = {k, hr, hs};
  for (int i = 0; i < 3; ++i) a.key[i] = std::bit_cast<std::uint32_t>(key[i]);
  a.formed = true;
  return a;
}

// Everything before the terms: the passes' geometry, all integrals at once,
// K and the divisor; false where a float of them is not decided.
struct Prepared {
  int passes = 0;
  bool vertical = false;
  Pass g[2];
  float d[2], e[2];
  float Si[kArgs + kChecked], Ci[kArgs + kChecked];  // padded for sums_exact
  float K = 0;
  Bounded den{};
};

bool prepare(float k, float HR, float HS, float hr, float hs, float D, float p, Prepared& P, SciShare* more) {
  P.vertical = p == 0.0f;
  if (!P.vertical && p != 1.0f) return false;
  for (const float v : {k, HR, HS, hr, hs, D}) {
    if (!std::isfinite(v)) return false;
  }
  bool ok = true;
  P.passes = HS == 0 || HR == 0 ? 1 : 2;
  for (int n = 0; n < P.passes; ++n) {
    float d, e;
    if (P.vertical) {
      d = D;
      e = store(n == 0 ? (exact(HS) - exact(HR)) - exact(hs) : (exact(HS) + exact(HR)) - exact(hs), ok);
    } else {
      const Bounded dz = n == 0 ? exact(HR) - exact(HS) : exact(HS) + exact(HR);
      d = store(sqrt(dz * dz + exact(static_cast<double>(D) * D)), ok);
      e = -hs;
    }
    P.d[n] = d;
    P.e[n] = e;
    ok = ok && geometry(k, hr, hs, d, e, P.g[n]);
  }
  const Ends& ends = antenna_ends(k, hr, hs);
  if (!ok || !ends.ok) return false;

  // All integrals at once; an argument the kernel cannot decide goes to the
  // extended SCI, which cannot report inside the kernel's range.  Equal
  // arguments have equal integrals: of a pass with twins (geometry()) only
  // x1..x6 and x13..x15 are formed.
  float xs[2 * kArgs + 8];
  int base[2];
  bool twin[2];
  int at[2][9];  // the place in xs of each pair that repeats none
  int m = 0;
  for (int n = 0; n < P.passes; ++n) {
    const Pass& g = P.g[n];
    const float* x = g.x;
    base[n] = m;
    twin[n] = g.twins;
    if (twin[n]) {  // x1..x6 and x13..x15
      std::memcpy(xs + m, x, 6 * sizeof(float));
      std::memcpy(xs + m + 6, x + 12, 3 * sizeof(float));
      m += 9;
    } else if (g.distinct == 9) {
      std::memcpy(xs + m, x, kArgs * sizeof(float));
      m += kArgs;
    } else {
      for (int i = 0; i < 9; ++i) {
        if (g.same_as[i] != i) continue;
        at[n][i] = m;
        xs[m++] = x[2 * i];
        xs[m++] = x[2 * i + 1];
      }
    }
  }
  // Another routine's arguments fill the last call's lanes; only those
  // inside the kernel's range, so that a failure is still ZZ's own.
  int extra = 0;
  const auto in_range = [](float v) { return v >= 0x1p-60f && v <= 0x1p15f; };
  if (more != nullptr && std::all_of(more->x, more->x + more->n, in_range)) {
    extra = more->n;
    std::memcpy(xs + m, more->x, extra * sizeof(float));
  }
  float Si[2 * kArgs + 8], Ci[2 * kArgs + 8];
  if (!sci_n(xs, m + extra, SciForm::Blended, Si, Ci, nullptr)) return false;
  if (extra != 0) {
    std::memcpy(more->Si, Si + m, extra * sizeof(float));
    std::memcpy(more->Ci, Ci + m, extra * sizeof(float));
    more->formed = true;
  }
  for (int n = 0; n < P.passes; ++n) {
    for (const auto& [from, to] : {std::pair<const float*, float*>{Si + base[n], P.Si + n * kArgs},
                                   std::pair<const float*, float*>{Ci + base[n], P.Ci + n * kArgs}}) {
      const Pass& g = P.g[n];
      if (!twin[n] && g.distinct == 9) {
        std::memcpy(to, from, kArgs * sizeof(float));
        continue;
      }
      if (!twin[n]) {
        const float* all = from - base[n];
        for (int i = 0; i < 9; ++i) {
          const int q = at[n][g.same_as[i]];
          const bool sw = g.swapped[i];
          to[2 * i] = all[q + sw];
          to[2 * i + 1] = all[q + !sw];
        }
        continue;
      }
      std::memcpy(to, from, 6 * sizeof(float));
      std::memcpy(to + 6, from + 4, 2 * sizeof(float));
      std::memcpy(to + 8, from + 2, 2 * sizeof(float));
      std::memcpy(to + 10, from, 2 * sizeof(float));
      std::memcpy(to + 12, from + 6, 3 * sizeof(float));
      to[15] = from[8];
      to[16] = from[7];
      to[17] = from[6];
    }
  }
  for (int i = P.passes * kArgs; i < (P.passes - 1) * kArgs + kChecked; ++i) P.Si[i] = P.Ci[i] = 0;

  P.K = ends.K;
  P.den = ends.den;
  return ok;
}

}  // namespace

bool zz_group_sums_exact(const float* S, const float* C) { return sums_exact(S, C); }

int zz_terms(float k, float HR, float HS, float hr, float hs, float D, float p, ZZTerm out[2]) {
  Prepared P;
  if (!prepare(k, HR, HS, hr, hs, D, p, P, nullptr)) return 0;
  for (int n = 0; n < P.passes; ++n) {
    const TermBounds t = term_values(P.g[n], P.Si + n * kArgs, P.Ci + n * kArgs, P.K);
    out[n] = {P.d[n], P.e[n], P.K, t.R, t.eR, t.X, t.eX, {}, {}};
    const Axial& a = axial(k, hr, hs, P.e[n]);
    for (int i = 0; i < 9; ++i) {
      d2 x, ex;
      const double dd = static_cast<double>(P.d[n]) * P.d[n];
      arguments(k, a.t[i], dd, i == 2 || i == 4, x, ex);
      exact_pair(k, a.t[i], dd, i == 2 || i == 4, ex);  // every zero bound it claims, for the tests to check
      for (int j = 0; j < 2; ++j) {
        out[n].x[2 * i + j] = x[j];
        out[n].ex[2 * i + j] = ex[j];
      }
    }
  }
  return P.passes;
}

bool zz(float k, float HR, float HS, float hr, float hs, float D, float p, ZZResult& out, SciShare* more) {
  Prepared P;
  if (!prepare(k, HR, HS, hr, hs, D, p, P, more)) return false;
  bool ok = true;
  float Zl[2] = {0, 0};
  for (int n = 0; n < P.passes && ok; ++n) {
    float R, X;
    ok = term(P.g[n], P.Si + n * kArgs, P.Ci + n * kArgs, P.K, R, X);
    if (n == 0) {
      Zl[0] = R;
      Zl[1] = X;
    } else if (P.vertical) {
      Zl[0] = store(exact(Zl[0]) + exact(R), ok);
      Zl[1] = store(exact(Zl[1]) + exact(X), ok);
    } else {
      Zl[0] = store(exact(Zl[0]) - exact(R), ok);
      Zl[1] = store(exact(Zl[1]) - exact(X), ok);
    }
  }
  if (!ok) return false;
  const float Zb0 = store(exact(Zl[0]) / P.den, ok);
  const float Zb1 = store(exact(Zl[1]) / P.den, ok);
  if (!ok) return false;
  out.Zl = {Zl[0], Zl[1]};
  out.Zb = {Zb0, Zb1};
  return true;
}

}  // namespace num::fast
