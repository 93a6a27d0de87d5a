#include "sweep.h"

#include <gtest/gtest.h>

#include <random>

#include <cmath>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include "constants.h"
#include "antenna.h"
#include "imped.h"

namespace sweep {
namespace {

NsaSetup site(bool vertical, float distance, float source_height) {
  NsaSetup s;
  s.common.frequencies = FrequencyList::parse("table");
  s.vertical = vertical;
  s.distance = distance;
  s.source_height = source_height;
  s.heights = parse_heights("1:4:0.01", "--receive-heights");
  return s;
}

std::string one_decimal(Value v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", v ? *v : NAN);
  return buf;
}

// The tabled theoretical NSA of the measurement standards.
TEST(ClassicalNsa, TabledValues) {
  struct Case {
    bool vertical;
    float R, F;
    const char* nsa;
  };
  const Case cases[] = {
      {false, 10, 30, "29.8"}, {false, 10, 100, "9.7"}, {false, 3, 30, "15.8"},
      {true, 10, 30, "16.7"},  {true, 3, 30, "8.2"},
  };
  for (const Case& c : cases) {
    const NsaSetup s = site(c.vertical, c.R, 1);
    const HalfLengths lengths(s.common);
    const NsaRow r = nsa_row(s, lengths, make_frequency(c.F), {});
    EXPECT_EQ(one_decimal(r.classical), c.nsa) << (c.vertical ? "V " : "H ") << c.R << " m " << c.F << " MHz";
  }
}

// The tuning halves a bracket; it must find what a walk along the whole grid
// finds.
// The scan's strongest height found in double must be the one the whole
// scan in long double finds, and so its value: over random geometries, scans
// and frequencies (flat and deep lobes, near-equal maxima), bit for bit.
TEST(ClassicalNsa, AsTheWholeScanInLongDouble) {
  using L = long double;
  std::mt19937 rng(27);
  std::uniform_real_distribution<double> u(0, 1);
  for (int n = 0; n < 4000; ++n) {
    NsaSetup s;
    s.vertical = n % 2 == 1;
    s.distance = static_cast<float>(n % 7 == 0 ? 0.1 + 100 * u(rng) : 1 + 30 * u(rng));
    s.source_height = static_cast<float>(0.2 + 4 * u(rng));
    const float from = metres_value(0.1 + 2 * u(rng)), step = metres_value(n % 5 == 0 ? 0.0001 : 0.001 + 0.05 * u(rng));
    s.heights = {from, metres_value(from + 0.01 + 4 * u(rng)), step, 0};
    const float F = static_cast<float>(n % 11 == 0 ? 1 + 1e5 * u(rng) : 30 + 970 * u(rng));
    const Classical got = classical_nsa(s, F);
    // The scan as the standards' formula reads, every height in long double.
    const auto tenths = [](float m) { return std::llround(static_cast<L>(m) * 10000); };
    const long long a = tenths(s.heights.from), b = tenths(s.heights.step);
    const long long last = (tenths(s.heights.to) - a) / b;
    const L beta = 2 * 3.141592653589793238462643383279502884L / (static_cast<L>(num::kLightMHzMetres) / F);
    const L R = s.distance, h1 = s.source_height;
    L best = -INFINITY, at = 0;
    for (long long i = 0; i <= last; ++i) {
      const L h2 = static_cast<L>(a + i * b) / 10000;
      const L d1 = std::sqrt(R * R + (h1 - h2) * (h1 - h2)), d2 = std::sqrt(R * R + (h1 + h2) * (h1 + h2));
      const L c = std::cos(beta * (d2 - d1));
      L E;
      if (s.vertical) {
        const L d13 = d1 * d1 * d1, d23 = d2 * d2 * d2;
        E = std::sqrt(49.2L) * R * R * std::sqrt(d13 * d13 + d23 * d23 + 2 * d13 * d23 * c) / (d13 * d23);
      } else {
        E = std::sqrt(49.2L) * std::sqrt(d1 * d1 + d2 * d2 - 2 * d1 * d2 * c) / (d1 * d2);
      }
      const L dB = 20 * std::log10(E);
      if (!(dB < best)) {
        best = dB;
        at = h2;
      }
    }
    const float nsa = static_cast<float>(20 * std::log10(279.1L * s.common.impedance / 50) - 20 * std::log10(static_cast<L>(F)) - best);
    ASSERT_TRUE(got.nsa && got.height) << n;
    ASSERT_EQ(*got.nsa, nsa) << n << ": " << F << " MHz, R " << s.distance;
    ASSERT_EQ(*got.height, static_cast<float>(at)) << n;
  }
}

TEST(TunedHalfLength, GridLengthsReadBackFromTheirText) {
  std::vector<std::int64_t> steps;
  for (std::int64_t i = 1; i <= 300000; ++i) steps.push_back(i);  // every step to 30 m
  std::mt19937_64 rng(7);
  for (int k = 0; k < 100000; ++k) steps.push_back(std::uniform_int_distribution<std::int64_t>(1, 1 << 25)(rng));
  for (const std::int64_t i : {(1 << 24) - 1, 1 << 24, (1 << 24) + 1}) steps.push_back(i);
  for (const std::int64_t i : steps) {
    char text[64];
    std::snprintf(text, sizeof text, "%lld.%04lld", static_cast<long long>(i / 10000), static_cast<long long>(i % 10000));
    ASSERT_EQ(grid_length(i), std::strtof(text, nullptr)) << text;
  }
}

TEST(TunedHalfLength, FirstResonanceOnTheGrid) {
  struct Case {
    float F, radius;
  };
  // Above the model's range a thick wire's reactance is not negative from
  // the start of the search (3750 MHz and up at 5 mm): no resonance there.
  const Case cases[] = {{30, 0.005f},   {80, 0.005f},   {700, 0.005f},  {1000, 0.005f},
                        {1000, 0.0005f}, {450, 0.02f},  {3500, 0.005f}, {4000, 0.005f}};
  for (const Case& c : cases) {
    const num::Wave w = num::wave(c.F, 0);
    std::optional<float> walk;
    bool capacitive = false;  // a resonance is where the reactance turns from negative
    for (auto i = first_tuning_step(c.radius); i <= static_cast<std::int64_t>(w.lambda * 2500); ++i) {
      const float h = metres_value(static_cast<double>(i) / 10000.0);
      const bool inductive =
          num::free_space_impedance(w.k, h, w.lambda, c.radius, c.radius, num::SciForm::Direct).imag() >= 0;
      if (inductive && capacitive) {
        walk = h;
        break;
      }
      if (inductive) break;
      capacitive = true;
    }
    EXPECT_EQ(tuned_half_length(c.F, c.radius), walk) << c.F << " MHz, radius " << c.radius;
  }
}

}  // namespace
}  // namespace sweep

