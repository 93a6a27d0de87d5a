/*
 * Checks computed rows against tabled attenuation values, the tuning search against a plain walk
 * along its grid, and rows computed on many threads against the same rows computed alone. site()
 * builds the setup, HalfLengths is made from its common options, and nsa_row() joins them for one
 * frequency. Results are compared as rounded text or as exact floats.
 */
#include "sweep.h"

#include <gtest/gtest.h>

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
  // An empty value is printed as NaN, which matches no tabled figure and so fails the comparison.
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
    // Holds a reference to s.common, so the setup must outlive it.
    const HalfLengths lengths(s.common);
    const NsaRow r = nsa_row(s, lengths, make_frequency(c.F), std::nullopt);
    EXPECT_EQ(one_decimal(r.classical), c.nsa) << (c.vertical ? "V " : "H ") << c.R << " m " << c.F << " MHz";
  }
}

// The tuning halves a bracket; it must find what a walk along the whole grid
// finds.
TEST(TunedHalfLength, FirstResonanceOnTheGrid) {
  struct Case {
    float F, radius;
  };
  const Case cases[] = {{30, 0.005f}, {80, 0.005f}, {700, 0.005f}, {1000, 0.005f}, {1000, 0.0005f}, {450, 0.02f}};
  for (const Case& c : cases) {
    const num::Wave w = num::wave(c.F, 0);
    std::optional<float> walk;
    // A quarter wave in steps of 0.1 mm is lambda / 4 * 10000 = lambda * 2500; a wavelength of 10
    // m gives 25,000 steps.
    for (auto i = first_tuning_step(c.radius); i <= static_cast<std::int64_t>(w.lambda * 2500); ++i) {
      const float h = metres_value(static_cast<double>(i) / 10000.0);
      if (num::free_space_impedance(w.k, h, w.lambda, c.radius, c.radius, num::SciForm::Direct).imag() >= 0) {
        // The walk goes upwards, so the first hit is the smallest length. With no hit `walk` stays
        // empty, and the search must then be empty too.
        walk = h;
        break;
      }
    }
    EXPECT_EQ(tuned_half_length(c.F, c.radius), walk) << c.F << " MHz, radius " << c.radius;
  }
}

}  // namespace
}  // namespace sweep

namespace sweep {
namespace {

// Two empty values count as equal; otherwise the floats must match exactly, with no tolerance.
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
  const NsaRow alone_t = nsa_row(touching, lengths_t, f, std::nullopt);
  const NsaRow alone_a = nsa_row(apart, lengths_a, f, std::nullopt);
  // Makes sure that the two reference rows differ in kind, one with an error note and one without,
  // or the mix below would prove little.
  ASSERT_NE(alone_t.note.find("arithmetic error"), std::string::npos) << alone_t.note;
  ASSERT_EQ(alone_a.note, "");

  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // `t` is copied because the loop changes it while the threads run; the rest is shared and only
    // read, apart from the atomic counter.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 20; ++i) {
        // Each thread alternates between the two setups, and neighbouring threads start on
        // opposite ones, so an error note left over from one row would show in the next.
        const bool odd = (i + t) % 2 != 0;
        const NsaRow r = odd ? nsa_row(touching, lengths_t, f, std::nullopt) : nsa_row(apart, lengths_a, f, std::nullopt);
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
