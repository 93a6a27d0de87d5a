#include "site.h"

#include <bit>
#include <cmath>
#include <cstdint>

#include "console/checked.h"
#include "constants.h"
#include "imped.h"
#include "imped_fast.h"

namespace num {

SourceStep source_step(float HS, float k, float hs, float lambda, float as1, float as2, float Rg,
                       float p, con::Site at) {
  SourceStep s;
  s.Zs = IMPED(HS, k, hs, lambda, as1, as2, p, at);
  const cfloat G = c32(cdiv(cw(s.Zs) - static_cast<wide>(Rg), cw(s.Zs) + static_cast<wide>(Rg)));
  const wide g = con::cabs(cw(G), at);
  const float Pacc = f32((1 - g * g) * 1.0L);
  s.I0 = f32(con::sqrt(static_cast<wide>(Pacc) / s.Zs.real(), at));
  return s;
}

namespace {

// tan(k*hr/2), the same at every height of a scan: the last one is kept per
// thread where its argument is one that con::tan cannot report (well inside
// its range), so that every report still comes from its own call.
wide half_tan(float k, float hr, con::Site at) {
  struct Last {
    std::uint32_t k = 0, hr = 0;
    bool formed = false;
    wide tip = 0;
  };
  thread_local Last last;
  const std::uint32_t kb = std::bit_cast<std::uint32_t>(k), hb = std::bit_cast<std::uint32_t>(hr);
  if (last.formed && last.k == kb && last.hr == hb) return last.tip;
  const wide x = static_cast<wide>(k) * hr / 2;
  const wide tip = con::tan(x, at);
  last.formed = std::fabs(x) <= 0x1p16L;  // false for a NaN too
  last.k = kb;
  last.hr = hb;
  last.tip = tip;
  return tip;
}

// Zr(HR) gives the receive antenna's input impedance at height HR; `more`,
// where given, integrals of it that ZZ's batch forms.
template <class Impedance>
ReceiveStep receive(const Impedance& Zr, fast::SciShare* more, float k, float HR, float HS, float hr, float hs,
                    float lambda, float D, float p, float RL, float I0, con::Site at) {
  ReceiveStep r;
  r.m = more != nullptr ? ZZ(k, HR, HS, hr, hs, lambda, D, p, *more, at) : ZZ(k, HR, HS, hr, hs, lambda, D, p, at);
  if (HS == 0 && HR == 0) {
    // Two monopoles: the coupling of the dipoles they stand for, halved.
    r.m.Zb = c32(cdiv(cw(r.m.Zb), cwide(2, 0)));
    r.m.Zl = c32(cdiv(cw(r.m.Zl), cwide(2, 0)));
  }
  const float Voc = f32(con::cabs(cmul(cwide(I0, 0), cw(r.m.Zb)), at));
  // Effective length: (lambda/pi)*tan(k*hr/2) for a dipole; a monopole has
  // half of it.
  const wide tip = half_tan(k, hr, at);
  const wide length = HR == 0 ? static_cast<wide>(lambda) / (2 * static_cast<wide>(kPi)) * tip
                              : static_cast<wide>(lambda) / kPi * tip;
  r.E = f32(Voc / length);
  r.Zr = Zr(HR, at);
  const wide v = Voc / con::cabs(cw(r.Zr) + static_cast<wide>(RL), at);
  const float PL = f32(v * v * RL);
  r.IL = f32(10 * con::log10(1 / static_cast<wide>(PL), at));
  return r;
}

}  // namespace

ReceiveStep receive_step(float k, float HR, float HS, float hr, float hs, float lambda, float D,
                         float p, float ar1, float ar2, float RL, float I0, con::Site at) {
  const auto Zr = [&](float H, con::Site where) { return IMPED(H, k, hr, lambda, ar1, ar2, p, where); };
  return receive(Zr, nullptr, k, HR, HS, hr, hs, lambda, D, p, RL, I0, at);
}

ReceiveStep receive_step(const ImpedScan& receive_antenna, float k, float HR, float HS, float hr, float hs,
                         float lambda, float D, float p, float RL, float I0, con::Site at) {
  // The image term's five integrals fill the last kernel call of ZZ's.
  fast::ImageTerm image{};
  receive_antenna.image_arguments(HR, p, image);
  const auto Zr = [&](float H, con::Site where) { return receive_antenna(H, p, image, where); };
  return receive(Zr, &image.sci, k, HR, HS, hr, hs, lambda, D, p, RL, I0, at);
}

SiteAttenuation site_attenuation(std::span<const float> loss) {
  SiteAttenuation a;
  if (loss.empty()) return a;
  a.S = loss[0];
  for (std::size_t J = 1; J < loss.size(); ++J) {
    if (!(loss[J] > a.S)) a = {loss[J], J};
  }
  return a;
}

}  // namespace num
