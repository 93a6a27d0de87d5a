// The random sites ZZ's tests draw, shared with the search for the sites its
// double form must refuse (tools/zz_refusals.cpp), so that both see the
// same draws.
#pragma once

#include <cmath>
#include <random>

namespace num::testing {

struct Geometry {
  float k, HR, HS, hr, hs, D, p;
};

// Sites as the programs see them: 1 to 1000 MHz, half-lengths 5 cm to 5 m,
// heights 0 (monopoles) to 20 m, distances 10 cm to 100 m; a tenth of the
// heights on a 1 cm scan grid and a tenth of the pairs of equal antennas.
inline Geometry draw(std::mt19937_64& gen) {
  std::uniform_real_distribution<double> u(0, 1);
  auto log_between = [&](double lo, double hi) { return static_cast<float>(lo * std::pow(hi / lo, u(gen))); };
  Geometry g;
  const float f = log_between(1, 1000);
  g.k = 6.28318548f / (299.79245f / f);
  g.hr = log_between(0.05, 5);
  g.hs = u(gen) < 0.1 ? g.hr : log_between(0.05, 5);
  g.HR = u(gen) < 0.05 ? 0.0f : u(gen) < 0.1 ? static_cast<float>(std::floor(u(gen) * 2000) / 100) : log_between(0.1, 20);
  g.HS = u(gen) < 0.05 ? 0.0f : log_between(0.1, 20);
  g.D = log_between(0.1, 100);
  g.p = u(gen) < 0.5 ? 0.0f : 1.0f;
  return g;
}

}  // namespace num::testing
