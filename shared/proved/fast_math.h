// Double-precision arithmetic, several values at a time, for the fast paths of
// the numeric routines.
//
// A stored result is the float to which the routine's extended-format value
// rounds.  A fast path forms the value v in double together with a bound e
// on |v - extended value|; when the whole interval v +- e rounds to one float,
// the extended value rounds to it too (rounding is monotonic), and that float
// is stored.  Otherwise the fast path gives up and the routine runs its
// extended path.  Every bound below is derived in a comment next to it;
// u = 2^-53 is the unit roundoff of double, 2^-64 that of the extended format.
//
// The x87 unit's sine, cosine and logarithm are documented to err by less than
// one unit in the last place of the extended format; the bounds allow 2^-60
// for them (absolute for the sine and cosine, relative for the logarithm),
// sixteen times that, which also covers the argument reduction of con::sin.
//
// The files that include this one are compiled for the baseline x86-64 and
// for AVX2 with FMA (shared/CMakeLists.txt); everything here has internal
// linkage so that no AVX2 copy of a function can stand in for a baseline one.
// No function keeps state.
#pragma once

#include <immintrin.h>

#include <cstdint>

// The vectors never cross a call: every function here is inlined.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace num::fast {
namespace {

// Four lanes with AVX, two without: vectors of the machine's own width (GCC
// 12 fails on wider ones without AVX).
#ifdef __AVX__
constexpr int kLanes = 4;
#else
constexpr int kLanes = 2;
#endif
using dv = double __attribute__((vector_size(8 * kLanes)));
using lv = std::int64_t __attribute__((vector_size(8 * kLanes)));
using uv = std::uint64_t __attribute__((vector_size(8 * kLanes)));

#define NUM_FAST_INLINE inline __attribute__((always_inline))

NUM_FAST_INLINE dv splat(double v) { return dv{} + v; }
NUM_FAST_INLINE dv vabs(dv v) { return (dv)((lv)v & INT64_C(0x7fffffffffffffff)); }
// Masks are whole lanes, all ones or all zeros (as comparisons give them), so
// their sign bits say it all.
#ifdef __AVX__
NUM_FAST_INLINE dv select(lv mask, dv a, dv b) { return (dv)_mm256_blendv_pd((__m256d)b, (__m256d)a, (__m256d)mask); }
NUM_FAST_INLINE bool any(lv m) { return _mm256_movemask_pd((__m256d)m) != 0; }
#else
NUM_FAST_INLINE dv select(lv mask, dv a, dv b) { return (dv)((mask & (lv)a) | (~mask & (lv)b)); }
NUM_FAST_INLINE bool any(lv m) { return _mm_movemask_pd((__m128d)m) != 0; }
#endif

// v rounded to float, as a double, by the conversion instructions (GCC 12
// drops a round trip written with its vector conversions under AVX); load
// widens kLanes floats.
#ifdef __AVX__
NUM_FAST_INLINE dv to_float(dv v) { return (dv)_mm256_cvtps_pd(_mm256_cvtpd_ps((__m256d)v)); }
NUM_FAST_INLINE dv load(const float* p) { return (dv)_mm256_cvtps_pd(_mm_loadu_ps(p)); }
#else
NUM_FAST_INLINE dv to_float(dv v) { return (dv)_mm_cvtps_pd(_mm_cvtpd_ps((__m128d)v)); }
NUM_FAST_INLINE dv load(const float* p) { return (dv)_mm_cvtps_pd(_mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(p)))); }
#endif

// kLanes doubles that are floats already, stored as floats; the lanes of a
// mask as bits (lane i as bit i).
#ifdef __AVX__
NUM_FAST_INLINE void store_floats(dv v, float* p) { _mm_storeu_ps(p, _mm256_cvtpd_ps((__m256d)v)); }
NUM_FAST_INLINE unsigned lane_mask(lv m) { return static_cast<unsigned>(_mm256_movemask_pd((__m256d)m)); }
#else
NUM_FAST_INLINE void store_floats(dv v, float* p) { _mm_storel_pi(reinterpret_cast<__m64*>(p), _mm_cvtpd_ps((__m128d)v)); }
NUM_FAST_INLINE unsigned lane_mask(lv m) { return static_cast<unsigned>(_mm_movemask_pd((__m128d)m)); }
#endif