namespace sweep {
namespace {

bool same(Value a, Value b) { return a.has_value() == b.has_value() && (!a || *a == *b); }

// Rows computed on many threads at once equal the rows computed alone,
// notes of domain errors included: the routine chain and the reports are
// per thread.
TEST(Rows, SafeOnManyThreadsAtOnce) {
  NsaSetup touching = site(false, 0, 2);  // distance 0: the receive antenna meets the source at 2 m
  touching.heights = parse_heights("1:3:0.5", "--receive-heights");
  NsaSetup apart = site(true, 10, 1.5);
  apart.heights = touching.heights;
  const HalfLengths lengths_t(touching.common), lengths_a(apart.common);
  const Frequency f = make_frequency(100);
  const NsaRow alone_t = nsa_row(touching, lengths_t, f, {});
  const NsaRow alone_a = nsa_row(apart, lengths_a, f, {});
  ASSERT_NE(alone_t.note.find("arithmetic error"), std::string::npos) << alone_t.note;
  ASSERT_EQ(alone_a.note, "");

  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 20; ++i) {
        const bool odd = (i + t) % 2 != 0;
        const NsaRow r = odd ? nsa_row(touching, lengths_t, f, {}) : nsa_row(apart, lengths_a, f, {});
        const NsaRow& want = odd ? alone_t : alone_a;
        if (r.note != want.note || !same(r.site_attenuation, want.site_attenuation) ||
            !same(r.height_at_minimum, want.height_at_minimum) || !same(r.nsa, want.nsa))
          ++mismatches;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
}  // namespace sweep

namespace sweep {
namespace {

NsaRow judged(float measured, Measured::Kind kind = Measured::Kind::Nsa) {
  NsaSetup s = site(false, 3, 1);
  s.measured = true;
  s.measured_kind = kind;
  const HalfLengths lengths(s.common);
  Observation seen;
  seen.value = measured;
  return nsa_row(s, lengths, make_frequency(100), seen);
}

// The verdict is taken on the deviation as the row prints it, and the
// tolerance itself passes.
TEST(Rows, VerdictOnThePrintedDeviationAtTheTolerance) {
  const NsaRow base = judged(0);
  ASSERT_TRUE(base.classical);
  const struct {
    long double offset;
    const char* deviation;
    bool pass;
  } cases[] = {
      {3.99L, "3.99", true},    {4.00L, "4.00", true},    {4.004L, "4.00", true},   {4.006L, "4.01", false},
      {-4.00L, "-4.00", true},  {-4.004L, "-4.00", true}, {-4.006L, "-4.01", false}, {0, "0.00", true},
  };
  for (const auto& c : cases) {
    const NsaRow r = judged(static_cast<float>(*base.classical + c.offset));
    EXPECT_EQ(edited(r.deviation, 2), c.deviation) << static_cast<double>(c.offset);
    ASSERT_TRUE(r.pass) << static_cast<double>(c.offset);
    EXPECT_EQ(*r.pass, c.pass) << static_cast<double>(c.offset);
  }
}

// A measured site attenuation is turned into an NSA with the row's own
// antenna factor: NSA = SA - 2 AF.
TEST(Rows, MeasuredSiteAttenuation) {
  const NsaRow r = judged(20, Measured::Kind::SiteAttenuation);
  ASSERT_TRUE(r.antenna_factor && r.classical);
  EXPECT_EQ(edited(r.antenna_factor, 2), "8.10");
  EXPECT_EQ(r.measured, static_cast<float>(20.0L - 2.0L * static_cast<long double>(8.10f)));  // of the printed factor
  EXPECT_EQ(edited(r.measured, 2), "3.80");
  EXPECT_EQ(edited(r.deviation, 2), "5.85");
  EXPECT_EQ(r.pass, false);
}

// Where the closed form gives an antenna no positive input resistance (low
// over the ground, below 30 MHz), the row has no model values and says why.
TEST(Rows, NoModelValuesWithoutAPositiveResistance) {
  NsaSetup s = site(false, 10, 1);
  const HalfLengths nsa_lengths(s.common);
  const NsaRow broken = nsa_row(s, nsa_lengths, make_frequency(26.2), {});
  EXPECT_FALSE(broken.site_attenuation || broken.nsa || broken.height_at_minimum || broken.nsa_minus_classical);
  EXPECT_TRUE(broken.classical && broken.antenna_factor);
  EXPECT_EQ(broken.note,
            "no model values: the source's input resistance with its image is -0.0312 ohm at 1.0000 m, not positive "
            "(the closed-form model does not hold here)");
  EXPECT_EQ(edited(nsa_row(s, nsa_lengths, make_frequency(26.6), {}).site_attenuation, 2), "85.21");

  AfSetup a;
  a.height = 1;
  const HalfLengths af_lengths(a.common);
  const struct {
    float F;
    const char* R_in;  // "" when there are no model values
    const char* note;
  } cases[] = {
      {20, "", "no model values: the input resistance with its image is -0.2948 ohm, not positive (the closed-form model does not hold here)"},
      {26.561f, "", "no model values: the input resistance with its image is 0.0000 ohm, not positive (the closed-form model does not hold here)"},
      {30, "0.4143", ""},
  };
  for (const auto& c : cases) {
    const AfRow r = af_row(a, af_lengths, make_frequency(c.F));
    EXPECT_EQ(edited(r.R_in, 4), c.R_in) << c.F;
    EXPECT_EQ(r.antenna_factor.has_value(), *c.R_in != '\0') << c.F;
    EXPECT_EQ(r.note, c.note) << c.F;
  }
}

TEST(Rows, NotesOfAMissingMeasurementAndOfAnArithmeticError) {
  NsaSetup s = site(false, 3, 1);
  s.measured = true;
  const HalfLengths lengths(s.common);
  EXPECT_EQ(nsa_row(s, lengths, make_frequency(100), {}).note, "not measured at this frequency");

  // The receive antenna at the source: the routines' domain errors are the
  // note's reason; vertically the site attenuation is missing for them too,
  // and the note says so once, not as a reason of its own.
  for (const bool vertical : {false, true}) {
    NsaSetup touching = site(vertical, 0, 2);
    touching.heights = parse_heights("1:3:0.5", "--receive-heights");
    const HalfLengths lengths_t(touching.common);
    const NsaRow r = nsa_row(touching, lengths_t, make_frequency(100), {});
    EXPECT_EQ(r.site_attenuation.has_value(), !vertical);
    EXPECT_EQ(r.note,
              "the classical NSA cannot be formed (the field is out of range); "
              "arithmetic error in LOG (error 1012), CABS (error 1124), LOG10 (error 1010)")
        << (vertical ? "vertical" : "horizontal");
  }
}

}  // namespace
}  // namespace sweep
