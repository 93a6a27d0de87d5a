#include "imped_fast.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <initializer_list>

#include "bounded_math.h"
#include "sci_fast.h"

namespace num::fast {
namespace {

// As in imped.cpp.
constexpr float kNearFactor = 0.1f;
constexpr float kCloseSpacing = 1.0e-4f;

// ln 4 on the x87 unit is 2 ln 2 with ln 2 rounded to 64 bits: within 2^-62
// of the true value, and this double within 2^-53.
constexpr Bounded kLn4 = {0x1.62e42fefa39efp0, 0x1p-52};

bool finite(std::initializer_list<float> v) {
  for (const float x : v) {
    if (!std::isfinite(x)) return false;
  }
  return true;
}

// Products and doublings of floats are exact in double, so the float of such
// a value is the one the extended path stores.
float f32_exact(double v) { return static_cast<float>(v); }

// The integrals of a call, from one batch: Si, Ci and Cin (where asked for)
// of each argument, and a view of them from an argument on.
struct Integrals {
  float Si[12], Ci[12], Cin[12];
};
struct View {
  const float *Si, *Ci, *Cin;
  View operator+(int n) const { return {Si + n, Ci + n, Cin + n}; }
};

// All integrals of a call in one batch (n <= 12); Cin only with want_cin.
bool integrals(const float* x, int n, SciForm form, bool want_cin, Integrals& I, View& v) {
  v = {I.Si, I.Ci, I.Cin};
  return sci_n(x, n, form, I.Si, I.Ci, want_cin ? I.Cin : nullptr);
}

// ---- the free-space impedance ----

struct FreeSpaceArgs {
  float kh, two_kh;
  float x[2];  // the arguments of the integrals
};

FreeSpaceArgs free_space_args(float k, float h) {
  FreeSpaceArgs g;
  g.kh = f32_exact(static_cast<double>(k) * h);
  g.two_kh = f32_exact(2 * static_cast<double>(k) * h);
  g.x[0] = g.two_kh;
  g.x[1] = f32_exact(2 * static_cast<double>(g.two_kh));
  return g;
}

// The formulas of imped.cpp over bounded values, the same operations in the
// same order.  `sk` is set to sin(kh), which IMPED uses again.
bool free_space_finish(const FreeSpaceArgs& g, View s, float h, float lambda, float a_feed,
                       float a_tip, cfloat& out, Bounded& sk) {
  bool ok = true;
  const Bounded hw = exact(h);
  float Ka;
  if (a_tip == a_feed) {
    Ka = store(120 * (ln(2 * hw / exact(a_tip)) - 1), ok);
  } else {
    const Bounded af = exact(a_feed);
    const Bounded ta = exact(a_tip);
    Ka = store(120 * (ln(2 * hw / af) - (ta / (ta - af)) * ln(ta / af)), ok);
  }
  const double angles[2] = {g.two_kh, g.kh};
  Bounded sn[2], cs[2];
  if (!ok || !sincos_n(angles, 2, sn, cs)) return false;
  const Bounded c2 = cs[0], s2kh = sn[0];
  const Bounded Cin1 = exact(s.Cin[0]), Cin2 = exact(s.Cin[1]), Si1 = exact(s.Si[0]), Si2 = exact(s.Si[1]);
  const float M = store(60 * (Cin1 - 1 + c2), ok);
  const float N = store(60 * (Si1 - s2kh), ok);
  const float ZLre = store(60 * Cin1 + 30 * (2 * Cin1 - Cin2) * c2 - 30 * (2 * Si1 - Si2) * s2kh, ok);
  const float ZLim = store(60 * Si1 + 30 * (kLn4 - Cin2) * s2kh - 30 * Si2 * c2, ok);
  const float Ye = store(exact(a_tip) / (30 * exact(lambda)), ok);

  // Z_d = Ka [(Ka - M) cos kh + (N + j(Ka^2 Ye + ZL)) sin kh]
  //        / [(ZL + Ka^2 Ye + jN) cos kh + j(Ka + M) sin kh],
  // with the complex operations written out as the library forms them: a
  // real factor or summand acts on each part, j z is (-Im z, Re z), and the
  // zero parts add nothing.
  const Bounded ck = cs[1];
  sk = sn[1];
  const Bounded K = exact(Ka), Mw = exact(M), Nw = exact(N);
  const Bounded KK = K * K;
  const BoundedComplex W = {exact(ZLre), exact(ZLim) + KK * exact(Ye)};
  const Bounded a = (K - Mw) * ck;
  const BoundedComplex num = {K * ((Nw - W.im) * sk + a), K * (W.re * sk)};
  const BoundedComplex den = {W.re * ck, (W.im + Nw) * ck + (K + Mw) * sk};
  out = store(cdiv(num, den), ok);
  return ok;
}

// ---- MUTUAL ----

// k (sqrt(d^2 + u^2) + u) as the extended path forms it, for d != 0, u != 0.
//
// d^2 and u^2 are exact in both forms.  The extended path rounds the sum,
// the root and the addition of u: within 1.5 * 2^-64 S + 2^-64 |E| of
// T = sqrt(d^2 + u^2) + u, S the root, E its value; then k E, once more
// 2^-64.  Here T is formed without cancellation, as d^2 / (S - u) for
// u < 0: the root within 1.5u, the sum and the quotient one rounding each,
// the product by k one more: within 4.5u |k T| < 2^-50 |k T|.  In all
// within k (2^-50 T + 2^-62 S), the second term the one that matters at the
// near-ground spacing, where S is some 10^7 times T.
Bounded spacing_arg(float k, float d, float u) {
  const double dd = static_cast<double>(d) * d;
  const double S = std::sqrt(dd + static_cast<double>(u) * u);
  const double T = u > 0 ? S + u : dd / (S - u);
  return {k * T, k * (0x1p-50 * T + 0x1p-62 * S)};
}

bool mutual_args(float k, float H, float h, float p, MutualArgs& g) {
  bool ok = true;
  g.side = p != 0;
  g.d = g.side ? f32_exact(2 * static_cast<double>(H)) : 0.0f;
  const float s = g.side ? 0.0f : f32_exact(2 * static_cast<double>(H));
  const Bounded S = exact(s), hw = exact(h), h2 = exact(2 * static_cast<double>(h));
  g.u[0] = store(S - h2, ok);
  g.u[1] = store(S - hw, ok);
  g.u[2] = s;
  g.u[3] = store(S + hw, ok);
  g.u[4] = store(S + h2, ok);
  for (int i = 0; i < 5; ++i) {
    const float u = g.u[i];
    // With d = 0 or u = 0 the root is exact, and so is everything after it.
    if (g.d == 0) {
      g.x[i] = f32_exact(static_cast<double>(k) * (std::fabs(static_cast<double>(u)) + u));
    } else if (u == 0) {
      g.x[i] = f32_exact(static_cast<double>(k) * std::fabs(g.d));
    } else {
      g.x[i] = store(spacing_arg(k, g.d, u), ok);
    }
  }
  return ok && std::isfinite(g.d) && finite({g.u[0], g.u[1], g.u[2], g.u[3], g.u[4]});
}

// The stored cos 2kh and sin 2kh of the side-by-side form and the bounded
// sin kh: the same at every height of a scan, so the last ones formed are
// kept per thread.
struct SideTrig {
  std::uint32_t key[2] = {};  // the bits of k and h
  bool formed = false, ok = false;
  float c = 0, s2 = 0;
  Bounded sk{};
};

const SideTrig& side_trig(float k, float h) {
  thread_local SideTrig last;
  const std::uint32_t key[2] = {std::bit_cast<std::uint32_t>(k), std::bit_cast<std::uint32_t>(h)};
  if (last.formed && last.key[0] == key[0] && last.key[1] == key[1]) return last;
  SideTrig& t = last;
  const double kh = static_cast<double>(k) * h;  // exact
  const double angles[2] = {2 * kh, kh};
  Bounded sn[2], cs[2];
  t.ok = sincos_n(angles, 2, sn, cs);
  if (t.ok) {
    t.c = store(cs[0], t.ok);
    t.s2 = store(sn[0], t.ok);
    t.sk = sn[1];
  }
  t.key[0] = key[0];
  t.key[1] = key[1];
  t.formed = true;
  return t;
}

bool mutual_finish(const MutualArgs& g, View r, float k, float h, MutualRef ref, cfloat& out) {
  bool ok = true;
  const Bounded Si1 = exact(r.Si[0]), Si2 = exact(r.Si[1]), Si3 = exact(r.Si[2]), Si4 = exact(r.Si[3]),
                Si5 = exact(r.Si[4]);
  const Bounded Ci1 = exact(r.Ci[0]), Ci2 = exact(r.Ci[1]), Ci3 = exact(r.Ci[2]), Ci4 = exact(r.Ci[3]),
                Ci5 = exact(r.Ci[4]);
  const double kh = static_cast<double>(k) * h;  // exact
  float R, X;
  Bounded sk;  // sin(kh), for the feed reference
  if (g.side) {
    const SideTrig& t = side_trig(k, h);
    if (!t.ok) return false;
    const Bounded c = exact(t.c), s2 = exact(t.s2);
    sk = t.sk;
    R = store(30 * (c * (2 * Ci3 + Ci1 + Ci5 - 2 * Ci2 - 2 * Ci4) - s2 * (2 * Si4 + Si1 - Si5 - 2 * Si2) +
                    4 * Ci3 - 2 * Ci2 - 2 * Ci4),
              ok);
    X = store(-30 * (c * (2 * Si3 + Si1 + Si5 - 2 * Si2 - 2 * Si4) + s2 * (Ci1 - Ci5 - 2 * Ci2 + 2 * Ci4) +
                     4 * Si3 - 2 * Si2 - 2 * Si4),
              ok);
  } else {
    const Bounded u1 = exact(g.u[0]), u2 = exact(g.u[1]), u3 = exact(g.u[2]), u4 = exact(g.u[3]),
                  u5 = exact(g.u[4]);
    const Bounded L1 = exact(store(ln(u2 / u1), ok));
    const Bounded L2 = exact(store(ln(u4 / u3), ok));
    const Bounded L3 = exact(store(ln(u2 / u3), ok));
    const Bounded L4 = exact(store(ln(u4 / u5), ok));
    double angles[6] = {kh};
    for (int i = 0; i < 5; ++i) angles[i + 1] = static_cast<double>(k) * g.u[i];  // exact
    Bounded sn[6], cs[6];
    if (!ok || !sincos_n(angles, 6, sn, cs)) return false;
    sk = sn[0];
    const Bounded T = exact(store(2 * cs[0], ok));
    Bounded A[5], B[5];
    for (int i = 0; i < 5; ++i) {
      A[i] = exact(store(cs[i + 1], ok));
      B[i] = exact(store(sn[i + 1], ok));
    }
    const Bounded A1 = A[0], A2 = A[1], A3 = A[2], A4 = A[3], A5 = A[4];
    const Bounded B1 = B[0], B2 = B[1], B3 = B[2], B4 = B[3], B5 = B[4];
    R = store(15 * (A1 * (Ci1 - Ci2 + L1) - B1 * (Si2 - Si1)            //
                    + A3 * (Ci3 - Ci4 + L2) - B3 * (Si4 - Si3)          //
                    + A3 * (Ci3 - Ci2 + L3) + B3 * (Si3 - Si2)          //
                    + A5 * (Ci5 - Ci4 + L4) - B5 * (Si4 - Si5)          //
                    + T * A2 * (Ci3 - Ci2 + L3) + T * B2 * (Si3 - Si2)  //
                    + T * A4 * (Ci3 - Ci4 + L2) - T * B4 * (Si4 - Si3)),
              ok);
    X = store(-15 * (T * B4 * (L2 - Ci3 + Ci4) + T * B2 * (L3 - Ci3 + Ci2) + T * A2 * (Si3 - Si2)  //
                     + B5 * (L4 - Ci5 + Ci4) + B3 * (L3 - Ci3 + Ci2) + A3 * (Si3 - Si2)          //
                     + B3 * (L2 - Ci3 + Ci4) - A3 * (Si4 - Si3)                                  //
                     - A1 * (Si2 - Si1) + B1 * (L1 - Ci1 + Ci2)                                  //
                     - A5 * (Si4 - Si5) - T * A4 * (Si4 - Si3)),
              ok);
  }
  if (!ok) return false;
  if (ref == MutualRef::Loop) {
    out = {R, X};
    return true;
  }
  out = store(cdiv(exact(R, X), {sk * sk, exact(0)}), ok);
  return ok;
}


}  // namespace

bool free_space(float k, float h, float lambda, float a_feed, float a_tip, SciForm sci, cfloat& out) {
  if (!finite({k, h, lambda, a_feed, a_tip})) return false;
  const FreeSpaceArgs g = free_space_args(k, h);
  Integrals I;
  View s;
  Bounded sk;
  return integrals(g.x, 2, sci, true, I, s) && free_space_finish(g, s, h, lambda, a_feed, a_tip, out, sk);
}

bool mutual(float k, float H, float h, float p, MutualRef ref, SciForm sci, cfloat& out) {
  if (!finite({k, H, h, p})) return false;
  MutualArgs g;
  Integrals I;
  View r;
  return mutual_args(k, H, h, p, g) && integrals(g.x, 5, sci, false, I, r) && mutual_finish(g, r, k, h, ref, out);
}

bool imped(float H, float k, float h, float lambda, float a1, float a2, float p, cfloat& out) {
  if (!finite({H, k, h, lambda, a1, a2}) || (p != 0.0f && p != 1.0f)) return false;
  const bool near = static_cast<double>(kNearFactor) * h >= H;  // exact product
  const float spacing = f32_exact(static_cast<double>(kCloseSpacing) * lambda);
  bool ok = true;
  const FreeSpaceArgs fa = free_space_args(k, h);
  MutualArgs image, close;
  float x[12] = {fa.x[0], fa.x[1]};
  int n = 2;
  if (!(near && H == 0)) {
    ok = mutual_args(k, H, h, p, image);
    for (int i = 0; i < 5; ++i) x[n++] = image.x[i];
    if (near) {
      ok = ok && mutual_args(k, spacing, h, 1.0f, close);
      for (int i = 0; i < 5; ++i) x[n++] = close.x[i];
    }
  }
  Integrals I;
  View r;
  cfloat Zf;
  Bounded su;
  if (!ok || !integrals(x, n, SciForm::Blended, true, I, r) || !free_space_finish(fa, r, h, lambda, a1, a2, Zf, su))
    return false;
  if (near && H == 0) {
    out = store(cdiv(exact(Zf.real(), Zf.imag()), exact(2.0f, 0.0f)), ok);
    return ok;
  }
  // Loop to feed point: Z / (s2, 0), s2 = sin^2 kh stored.
  const BoundedComplex s2 = {exact(store(su * su, ok)), exact(0)};
  cfloat Zi;
  if (!ok || !mutual_finish(image, r + 2, k, h, MutualRef::Loop, Zi)) return false;
  if (near) {
    cfloat Zc;
    if (!mutual_finish(close, r + 7, k, h, MutualRef::Loop, Zc)) return false;
    Zf = store(cdiv(exact(Zc.real(), Zc.imag()), s2), ok);
  }
  Zi = store(cdiv(exact(Zi.real(), Zi.imag()), s2), ok);
  const BoundedComplex f = exact(Zf.real(), Zf.imag()), i = exact(Zi.real(), Zi.imag());
  out = store(p == 1.0f ? f - i : f + i, ok);
  return ok;
}

bool imped_antenna(float k, float h, float lambda, float a1, float a2, cfloat& Zf, float& s2) {
  if (!finite({k, h, lambda, a1, a2})) return false;
  const FreeSpaceArgs fa = free_space_args(k, h);
  Integrals I;
  View r;
  Bounded su;
  if (!integrals(fa.x, 2, SciForm::Blended, true, I, r) || !free_space_finish(fa, r, h, lambda, a1, a2, Zf, su))
    return false;
  bool ok = true;
  s2 = store(su * su, ok);
  return ok;
}

bool image_arguments(float H, float k, float h, float p, ImageTerm& t) {
  t.sci = {};
  if (!std::isfinite(H) || (p != 0.0f && p != 1.0f)) return false;
  if (static_cast<double>(kNearFactor) * h >= H) return false;  // near the ground: the full form
  if (!mutual_args(k, H, h, p, t.g)) return false;
  // The largest first: they share a kernel call with ZZ's integrals, whose
  // arguments are rarely small; a call forms the power series for all its
  // lanes where one of them needs it.
  t.sci.n = 5;
  for (int i = 0; i < 5; ++i) t.sci.x[i] = t.g.x[4 - i];
  return true;
}

bool imped(float H, float k, float h, cfloat Zf, float s2, float p, cfloat& out) {
  ImageTerm t{};
  if (!image_arguments(H, k, h, p, t)) return false;
  t.sci.formed = sci_n(t.sci.x, 5, SciForm::Blended, t.sci.Si, t.sci.Ci, nullptr);
  return imped(t, k, h, Zf, s2, p, out);
}

bool imped(const ImageTerm& t, float k, float h, cfloat Zf, float s2, float p, cfloat& out) {
  if (!t.sci.formed) return false;
  float Si[5], Ci[5];
  for (int i = 0; i < 5; ++i) {
    Si[i] = t.sci.Si[4 - i];
    Ci[i] = t.sci.Ci[4 - i];
  }
  cfloat Zi;
  if (!mutual_finish(t.g, View{Si, Ci, nullptr}, k, h, MutualRef::Loop, Zi)) return false;
  bool ok = true;
  Zi = store(cdiv(exact(Zi.real(), Zi.imag()), {exact(s2), exact(0)}), ok);
  const BoundedComplex f = exact(Zf.real(), Zf.imag()), i = exact(Zi.real(), Zi.imag());
  out = store(p == 1.0f ? f - i : f + i, ok);
  return ok;
}

bool imped(float H, float k, float h, float lambda, cfloat eps, float a1, float a2, float p, LossyImpedance& out) {
  if (!finite({H, k, h, lambda, a1, a2, eps.real(), eps.imag()}) || (p != 0.0f && p != 1.0f)) return false;
  // A perfect ground in this form (|eps| near 1e31): the parts of the
  // reflection coefficients are differences of products 2^50 times larger,
  // which double precision cannot decide.
  if (std::fabs(eps.imag()) > 0x1p40f || std::fabs(eps.real()) > 0x1p40f) return false;
  const bool near = static_cast<double>(kNearFactor) * h >= H;
  const float spacing = f32_exact(static_cast<double>(kCloseSpacing) * lambda);
  const FreeSpaceArgs fa = free_space_args(k, h);
  MutualArgs image, close;
  float x[12] = {fa.x[0], fa.x[1]};
  bool ok = mutual_args(k, H, h, p, image);
  for (int i = 0; i < 5; ++i) x[2 + i] = image.x[i];
  if (near) {
    ok = ok && mutual_args(k, spacing, h, 1.0f, close);
    for (int i = 0; i < 5; ++i) x[7 + i] = close.x[i];
  }
  Integrals I;
  View r;
  cfloat Zf, Zi;
  Bounded sk;
  if (!ok || !integrals(x, near ? 12 : 7, SciForm::Blended, true, I, r) ||
      !free_space_finish(fa, r, h, lambda, a1, a2, Zf, sk))
    return false;
  if (near && !mutual_finish(close, r + 7, k, h, MutualRef::Feed, Zf)) return false;
  if (!mutual_finish(image, r + 2, k, h, MutualRef::Feed, Zi)) return false;

  // The principal root as con::csqrt forms it: t = sqrt((|a| + hypot(a, b)) / 2),
  // then b / 2t or |b| / 2t.  The library's hypot is within an ulp of the
  // extended format of the true value, the bounded root of a^2 + b^2 within
  // its bound of the extended root of the rounded sum, itself within 2^-63 of
  // the true value: 2^-62 of the root more covers both.
  const double a = eps.real(), b = eps.imag();
  if (a == 0 && b == 0) return false;
  Bounded hyp = sqrt(exact(a) * exact(a) + exact(b) * exact(b));
  hyp.e = hyp.e * kGrow + 0x1p-62 * hyp.v;
  const Bounded t = sqrt((exact(std::fabs(a)) + hyp) / exact(2));
  const BoundedComplex root = a >= 0 ? BoundedComplex{t, exact(b) / (2 * t)}
                                     : BoundedComplex{exact(std::fabs(b)) / (2 * t), std::signbit(b) ? -t : t};
  const cfloat nf = store(root, ok);
  const BoundedComplex e = exact(eps.real(), eps.imag()), n = exact(nf.real(), nf.imag());
  const cfloat Rv = store(cdiv(e - n, e + n), ok);
  const cfloat Rh = store(cdiv(BoundedComplex{1 - n.re, -n.im}, BoundedComplex{n.re + 1, n.im}), ok);
  const cfloat R = p == 1.0f ? Rh : Rv;
  out.Z = store(exact(Zf.real(), Zf.imag()) + cmul(exact(R.real(), R.imag()), exact(Zi.real(), Zi.imag())), ok);
  out.Zf = Zf;
  return ok;
}

}  // namespace num::fast
