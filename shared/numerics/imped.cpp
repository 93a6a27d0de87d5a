#include "imped.h"

#include <limits>

#include "console/checked.h"
#include "console/console.h"
#include "extended_only.h"
#include "imped_fast.h"

namespace num {
namespace {

constexpr float kNearFactor = 0.1f;     // nearer the ground than 0.1*h ...
constexpr float kCloseSpacing = 1.0e-4f;  // ... the self term is MUTUAL at 1e-4*lambda

cwide times_j(cwide z) { return {-z.imag(), z.real()}; }

cfloat not_a_number() {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  return {nan, nan};
}

bool near_ground(float H, float h) { return static_cast<wide>(kNearFactor) * h >= H; }

float close_spacing(float lambda) { return f32(static_cast<wide>(kCloseSpacing) * lambda); }

}  // namespace

// Not a routine of its own: it runs inside its caller (lobecalc's main routine
// or IMPED), so its functions report with the caller's name and call position.
cfloat fast::free_space_extended(float k, float h, float lambda, float a_feed, float a_tip, SciForm sci,
                                 con::Site at) {
  const float kh = f32(static_cast<wide>(k) * h);
  const float two_kh = f32(2 * static_cast<wide>(k) * h);
  const SciResult s1 = SCI(f32(1 * static_cast<wide>(two_kh)), sci, at);
  const SciResult s2 = SCI(f32(2 * static_cast<wide>(two_kh)), sci, at);

  // Average characteristic impedance of the wire seen as a transmission line.
  const wide hw = h;
  float Ka;
  if (a_tip == a_feed) {
    Ka = f32(120 * (con::ln(2 * hw / a_tip, at) - 1));
  } else {
    const wide af = a_feed;
    const wide ta = a_tip;
    Ka = f32(120 * (con::ln(2 * hw / af, at) - (ta / (ta - af)) * con::ln(ta / af, at)));
  }

  const wide c2 = con::cos(two_kh, at);
  const wide s2kh = con::sin(two_kh, at);
  const wide Cin1 = s1.Cin, Cin2 = s2.Cin, Si1 = s1.Si, Si2 = s2.Si;
  const float M = f32(60 * (Cin1 - 1 + c2));
  const float N = f32(60 * (Si1 - s2kh));
  const cfloat Z_L(f32(60 * Cin1 + 30 * (2 * Cin1 - Cin2) * c2 - 30 * (2 * Si1 - Si2) * s2kh),
                   f32(60 * Si1 + 30 * (con::ln(4.0L, at) - Cin2) * s2kh - 30 * Si2 * c2));
  const cfloat Y_e(0, f32(a_tip / (30 * static_cast<wide>(lambda))));

  // Z_d = Ka * [(Ka - M) cos(kh) + (N + j(Ka^2 Ye + ZL)) sin(kh)]
  //          / [(ZL + Ka^2 Ye + jN) cos(kh) + j(Ka + M) sin(kh)]
  const wide ck = con::cos(kh, at);
  const wide sk = con::sin(kh, at);
  const wide K = Ka, Mw = M, Nw = N;
  const cwide W = cw(Z_L) + K * K * cw(Y_e);
  const cwide num = K * ((K - Mw) * ck + (Nw + times_j(W)) * sk);
  const cwide den = (W + times_j(cwide(Nw, 0))) * ck + times_j(cwide(K + Mw, 0)) * sk;
  return c32(cdiv(num, den));
}

cfloat fast::imped_extended(float H, float k, float h, float lambda, float a1, float a2, float p, con::Site at) {
  con::Frame frame("IMPED", at);
  cfloat Zf = free_space_impedance(k, h, lambda, a1, a2, SciForm::Blended);
  // A monopole standing on the ground plane: half the dipole.
  if (near_ground(H, h) && H == 0) return c32(cdiv(cw(Zf), cwide(2, 0)));
  const float u = f32(static_cast<wide>(k) * h);
  const wide su = con::sin(u);
  const cwide s2(f32(su * su), 0);  // loop to feed point
  if (near_ground(H, h)) {
    Zf = c32(cdiv(cw(MUTUAL(k, close_spacing(lambda), h, 1.0f, MutualRef::Loop, SciForm::Blended)), s2));
  }
  const cfloat Zi = c32(cdiv(cw(MUTUAL(k, H, h, p, MutualRef::Loop, SciForm::Blended)), s2));
  // A horizontal image carries the opposite current, a vertical one the same.
  if (p == 1.0f) return c32(cw(Zf) - cw(Zi));
  if (p == 0.0f) return c32(cw(Zf) + cw(Zi));
  return not_a_number();
}

fast::LossyImpedance fast::imped_extended(float H, float k, float h, float lambda, cfloat eps, float a1, float a2,
                                          float p, con::Site at) {
  con::Frame frame("IMPED", at);
  cfloat Zf = free_space_impedance(k, h, lambda, a1, a2, SciForm::Blended);
  if (near_ground(H, h)) Zf = MUTUAL(k, close_spacing(lambda), h, 1.0f, MutualRef::Feed, SciForm::Blended);
  const cfloat Zi = MUTUAL(k, H, h, p, MutualRef::Feed, SciForm::Blended);

  // Reflection coefficients at normal incidence.  For a perfect ground |eps|
  // is near 1e31: the squared magnitudes in the divisions need the extended
  // format.
  const cwide e = cw(eps);
  const cfloat n = c32(con::csqrt(e));
  const cfloat Rv = c32(cdiv(e - cw(n), e + cw(n)));
  const cfloat Rh = c32(cdiv(wide{1} - cw(n), wide{1} + cw(n)));

  cfloat Z = not_a_number();
  if (p == 1.0f) Z = c32(cw(Zf) + cmul(cw(Rh), cw(Zi)));
  if (p == 0.0f) Z = c32(cw(Zf) + cmul(cw(Rv), cw(Zi)));
  return {Z, Zf};
}

// The double forms where they are proved to give the same floats; no report
// can come from there.
cfloat free_space_impedance(float k, float h, float lambda, float a_feed, float a_tip, SciForm sci,
                            con::Site at) {
  if (cfloat z; !fast::extended_only && fast::free_space(k, h, lambda, a_feed, a_tip, sci, z)) return z;
  return fast::free_space_extended(k, h, lambda, a_feed, a_tip, sci, at);
}

cfloat IMPED(float H, float k, float h, float lambda, float a1, float a2, float p, con::Site at) {
  if (cfloat z; !fast::extended_only && fast::imped(H, k, h, lambda, a1, a2, p, z)) return z;
  return fast::imped_extended(H, k, h, lambda, a1, a2, p, at);
}

ImpedScan::ImpedScan(float k, float h, float lambda, float a1, float a2)
    : k_(k), h_(h), lambda_(lambda), a1_(a1), a2_(a2) {
  formed_ = fast::imped_antenna(k, h, lambda, a1, a2, Zf_, s2_);
}

cfloat ImpedScan::operator()(float H, float p, con::Site at) const {
  if (cfloat z; formed_ && !fast::extended_only && fast::imped(H, k_, h_, Zf_, s2_, p, z)) return z;
  return IMPED(H, k_, h_, lambda_, a1_, a2_, p, at);
}

void ImpedScan::image_arguments(float H, float p, fast::ImageTerm& image) const {
  if (!formed_ || fast::extended_only || !fast::image_arguments(H, k_, h_, p, image)) image.sci = {};
}

cfloat ImpedScan::operator()(float H, float p, const fast::ImageTerm& image, con::Site at) const {
  if (cfloat z; image.sci.formed && !fast::extended_only && fast::imped(image, k_, h_, Zf_, s2_, p, z)) return z;
  return (*this)(H, p, at);
}

cfloat IMPED(float H, float k, float h, float lambda, cfloat eps, float a1, float a2, float /*x*/, float p,
             con::Site at) {
  fast::LossyImpedance r;
  if (fast::extended_only || !fast::imped(H, k, h, lambda, eps, a1, a2, p, r)) r = fast::imped_extended(H, k, h, lambda, eps, a1, a2, p, at);
  static const con::Format kGround("(1X,'GROUND =',F12.4,'+J[',F12.4,'] OHMS')");
  con::prompt("MUTUAL IMPEDANCE BETWEEN THE DIPOLE AND ITS IMAGE IN");
  con::write(con::screen(), kGround, c32(cw(r.Z) - cw(r.Zf)));
  return r.Z;
}

}  // namespace num
