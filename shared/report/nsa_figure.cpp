/*
 * Turns the rows of a site validation into one plot, picking one of three layouts: deviation
 * curves by position, measured minus reference, or classical and model NSA with the measured
 * points. The constructor fixes the layout and the order of the series, and add() and figure()
 * then address those series by index, so the three must change together. Rows are streamed through
 * add(), which also tracks the range of scan starts. figure() comes last, since the title and
 * legend need that range and the final counts of verdicts.
 */
#include "nsa_figure.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "values.h"

namespace sweep {

namespace {

// Colours of the positions' curves.
constexpr unsigned kPalette[] = {0x1f4e9c, 0xc0392b, 0x27ae60, 0x8e44ad, 0xd35400, 0x16a085, 0x7f8c8d, 0x2c3e50};
constexpr unsigned kClassical = 0x1f4e9c, kModel = 0xc0392b, kPassing = 0x000000, kFailing = 0xe67e22;

// A missing value becomes NaN, so the curve still gets an entry at that row's frequency.
double y(Value v) { return v ? *v : NAN; }

// The label may stay empty here: legends that quote counts are filled in by figure().
Series series(Series::Style style, unsigned rgb, std::string label = {}) {
  Series s;
  s.style = style;
  s.rgb = rgb;
  s.label = std::move(label);
  return s;
}

// The positions' distances and source heights for a title: one value each,
// or the range they differ over.
std::string spread_text(const std::vector<Position>& positions) {
  // The pointer to member lets one loop serve both fields. Distances of 3 and 10 give "3-10 m by
  // position", equal ones just "3 m". The list must not be empty, because front() seeds both ends.
  const auto range = [&](float NsaSetup::*member) {
    float lo = positions.front().setup.*member, hi = lo;
    for (const Position& p : positions) {
      lo = std::min(lo, p.setup.*member);
      hi = std::max(hi, p.setup.*member);
    }
    return lo == hi ? metres_short(lo) + " m" : metres_short(lo) + "-" + metres_short(hi) + " m by position";
  };
  return "R = " + range(&NsaSetup::distance) + ", source " + range(&NsaSetup::source_height);
}

}  // namespace

std::string metres_short(float m) {
  // Zeros go first, then a point left bare: "1.500" becomes "1.5", and "3.000" becomes "3." and
  // then "3".
  std::string t = metres_text(m);
  while (t.size() > 1 && t.back() == '0') t.pop_back();
  if (!t.empty() && t.back() == '.') t.pop_back();
  return t;
}

std::string lengths_text(const Common& c, bool monopole) {
  const std::string length = monopole ? "length" : "half-length";
  std::string t = c.half_length ? length + " " + metres_short(*c.half_length) + " m"
                                : "tuned " + length + " (fixed below " + frequency_text(c.fixed_below) + " MHz)";
  // The radius is held in metres and shown in millimetres, so 0.005 reads as 5 mm.
  return t + ", radius " + frequency_text(static_cast<double>(c.radius) * 1000) + " mm, " + frequency_text(c.impedance) +
         " ohm";
}

// Keeps references to the caller's list and to its first setup, so the list must be non-empty and
// outlive this object. Tolerance, heights and the choice of layout come from that first setup for
// the whole plot. The later initializers read s_, which therefore has to be declared before them.
NsaFigure::NsaFigure(const std::vector<Position>& positions)
    : positions_(positions),
      s_(positions.front().setup),
      several_(s_.position.has_value()),
      reference_(s_.reference),
      band_("\xC2\xB1" + edited(s_.tolerance, 2) + " dB") {
  if (several_ || reference_) {
    fig_.y_title = reference_ ? "Measured minus reference site attenuation (dB)" : "Measured minus classical NSA (dB)";
    // Series p belongs to position p. With eight colours, the ninth position (p = 8) takes the
    // first colour again, but dashed.
    for (std::size_t p = 0; several_ && p < positions.size(); ++p)
      fig_.series.push_back(series(p < std::size(kPalette) ? Series::Style::Solid : Series::Style::Dashed,
                                   kPalette[p % std::size(kPalette)], positions[p].label));
    if (!several_) fig_.series.push_back(series(Series::Style::Markers, kPassing));
    // The failing points stay the last series here, as add() and figure() reach them through
    // back().
    fig_.series.push_back(series(Series::Style::Alerts, kFailing));
  } else {
    fig_.y_title = "NSA (dB)";
    fig_.series.push_back(series(Series::Style::Solid, kClassical, "classical NSA"));
    fig_.series.push_back(series(Series::Style::Dashed, kModel, "model NSA (coupled dipoles)"));
    if (s_.measured) {
      fig_.series.push_back(series(Series::Style::Markers, kPassing));
      fig_.series.push_back(series(Series::Style::Alerts, kFailing));
    }
  }
  fig_.band.emplace();
  fig_.band->label = several_ || reference_ ? "tolerance " + band_ : "classical \xC2\xB1 " + edited(s_.tolerance, 2) + " dB";
  fig_.band->rgb = kClassical;
}

void NsaFigure::add(std::size_t p, const NsaRow& r) {
  const double x = r.f.MHz;
  // A row without a verdict does not count as failing.
  const bool fails = r.pass && !*r.pass;
  if (several_ || reference_) {
    const Value judged = reference_ ? r.minus_reference : r.deviation;
    if (several_) {
      // With several positions a failing point stays on its curve and is also drawn as an alert;
      // with a single one it goes to either the markers or the alerts.
      fig_.series[p].curve.add(x, y(judged));
    } else if (judged && !fails) {
      fig_.series[0].curve.add(x, *judged);
    }
    if (fails && judged) fig_.series.back().curve.add(x, *judged);
    // Deviations are centred on zero, so the band is constant, for example -4 to 4 for a tolerance
    // of 4 dB.
    fig_.band->lower.add(x, -s_.tolerance);
    fig_.band->upper.add(x, s_.tolerance);
  } else {
    fig_.series[0].curve.add(x, y(r.classical));
    fig_.series[1].curve.add(x, y(r.nsa));
    // Series 2 and 3 exist only if the setup has measurements, so s_.measured must be tested
    // before indexing them.
    if (s_.measured && r.measured) fig_.series[fails ? 3 : 2].curve.add(x, *r.measured);
    fig_.band->lower.add(x, r.classical ? *r.classical - s_.tolerance : NAN);
    fig_.band->upper.add(x, r.classical ? *r.classical + s_.tolerance : NAN);
  }
  if (r.scan_from) {
    // The first start seeds both ends through value_or, so the two optionals are either both set
    // or both empty.
    lowest_start_ = std::min(lowest_start_.value_or(*r.scan_from), *r.scan_from);
    highest_start_ = std::max(highest_start_.value_or(*r.scan_from), *r.scan_from);
  }
}

Figure NsaFigure::figure(std::size_t failed, std::size_t judged) {
  const NsaSetup& s = s_;
  // The scan as the rows ran it: vertically it starts where the tips keep
  // the clearance.
  std::string receive = "receive " + metres_short(s.heights.from) + "-" + metres_short(s.heights.to) + " m";
  if (std::any_of(positions_.begin(), positions_.end(), [](const Position& p) { return p.setup.vertical; }) &&
      lowest_start_ && (*lowest_start_ != s.heights.from || *highest_start_ != *lowest_start_)) {
    // With heights 1 to 4 m and starts from 1.2 to 1.8 m, this gives "1.2-1.8" and the title says
    // "receive to 4 m, starting at 1.2-1.8 m".
    const std::string from = *highest_start_ == *lowest_start_
                                 ? metres_short(*lowest_start_)
                                 : metres_short(*lowest_start_) + "-" + metres_short(*highest_start_);
    receive = "receive to " + metres_short(s.heights.to) + " m, starting at " + from + " m (tips " +
              metres_short(s.clearance) + " m above the ground)";
  }
  bool any_vertical = false, any_horizontal = false, matrix = false;
  for (const Position& p : positions_) {
    (p.setup.vertical ? any_vertical : any_horizontal) = true;
    // A label that differs from the position's own name means that the groups are split by more
    // than position, which changes the wording of the title.
    matrix = matrix || (p.setup.position && p.label != *p.setup.position);
  }
  const std::string polarization = any_vertical && any_horizontal ? "horizontal and vertical"
                                   : any_vertical                 ? "vertical"
                                                                  : "horizontal";
  // Both counts are unsigned, so `failed` must not exceed `judged` or the difference wraps around.
  const std::string within = std::to_string(judged - failed), outside = std::to_string(failed);
  if (several_) {
    fig_.title = "NSA deviation at " + std::to_string(positions_.size()) + " " +
                 (matrix ? "groups of position, polarization and source height" : "positions") + ", " + polarization +
                 ", " + spread_text(positions_) + ", " + receive + "; " + lengths_text(s.common);
    fig_.series.back().label = "outside " + band_ + " (" + outside + ")";
    if (reference_) fig_.title += "; judged against the reference site";
  } else if (reference_) {
    fig_.title = "Site attenuation against the reference site, " + polarization + ", R = " + metres_short(s.distance) +
                 " m, source " + metres_short(s.source_height) + " m, " + receive + "; " + lengths_text(s.common);
    fig_.series[0].label = "measured minus reference, within " + band_ + " (" + within + ")";
    fig_.series[1].label = "measured minus reference, outside " + band_ + " (" + outside + ")";
  } else {
    fig_.title = "NSA, " + polarization + ", R = " + metres_short(s.distance) + " m, source " +
                 metres_short(s.source_height) + " m, " + receive + "; " + lengths_text(s.common);
    if (s.measured) {
      fig_.series[2].label = "measured, within " + band_ + " (" + within + ")";
      fig_.series[3].label = "measured, outside " + band_ + " (" + outside + ")";
    }
  }
  // Moves the figure out, leaving no series to index: call this once, after the last add().
  return std::move(fig_);
}

}  // namespace sweep
