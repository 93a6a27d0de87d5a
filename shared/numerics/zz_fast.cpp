#include "zz_fast.h"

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

// The geometry of one pass: the 18 arguments and the 6 angles, as zz.cpp
// forms them.
struct Pass {
  float x[kArgs];
  double A[6];  // exact products of floats
};

bool geometry(float k, float hr, float hs, float d, float e, Pass& g) {
  bool ok = true;
  const Bounded E = exact(e), Hr = exact(hr), Hs = exact(hs), Hs2 = exact(2 * static_cast<double>(hs));
  const float t[9] = {store(Hr - E, ok),       store(Hr + E, ok),       store((Hs - Hr) + E, ok),
                      store((Hs + Hr) + E, ok), store((Hs2 - Hr) + E, ok), store((Hs2 + Hr) + E, ok),
                      e,                       store(Hs + E, ok),       store(Hs2 + E, ok)};
  const double dd = static_cast<double>(d) * d;  // exact: d is a float
  const Bounded K = exact(k);
  // Pairs at t3 and t5 take the sum first.
  for (int i = 0; i < 9; ++i) {
    const Bounded T = exact(t[i]);
    const Bounded r = sqrt(T * T + exact(dd));
    const bool sum_first = i == 2 || i == 4;
    g.x[2 * i] = store(K * (sum_first ? r + T : r - T), ok);
    g.x[2 * i + 1] = store(K * (sum_first ? r - T : r + T), ok);
  }
  const int angle_of[6] = {0, 1, 4, 5, 6, 8};  // t1, t2, t5, t6, e, t9
  for (int i = 0; i < 6; ++i) {
    g.A[i] = static_cast<float>(static_cast<double>(k) * t[angle_of[i]]);
    ok = ok && std::fabs(g.A[i]) <= kTrigLimit;
  }
  return ok;
}

// R and X of one pass (zz.cpp, term()).  Each sum is 12 products of a sine or
// cosine (times K for the last four) and a sum of four integrals.  In either
// form the four-term sums take 3 roundings, the products 2, the long sum 11
// and the factor 15 one: 17 (u + 2^-64) times M = sum over the products of
// |K or 1| |sine or cosine| |integrals|; the sines and cosines of the two
// forms differ by trig_bound, which adds 2^-49 M + 2^-97 M0 (M0 the same sum
// without the sines and cosines).  In all below 15 (2^-47 M + 2^-96 M0).
bool term(const Pass& g, const float* S, const float* C, float Kf, float& R, float& X) {
  double s[6], c[6];
  sincos_n(g.A, 6, s, c);
  const double K = Kf;
  // 1-based as in the formulas.
  auto Sn = [S](int n) { return static_cast<double>(S[n - 1]); };
  auto Cn = [C](int n) { return static_cast<double>(C[n - 1]); };
  const double r = c[0] * (Cn(1) + Cn(2) - Cn(5) - Cn(6)) - s[0] * (Sn(1) - Sn(2) - Sn(5) + Sn(6)) +
                   c[1] * (Cn(3) + Cn(4) - Cn(7) - Cn(8)) - s[1] * (Sn(3) - Sn(4) - Sn(7) + Sn(8)) -
                   c[2] * (Cn(5) + Cn(6) - Cn(9) - Cn(10)) - s[2] * (Sn(5) - Sn(6) - Sn(9) + Sn(10)) -
                   c[3] * (Cn(7) + Cn(8) - Cn(11) - Cn(12)) + s[3] * (Sn(7) - Sn(8) - Sn(11) + Sn(12)) -
                   K * c[4] * (Cn(13) + Cn(14) - Cn(15) - Cn(16)) + K * s[4] * (Sn(13) - Sn(14) - Sn(15) + Sn(16)) +
                   K * c[5] * (Cn(15) + Cn(16) - Cn(17) - Cn(18)) - K * s[5] * (Sn(15) - Sn(16) - Sn(17) + Sn(18));
  const double x = c[0] * (Sn(1) + Sn(2) - Sn(5) - Sn(6)) + s[0] * (Cn(1) - Cn(2) - Cn(5) + Cn(6)) +
                   c[1] * (Sn(3) + Sn(4) - Sn(7) - Sn(8)) + s[1] * (Cn(3) - Cn(4) - Cn(7) + Cn(8)) -
                   c[2] * (Sn(5) + Sn(6) - Sn(9) - Sn(10)) + s[2] * (Cn(5) - Cn(6) - Cn(9) + Cn(10)) -
                   c[3] * (Sn(7) + Sn(8) - Sn(11) - Sn(12)) - s[3] * (Cn(7) - Cn(8) - Cn(11) + Cn(12)) -
                   K * c[4] * (Sn(13) + Sn(14) - Sn(15) - Sn(16)) - K * s[4] * (Cn(13) - Cn(14) - Cn(15) + Cn(16)) +
                   K * c[5] * (Sn(15) + Sn(16) - Sn(17) - Sn(18)) + K * s[5] * (Cn(15) - Cn(16) - Cn(17) + Cn(18));
  const int group[6][4] = {{1, 2, 5, 6}, {3, 4, 7, 8}, {5, 6, 9, 10}, {7, 8, 11, 12}, {13, 14, 15, 16}, {15, 16, 17, 18}};
  double MR = 0, MX = 0, M0 = 0;
  for (int j = 0; j < 6; ++j) {
    double ms = 0, mc = 0;
    for (const int n : group[j]) {
      ms += std::fabs(Sn(n));
      mc += std::fabs(Cn(n));
    }
    const double w = j < 4 ? 1.0 : std::fabs(K);
    MR += w * (std::fabs(c[j]) * mc + std::fabs(s[j]) * ms);
    MX += w * (std::fabs(c[j]) * ms + std::fabs(s[j]) * mc);
    M0 += w * (ms + mc);
  }
  bool ok = true;
  R = store(Bounded{15 * r, 15 * (0x1p-47 * MR + 0x1p-96 * M0)}, ok);
  X = store(Bounded{-15 * x, 15 * (0x1p-47 * MX + 0x1p-96 * M0)}, ok);
  return ok;
}

}  // namespace

