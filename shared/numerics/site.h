// One geometry of the site program: a source antenna driven by a generator,
// a receive antenna loaded by a receiver, both dipoles over a perfect ground
// (or monopoles on it), coupled through ZZ.  The dialogue and the sweep both
// compute through these routines.
#pragma once

#include <span>

#include "console/frame.h"
#include "imped.h"
#include "wide.h"
#include "zz.h"

namespace num {

// The source antenna's input impedance and the current its generator (Rg
// ohms, 1 W incident) drives into it.
struct SourceStep {
  cfloat Zs{};
  float I0 = 0;
};

// The receive antenna at height HR: the coupling, its input impedance, the
// field at its location for 1 W and the insertion loss of the pair.
struct ReceiveStep {
  ZZResult m{};
  cfloat Zr{};
  float E = 0;   // V/m
  float IL = 0;  // dB
};

// Not routines of their own: they run inside the caller, so their functions
// report with the caller's name and the position of this call.
SourceStep source_step(float HS, float k, float hs, float lambda, float as1, float as2, float Rg,
                       float p, con::Site at = con::Site::current());
ReceiveStep receive_step(float k, float HR, float HS, float hr, float hs, float lambda, float D,
                         float p, float ar1, float ar2, float RL, float I0,
                         con::Site at = con::Site::current());
// The same over a scan of heights, the receive antenna's own parts of its
// impedance formed once (`receive`, the antenna of half-length hr and radii
// ar1, ar2 at wave number k): the same floats and reports.
ReceiveStep receive_step(const ImpedScan& receive, float k, float HR, float HS, float hr, float hs,
                         float lambda, float D, float p, float RL, float I0,
                         con::Site at = con::Site::current());

// The site attenuation of a scan: the smallest loss, of equal minima the
// last; a NaN first loss is taken and then replaced by the next number.
// `index` is the position of the chosen loss.
struct SiteAttenuation {
  float S = 0;
  std::size_t index = 0;
};
SiteAttenuation site_attenuation(std::span<const float> loss);

}  // namespace num
