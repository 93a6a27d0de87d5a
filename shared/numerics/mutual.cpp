/*
 * Evaluates the mutual impedance of two equal parallel dipoles in closed form from sine and cosine
 * integrals. MUTUAL tries the double evaluation first and falls back to mutual_extended when that
 * is disabled or declines the case. There, five offsets along the axis give the arguments for SCI,
 * and the side-by-side and collinear layouts each combine the results by their own formula. The
 * result refers to the current maxima unless the feed reference is asked for.
 */
#include "mutual.h"

#include "console/checked.h"
#include "extended_only.h"
#include "imped_fast.h"

namespace num {

cfloat fast::mutual_extended(float k, float H, float h, float p, MutualRef ref, SciForm sci, con::Site at) {
  con::Frame frame("MUTUAL", at);
  const bool side = p != 0;
  // Enters only as d squared, so the sign of H does not matter side by side.
  const float d = side ? f32(2 * static_cast<wide>(H)) : 0.0f;
  const float s = side ? 0.0f : f32(2 * static_cast<wide>(H));

  const wide hw = h;
  // Collinear with H = 0.6, h = 0.25: s = 1.2 and u = 0.7, 0.95, 1.2, 1.45, 1.7. Collinear pairs
  // need H > h to keep each offset positive; at H = h the first is zero and the ratio u2 / u1 has
  // no finite value.
  const float u[5] = {f32(s - 2 * hw), f32(s - hw), s, f32(s + hw), f32(s + 2 * hw)};
  // sqrt(d^2 + u^2) + u in the extended format: at the tiny spacing of the
  // near-ground substitute the u < 0 terms are a difference of nearly equal
  // numbers whose digits the self-impedance depends on.
  float Si[5], Ci[5];
  for (int i = 0; i < 5; ++i) {
    const wide ui = u[i];
    const float X = f32(k * (con::sqrt(static_cast<wide>(d) * d + ui * ui) + ui));
    const SciResult r = SCI(X, sci);
    Si[i] = r.Si;
    Ci[i] = r.Ci;
  }
  // Widened so that the long sums run in the extended format and round once, when R and X are
  // stored.
  const wide Si1 = Si[0], Si2 = Si[1], Si3 = Si[2], Si4 = Si[3], Si5 = Si[4];
  const wide Ci1 = Ci[0], Ci2 = Ci[1], Ci3 = Ci[2], Ci4 = Ci[3], Ci5 = Ci[4];

  float R, X;
  if (side) {
    // At 2kh = pi, c is -1 and s2 about 0: the Ci2 and Ci4 terms cancel, leaving R = 30 * (2*Ci3 -
    // Ci1 - Ci5).
    const wide c = f32(con::cos(2 * static_cast<wide>(k) * h));
    const wide s2 = f32(con::sin(2 * static_cast<wide>(k) * h));
    R = f32(30 * (c * (2 * Ci3 + Ci1 + Ci5 - 2 * Ci2 - 2 * Ci4) - s2 * (2 * Si4 + Si1 - Si5 - 2 * Si2) +
                  4 * Ci3 - 2 * Ci2 - 2 * Ci4));
    X = f32(-30 * (c * (2 * Si3 + Si1 + Si5 - 2 * Si2 - 2 * Si4) + s2 * (Ci1 - Ci5 - 2 * Ci2 + 2 * Ci4) +
                   4 * Si3 - 2 * Si2 - 2 * Si4));
  } else {
    const wide u1 = u[0], u2 = u[1], u3 = u[2], u4 = u[3], u5 = u[4];
    const wide L1 = f32(con::ln(u2 / u1));
    const wide L2 = f32(con::ln(u4 / u3));
    const wide L3 = f32(con::ln(u2 / u3));
    const wide L4 = f32(con::ln(u4 / u5));
    const wide T = f32(2 * con::cos(static_cast<wide>(k) * h));
    wide A[5], B[5];
    for (int i = 0; i < 5; ++i) {
      A[i] = f32(con::cos(static_cast<wide>(k) * u[i]));
      B[i] = f32(con::sin(static_cast<wide>(k) * u[i]));
    }
    const wide A1 = A[0], A2 = A[1], A3 = A[2], A4 = A[3], A5 = A[4];
    const wide B1 = B[0], B2 = B[1], B3 = B[2], B4 = B[3], B5 = B[4];
    R = f32(15 * (A1 * (Ci1 - Ci2 + L1) - B1 * (Si2 - Si1)        //
                  + A3 * (Ci3 - Ci4 + L2) - B3 * (Si4 - Si3)      //
                  + A3 * (Ci3 - Ci2 + L3) + B3 * (Si3 - Si2)      //
                  + A5 * (Ci5 - Ci4 + L4) - B5 * (Si4 - Si5)      //
                  + T * A2 * (Ci3 - Ci2 + L3) + T * B2 * (Si3 - Si2)  //
                  + T * A4 * (Ci3 - Ci4 + L2) - T * B4 * (Si4 - Si3)));
    X = f32(-15 * (T * B4 * (L2 - Ci3 + Ci4) + T * B2 * (L3 - Ci3 + Ci2) + T * A2 * (Si3 - Si2)  //
                   + B5 * (L4 - Ci5 + Ci4) + B3 * (L3 - Ci3 + Ci2) + A3 * (Si3 - Si2)          //
                   + B3 * (L2 - Ci3 + Ci4) - A3 * (Si4 - Si3)                                  //
                   - A1 * (Si2 - Si1) + B1 * (L1 - Ci1 + Ci2)                                  //
                   - A5 * (Si4 - Si5) - T * A4 * (Si4 - Si3)));
  }
  const cfloat Z(R, X);
  if (ref == MutualRef::Loop) return Z;
  // Referred to the feed-point currents.
  const wide sk = con::sin(static_cast<wide>(k) * h);
  // With h = 0.2 and lambda = 1, sin^2(kh) is about 0.905, so -11.30 ohms becomes -12.49.
  return c32(cdiv(cw(Z), cwide(sk * sk, 0)));
}

// The double form where it is proved to give the same floats; no report can
// come from there.
cfloat MUTUAL(float k, float H, float h, float p, MutualRef ref, SciForm sci, con::Site at) {
  if (cfloat z; !fast::extended_only && fast::mutual(k, H, h, p, ref, sci, z)) return z;
  return fast::mutual_extended(k, H, h, p, ref, sci, at);
}

}  // namespace num