// Rounds v to float where the extended value is known to lie within e of v;
// clears the lanes of `ok` where that does not decide the float.  Widening e
// by 2^-52|v| makes the computed ends v -+ e' lie outside v -+ e although they
// are rounded (each end moves by at most u|v| when e' < |v|).  The interval
// must not reach zero, so that the sign of a zero is never in question (and
// equal floats are then equal bits); a NaN or an infinity fails.
// `exact` marks lanes where v is known to be the exact value (so the extended
// one too): its float is the one stored even on a midpoint.
// The floats of the two ends are compared as floats (widening is exact, so
// that is the same test as on their doubles).
#ifdef __AVX2__
NUM_FAST_INLINE lv same_float(dv a, dv b) {
  const __m128 eq = _mm_cmpeq_ps(_mm256_cvtpd_ps((__m256d)a), _mm256_cvtpd_ps((__m256d)b));
  return (lv)_mm256_cvtepi32_epi64(_mm_castps_si128(eq));
}
#elif defined(__AVX__)
NUM_FAST_INLINE lv same_float(dv a, dv b) { return to_float(a) == to_float(b); }
#else
NUM_FAST_INLINE lv same_float(dv a, dv b) {
  const __m128 eq = _mm_cmpeq_ps(_mm_cvtpd_ps((__m128d)a), _mm_cvtpd_ps((__m128d)b));
  return (lv)_mm_unpacklo_ps(eq, eq);
}
#endif

NUM_FAST_INLINE dv store(dv v, dv e, lv& ok, lv exact = lv{}) {
  const dv a = vabs(v);
  const dv w = e + a * 0x1p-52;
  ok &= (same_float(v - w, v + w) & (w < a)) | exact;
  return to_float(v);
}

// Whether s = a + b, as rounded, is exact: the rounding error by Knuth's
// two-sum (additions only, so no contraction can change it) is zero.
NUM_FAST_INLINE lv exact_sum(dv a, dv b, dv s) {
  const dv bb = s - a;
  return ((a - (s - bb)) + (b - bb)) == 0.0;
}

// Whether p = t * d, as rounded, is exact, for t of at most 24 significant
// bits: d = hi + lo with hi of 24 bits and lo of 29, both products exact, and
// p exact when their sum is.
NUM_FAST_INLINE lv exact_product(dv t, dv d, dv p) {
  const dv hi = (dv)((lv)d & ~INT64_C(0x1fffffff));
  const dv a = t * hi;
  const dv b = t * (d - hi);
  const dv s = a + b;
  return exact_sum(a, b, s) & (s == p);
}

// Sine and cosine for |x| <= 2^17, each within 2^-50 of the true value.
//
// Reduction: x = n*pi/2 + r with pi/2 = P1 + P2 + P3, P1 and P2 of 33 bits,
// so that n*P1 and n*P2 are exact for |n| < 2^20; x - n*P1 is exact
// (Sterbenz: for n != 0 the two are within a factor 2).  The two further
// subtractions and n*P3 err by at most u|r| + u|r| + 2^-100, and the
// remainder of pi/2 beyond P3 by 2^17 * 2^-120: |r - (x - n*pi/2)| <= 2^-52
// for |r| <= pi/4 + 2^-30.
//
// Polynomials: Taylor series through r^17 (sine) and r^16 (cosine); for
// |r| <= 0.7854 the first omitted terms are below 2^-63 and 2^-58.  With
// z = r*r (error u z), Horner's rule for the tail P(z) (|P| <= 0.17 for the
// sine, 0.5 for the cosine) errs by at most 16u|P| plus u|P| from the rounded
// coefficients; the products and the final sum add 3u.  With the 2^-52 of the
// reduction each result is within 5u + 2^-58 < 2^-50 of the true value.
constexpr double kSinTaylor[8] = {-1.0 / 6,        1.0 / 120,          -1.0 / 5040,
                                  1.0 / 362880,    -1.0 / 39916800,    1.0 / 6227020800.0,
                                  -1.0 / 1307674368000.0, 1.0 / 355687428096000.0};
constexpr double kCosTaylor[8] = {-1.0 / 2,         1.0 / 24,          -1.0 / 720,
                                  1.0 / 40320,      -1.0 / 3628800,    1.0 / 479001600,
                                  -1.0 / 87178291200.0, 1.0 / 20922789888000.0};

