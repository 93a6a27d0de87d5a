/*
 * Carries one run from ground and feed data to table rows. run_constants comes first, since its
 * wave number and complex permittivities feed both feed_point and the distance step. The feed
 * point yields the dipole constant C, which row_of multiplies into each field term. Intermediate
 * results are worked in the extended format and stored as floats at fixed places, so moving a
 * rounding can change printed digits.
 */
#include "field.h"
#include "field_fast.h"
#include <cmath>

#include "console/checked.h"
#include "constants.h"
#include "erfc.h"
#include "imped.h"
#include "wide.h"

namespace field {
namespace {

using num::c32;
using num::cdiv;
using num::cw;
using num::cwide;
using num::f32;
using num::wide;

constexpr float kIncidentPower = 1.0f;      // W
constexpr float kFieldFactor = 60.0f;       // C = (j*60) * tan(k*h/2) * I0
using fast::kLargeDistance;
constexpr float kFreeSpaceSigma = 1.0e-30f;
using fast::kFreeSpaceImage;
using fast::kMilli;

const cwide kJ(0, 1);
// Squares; a finite v as ipow forms it (1 * (v * v)), without the call.
cwide sq(cfloat z) { return cw(z) * cw(z); }
// Only a v that is not finite goes to ipow, along with the caller's site.
wide sq(wide v, con::Site at = con::Site::current()) { return std::isfinite(v) ? v * v : con::ipow(v, 2, at); }

// Surface-wave attenuation function of a numerical distance p.
cfloat attenuation(cfloat p) {
  if (con::cabs(cw(p)) < kLargeDistance) {
    // The root has a real part of at least zero, so Re(z) is its imaginary part: a p below the
    // real axis gives Re(z) < 0 and uses ERFC's reflection.
    const cfloat z = c32(-(kJ * con::csqrt(cw(p))));
    const cfloat w = ERFC(z);
    return c32(cw(w) * (kJ * con::csqrt(static_cast<wide>(num::kPi) * cw(p)) * con::cexp(-cw(p))) + 1.0L);
  }
  // Leading term for large p, which avoids multiplying a huge ERFC by a tiny exponential; p = 50
  // gives -0.01. A NaN p also lands here, because the comparison is false.
  return c32(cdiv(cwide(-1), 2.0L * cw(p)));
}

Row row_of(cfloat C, cfloat S, cfloat G, cfloat N) {
  const cwide c = cw(C);
  // The terms are added as complex values before the magnitude is taken, so the total is not the
  // sum of the three printed parts.
  const float E = f32(con::cabs(c * (cw(N) + (cw(G) + cw(S)))));
  Row r;
  r.space = f32(kMilli * con::cabs(c * cw(S)));
  r.surface = f32(kMilli * con::cabs(c * cw(G)));
  r.near = f32(kMilli * con::cabs(c * cw(N)));
  r.total = f32(kMilli * static_cast<wide>(E));
  // E is in V/m, and the 6 moves the reference to 1 microvolt: E = 0.001 gives 20 * (-3 + 6) = 60
  // dB.
  r.db = f32(20 * (con::log10(E) + 6));
  return r;
}

}  // namespace

Constants run_constants(float f, float sigma, float epsr) {
  Constants c;
  c.lambda = f32(static_cast<wide>(num::kLightMHzMetres) / f);
  c.k = f32(static_cast<wide>(num::kTwoPi) / c.lambda);
  c.x = f32(static_cast<wide>(sigma) * num::kLossFactor / f);
  c.eps_i = cfloat(epsr, -c.x);
  c.eps_f = cfloat(epsr, c.x);
  c.u = c32(con::csqrt(cdiv(cwide(1), cw(c.eps_f))));
  c.u2 = c32(sq(c.u));
  // Exact float comparison: a conductivity of zero does not select free space.
  c.free_space = sigma == kFreeSpaceSigma && epsr == 1.0f;
  return c;
}

Feed feed_quantities(cfloat Zin, float z0, float k, float h) {
  Feed r;
  r.Zin = Zin;
  // Equals (Zin - z0) / (Zin + z0). For Zin = 100 and z0 = 50 it is 1/3, giving a VSWR of 2 and an
  // accepted power of 8/9 W.
  r.Gamma = c32(cdiv(-(cwide(z0) - cw(Zin)), cwide(z0) + cw(Zin)));
  const wide g = con::cabs(cw(r.Gamma));
  r.vswr = f32((1 + g) / (1 - g));
  r.P = f32((1 - con::ipow(g, 2)) * kIncidentPower);
  r.I0 = f32(con::sqrt(static_cast<wide>(r.P) / Zin.real()));
  r.C = c32(cwide(0, kFieldFactor) * con::tan(static_cast<wide>(k) * h / 2) * static_cast<wide>(r.I0));
  return r;
}

Feed feed_point(const Constants& c, float h, float a1, float a2, float hf, float pol, float z0,
                con::Site at) {
  const cfloat Zin = num::IMPED(hf, c.k, h, c.lambda, c.eps_i, a1, a2, c.x, pol, at);
  return feed_quantities(Zin, z0, c.k, h);
}

// Keep roundings and groupings in step with fast::distance_step, which falls back to this routine;
// otherwise results would depend on which path ran.
Rows fast::distance_step_extended(const Constants& c, cfloat C, float hf, float zp, float d) {
  const wide k = c.k;
  const cwide u = cw(c.u);
  const cwide u2 = cw(c.u2);

  const float R1 = f32(con::sqrt(sq(static_cast<wide>(zp) - hf) + sq(d)));
  float R2 = f32(con::sqrt(sq(static_cast<wide>(hf) + zp) + sq(d)));
  // Replaces the image distance before s2, the phases and b2 are derived from it, so all of them
  // see the same value.
  if (c.free_space) R2 = kFreeSpaceImage;

  const float s2 = f32((static_cast<wide>(hf) + zp) / R2);
  const float s1 = f32((static_cast<wide>(zp) - hf) / R1);
  const float c2 = f32(1 - sq(s2));
  const float c1 = f32(1 - sq(s1));

  const cfloat T = c32(1.0L - u2 * static_cast<wide>(c2));
  const cfloat q = c32(con::csqrt(cw(T)));
  const cfloat t = c32(u * cw(q));

  const cwide S2(s2);
  const cfloat Rv = c32(cdiv(-(cw(t) - S2), S2 + cw(t)));
  const cfloat Rh = c32(cdiv(-(u * S2 - cw(q)), u * S2 + cw(q)));
  // Rv - 1 and Rh + 1 without cancellation: over a perfect ground Rv rounds
  // to 1, and Rv - 1 formed from it would keep only a stray imaginary part,
  // sending pv to the negative real axis and making a surface wave of nothing.
  const cfloat Rv1 = c32(cdiv(-2.0L * cw(t), S2 + cw(t)));
  // At grazing incidence S2 = 0, so Rv1 = -2 and Rh1 = 2; their squares cancel the 4 below and
  // leave pv = wv and ph = wh.
  const cfloat Rh1 = c32(cdiv(2.0L * cw(q), u * S2 + cw(q)));

  const cwide jkR2(0, k * R2);
  const cfloat wv = c32(jkR2 * u * u * cw(T) / 2.0L);
  const cfloat pv = c32(cdiv(4.0L * cw(wv), sq(Rv1)));
  const cfloat wh = c32(cdiv(cw(T) * jkR2, 2.0L * u * u));
  const cfloat ph = c32(cdiv(4.0L * cw(wh), sq(Rh1)));

  const cfloat Fv = attenuation(pv);
  const cfloat Fh = attenuation(ph);

  const cfloat e1 = c32(con::cexp(cwide(0, k * R1)) / static_cast<wide>(R1));
  const cfloat e2 = c32(con::cexp(cwide(0, k * R2)) / static_cast<wide>(R2));
  // b1 and b2 shrink as 1/(kR), so the near terms built from them fade with distance faster than
  // e1 and e2 alone.
  const cfloat b1 = c32(cdiv(cwide(1), cwide(0, k * R1)));
  const cfloat b2 = c32(cdiv(cwide(1), cwide(0, k * R2)));

  // Vertical dipole.
  const cfloat Sv = c32(cw(e2) * (cw(Rv) * static_cast<wide>(c2)) + cw(e1) * static_cast<wide>(c1));
  const cfloat Qv = c32(u2 * u2 * static_cast<wide>(c2) - (u2 - 1.0L));
  const cfloat Gv = c32(-(cw(e2) * (cw(Fv) * (cw(Rv1) * cw(Qv)))));
  const cfloat Nv = c32((1 - 3 * sq(s2)) * cw(e2) * (sq(b2) - cw(b2)) +
                        ((1 - 3 * sq(s1)) * cw(e1) * (sq(b1) - cw(b1)) -
                         (cw(e2) * cw(b2)) * (2.0L * (static_cast<wide>(s2) * cw(t)))));

  // Horizontal dipole.
  const cfloat Sh = c32(cw(e1) - cw(Rh) * cw(e2));
  const cfloat Gh = c32(cw(e2) * (cw(Fh) * cw(Rh1)));
  const cfloat W1 = c32(sq(s2) - u2 * cw(T) + cw(b2));
  const cfloat W2 = c32(cw(Fv) * cw(W1) - cw(b2));
  const cfloat W3 = c32(cw(Rv1) * u2 / 2.0L);
  const cfloat W4 = c32(u2 * (cw(Rv) + 1.0L) - 1.0L - cw(Rv1) * u2 * cw(Fv));
  const cfloat Nh = c32((cw(e2) * cw(b2)) * (cw(W4) * (cw(b2) - 1.0L)) +
                        (cw(e1) * cw(b1)) * (cw(b1) - 1.0L) +
                        (cw(e2) * cw(b2)) * (cw(W3) * cw(W2)));

  return {row_of(C, Sv, Gv, Nv), row_of(C, Sh, Gh, Nh)};
}

int row_count(float d1, float d2, float dd, int limit) {
  if (!std::isfinite(d1) || !std::isfinite(d2) || !std::isfinite(dd)) return 0;
  int rows = 1;
  // Starting at 10 with step 20 and end 50 counts 10, 30 and 50: three rows. The first row counts
  // even when d1 exceeds d2.
  for (float d = dd + d1; d <= d2; d = dd + d) {
    // Also ends the loop when dd is zero, negative or too small to change d.
    if (++rows > limit) return 0;
  }
  return rows;
}

}  // namespace field
