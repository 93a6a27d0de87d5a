// A feed whose terminals a line shares: the load and the generator sit
// across the terminals, in parallel with the line.  The oracle is circuit
// theory on the same dipole without the line: an open stub of an eighth of a
// wavelength puts -j Z0 across the terminals.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "engine.h"
#include "engine_testing.h"
#include "measures.h"
#include "wire_model.h"

namespace {

using moment::WireModel;
using C = std::complex<double>;

constexpr float kF = 299.792458f;  // MHz: a wavelength of 1 m
constexpr double kLoad = 50, kZ0 = 100;

// The dipole with an open stub on its feed: a line an eighth of a wavelength
// long to a short wire far away, which takes no current.
WireModel with_stub() {
  WireModel m = moment::dipole(0.24f, 0.002f, 21);
  moment::Wire end;
  end.tag = 2;
  end.segments = 1;
  end.a = {-0.004f, 60, 0};
  end.b = {0.004f, 60, 0};
  end.radius = 0.0002f;
  m.wires.push_back(end);
  moment::TransmissionLine l;
  l.from = m.feed;
  l.to = {2, 1};
  l.z0 = static_cast<float>(kZ0);
  l.length = 0.125f;
  m.lines.push_back(l);
  return m;
}

C parallel(C a, C b) { return a * b / (a + b); }

TEST(LineFeed, TheLoadAndTheGeneratorSitAcrossTheTerminals) {
  REQUIRE_ENGINE();
  const moment::Engine e;
  const WireModel plain = moment::dipole(0.24f, 0.002f, 21), stubbed = with_stub();
  ASSERT_TRUE(moment::fed_on_line(stubbed));
  ASSERT_FALSE(moment::fed_on_line(plain));
  const C stub(0, -kZ0);  // -j Z0 cot(k l), k l = 45 degrees

  // Received: the open-circuit voltage of the plain dipole over its
  // impedance, the load and the stub in parallel.
  const moment::FreeSpace a = moment::free_space(e, plain, kF, static_cast<float>(kLoad));
  const moment::FreeSpace b = moment::free_space(e, stubbed, kF, static_cast<float>(kLoad));
  const C Z_A = a.Z_in;
  EXPECT_LT(std::abs(C(b.Z_in) - parallel(Z_A, stub)), 0.5) << b.Z_in << " against " << parallel(Z_A, stub);
  const double V_load = std::pow(10.0, -a.AF_dB / 20.0);
  const C V_open = V_load * (Z_A + kLoad) / kLoad;
  const C Z_p = parallel(kLoad, stub);
  const double AF_expected = -20 * std::log10(std::abs(V_open * Z_p / (Z_A + Z_p)));
  EXPECT_NEAR(b.AF_dB, AF_expected, 0.02);

  // Driven through the generator's impedance, coupled to a partner over the
  // ground: the partner's current scales by the terminals' voltage.
  moment::Structure pair;
  pair.ground.kind = moment::Ground::Kind::Perfect;
  pair.load = static_cast<float>(kLoad);
  pair.models = {moment::placed(plain, 0, 2, false, false, 0), moment::placed(plain, 10, 2, false, true, 10)};
  moment::Structure pair_stubbed = pair;
  pair_stubbed.models[0] = moment::placed(stubbed, 0, 2, false, false, 0);
  const moment::Structure both[] = {pair, pair_stubbed};
  const std::vector<moment::Solution> s = moment::solve(e, both, kF);
  const C Z_situ = C(s[0].source_impedance) - kLoad;  // the driven dipole's, with its partner and image
  const C Z_par = parallel(Z_situ, stub);
  EXPECT_LT(std::abs(C(s[1].source_impedance) - (Z_par + kLoad)), 0.5);
  const C I_expected = C(s[0].feed_currents[1]) * (Z_par / (Z_par + kLoad) / Z_situ) * (Z_situ + kLoad);
  EXPECT_NEAR(20 * std::log10(std::abs(C(s[1].feed_currents[1]))), 20 * std::log10(std::abs(I_expected)), 0.02);
  // The generator's current: its EMF of 1 V over what it sees.
  EXPECT_NEAR(std::abs(C(s[1].feed_currents[0])), 1 / std::abs(C(s[1].source_impedance)), 1e-6);
}

}  // namespace
