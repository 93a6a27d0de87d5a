// The moment method's rows against the engine itself and against the closed
// form where both must agree.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "engine_testing.h"
#include "height_search.h"
#include "measures.h"
#include "sweep.h"

namespace sweep {
namespace {

NsaSetup moment_site(bool vertical, float distance, float source_height, const char* heights = "1:4:0.01") {
  NsaSetup s;
  s.common.model = Model::Nec;
  s.common.frequencies = FrequencyList::parse("table");
  s.vertical = vertical;
  s.distance = distance;
  s.source_height = source_height;
  s.heights = parse_heights(heights, "--receive-heights");
  return s;
}

std::string dB(Value v) { return edited(v, 2); }

// Independent moment-method values of the tuned dipoles at the closed
// form's half-lengths: horizontal, 3 m, source 1 m, receive 1 m to 4 m.
TEST(MomentModel, Anchors) {
  REQUIRE_ENGINE();
  struct Case {
    float F, h;
    const char *site_attenuation, *antenna_factor;
  } cases[] = {{30, 0.875f, "68.29", "25.22"}, {1000, 0.0603f, "33.60", "28.54"}};
  for (const Case& c : cases) {
    NsaSetup s = moment_site(false, 3, 1);
    s.common.half_length = c.h;
    const HalfLengths lengths(s.common);
    const NsaRow r = nsa_row(s, lengths, make_frequency(c.F));
    EXPECT_EQ(dB(r.site_attenuation), c.site_attenuation) << c.F << " MHz: " << r.note;
    EXPECT_EQ(dB(r.antenna_factor), c.antenna_factor) << c.F << " MHz: " << r.note;
  }
}

// Tuned by the moment method: zero reactance to 0.1 ohm, with the segments
// of the length found; 0.0675 m at 1000 MHz for the 5 mm wire.
TEST(MomentModel, TunedToZeroReactance) {
  REQUIRE_ENGINE();
  struct Case {
    float F, radius;
    const char* h;
  } cases[] = {{1000, 0.005f, "0.0675"}, {80, 0.005f, ""}, {300, 0.0005f, ""}};
  for (const Case& c : cases) {
    const float guess = *tuned_half_length(c.F, c.radius);
    const MomentTuning t = moment_tuned_half_length(engine(), c.F, c.radius, guess);
    EXPECT_EQ(t.segments.segments, moment::dipole_segmentation(t.h, c.radius, c.F).segments);
    const float h[] = {t.h};
    EXPECT_LE(std::fabs(moment::dipole_reactances(engine(), h, c.radius, t.segments, c.F)[0]), 0.1f) << c.F;
    if (*c.h) {
      EXPECT_EQ(edited(t.h, 4), c.h);
    }
    EXPECT_GT(t.h, guess) << "the closed form tunes short";
  }
}

// The search of the receive scan finds what every height finds.
TEST(MomentModel, SearchedScanIsTheFullScan) {
  REQUIRE_ENGINE();
  struct Case {
    bool vertical;
    float D, HS, F;
    const char* heights;
  } cases[] = {
      {false, 3, 1, 30, "1:4:0.01"},  {false, 3, 1, 1000, "1:4:0.01"}, {false, 10, 1, 200, "1:4:0.02"},
      {false, 10, 2, 600, "1:4:0.02"}, {true, 3, 1.5f, 150, "1:4:0.02"}, {true, 10, 1.5f, 450, "1:4:0.02"},
  };
  for (const Case& c : cases) {
    const NsaSetup s = moment_site(c.vertical, c.D, c.HS, c.heights);
    const float h = *tuned_half_length(c.F, s.common.radius);
    const moment::WireModel d = moment::dipole(h, s.common.radius, moment::dipole_segmentation(h, s.common.radius, c.F).segments);
    std::vector<float> heights;
    scan_heights(c.vertical ? 1.3f : s.heights.from, s.heights.step, c.vertical ? s.heights.count - 15 : s.heights.count, heights);
    const std::vector<float> all = moment::insertion_losses(engine(), d, d, c.F, 50, c.HS, c.D, c.vertical, heights);
    std::size_t best = 0;
    for (std::size_t i = 0; i < all.size(); ++i)
      if (!(all[i] > all[best])) best = i;
    const CoupledScan found = moment_coupled_scan(engine(), c.F, d, d, h, s.common.radius, 50, c.HS, c.D, c.vertical, heights);
    EXPECT_NEAR(found.site_attenuation, all[best], 0.01f) << c.F << " MHz, " << c.D << " m" << (c.vertical ? " V" : " H");
    EXPECT_EQ(found.height_at_minimum, heights[best]) << c.F << " MHz";
  }
}

// Twice the segments move the site attenuation and the antenna factor by
// less than 0.05 dB below 500 MHz.
TEST(MomentModel, TwiceTheSegments) {
  REQUIRE_ENGINE();
  for (const float F : {30.0f, 100.0f, 250.0f, 450.0f}) {
    const NsaSetup s = moment_site(false, 3, 1, "1:4:0.02");
    const float h = *tuned_half_length(F < 80 ? 80 : F, s.common.radius);
    std::vector<float> heights;
    scan_heights(s.heights.from, s.heights.step, s.heights.count, heights);
    float sa[2], af[2];
    for (const bool refined : {false, true}) {
      const moment::WireModel d = moment::dipole(h, s.common.radius, moment::dipole_segmentation(h, s.common.radius, F, refined).segments);
      sa[refined] = moment_coupled_scan(engine(), F, d, d, h, s.common.radius, 50, 1, 3, false, heights).site_attenuation;
      af[refined] = moment::free_space(engine(), d, F, 50).AF_dB;
    }
    EXPECT_LT(std::fabs(sa[1] - sa[0]), 0.05f) << F << " MHz";
    EXPECT_LT(std::fabs(af[1] - af[0]), 0.05f) << F << " MHz";
  }
}

// Where the closed form holds (a thin wire, low frequencies) both models
// give the same rows.
TEST(MomentModel, AgreesWithTheClosedFormOnAThinWire) {
  REQUIRE_ENGINE();
  for (const float F : {30.0f, 60.0f, 100.0f}) {
    NsaSetup closed = moment_site(false, 10, 2, "1:4:0.02");
    closed.common.model = Model::ClosedForm;
    closed.common.radius = 0.0005f;
    closed.common.half_length = 0.7495f;
    NsaSetup nec = closed;
    nec.common.model = Model::Nec;
    const HalfLengths lc(closed.common), ln(nec.common);
    const NsaRow a = nsa_row(closed, lc, make_frequency(F)), b = nsa_row(nec, ln, make_frequency(F));
    ASSERT_TRUE(a.antenna_factor && b.antenna_factor && a.nsa && b.nsa) << b.note;
    EXPECT_NEAR(*a.antenna_factor, *b.antenna_factor, 0.2f) << F << " MHz";
    EXPECT_NEAR(*a.site_attenuation, *b.site_attenuation, 0.4f) << F << " MHz";
    EXPECT_NEAR(*a.nsa, *b.nsa, 0.05f) << F << " MHz";
  }
}

}  // namespace
}  // namespace sweep
