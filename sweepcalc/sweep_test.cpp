#include "sweep.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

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
    for (auto i = first_tuning_step(c.radius); i <= static_cast<int>(w.lambda * 2500); ++i) {
      const float h = metres_value(i / 10000.0);
      if (num::free_space_impedance(w.k, h, w.lambda, c.radius, c.radius, num::SciForm::Direct).imag() >= 0) {
        walk = h;
        break;
      }
    }
    EXPECT_EQ(tuned_half_length(c.F, c.radius), walk) << c.F << " MHz, radius " << c.radius;
  }
}

}  // namespace
}  // namespace sweep
