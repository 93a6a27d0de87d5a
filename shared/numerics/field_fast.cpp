#include "field_fast.h"

#include <emmintrin.h>

#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <limits>

#include "bounded_math.h"
#include "console/checked.h"
#include "constants.h"
#include "erfc_fast.h"
#include "extended_only.h"
#include "wide.h"

// The step of field.cpp, line by line, with three savings.
//
// The row a caller does not read is not edited: its lines are formed, for
// they decide whether its checked functions report, but of its edits only
// the total, which shows that (a line that is not finite makes the total so).
//
// The complex root and the two exponentials of a phase are formed in double,
// with a bound on their distance from the extended values, and each float is
// stored where the whole interval rounds to it; else that line runs in the
// extended format from the same floats.  The other lines stay in the extended
// format: there a double form and its bound take more instructions than the
// x87 unit, which forms each operation (a root, a logarithm) in one.
//
// The extended lines' complex products, absolute values, roots and logarithm
// go without the NaN recovery and the checks their finite arguments do not
// need: the same x87 operations, without the calls.
//
// u = 2^-53 below; the extended format rounds to 2^-64.
namespace field {
namespace {

using num::c32;
using num::cdiv;
using num::cw;
using num::cwide;
using num::f32;
using num::wide;

using fast::kFreeSpaceImage;
using fast::kLargeDistance;
using fast::kMilli;
const cwide kJ(0, 1);
wide sq(wide v) { return v * v; }  // v is finite here: ipow's product

// Where con::cexp reduces its argument itself; beyond, the library's sine
// and cosine, which the bounds of fast_math.h do not cover.
constexpr double kTrigLimit = 65536;

Row no_row() {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  return {nan, nan, nan, nan, nan};
}

// The floats of both parts v = [re, im] where every value within e = [ere,
// eim] of each rounds to one float, and that float is finite; else `ok` is
// cleared.  The further 2^-52 |v| covers the rounding of the ends v -+ w (as
// store() in bounded.h); an interval that reaches zero fails, so a zero is
// never stored here (nor the sign of one decided).
inline __attribute__((always_inline)) cfloat decided(__m128d v, __m128d e, bool& ok) {
  const __m128d a = _mm_andnot_pd(_mm_set1_pd(-0.0), v);
  const __m128d w = _mm_add_pd(e, _mm_mul_pd(a, _mm_set1_pd(0x1p-52)));
  const __m128 lo = _mm_cvtpd_ps(_mm_sub_pd(v, w)), hi = _mm_cvtpd_ps(_mm_add_pd(v, w));
  // Inside the float range and not reaching zero: w < |v| <= the largest float.
  const __m128d inside = _mm_and_pd(_mm_cmplt_pd(w, a), _mm_cmple_pd(a, _mm_set1_pd(0x1.fffffep127)));
  const int same = _mm_movemask_ps(_mm_cmpeq_ps(lo, hi)) & _mm_movemask_pd(inside);
  ok = ok && same == 3;
  const __m128 f = _mm_cvtpd_ps(v);
  return {_mm_cvtss_f32(f), _mm_cvtss_f32(_mm_shuffle_ps(f, f, 1))};
}

// con::csqrt of a finite float value, t = sqrt((|a| + hypot(a, b)) / 2),
// then b / 2t or |b| / 2t.  The squares are exact, their sum and root
// within 1.5u of the hypotenuse, the library's extended hypot within 2^-63
// of it; with the sum, the root of half of it and the quotient each part is
// within 3.3u of the extended one: 2^-50 of itself.  For b = 0 a part is
// zero: that root is left to the extended line.
cfloat csqrt_of(cfloat z, bool& ok) {
  const double a = z.real(), b = z.imag();
  const double t = std::sqrt((std::fabs(a) + std::sqrt(a * a + b * b)) / 2);
  const double re = a >= 0 ? t : std::fabs(b) / (2 * t);
  const double im = a >= 0 ? b / (2 * t) : std::copysign(t, b);
  const __m128d v = _mm_set_pd(im, re);
  return decided(v, _mm_mul_pd(_mm_andnot_pd(_mm_set1_pd(-0.0), v), _mm_set1_pd(0x1p-50)), ok);
}

// exp(jkR)/R for two distances at once: the double sine and cosine within
// trig_bound() of the extended ones (bounded_math.h: 2^-49 |v| + 2^-97 for
// |kR| <= 2^16), the quotient by R a rounding more in each form.
void phases(double kR1, float R1, double kR2, float R2, cfloat& e1, cfloat& e2, bool& ok1, bool& ok2) {
  num::fast::dv x = num::fast::splat(0.0);
  x[0] = kR1;
  x[1] = kR2;
  num::fast::dv s, c;
  num::fast::sincos(x, s, c);
  const auto one = [](double cv, double sv, float R, bool& ok) {
    const __m128d v = _mm_div_pd(_mm_set_pd(sv, cv), _mm_set1_pd(R));
    const __m128d a = _mm_andnot_pd(_mm_set1_pd(-0.0), _mm_set_pd(sv, cv));
    const __m128d t = _mm_add_pd(_mm_mul_pd(a, _mm_set1_pd(0x1p-49)), _mm_set1_pd(0x1p-97));
    const __m128d e = _mm_add_pd(_mm_mul_pd(_mm_div_pd(t, _mm_set1_pd(R)), _mm_set1_pd(1 + 0x1p-50)),
                                 _mm_mul_pd(_mm_andnot_pd(_mm_set1_pd(-0.0), v), _mm_set1_pd(0x1p-52)));
    return decided(v, e, ok);
  };
  e1 = one(c[0], s[0], R1, ok1);
  e2 = one(c[1], s[1], R2, ok2);
}

// The complex products of the lines as the builtin multiplication forms
// them for finite operands (ac - bd, ad + bc), without its NaN recovery: no
// product of finite values leaves the extended range.
cwide mul(cwide a, cwide b) { return num::cmul(a, b); }
cwide sqm(cfloat z) { return mul(cw(z), cw(z)); }

// The checked functions of the step without their checks, for the finite
// arguments they have here: the same operations (checked.cpp).
wide abs_of(cwide z) { return std::sqrt(z.real() * z.real() + z.imag() * z.imag()); }
wide log10_of(wide x) {
#if defined(__x86_64__) || defined(__i386__)
  wide r;
  asm("fldlg2\n\tfxch\n\tfyl2x" : "=t"(r) : "0"(x) : "st(1)");
  return r;
#else
  return std::log10(x);
#endif
}

// Whether every part is finite (below infinity in magnitude; a NaN is not),
// two values at a time.
bool all_finite(std::initializer_list<cfloat> v) {
  const float* p = reinterpret_cast<const float*>(v.begin());
  const std::size_t n = 2 * v.size();
  const __m128 sign = _mm_set1_ps(-0.0f), inf = _mm_set1_ps(std::numeric_limits<float>::infinity());
  int bad = 0;
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) bad |= _mm_movemask_ps(_mm_cmplt_ps(_mm_andnot_ps(sign, _mm_loadu_ps(p + i)), inf)) ^ 15;
  if (i < n) {
    const __m128 x = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(p + i)));
    bad |= (_mm_movemask_ps(_mm_cmplt_ps(_mm_andnot_ps(sign, x), inf)) & 3) ^ 3;
  }
  return bad == 0;
}

