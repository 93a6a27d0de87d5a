/*
 * Collects antenna-factor values into figures ready to draw. One figure grows row by row as
 * results arrive; the other is made in one go from a finished list of calibration points. A value
 * that is missing becomes a NaN point instead of being dropped, so the curves of one figure share
 * the same frequencies. Rows may come in any order: AfFigure sorts its curves when the figure is
 * taken, while calibration_figure sorts its rows before it builds a curve from them.
 */
#include "figures.h"

#include <algorithm>
#include <cmath>

#include "nsa_figure.h"
#include "values.h"

namespace sweep {

namespace {

// NaN stands for a missing value; the point is still added at its frequency.
double y(Value v) { return v ? *v : NAN; }

// Curves of a plot are drawn in frequency order.
Curve sorted(const Curve& c) {
  std::vector<Curve::Point> p = c.points();
  // Stable, so points that share a frequency keep the order they were added in.
  std::stable_sort(p.begin(), p.end(), [](const Curve::Point& a, const Curve::Point& b) { return a.x < b.x; });
  Curve out(p.size() + 1);
  for (const auto& q : p) out.add(q.x, q.y);
  return out;
}

}  // namespace

// Works on its own copy of the figure. The more_bands are left as they are; calibration_figure
// fills them from rows it has already sorted.
Figure in_frequency_order(Figure f) {
  for (Series& s : f.series) s.curve = sorted(s.curve);
  if (f.band) {
    f.band->lower = sorted(f.band->lower);
    f.band->upper = sorted(f.band->upper);
  }
  return f;
}

AfFigure::AfFigure(const AfSetup& s) : over_ground_(s.height.has_value()) {
  std::string where = "free space";
  if (s.height) {
    where = metres_short(*s.height) + " m over " +
            (s.perfect ? std::string("perfect ground")
                       : "ground of " + frequency_text(s.sigma) + " mS/m, eps_r " + frequency_text(s.eps_r)) +
            (s.vertical ? ", vertical" : ", horizontal");
  }
  if (s.monopole) where = "on a ground plane";
  fig_.title = std::string("Antenna factor, ") + (s.monopole ? "monopole " : "dipole, ") + where + "; " +
              lengths_text(s.common, s.monopole);
  fig_.y_title = "Antenna factor (dB/m)";
  // add() writes to series 1 exactly when over_ground_ is set, so the number of series and that
  // flag must both follow s.height.
  fig_.series.resize(s.height ? 2 : 1);
  fig_.series[0].label = s.height ? "over ground" : (s.monopole ? "monopole" : "free space");
  fig_.series[0].rgb = 0xc0392b;
  if (s.height) {
    fig_.series[1].label = "free space";
    fig_.series[1].style = Series::Style::Dashed;
    fig_.series[1].rgb = 0x1f4e9c;
  }
}

void AfFigure::add(const AfRow& r) {
  fig_.series[0].curve.add(r.f.MHz, y(r.antenna_factor));
  if (over_ground_) fig_.series[1].curve.add(r.f.MHz, y(r.free_space_antenna_factor));
}

namespace {
constexpr unsigned kAntennaColours[] = {0x1f4e9c, 0xc0392b, 0x27ae60};
}  // namespace

Figure calibration_figure(const CalibrateSetup& s, std::vector<CalibrationPoint> rows) {
  using Correction = CalibrateSetup::Correction;
  const NsaSetup& g = s.geometry;
  std::stable_sort(rows.begin(), rows.end(), [](const CalibrationPoint& a, const CalibrationPoint& b) { return a.f.MHz < b.f.MHz; });
  Figure fig;
  std::string correction = "no correction to free space";
  if (s.correction == Correction::Tables) correction = "corrected to free space by tables";
  if (s.correction == Correction::Model) {
    const Common& c = g.common;
    correction = "corrected to free space by the model of tuned dipoles (" +
                 (c.half_length ? "half-length " + metres_text(*c.half_length) + " m"
                                : "tuned, fixed below " + frequency_text(c.fixed_below) + " MHz") +
                 ", radius " + frequency_text(static_cast<double>(c.radius) * 1000) + " mm)";
  }
  fig.title = std::string("Antenna factors by three antennas in pairs, ") + (g.vertical ? "vertical" : "horizontal") +
              ", R = " + float_text(g.distance) + " m, source " + float_text(g.source_height) + " m, receive " +
              float_text(g.heights.from) + "-" + float_text(g.heights.to) + " m; " + correction;
  fig.y_title = "Antenna factor (dB/m)";
  for (std::size_t i = 0; i < 3; ++i) {
    Series line;
    line.label = "antenna " + std::to_string(i + 1);
    line.rgb = kAntennaColours[i];
    for (const CalibrationPoint& k : rows) line.curve.add(k.f.MHz, k.corrected[i] ? *k.corrected[i] : NAN);
    fig.series.push_back(std::move(line));
    if (!s.uncertainty) continue;
    Band band;
    band.rgb = 0x7f8c8d;
    // The figure in the label does not depend on the antenna, so only the first band carries it.
    if (i == 0)
      band.label = "expanded uncertainty \xC2\xB1" + edited(expanded_uncertainty(factor_uncertainty(*s.uncertainty)), 2) +
                   " dB (k = 2)";
    for (const CalibrationPoint& k : rows) {
      // An edge needs both the factor and its uncertainty: 12.50 with 0.87 gives 11.63 and 13.37,
      // and if either is missing both edges are NaN.
      const bool both = k.corrected[i] && k.expanded;
      band.lower.add(k.f.MHz, both ? static_cast<double>(*k.corrected[i]) - *k.expanded : NAN);
      band.upper.add(k.f.MHz, both ? static_cast<double>(*k.corrected[i]) + *k.expanded : NAN);
    }
    fig.more_bands.push_back(std::move(band));
  }
  return fig;
}


}  // namespace sweep
