#include "nsa_figure.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using sweep::NsaRow;
using sweep::Position;
using sweep::Series;

sweep::NsaSetup measured_setup(bool reference) {
  sweep::NsaSetup s;
  s.distance = 3;
  s.source_height = 1;
  s.tolerance = 0.5f;
  s.measured = true;
  s.measured_kind = sweep::Measured::Kind::SiteAttenuation;
  s.reference = reference;
  return s;
}

NsaRow row(float MHz, float classical, float measured, float minus_reference, bool pass) {
  NsaRow r;
  r.f = sweep::make_frequency(MHz);
  r.classical = classical;
  r.measured = measured;
  r.deviation = measured - classical;
  r.minus_reference = minus_reference;
  r.pass = pass;
  return r;
}

std::vector<float> ys(const Series& s) {
  std::vector<float> out;
  for (const auto& p : s.curve.points()) out.push_back(p.y);
  return out;
}

// Against a reference site the plot draws what the verdict judges: measured
// minus the reference, coloured by that verdict, in a band of +-tolerance
// around 0, even where the deviation from the classical NSA says otherwise.
TEST(NsaFigure, AReferenceRunDrawsWhatIsJudged) {
  const std::vector<Position> positions{Position{measured_setup(true), "", {}, {}}};
  sweep::NsaFigure f(positions);
  f.add(0, row(30, 15.8f, 17.3f, 0.2f, true));    // 1.5 dB off the classical NSA, within the reference's band
  f.add(0, row(70, 5.0f, 5.1f, -0.9f, false));    // near the classical NSA, outside the reference's band
  const sweep::Figure fig = f.figure(1, 2);
  ASSERT_EQ(fig.series.size(), 2u);
  EXPECT_EQ(fig.series[0].style, Series::Style::Markers);
  EXPECT_EQ(ys(fig.series[0]), std::vector<float>{0.2f});
  EXPECT_EQ(fig.series[1].style, Series::Style::Alerts);
  EXPECT_EQ(ys(fig.series[1]), std::vector<float>{-0.9f});
  ASSERT_TRUE(fig.band);
  EXPECT_EQ(ys(Series{"", Series::Style::Solid, 0, fig.band->lower}), (std::vector<float>{-0.5f, -0.5f}));
  EXPECT_EQ(ys(Series{"", Series::Style::Solid, 0, fig.band->upper}), (std::vector<float>{0.5f, 0.5f}));
  EXPECT_NE(fig.y_title.find("reference"), std::string::npos) << fig.y_title;
  EXPECT_EQ(fig.series[0].label, "measured minus reference, within \u00b10.50 dB (1)");
  EXPECT_EQ(fig.band->label, "tolerance \u00b10.50 dB");

  // Without a reference the same rows are drawn as NSA against the classical band.
  const std::vector<Position> plain{Position{measured_setup(false), "", {}, {}}};
  sweep::NsaFigure g(plain);
  g.add(0, row(30, 15.8f, 17.3f, 0.2f, false));
  const sweep::Figure nsa = g.figure(1, 1);
  ASSERT_EQ(nsa.series.size(), 4u);
  EXPECT_EQ(ys(nsa.series[3]), std::vector<float>{17.3f});
  EXPECT_EQ(nsa.y_title, "NSA (dB)");
}

// A volume's title gives the positions' distances and source heights, or
// the range they differ over.
TEST(NsaFigure, AVolumeTitleGivesThePositionsGeometry) {
  struct Case {
    std::vector<std::pair<float, float>> geometry;  // distance, source height
    const char* expected;
  };
  const Case cases[] = {
      {{{3, 1}, {3, 1}}, "R = 3 m, source 1 m"},
      {{{3, 1}, {2.25f, 1}, {3.75f, 1}}, "R = 2.25-3.75 m by position, source 1 m"},
      {{{10, 1}, {10, 1.5f}}, "R = 10 m, source 1-1.5 m by position"},
  };
  for (const Case& c : cases) {
    std::vector<Position> positions;
    for (const auto& [d, h] : c.geometry) {
      sweep::NsaSetup s = measured_setup(false);
      s.position = "p" + std::to_string(positions.size());
      s.distance = d;
      s.source_height = h;
      positions.push_back(Position{s, *s.position, {}, {}});
    }
    sweep::NsaFigure f(positions);
    const std::string title = f.figure(0, 0).title;
    EXPECT_NE(title.find(c.expected), std::string::npos) << title;
  }
}

}  // namespace