// Surface-wave attenuation function of a finite p, as attenuation() in
// field.cpp.  Nothing here reports: ERFC of a finite z with |z| < 5.5 (its
// series' sums are never zero there, and exp(z^2) stays in range), the roots
// and the exponential of finite values; F is finite.
cfloat attenuation(cfloat p) {
  if (abs_of(cw(p)) < kLargeDistance) {
    const cfloat z = c32(-mul(kJ, con::csqrt(cw(p))));
    const cfloat w = ERFC(z);
    return c32(mul(cw(w), mul(mul(kJ, con::csqrt(static_cast<wide>(num::kPi) * cw(p))), con::cexp(-cw(p)))) + 1.0L);
  }
  return c32(cdiv(cwide(-1), 2.0L * cw(p)));
}

// One table row, as row_of() in field.cpp; false where CABS (a line that is
// not finite, and so the total) or LOG10 (a total that is not a positive
// finite float) would report.  A row that is not returned needs only its
// total.
bool row_of(cfloat C, cfloat S, cfloat G, cfloat N, bool wanted, Row& r) {
  const cwide c = cw(C);
  const float E = f32(abs_of(mul(c, cw(N) + (cw(G) + cw(S)))));
  if (!(E > 0) || !std::isfinite(E)) return false;
  if (!wanted) {
    r = no_row();
    return true;
  }
  r.space = f32(kMilli * abs_of(mul(c, cw(S))));
  r.surface = f32(kMilli * abs_of(mul(c, cw(G))));
  r.near = f32(kMilli * abs_of(mul(c, cw(N))));
  r.total = f32(kMilli * static_cast<wide>(E));
  r.db = f32(20 * (log10_of(E) + 6));
  return true;
}

}  // namespace