bool zz(float k, float HR, float HS, float hr, float hs, float D, float p, ZZResult& out) {
  const bool vertical = p == 0.0f;
  if (!vertical && p != 1.0f) return false;
  for (const float v : {k, HR, HS, hr, hs, D}) {
    if (!std::isfinite(v)) return false;
  }
  bool ok = true;
  const int passes = HS == 0 || HR == 0 ? 1 : 2;
  Pass g[2];
  for (int n = 0; n < passes; ++n) {
    float d, e;
    if (vertical) {
      d = D;
      e = store(n == 0 ? (exact(HS) - exact(HR)) - exact(hs) : (exact(HS) + exact(HR)) - exact(hs), ok);
    } else {
      const Bounded dz = n == 0 ? exact(HR) - exact(HS) : exact(HS) + exact(HR);
      d = store(sqrt(dz * dz + exact(static_cast<double>(D) * D)), ok);
      e = -hs;
    }
    ok = ok && geometry(k, hr, hs, d, e, g[n]);
  }
  const double angles[2] = {static_cast<double>(k) * hr, static_cast<double>(k) * hs};
  if (!ok || std::fabs(angles[0]) > kTrigLimit || std::fabs(angles[1]) > kTrigLimit) return false;

  // All integrals at once; an argument the kernel cannot decide goes to the
  // extended SCI, which cannot report inside the kernel's range.
  float xs[2 * kArgs];
  for (int n = 0; n < passes; ++n) {
    for (int i = 0; i < kArgs; ++i) xs[n * kArgs + i] = g[n].x[i];
  }
  num::SciResult r[2 * kArgs];
  if (!sci_n(xs, passes * kArgs, SciForm::Blended, r)) return false;
  float Si[2 * kArgs], Ci[2 * kArgs];
  for (int i = 0; i < passes * kArgs; ++i) {
    Si[i] = r[i].Si;
    Ci[i] = r[i].Ci;
  }

  double s[2], c[2];
  sincos_n(angles, 2, s, c);
  const float K = store(Bounded{2 * c[0], 2 * trig_bound(c[0])}, ok);
  const Bounded den = Bounded{s[1], trig_bound(s[1])} * Bounded{s[0], trig_bound(s[0])};

  float Zl[2] = {0, 0};
  for (int n = 0; n < passes && ok; ++n) {
    float R, X;
    ok = term(g[n], Si + n * kArgs, Ci + n * kArgs, K, R, X);
    if (n == 0) {
      Zl[0] = R;
      Zl[1] = X;
    } else if (vertical) {
      Zl[0] = store(exact(Zl[0]) + exact(R), ok);
      Zl[1] = store(exact(Zl[1]) + exact(X), ok);
    } else {
      Zl[0] = store(exact(Zl[0]) - exact(R), ok);
      Zl[1] = store(exact(Zl[1]) - exact(X), ok);
    }
  }
  if (!ok) return false;
  const float Zb0 = store(exact(Zl[0]) / den, ok);
  const float Zb1 = store(exact(Zl[1]) / den, ok);
  if (!ok) return false;
  out.Zl = {Zl[0], Zl[1]};
  out.Zb = {Zb0, Zb1};
  return true;
}

}  // namespace num::fast
