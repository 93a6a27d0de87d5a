#include "calibrate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>

namespace sweep {
namespace {

CalibrateSetup setup(bool vertical, float distance, float source_height) {
  CalibrateSetup s;
  s.geometry.common.frequencies = FrequencyList::parse("table");
  s.geometry.vertical = vertical;
  s.geometry.distance = distance;
  s.geometry.source_height = source_height;
  s.geometry.heights = parse_heights("1:4:0.01", "--receive-heights");
  return s;
}

// Three antennas unlike each other and over frequency, dB/m.
std::array<float, 3> known(float F) {
  const double x = std::log10(F / 30.0);
  return {static_cast<float>(20 * std::log10(F) - 31.4), static_cast<float>(-3 + 7 * x - 2 * x * x),
          static_cast<float>(12.5 + std::sin(5 * x))};
}

std::array<float, 3> pairs_of(const std::array<float, 3>& af, float classical) {
  std::array<float, 3> A{};
  for (std::size_t k = 0; k < 3; ++k)
    A[k] = static_cast<float>(static_cast<long double>(af[kPairAntennas[k].first]) + af[kPairAntennas[k].second] + classical);
  return A;
}

// The classical NSA written apart from the routine: the phasors of the direct
// and the ground-reflected wave (reflection -1 horizontally, +1 vertically,
// where each wave's vertical field carries R^2 / d^2 of it), the largest sum
// over the receive scan, in double.
double classical_oracle(bool vertical, double R, double h1, double F, double from, double to, double step) {
  const double beta = 2 * 3.14159265358979323846 * F / 299.79245;
  double largest = 0;
  for (int i = 0;; ++i) {
    const double h2 = from + i * step;
    if (h2 > to + 1e-9) break;
    const double d1 = std::hypot(R, h1 - h2), d2 = std::hypot(R, h1 + h2);
    const std::complex<double> direct = std::polar(1 / d1, -beta * d1), reflected = std::polar(1 / d2, -beta * d2);
    const double e = vertical ? std::abs(direct * (R * R / (d1 * d1)) + reflected * (R * R / (d2 * d2)))
                              : std::abs(direct - reflected);
    largest = std::max(largest, std::sqrt(49.2) * e);
  }
  return 20 * std::log10(279.1) - 20 * std::log10(F) - 20 * std::log10(largest);
}

// Site attenuations made from known factors and the classical NSA of the
// geometry (the oracle's) give the factors back; an error in one pair moves the two factors
// that share it by half of it and the third by minus half.
TEST(Calibration, RoundTripAndOnePairInError) {
  struct Case {
    bool vertical;
    float distance, source_height;
  };
  const Case cases[] = {{false, 10, 2}, {false, 3, 1}, {true, 10, 1.5f}, {true, 3, 1.5f}};
  for (const Case& c : cases) {
    const CalibrateSetup s = setup(c.vertical, c.distance, c.source_height);
    const HalfLengths lengths(s.geometry.common);
    for (std::size_t n = 0; n < s.geometry.common.frequencies.size(); ++n) {
      const Frequency f = s.geometry.common.frequencies.at(n);
      const std::array<float, 3> af = known(f.MHz);
      CalibrationInput in;
      const double classical = classical_oracle(c.vertical, c.distance, c.source_height, f.MHz, 1, 4, 0.01);
      in.A = pairs_of(af, static_cast<float>(classical));
      const CalibrationRow r = calibration_row(s, lengths, f, in);
      const std::string where = std::string(c.vertical ? "V " : "H ") + std::to_string(c.distance) + " m, " + f.text + " MHz";
      ASSERT_TRUE(r.classical) << where;
      EXPECT_NEAR(*r.classical, classical, 0.0005) << where;
      for (std::size_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(r.factor[i] && r.corrected[i]) << where;
        EXPECT_NEAR(*r.factor[i], af[i], 0.005) << where << ", antenna " << i + 1;
        EXPECT_EQ(edited(r.corrected[i], 2), edited(r.factor[i], 2)) << where << ": no correction";
      }
      for (std::size_t k = 0; k < 3; ++k) {
        CalibrationInput off = in;
        off.A[k] += 0.2f;
        const CalibrationRow e = calibration_row(s, lengths, f, off);
        const auto [i, j] = kPairAntennas[k];
        for (std::size_t a = 0; a < 3; ++a) {
          const double moved = (a == i || a == j) ? 0.1 : -0.1;
          EXPECT_NEAR(*e.factor[a] - *r.factor[a], moved, 0.0005)
              << where << ": pair " << kPairs[k] << " 0.2 dB high, antenna " << a + 1;
        }
      }
    }
  }
}

// The check compares a fourth reading of one pair with AF_i + AF_j + NSA,
// judged on the difference as the row prints it.
TEST(Calibration, CheckOfOnePair) {
  CalibrateSetup s = setup(false, 10, 2);
  const HalfLengths lengths(s.geometry.common);
  const Frequency f = make_frequency(100);
  const float classical = *classical_nsa(s.geometry, f.MHz).nsa;
  CalibrationInput in;
  in.A = pairs_of({10, 12, 15}, classical);
  struct Case {
    std::size_t pair;
    float off, tolerance;
    bool pass;
  };
  const Case cases[] = {{0, 0, 1, true}, {1, 1.0f, 1, true}, {2, -1.01f, 1, false}, {2, 0.3f, 0.25f, false}};
  for (const Case& c : cases) {
    s.check_pair = c.pair;
    s.tolerance = c.tolerance;
    in.check = in.A[c.pair] + c.off;
    const CalibrationRow r = calibration_row(s, lengths, f, in);
    ASSERT_TRUE(r.check_deviation && r.pass) << kPairs[c.pair];
    EXPECT_NEAR(*r.check_deviation, c.off, 1e-4) << kPairs[c.pair];
    EXPECT_EQ(*r.pass, c.pass) << kPairs[c.pair] << " " << c.off;
  }
  // The pair reads on this site: predicted from the factors before any
  // correction to free space.
  s.check_pair = 0;
  s.correction = CalibrateSetup::Correction::Tables;
  in.correction = {0.5f, 0.5f, 0.5f};
  in.check = in.A[0];
  EXPECT_NEAR(*calibration_row(s, lengths, f, in).check_deviation, 0, 1e-4);
  in.check.reset();
  const CalibrationRow r = calibration_row(s, lengths, f, in);
  EXPECT_FALSE(r.pass);
  EXPECT_EQ(r.note, "not measured by the check at this frequency");
}

// sqrt(3)/2 of one pair's uncertainty, twice that expanded; a table's
// correction is subtracted per antenna.
TEST(Calibration, UncertaintyAndTableCorrection) {
  EXPECT_FLOAT_EQ(factor_uncertainty(0.2f), 0.17320508f);
  EXPECT_FLOAT_EQ(expanded_uncertainty(factor_uncertainty(0.2f)), 0.34641016f);
  CalibrateSetup s = setup(false, 10, 2);
  s.correction = CalibrateSetup::Correction::Tables;
  s.uncertainty = 0.2f;
  const HalfLengths lengths(s.geometry.common);
  const Frequency f = make_frequency(300);
  CalibrationInput in;
  in.A = pairs_of({10, 12, 15}, *classical_nsa(s.geometry, f.MHz).nsa);
  in.correction = {0.5f, -0.25f, 0};
  const CalibrationRow r = calibration_row(s, lengths, f, in);
  EXPECT_NEAR(*r.corrected[0], 9.5, 1e-4);
  EXPECT_NEAR(*r.corrected[1], 12.25, 1e-4);
  EXPECT_NEAR(*r.corrected[2], 15, 1e-4);
  EXPECT_EQ(edited(r.standard, 2), "0.17");
  EXPECT_EQ(edited(r.expanded, 2), "0.35");
  // A row whose factors cannot be formed states no uncertainty of them.
  in.A[1] = NAN;
  const CalibrationRow none = calibration_row(s, lengths, f, in);
  EXPECT_FALSE(none.factor[0] || none.factor[2]);
  EXPECT_FALSE(none.standard || none.expanded);
}

// Three alike tuned dipoles whose pairs read the model's own site
// attenuation: the model's correction gives the free-space factor.
TEST(Calibration, ModelCorrectionGivesTheFreeSpaceFactor) {
  for (const bool vertical : {false, true}) {
    CalibrateSetup s = setup(vertical, 10, vertical ? 1.5f : 2);
    s.correction = CalibrateSetup::Correction::Model;
    const HalfLengths lengths(s.geometry.common);
    for (std::size_t n = 0; n < s.geometry.common.frequencies.size(); ++n) {
      const Frequency f = s.geometry.common.frequencies.at(n);
      const NsaRow model = nsa_row(s.geometry, lengths, f);
      ASSERT_TRUE(model.site_attenuation && model.antenna_factor) << f.text;
      CalibrationInput in;
      in.A.fill(*model.site_attenuation);
      const CalibrationRow r = calibration_row(s, lengths, f, in);
      for (std::size_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(r.corrected[i]) << f.text;
        // The correction is formed from printed terms: to the rounding of three of them.
        EXPECT_NEAR(*r.corrected[i], *model.antenna_factor, 0.0151) << (vertical ? "V " : "H ") << f.text << " MHz";
      }
    }
  }
}

// The table --tx-af reads: increasing frequencies, two decimals, CR LF.
TEST(Calibration, AntennaFactorTable) {
  EXPECT_EQ(antenna_factor_table({{make_frequency(100), 9.666f}, {make_frequency(30), -1.5f}}),
            "frequency_MHz,antenna_factor_dB_per_m\r\n30,-1.50\r\n100,9.67\r\n");
}

}  // namespace
}  // namespace sweep