// The checked functions of the extended step that are called here take
// finite values: the inputs are finite, so are the distances and T
// (checked), the phases of finite distances, and an attenuation function
// whose p is below 30.  A value that is not finite (or NaN, as the sines of
// a zero distance) reaches both rows' totals through every product and sum,
// and each total is checked: there the extended step would report, and it
// takes the step.
__attribute__((hot)) bool fast::distance_step(const Constants& c, cfloat C, float hf, float zp, float d, Form form,
                                             Rows& out) {
  if (!all_finite({{c.k, hf}, c.u, c.u2, C, {zp, d}})) return false;
  const wide k = c.k;
  const cwide u = cw(c.u);
  const cwide u2 = cw(c.u2);

  const float R1 = f32(std::sqrt(sq(static_cast<wide>(zp) - hf) + sq(static_cast<wide>(d))));
  float R2 = kFreeSpaceImage;
  if (!c.free_space) R2 = f32(std::sqrt(sq(static_cast<wide>(hf) + zp) + sq(static_cast<wide>(d))));
  // An infinite distance would have CEXP report (a zero one, the field point
  // on the feed point, makes the sines 0/0: it reaches the totals).
  if (!std::isfinite(R1) || !std::isfinite(R2)) return false;

  const float s2 = f32((static_cast<wide>(hf) + zp) / R2);
  const float s1 = f32((static_cast<wide>(zp) - hf) / R1);
  const float c2 = f32(1 - sq(static_cast<wide>(s2)));
  const float c1 = f32(1 - sq(static_cast<wide>(s1)));

  const cfloat T = c32(1.0L - u2 * static_cast<wide>(c2));
  // In free space a field point far above the feed point makes s2 > 1 (the
  // image is only far away), c2 and T possibly infinite: CSQRT reports.
  if (!all_finite({T})) return false;
  bool ok = T.imag() != 0;
  cfloat q = csqrt_of(T, ok);
  if (!ok) {
    q = c32(con::csqrt(cw(T)));
    ++step_tally.lines;
  }
  const cfloat t = c32(mul(u, cw(q)));

  const cwide S2(s2);
  const cwide uS2 = mul(u, S2);
  const cfloat Rv = c32(cdiv(-(cw(t) - S2), S2 + cw(t)));
  const cfloat Rh = c32(cdiv(-(uS2 - cw(q)), uS2 + cw(q)));
  const cfloat Rv1 = c32(cdiv(-2.0L * cw(t), S2 + cw(t)));
  const cfloat Rh1 = c32(cdiv(2.0L * cw(q), uS2 + cw(q)));

  const cwide jkR2(0, k * R2);
  const cfloat wv = c32(mul(mul(mul(jkR2, u), u), cw(T)) / 2.0L);
  const cfloat pv = c32(cdiv(4.0L * cw(wv), sqm(Rv1)));
  const cfloat wh = c32(cdiv(mul(cw(T), jkR2), mul(2.0L * u, u)));
  const cfloat ph = c32(cdiv(4.0L * cw(wh), sqm(Rh1)));
  const cfloat Fv = attenuation(pv);
  const cfloat Fh = attenuation(ph);

  const double kR1 = static_cast<double>(c.k) * R1, kR2 = static_cast<double>(c.k) * R2;  // exact
  cfloat e1, e2;
  bool ok1 = std::fabs(kR1) < kTrigLimit, ok2 = std::fabs(kR2) < kTrigLimit;
  if (ok1 || ok2) phases(ok1 ? kR1 : 0, R1, ok2 ? kR2 : 0, R2, e1, e2, ok1, ok2);
  if (!ok1) {
    e1 = c32(con::cexp(cwide(0, k * R1)) / static_cast<wide>(R1));
    ++step_tally.lines;
  }
  if (!ok2) {
    e2 = c32(con::cexp(cwide(0, k * R2)) / static_cast<wide>(R2));
    ++step_tally.lines;
  }
  const cfloat b1 = c32(cdiv(cwide(1), cwide(0, k * R1)));
  const cfloat b2 = c32(cdiv(cwide(1), cwide(0, k * R2)));

  // Vertical dipole.
  const cwide e2b2 = mul(cw(e2), cw(b2));
  const cfloat Sv = c32(mul(cw(e2), cw(Rv) * static_cast<wide>(c2)) + cw(e1) * static_cast<wide>(c1));
  const cfloat Qv = c32(mul(u2, u2) * static_cast<wide>(c2) - (u2 - 1.0L));
  const cfloat Gv = c32(-mul(cw(e2), mul(cw(Fv), mul(cw(Rv1), cw(Qv)))));
  const cfloat Nv = c32(mul((1 - 3 * sq(static_cast<wide>(s2))) * cw(e2), sqm(b2) - cw(b2)) +
                        (mul((1 - 3 * sq(static_cast<wide>(s1))) * cw(e1), sqm(b1) - cw(b1)) -
                         mul(e2b2, 2.0L * (static_cast<wide>(s2) * cw(t)))));

  // Horizontal dipole.
  const cfloat Sh = c32(cw(e1) - mul(cw(Rh), cw(e2)));
  const cfloat Gh = c32(mul(cw(e2), mul(cw(Fh), cw(Rh1))));
  const cfloat W1 = c32(sq(static_cast<wide>(s2)) - mul(u2, cw(T)) + cw(b2));
  const cfloat W2 = c32(mul(cw(Fv), cw(W1)) - cw(b2));
  const cfloat W3 = c32(mul(cw(Rv1), u2) / 2.0L);
  const cfloat W4 = c32(mul(u2, cw(Rv) + 1.0L) - 1.0L - mul(mul(cw(Rv1), u2), cw(Fv)));
  const cfloat Nh = c32(mul(e2b2, mul(cw(W4), cw(b2) - 1.0L)) + mul(mul(cw(e1), cw(b1)), cw(b1) - 1.0L) +
                        mul(e2b2, mul(cw(W3), cw(W2))));

  return row_of(C, Sv, Gv, Nv, form != Form::Horizontal, out.vertical) &&
         row_of(C, Sh, Gh, Nh, form != Form::Vertical, out.horizontal);
}

// The double form where it proves every wanted float and no report can come;
// else the extended step, whose reports come as they always have.
Rows distance_step(const Constants& c, cfloat C, float hf, float zp, float d, Form form) {
  Rows r;
  if (!num::fast::extended_only && fast::distance_step(c, C, hf, zp, d, form, r)) return r;
  ++step_tally.extended_steps;
  r = fast::distance_step_extended(c, C, hf, zp, d);
  if (form == Form::Vertical) r.horizontal = no_row();
  if (form == Form::Horizontal) r.vertical = no_row();
  return r;
}

}  // namespace field
