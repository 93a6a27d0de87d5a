/*
 * Takes an antenna from its wave constants to its input impedance, and from that to its antenna
 * factor and line match. The wave comes first, as the impedance needs its k, lambda and x; the
 * later routines read Z_in. Sums run in wide and are rounded to float at each stored value, so
 * moving a rounding can change results.
 */
#include "antenna.h"

#include <cmath>

#include "console/checked.h"
#include "constants.h"
#include "imped.h"
#include "mutual.h"

namespace num {
namespace {

// Divides a loop-referred impedance by sin^2(kh): referred to the terminals.
cfloat to_terminals(cfloat Z, float kh, con::Site at) {
  const wide s = con::sin(kh, at);
  return c32(cdiv(cw(Z), cwide(s * s, 0)));
}

// The antenna's image in the ground, added to the free-space value, with the
// close-spaced substitute when the feed point is below a tenth of the
// half-length.
void add_image(const Antenna& c, const Wave& w, InputImpedance& z, con::Site at) {
  const cfloat Z_m = to_terminals(MUTUAL(w.k, c.H, c.h, c.p, MutualRef::Loop, SciForm::Direct, at), z.kh, at);
  // With h = 1 m this applies below H = 0.1 m; the free-space Z_d is overwritten, not kept.
  if (static_cast<wide>(0.1f) * c.h > c.H) {
    const float spacing = f32(static_cast<wide>(1.0e-4f) * w.lambda);
    z.Z_d = to_terminals(MUTUAL(w.k, spacing, c.h, 1.0f, MutualRef::Loop, SciForm::Direct, at), z.kh, at);
  }
  const cwide eps_c(c.eps_r, -static_cast<wide>(w.x));
  const cfloat n = c32(con::csqrt(eps_c, at));
  const cwide nw = cw(n);
  // Reflection at normal incidence, with opposite signs for the two polarizations: eps_r = 4
  // without loss gives n = 2, so 1/3 here and -1/3 for horizontal.
  const cfloat Gamma_v0 = c32(cdiv(eps_c - nw, eps_c + nw));
  const cfloat Gamma_h0 = c32(cdiv(cwide(1) - nw, cwide(1) + nw));
  if (c.D > 0 && c.p > 0) z.Z_in = c32(cmul(cw(Gamma_h0), cw(Z_m)) + cw(z.Z_d));
  if (c.D > 0 && c.p == 0) z.Z_in = c32(cmul(cw(Gamma_v0), cw(Z_m)) + cw(z.Z_d));
}

}  // namespace

Wave wave(float F, float sigma) {
  Wave w;
  w.lambda = f32(static_cast<wide>(kLightMHzMetres) / F);
  w.k = f32(static_cast<wide>(kTwoPi) / w.lambda);
  w.x = f32(static_cast<wide>(sigma) * kLossFactor / F);
  return w;
}

InputImpedance input_impedance(const Antenna& c, const Wave& w, con::Site at) {
  InputImpedance z;
  z.kh = f32(static_cast<wide>(w.k) * c.h);
  z.Z_d = free_space_impedance(w.k, c.h, w.lambda, c.a_f, c.a_t, SciForm::Direct, at);
  if (c.D > 0 && c.sigma == 0) z.Z_in = z.Z_d;
  // A monopole takes half the dipole's impedance whatever sigma is; the image is added for dipoles
  // only.
  if (c.D == 0) z.Z_in = c32(cw(z.Z_d) / static_cast<wide>(2));
  if (c.sigma != 0 && c.D != 0) add_image(c, w, z, at);
  return z;
}

AntennaFactor antenna_factor(const Antenna& c, const Wave& w, const InputImpedance& z, con::Site at) {
  AntennaFactor a;
  const wide arms = c.D > 0 ? static_cast<wide>(2) / w.k : static_cast<wide>(1) / w.k;
  // At kh = pi/2 the tangent is 1, so a half-wave dipole gets 2/k = lambda/pi.
  a.l_e = f32(std::fabs(con::tan(static_cast<wide>(z.kh) / 2, at) * arms));
  a.AF = f32(con::cabs(static_cast<wide>(c.Z_t) + cw(z.Z_in), at) / c.Z_t / a.l_e);
  a.AF_dB = f32(20 * con::log10(a.AF, at));
  return a;
}

LineMatch line_match(const Antenna& c, const InputImpedance& z, con::Site at) {
  LineMatch m;
  const cwide Z_in = cw(z.Z_in);
  m.Gamma_L = c32(cdiv(Z_in - static_cast<wide>(c.Z_t), Z_in + static_cast<wide>(c.Z_t)));
  const wide mag = con::cabs(cw(m.Gamma_L), at);
  m.defined = !(mag >= 1);
  // Leaving here keeps 1 - mag above zero in the VSWR; a magnitude of 0.5 gives 1.5 / 0.5 = 3.
  if (!m.defined) return m;
  m.VSWR = f32((1 + mag) / (1 - mag));
  return m;
}

float mismatch_loss(const LineMatch& m, con::Site at) {
  // The magnitude of the square is the reflected power fraction: 0.5 gives 0.25, a loss of about
  // 1.25 dB.
  const cwide G2 = cmul(cw(m.Gamma_L), cw(m.Gamma_L));
  return f32(10 * con::log10(1 / (1 - con::cabs(G2, at)), at));
}

}  // namespace num