NUM_FAST_INLINE void sincos(dv x, dv& s, dv& c) {
  constexpr double kTwoOverPi = 0.636619772367581343076;
  constexpr double kP1 = 0x1.921fb544p0;           // pi/2 to 33 bits
  constexpr double kP2 = 0x1.0b4611a6p-34;         // the next 33 bits
  constexpr double kP3 = 0x1.3198a2e037073p-69;    // the rest, rounded
  constexpr double kRound = 0x1.8p52;
  const dv q = x * kTwoOverPi + kRound;
  const dv n = q - kRound;
  const dv r = ((x - n * kP1) - n * kP2) - n * kP3;
  const dv z = r * r;
  // sin r = r + r z (S1 + z (S2 + ...)), cos r = 1 + z (C1 + z (C2 + ...)).
  dv ps = splat(kSinTaylor[7]);
  dv pc = splat(kCosTaylor[7]);
  const auto& S = kSinTaylor;
  const auto& C = kCosTaylor;
#pragma GCC unroll 8
  for (int i = 6; i >= 0; --i) {
    ps = ps * z + S[i];
    pc = pc * z + C[i];
  }
  const dv sr = r + (r * z) * ps;
  const dv cr = 1.0 + z * pc;
  // Quadrant n mod 4 from the low bits of q.
  const uv nq = (uv)q;
  const lv swap = (lv)(0 - (nq & 1));      // odd quadrants exchange the two
  const uv sneg = (nq & 2) << 62;          // quadrants 2, 3: -sin
  const uv cneg = ((nq + 1) & 2) << 62;    // quadrants 1, 2: -cos
  s = (dv)((uv)select(swap, cr, sr) ^ sneg);
  c = (dv)((uv)select(swap, sr, cr) ^ cneg);
}

// Natural logarithm of a positive normal double, within 2^-50 |ln x|.
//
// x = 2^k m with m in [sqrt(1/2), sqrt(2)) (exact), f = m - 1 (exact,
// Sterbenz), s = f / (2 + f) (two roundings: 2u relative),
// ln m = 2s (1 + s^2/3 + s^4/5 + ... + s^20/21): |s| <= 0.1716, so the
// omitted tail is below 2^-56 relative.  z = s^2 errs by 5u relative, the
// polynomial (value in [1, 1.011]) by 1.1u absolute from Horner's rule and
// z; the product 2s P by u.  So ln m is within 4.3u |ln m|.  Then
// ln x = k*L1 + (k*L2 + ln m), L1 = ln 2 to 42 bits (k*L1 exact for
// |k| < 2^11), L2 the rest: two more roundings, u |ln m| and u |ln x|, and
// 2^-84 from L2.  For k = 0 that is 6.3u |ln x|; for k != 0 |ln m| <= |ln x|
// and |ln x| >= 0.34, so the 2^-84 is far below u |ln x|: 8u = 2^-50 in all.
constexpr double kInvOdd[11] = {1.0,      1.0 / 3,  1.0 / 5,  1.0 / 7,  1.0 / 9, 1.0 / 11,
                                1.0 / 13, 1.0 / 15, 1.0 / 17, 1.0 / 19, 1.0 / 21};

NUM_FAST_INLINE dv log(dv x) {
  constexpr double kL1 = 0x1.62e42fefa38p-1;  // ln 2 to 42 bits
  constexpr double kL2 = 0x1.ef35793c7673p-45;  // ln 2 - kL1
  constexpr std::int64_t kRootHalf = INT64_C(0x3fe6a09e667f3bcd);  // bits of sqrt(1/2)
  const lv bits = (lv)x;
  const lv k = (bits - kRootHalf) >> 52;
  const dv m = (dv)(bits - (k << 52));
  const dv f = m - 1.0;
  const dv s = f / (2.0 + f);
  const dv z = s * s;
  dv p = splat(kInvOdd[10]);
#pragma GCC unroll 10
  for (int j = 9; j >= 0; --j) p = p * z + kInvOdd[j];
  // k added to the bits of 2^52 + 2^51, less that number: k as a double.
  const dv kd = (dv)(k + INT64_C(0x4338000000000000)) - 0x1.8p52;
  return kd * kL1 + (kd * kL2 + (s + s) * p);
}

}  // namespace
}  // namespace num::fast
