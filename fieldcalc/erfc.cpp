#include "erfc.h"

#include "console/checked.h"
#include "wide.h"

namespace field {
namespace {

using num::c32;
using num::cdiv;
using num::cw;
using num::cwide;
using num::f32;
using num::wide;

constexpr float kSwitch = 3.5f;            // |z| where the two series meet
constexpr float kRootPiInv = 0.564189553f;  // 1/sqrt(pi)
constexpr float kTwoRootPiInv = 1.12837923f;  // 2/sqrt(pi)
constexpr float kAsymptoticStop = 1.0e-5f;  // relative term size
constexpr float kSeriesStop = 1.0e-11f;     // squared relative term size
// The power series converges for every finite argument, and a NaN ends it
// (its comparisons are false); the cap only keeps a wild argument from
// running for long.
constexpr int kSeriesCap = 1000;

// z*z as (Re^2 - Im^2) + j*(2*Re*Im).
cwide square(cfloat z) {
  const wide re = z.real();
  const wide im = z.imag();
  return {re * re - im * im, 2 * re * im};
}

}  // namespace

cfloat ERFC(cfloat z, con::Site at) {
  con::Frame frame("ERFC", at);
  if (z.real() >= 0) {
    const cfloat w = UP(z);
    return c32(cdiv(cw(w), con::cexp(square(z))));
  }
  // erfc(z) = 2 - erfc(-z): the series behind UP hold only for Re(z) >= 0.
  const cfloat w = UP(-z);
  return c32(2.0L - cdiv(cw(w), con::cexp(square(z))));
}

cfloat UP(cfloat z, con::Site at) {
  con::Frame frame("UP", at);
  if (con::cabs(cw(z)) - kSwitch <= 0) return c32(con::cexp(square(z)) - cw(DOWN(z)));

  // exp(z^2)*erfc(z) = (1/(sqrt(pi)*z)) * (1 - 1/(2z^2) + 1*3/(2z^2)^2 - ...)
  const cfloat g = c32(-square(z));
  const float m = f32(con::cabs(cw(g)));
  cfloat t = c32(cdiv(cwide(kRootPiInv), cw(z)));
  cfloat s = t;
  float n = 0.5f;
  for (;;) {
    t = c32(cdiv(cw(t) * static_cast<wide>(n), cw(g)));
    s = c32(cw(s) + cw(t));
    if (!(con::cabs(cdiv(cw(t), cw(s))) - kAsymptoticStop > 0)) break;
    n = f32(static_cast<wide>(n) + 1);
    // Beyond n = |z|^2 the terms grow again.
    if (!(static_cast<wide>(n) - m < 0)) break;
  }
  return s;
}

cfloat DOWN(cfloat z, con::Site at) {
  con::Frame frame("DOWN", at);
  // exp(z^2)*erf(z) = (2/sqrt(pi)) * sum z^(2k+1) / ((3/2)*(5/2)*...*((2k+1)/2))
  cfloat t = c32(cw(z) * static_cast<wide>(kTwoRootPiInv));
  cfloat s = t;
  const wide re = z.real();
  const wide im = z.imag();
  const cfloat z2 = c32(cwide(re * re - im * im, (re * 2) * im));
  float n = 1.5f;
  for (int i = 0; i < kSeriesCap; ++i) {
    t = c32(cw(t) * cw(z2) / static_cast<wide>(n));
    s = c32(cw(s) + cw(t));
    const wide abs_t = con::cabs(cw(t));
    const wide abs_s = con::cabs(cw(s));
    // For z = 0 this is 0/0: the comparison is false and the loop ends.
    if (!((abs_t * abs_t) / (abs_s * abs_s) - kSeriesStop > 0)) break;
    n = f32(static_cast<wide>(n) + 1);
  }
  return s;
}

}  // namespace field
