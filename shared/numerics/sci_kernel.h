// The SCI kernel of sci_fast.cpp, included there for the baseline and in
// sci_fast_avx2.cpp for AVX2.  Results as arrays of Si, Ci and Cin.
#pragma once

#include "fast_math.h"

namespace num::fast {
namespace {

constexpr double kEuler = 0.577215672f;
constexpr double kHalfPi = 1.57079637f;

// The series divides x^m by m * m!, with m! the double of the repeated
// products; 1/(m * m!) is rounded here once to the extended format and once
// to double: within u + 2^-64 of the exact reciprocal.
struct SeriesTables {
  double inv_den[42] = {};
  double lo[21] = {};  // 1 - (n+4)u
  double hi[21] = {};  // >= 1 + (n+4)u
};

constexpr SeriesTables make_tables() {
  SeriesTables t;
  double fact = 1;
  for (int m = 1; m <= 41; ++m) {
    fact = m * fact;
    t.inv_den[m] = static_cast<double>(1.0L / (static_cast<long double>(m) * fact));
  }
  for (int n = 1; n <= 20; ++n) {
    t.lo[n] = 1 - (n + 4) * 0x1p-53;
    t.hi[n] = 1 + ((n + 5) / 2) * 0x1p-52;
  }
  return t;
}

constexpr SeriesTables kT = make_tables();

// Power series (x <= 2).
//
// Term n: x^(2n+1) and x^(2n) from y = x*x (exact) and y2 = y*y, in two
// chains (odd and even n) that step by y2: at most n roundings, and the
// product by the reciprocal: within (n+2)u + 2^-64 of the exact quotient.
// The extended path forms the power from repeated squares (at most 20
// roundings for m <= 41) and divides (one more): 21 * 2^-64.  So
// q * (1 -+ (n+4)u), rounded, encloses the extended quotient, and its stored
// float lies between the floats of the two ends: the float t of the lower
// end is taken and the distance w to the upper one is carried into the bound
// of the sum.  A power below the double range is below 2^-1021 in truth too,
// and every such term is a zero float in both forms.
//
// Tail: for x <= 2 each term is at most 1/6 of the one before, so the terms
// from n on, each rounded to float (at most doubled, in the subnormal range),
// sum to at most 2.4 q_n.  Once q_n is below 2^-60 of the leading term for
// every lane the rest is left out and 4 q_n goes into the bound.
//
// Sums (20 additions each, extended in the routine; here 21 in any order):
// every partial sum is at most A + W + T in magnitude, A the sum of the |t|
// and x, W of the w, T the tail, so the two forms differ by at most
// W + T + 21 (u + 2^-64)(A + W + T), below (W + T)(1 + 2^-40) +
// 2^-48 (A + W + T) even with the roundings of that bound.
//
// Ci = (ln x + gamma) + C: the logarithms err by 2^-50 |ln x| (double) and
// 2^-60 |ln x| (x87), the two additions by u (|ln x| + 1 + |C|) in each form:
// within 2^-49 (|ln x| + 1 + |C|).
NUM_FAST_INLINE void series(dv x, dv ln, dv& Si, dv& Ci, dv& Cin, lv& ok) {
  const dv y = x * x;
  const dv y2 = y * y;
  dv odd[2] = {x * y, x * y2};
  dv even[2] = {y, y2};
  dv si[2] = {x, splat(0.0)}, c[2] = {splat(0.0), splat(0.0)};
  dv a_si = x, a_c = splat(0.0), w_si = splat(0.0), w_c = splat(0.0), t_si = splat(0.0), t_c = splat(0.0);
  const dv stop_si = x * 0x1p-60;
  const dv stop_c = y * 0x1p-62;
#pragma GCC unroll 20
  for (int n = 1; n <= 20; ++n) {
    const int k = (n - 1) & 1;
    const dv qo = odd[k] * kT.inv_den[2 * n + 1];
    const dv qe = even[k] * kT.inv_den[2 * n];
    if (!any((qo > stop_si) | (qe > stop_c))) {
      t_si = 4.0 * qo;
      t_c = 4.0 * qe;
      break;
    }
    const dv to = to_float(qo * kT.lo[n]);
    // x^2/4 is exact in both forms (and often a float midpoint, for short x).
    const dv te = to_float(n == 1 ? qe : qe * kT.lo[n]);
    w_si += to_float(qo * kT.hi[n]) - to;
    if (n != 1) w_c += to_float(qe * kT.hi[n]) - te;
    a_si += to;
    a_c += te;
    // Odd n subtract.
    if (k == 0) {
      si[0] -= to;
      c[0] -= te;
    } else {
      si[1] += to;
      c[1] += te;
    }
    odd[k] *= y2;
    even[k] *= y2;
  }
  const dv wt_si = w_si + t_si, wt_c = w_c + t_c;
  Si = store(si[0] + si[1], wt_si * (1 + 0x1p-40) + 0x1p-48 * (a_si + wt_si), ok);
  const dv C = store(c[0] + c[1], wt_c * (1 + 0x1p-40) + 0x1p-48 * (a_c + wt_c), ok);
  Cin = -C;
  Ci = store((ln + kEuler) + C, 0x1p-49 * (vabs(ln) + 1.0 + vabs(C)), ok);
}

// Rational approximation (x > 1).
//
// x2 = x*x and x4 = x2*x2 are exact in double, so their floats are the
// extended path's.  x^6 = y * y^2 and x^8 = (y^2)^2 take two roundings in
// either form: within 2^-51 relative.  Numerator and denominator of f and g
// are sums of positive exact products (four roundings each), then a product
// and a quotient: 10 roundings in each form, within 2^-49 relative.
//
// Si = (pi/2 - f cos x) - g sin x: sine and cosine err by 2^-50 (double) and
// 2^-60 (x87), three operations by u times at most pi + 3|f| + 2|g| in each
// form: within 2^-48 (2 + |f| + |g|).  Ci = f sin x - g cos x likewise within
// 2^-48 (|f| + |g|).  Cin = ln x - (Ci - gamma), Ci stored: within
// 2^-49 (|ln x| + 1 + |Ci|) as for the series.
constexpr double kF[8] = {38.0272636f, 265.187042f, 335.677307f, 38.1024933f,
                          40.0214348f, 322.624908f, 570.236267f, 157.105423f};
constexpr double kG[8] = {42.2428551f, 302.757874f, 352.018494f, 21.8218994f,
                          48.1969261f, 482.485992f, 1114.97888f, 449.690338f};

NUM_FAST_INLINE dv ratio(const double (&k)[8], dv x2, dv x4, dv x6, dv x8, dv xm) {
  const dv num = (((x8 + k[0] * x6) + k[1] * x4) + k[2] * x2) + k[3];
  const dv den = (((x8 + k[4] * x6) + k[5] * x4) + k[6] * x2) + k[7];
  return num / (den * xm);
}

NUM_FAST_INLINE void rational(dv x, dv ln, bool want_cin, dv& Si, dv& Ci, dv& Cin, lv& ok) {
  const dv y = x * x;
  const dv x2 = to_float(y);
  const dv x4 = to_float(x2 * x2);
  const dv y2 = y * y;
  const dv p6 = y * y2;
  const dv p8 = y2 * y2;
  const dv x6 = store(p6, 0x1p-51 * p6, ok);
  const dv x8 = store(p8, 0x1p-51 * p8, ok);
  const dv fv = ratio(kF, x2, x4, x6, x8, x);
  const dv gv = ratio(kG, x2, x4, x6, x8, x2);
  const dv f = store(fv, 0x1p-49 * fv, ok);
  const dv g = store(gv, 0x1p-49 * gv, ok);
  dv s, c;
  sincos(x, s, c);
  Si = store((kHalfPi - f * c) - g * s, 0x1p-48 * (2.0 + f + g), ok);
  Ci = store(f * s - g * c, 0x1p-48 * (f + g), ok);
  if (want_cin) Cin = store(ln - (Ci - kEuler), 0x1p-49 * (vabs(ln) + 1.0 + vabs(Ci)), ok);
}

// R_series - (x - 1)(R_series - R_asym) with 1 < x <= 2: x - 1 exact, three
// roundings in each form, at most u (4|s| + 3|a|) each: within
// 2^-50 (|s| + |a|).  Where all three operations are exact (x = 1.5, say,
// makes it the mean, often a midpoint) so is the extended value.
NUM_FAST_INLINE dv blend(dv x, dv s, dv a, lv& ok) {
  const dv t = x - 1.0;
  const dv d = s - a;
  const dv p = t * d;
  const dv v = s - p;
  const lv exact = exact_sum(s, -a, d) & exact_product(t, d, p) & exact_sum(s, -p, v);
  return store(v, 0x1p-50 * (vabs(s) + vabs(a)), ok, exact);
}

// Without out_cin, Cin is neither formed nor proved: the rational form then
// needs no logarithm.
NUM_FAST_INLINE unsigned sci_lanes(const float* xp, bool blended, float* out_si, float* out_ci, float* out_cin) {
  dv x = load(xp);
  // Inside this range no checked function of the extended path can report,
  // and nothing here leaves the double range.
  const lv in = (x >= 0x1p-60) & (x <= 0x1p15);
  if (!any(in)) return 0;
  x = select(in, x, splat(1.0));
  const bool want_cin = out_cin != nullptr;
  const lv need_series = in & (blended ? x <= 2.0 : x <= 1.0);
  const lv need_rational = in & (x > 1.0);
  const bool series_any = any(need_series), rational_any = any(need_rational);
  const dv ln = series_any || (want_cin && rational_any) ? log(x) : dv{};
  lv ok_s = need_series, ok_r = need_rational;
  dv sSi{}, sCi{}, sCin{}, aSi{}, aCi{}, aCin{};
  if (series_any) series(x, ln, sSi, sCi, sCin, ok_s);
  if (rational_any) rational(x, ln, want_cin, aSi, aCi, aCin, ok_r);
  dv Si = select(need_series, sSi, aSi);
  dv Ci = select(need_series, sCi, aCi);
  dv Cin = select(need_series, sCin, aCin);
  lv ok = in & (ok_s | ~need_series) & (ok_r | ~need_rational);
  const lv joined = need_series & need_rational;
  if (blended && any(joined)) {
    lv ok_b = joined;
    const dv bSi = blend(x, sSi, aSi, ok_b);
    const dv bCi = blend(x, sCi, aCi, ok_b);
    Si = select(joined, bSi, Si);
    Ci = select(joined, bCi, Ci);
    if (want_cin) Cin = select(joined, blend(x, sCin, aCin, ok_b), Cin);
    ok &= ok_b | ~joined;
  }
  // Every lane is written (the values are floats already); the caller takes
  // only the proved ones.
  store_floats(Si, out_si);
  store_floats(Ci, out_ci);
  if (want_cin) store_floats(Cin, out_cin);
  return lane_mask(ok);
}

// Four arguments; Si, Ci and Cin of each lane into the three arrays (four
// floats each, written whether proved or not); cin may be nullptr.
NUM_FAST_INLINE unsigned sci_kernel(const float* x, bool blended, float* si, float* ci, float* cin) {
  unsigned mask = 0;
  for (int i = 0; i < 4; i += kLanes) {
    mask |= sci_lanes(x + i, blended, si + i, ci + i, cin != nullptr ? cin + i : nullptr) << i;
  }
  return mask;
}

}  // namespace
}  // namespace num::fast
