#include "zz.h"

#include <algorithm>
#include <limits>

#include "console/checked.h"
#include "extended_only.h"
#include "sci.h"
#include "wide.h"
#include "zz_fast.h"

namespace num {
namespace {




constexpr int kArgs = 18;  // sine and cosine integrals per term

// One term of the mutual impedance (induced EMF between a receive dipole
// centred at the origin and a source dipole whose lower end lies at axial
// offset e, axes d apart), referred to the current loops.  K = 2*cos(k*hr).
// Before the stores.
fast::ZZTermWide term_wide(float k, float hr, float hs, float d, float e, float K) {
  // Axial lengths.
  const float t1 = f32(static_cast<wide>(hr) - e);
  const float t2 = f32(static_cast<wide>(hr) + e);
  const float t3 = f32(static_cast<wide>(hs) - hr + e);
  const float t4 = f32(static_cast<wide>(hs) + hr + e);
  const float t5 = f32(2 * static_cast<wide>(hs) - hr + e);
  const float t6 = f32(2 * static_cast<wide>(hs) + hr + e);
  const float t7 = e;
  const float t8 = f32(static_cast<wide>(hs) + e);
  const float t9 = f32(2 * static_cast<wide>(hs) + e);

  const wide dd = static_cast<wide>(d) * d;
  auto r = [dd](float t) { return con::sqrt(static_cast<wide>(t) * t + dd); };
  const wide kw = k;
  const wide r1 = r(t1), r2 = r(t2), r3 = r(t3), r4 = r(t4), r5 = r(t5), r6 = r(t6), r7 = r(t7),
             r8 = r(t8), r9 = r(t9);

  // Arguments x1..x18; the pairs at t3 and t5 take the sum first.
  const wide xw[kArgs] = {
      kw * (r1 - t1), kw * (r1 + t1), kw * (r2 - t2), kw * (r2 + t2),
      kw * (r3 + t3), kw * (r3 - t3), kw * (r4 - t4), kw * (r4 + t4),
      kw * (r5 + t5), kw * (r5 - t5), kw * (r6 - t6), kw * (r6 + t6),
      kw * (r7 - t7), kw * (r7 + t7), kw * (r8 - t8), kw * (r8 + t8),
      kw * (r9 - t9), kw * (r9 + t9),
  };
  float x[kArgs];
  for (int n = 0; n < kArgs; ++n) x[n] = f32(xw[n]);
  // 1-based, as in the formulas: S[n] = Si(xn), C[n] = Ci(xn).
  wide S[kArgs + 1];
  wide C[kArgs + 1];
  S[0] = C[0] = 0;
  for (int n = 0; n < kArgs; ++n) {
    const num::SciResult v = num::SCI(x[n], num::SciForm::Blended);
    S[n + 1] = v.Si;
    C[n + 1] = v.Ci;
  }

  const float A1 = f32(kw * t1);
  const float A2 = f32(kw * t2);
  const float A3 = f32(kw * t5);
  const float A4 = f32(kw * t6);
  const float A5 = f32(kw * e);
  const float A6 = f32(kw * t9);

  const wide c1 = con::cos(A1), s1 = con::sin(A1);
  const wide c2 = con::cos(A2), s2 = con::sin(A2);
  const wide c3 = con::cos(A3), s3 = con::sin(A3);
  const wide c4 = con::cos(A4), s4 = con::sin(A4);
  const wide c5 = con::cos(A5), s5 = con::sin(A5);
  const wide c6 = con::cos(A6), s6 = con::sin(A6);
  const wide Kw = K;

  const wide R = 15 * (c1 * (C[1] + C[2] - C[5] - C[6]) - s1 * (S[1] - S[2] - S[5] + S[6]) +
                            c2 * (C[3] + C[4] - C[7] - C[8]) - s2 * (S[3] - S[4] - S[7] + S[8]) -
                            c3 * (C[5] + C[6] - C[9] - C[10]) -
                            s3 * (S[5] - S[6] - S[9] + S[10]) -
                            c4 * (C[7] + C[8] - C[11] - C[12]) +
                            s4 * (S[7] - S[8] - S[11] + S[12]) -
                            Kw * c5 * (C[13] + C[14] - C[15] - C[16]) +
                            Kw * s5 * (S[13] - S[14] - S[15] + S[16]) +
                            Kw * c6 * (C[15] + C[16] - C[17] - C[18]) -
                            Kw * s6 * (S[15] - S[16] - S[17] + S[18]));

  const wide X = -15 * (c1 * (S[1] + S[2] - S[5] - S[6]) + s1 * (C[1] - C[2] - C[5] + C[6]) +
                             c2 * (S[3] + S[4] - S[7] - S[8]) + s2 * (C[3] - C[4] - C[7] + C[8]) -
                             c3 * (S[5] + S[6] - S[9] - S[10]) +
                             s3 * (C[5] - C[6] - C[9] + C[10]) -
                             c4 * (S[7] + S[8] - S[11] - S[12]) -
                             s4 * (C[7] - C[8] - C[11] + C[12]) -
                             Kw * c5 * (S[13] + S[14] - S[15] - S[16]) -
                             Kw * s5 * (C[13] - C[14] - C[15] + C[16]) +
                             Kw * c6 * (S[15] + S[16] - S[17] - S[18]) +
                             Kw * s6 * (C[15] - C[16] - C[17] + C[18]));

  fast::ZZTermWide out{R, X, {}};
  std::copy(xw, xw + kArgs, out.x);
  return out;
}

cfloat term(float k, float hr, float hs, float d, float e, float K) {
  const fast::ZZTermWide t = term_wide(k, hr, hs, d, e, K);
  return {f32(t.R), f32(t.X)};
}

// Loop-referred to feed-referred: division of both parts by the real
// sin(k*hs)*sin(k*hr).  A half-length of a whole number of half wavelengths
// gives a zero divisor and an undefined result, as it should.
cfloat to_bases(cfloat Zl, wide den) { return {f32(Zl.real() / den), f32(Zl.imag() / den)}; }

}  // namespace

fast::ZZTermWide fast::zz_term_extended(float k, float hr, float hs, float d, float e, float K) {
  return term_wide(k, hr, hs, d, e, K);
}

ZZResult fast::zz_extended(float k, float HR, float HS, float hr, float hs, float D, float p, con::Site at) {
  con::Frame frame("ZZ", at);
  const bool vertical = p == 0.0f;
  if (!vertical && p != 1.0f) {
    // Neither geometry is defined for such a flag.
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    return {{nan, nan}, {nan, nan}};
  }

  // The same in both passes: formed once (the trigonometric functions are
  // the dearest part after the integrals).
  const wide kw = k;
  const float K = f32(2 * con::cos(kw * hr));
  const wide den = con::sin(kw * hs) * con::sin(kw * hr);

  ZZResult m;
  for (int n = 0; n < 2; ++n) {
    float d;
    float e;
    if (vertical) {
      // Pass 1 describes the source's image in the reflected frame.
      d = D;
      e = n == 0 ? f32(static_cast<wide>(HS) - HR - hs) : f32(static_cast<wide>(HS) + HR - hs);
    } else {
      const wide dz = n == 0 ? static_cast<wide>(HR) - HS : static_cast<wide>(HS) + HR;
      d = f32(con::sqrt(dz * dz + static_cast<wide>(D) * D));
      e = -hs;
    }
    const cfloat T = term(k, hr, hs, d, e, K);
    if (n == 0) {
      m.Zl = T;
    } else if (vertical) {
      m.Zl = num::c32(num::cw(m.Zl) + num::cw(T));
    } else {
      m.Zl = num::c32(num::cw(m.Zl) - num::cw(T));
    }
    m.Zb = to_bases(m.Zl, den);
    // A monopole is taken as a dipole centred on the ground plane: no image.
    if (HS == 0 || HR == 0) break;
  }
  return m;
}

ZZResult ZZ(float k, float HR, float HS, float hr, float hs, float /*lambda*/, float D, float p,
          con::Site at) {
  if (ZZResult r; !fast::extended_only && fast::zz(k, HR, HS, hr, hs, D, p, r)) return r;
  return fast::zz_extended(k, HR, HS, hr, hs, D, p, at);
}

ZZResult ZZ(float k, float HR, float HS, float hr, float hs, float /*lambda*/, float D, float p,
            fast::SciShare& more, con::Site at) {
  if (ZZResult r; !fast::extended_only && fast::zz(k, HR, HS, hr, hs, D, p, r, &more)) return r;
  return fast::zz_extended(k, HR, HS, hr, hs, D, p, at);
}

}  // namespace num
