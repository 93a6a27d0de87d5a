/*
 * Turns a Figure of curves, bands and captions into a PNG or SVG chart through cairo. Curve thins
 * its points while they are added, so the layout and drawing code works on bounded data. The
 * layout step comes first: it measures text on a scratch context and settles the title, axis
 * ranges, legend place and ticks in one Layout. The drawing step then paints from that Layout,
 * back to front. The pixel map and the captions come from the same layout step without any
 * drawing, so they agree with the rendered picture. Cairo errors are raised as std::runtime_error.
 */
#include "plot.h"

#include "cairo_style.h"

#include <cairo-svg.h>
#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <limits>
#include <memory>
#include <stdexcept>
#include <utility>

namespace sweep {

// ---------------------------------------------------------------- curve

Curve::Curve(std::size_t cap) : cap_(std::max<std::size_t>(cap, 2)) {}

// Keeps the points whose running number is a multiple of stride_, plus the newest one as a
// provisional tail. With a cap of 4 and stride 1, point number 4 is the fifth stored: 0, 2 and 4
// stay and the stride becomes 2. Point 5 is then a tail, which point 6 replaces, giving 0, 2, 4,
// 6.
void Curve::add(double x, double y) {
  const Point p{static_cast<float>(x), static_cast<float>(y)};
  // The tail has to go before the new point is placed; otherwise off-stride points would pile up
  // and the stored ones would no longer be evenly spaced.
  if (tail_) {
    points_.pop_back();
    tail_ = false;
  }
  // Grow the storage by hand so that it never exceeds cap + 1 points.
  if (points_.size() == points_.capacity())
    points_.reserve(std::min(std::max<std::size_t>(16, 2 * points_.size()), cap_ + 1));
  if (seen_ % stride_ == 0) {
    points_.push_back(p);
    if (points_.size() > cap_) {
      // Keep the even points; a dropped gap makes its kept neighbour a gap.
      std::size_t n = 0;
      for (std::size_t i = 0; i < points_.size(); i += 2) {
        Point q = points_[i];
        if (i + 1 < points_.size() && !std::isfinite(points_[i + 1].y)) q.y = points_[i + 1].y;
        points_[n++] = q;
      }
      points_.resize(n);
      // The kept points had numbers 0, s, 2s, ... and every second one remains, so they are
      // exactly the multiples of 2s. Doubling the stride keeps the test on seen_ in step with the
      // storage.
      stride_ *= 2;
    }
  } else if (!std::isfinite(p.y)) {
    // An off-stride gap is not stored as a point of its own. It is written into the last kept
    // point instead, so thinning may widen a gap but does not draw a line across it. The tail is
    // already removed here, so this changes a point on the stride.
    points_.back().y = p.y;
  } else {
    points_.push_back(p);
    tail_ = true;
  }
  ++seen_;
}

// ---------------------------------------------------------------- format

std::optional<PlotFormat> plot_format(std::string_view path) {
  // Only the last path component is searched for a dot: in "out.d/plot" the dot belongs to the
  // directory, and the result is nullopt.
  const std::size_t slash = path.find_last_of('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.find_last_of('.');
  // A leading dot marks a hidden file, not an extension, so ".png" has no format.
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  std::string ext(name.substr(dot + 1));
  // Lowers ASCII letters only, whatever the locale, so "A.PNG" and "a.png" give the same format.
  for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (ext == "png") return PlotFormat::Png;
  if (ext == "svg") return PlotFormat::Svg;
  return std::nullopt;
}

// ---------------------------------------------------------------- mapping

double PixelMap::px(double x) const {
  // Logarithmic in x: with x_min 10 and x_max 1000, 100 lands halfway between left and right.
  // Needs x > 0 and x_min < x_max; make_layout widens a range that is too narrow, and usable()
  // drops the points with other x.
  return left + (std::log10(x) - std::log10(x_min)) / (std::log10(x_max) - std::log10(x_min)) *
                    (right - left);
}

// Pixel rows count downwards, so y_max maps to top and y_min to bottom.
double PixelMap::py(double y) const { return top + (y_max - y) / (y_max - y_min) * (bottom - top); }

namespace {

constexpr double kWidth = kPlotWidth, kHeight = kPlotHeight;
constexpr char kFace[] = "DejaVu Sans";
constexpr double kPad = 16;         // picture edge to text
constexpr double kTickLength = 5;
constexpr double kLabelGap = 14;    // least room between two tick labels
constexpr double kLineWidth = 2;
constexpr double kMarkerRadius = 4.5;
constexpr double kBandAlpha = 0.18;
constexpr unsigned kInk = 0x222222, kFrame = 0x505050, kGrid = 0xd4d4d4, kMinorGrid = 0xededed;

struct Font {
  double size;
  bool bold = false;
};
constexpr Font kTickFont{14}, kAxisFont{16}, kLegendFont{14}, kMessageFont{18};
constexpr double kTitleLargest = 20, kTitleSmallest = 13;

// In pixels, with y0 the upper edge; contains() counts points on the border as inside.
struct Rect {
  double x0, y0, x1, y1;
  bool contains(double x, double y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
};

struct Pixel {
  double x, y;
};

void use_font(cairo_t* cr, Font f) {
  cairo_select_font_face(cr, kFace, CAIRO_FONT_SLANT_NORMAL,
                         f.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, f.size);
}

// Gives the advance of the pen, not the extent of the ink, and so matches how show_text aligns.
// Leaves `f` selected on the context.
double text_width(cairo_t* cr, Font f, const std::string& s) {
  use_font(cr, f);
  cairo_text_extents_t e;
  cairo_text_extents(cr, s.c_str(), &e);
  return e.x_advance;
}

// Baseline that centres digits and capitals on `y`.
double baseline(Font f, double y) { return y + 0.36 * f.size; }

// `s` cut at a character boundary, with an ellipsis, to fit `width`.
std::string fit_text(cairo_t* cr, Font f, const std::string& s, double width) {
  if (text_width(cr, f, s) <= width) return s;
  std::size_t n = s.size();
  while (n > 0) {
    do --n;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xc0) == 0x80);
    std::string cut = s.substr(0, n);
    while (!cut.empty() && cut.back() == ' ') cut.pop_back();
    cut += "\u2026";
    if (text_width(cr, f, cut) <= width) return cut;
  }
  // Returned even if `width` is too small for the ellipsis itself, so a caller gets visible text
  // for any string that had to be cut.
  return "\u2026";
}

// A number with at most `digits` significant digits, no trailing zeros;
// exponent form ("1e6", "2e-5") outside 0.001 ... 999999.
std::string format_number(double v, int digits = 6) {
  // Zero has no logarithm, which the count of decimals below needs.
  if (v == 0) return "0";
  char buf[64];
  const double mag = std::fabs(v);
  // From 999999.5 on, rounding to a whole number would give the seven digits of 1000000, so the
  // exponent form takes over there.
  if (mag >= 999999.5 || mag < 0.001) {
    // With six digits 2e-5 prints as "2.00000e-05". The mantissa loses its zeros and then its
    // point, the exponent its sign and leading zero, and the parts join to "2e-5". A plus sign is
    // dropped: "1e6".
    std::snprintf(buf, sizeof buf, "%.*e", digits - 1, v);
    std::string s(buf);
    const std::size_t e = s.find('e');
    std::string mant = s.substr(0, e), ex = s.substr(e + 1);
    if (mant.find('.') != std::string::npos) {
      while (mant.back() == '0') mant.pop_back();
      if (mant.back() == '.') mant.pop_back();
    }
    const bool negative = ex[0] == '-';
    ex.erase(0, 1);
    while (ex.size() > 1 && ex[0] == '0') ex.erase(0, 1);
    return mant + "e" + (negative ? "-" : "") + ex;
  }
  // Decimals are the digits left after those before the point: 1234.5 has floor(log10) = 3, so 6 -
  // 1 - 3 = 2 decimals give "1234.50". For 0.05 the floor is -2, and 7 decimals still show six
  // significant digits.
  const int decimals = std::max(0, digits - 1 - static_cast<int>(std::floor(std::log10(mag))));
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  std::string s(buf);
  // Zeros are stripped only behind a decimal point; 100000 prints without one and must keep its
  // zeros.
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  return s;
}

// The smallest of 1, 2, 2.5, 5 times a power of ten not below `raw`.
double nice_step(double raw) {
  // `raw` must be positive. For 0.135 the power is 0.1 and the first multiple large enough is 0.2;
  // for 6 none of the four reaches it, so the result is 10. The small tolerance keeps a `raw` that
  // exceeds 2 by rounding error alone at 2 instead of 2.5.
  const double p = std::pow(10.0, std::floor(std::log10(raw)));
  for (double m : {1.0, 2.0, 2.5, 5.0})
    if (m * p >= raw * (1 - 1e-9)) return m * p;
  return 10 * p;
}

// The decimals that show a multiple of `step` exactly, for steps from nice_step: 0.2 needs one,
// 0.25 needs two (one for its power of ten, one more for the mantissa 2.5), 20 and 25 need none.
int step_decimals(double step) {
  const double e = std::floor(std::log10(step) + 1e-9);
  const double m = step / std::pow(10.0, e);
  return std::max(0, static_cast<int>(-e) + (std::fabs(m - 2.5) < 1e-6 ? 1 : 0));
}

// Uses the typographic minus sign U+2212. A negative value that rounds to zero loses its sign:
// -0.004 with two decimals prints as "-0.00" and is returned as "0.00".
std::string format_fixed(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  std::string s(buf);
  if (s[0] == '-') {
    if (s.find_first_not_of("-0.") == std::string::npos) return s.substr(1);  // no "-0"
    return "\u2212" + s.substr(1);
  }
  return s;
}

using Tick = PixelMap::Tick;

// Multiples of `step` within [lo, hi].
std::vector<Tick> linear_ticks(double lo, double hi, double step) {
  std::vector<Tick> ticks;
  const int decimals = step_decimals(step);
  // Ticks are counted as whole multiples of the step, so errors do not add up along the axis. The
  // tolerance keeps an end that division puts just off a multiple: -0.6 to 0.6 by 0.2 gives i from
  // -3 to 3, seven ticks.
  const double i0 = std::ceil(lo / step - 1e-9), i1 = std::floor(hi / step + 1e-9);
  for (double i = i0; i <= i1 && ticks.size() < 200; ++i) {
    // std::ceil can return -0.0 for a small negative quotient; the tick at zero is set to a plain
    // 0.0.
    const double v = std::fabs(i) < 0.5 ? 0.0 : i * step;
    ticks.push_back({v, format_fixed(v, decimals)});
  }
  return ticks;
}

// m * 10^k within [lo, hi] for the given mantissas, every `every`-th decade.
std::vector<Tick> log_ticks(double lo, double hi, std::initializer_list<int> mantissas, int every) {
  std::vector<Tick> ticks;
  // One decade of slack on each side; the comparison with lo and hi below picks the ticks that
  // count.
  const int k0 = static_cast<int>(std::floor(std::log10(lo))) - 1;
  const int k1 = static_cast<int>(std::ceil(std::log10(hi))) + 1;
  for (int k = k0; k <= k1; ++k) {
    // Decades are counted from 10^0 and not from `lo`: with `every` = 3 the labels are 0.001, 1,
    // 1000 and so on, wherever the sweep starts. Adding `every` keeps the remainder non-negative
    // for negative k.
    if ((k % every + every) % every != 0) continue;
    for (int m : mantissas) {
      const double v = std::stod(std::to_string(m) + "e" + std::to_string(k));  // exact decimal
      if (v >= lo * (1 - 1e-9) && v <= hi * (1 + 1e-9)) ticks.push_back({v, format_number(v)});
    }
  }
  return ticks;
}

// Whether the labels, centred on their ticks, keep their distance and stay
// in the picture.
bool labels_fit(cairo_t* cr, const std::vector<Tick>& ticks, const PixelMap& map) {
  if (ticks.empty()) return true;
  // Only the first and last label can leave the picture, because the ticks are in ascending order.
  // The callers have to keep that order.
  if (map.px(ticks.front().value) - text_width(cr, kTickFont, ticks.front().label) / 2 < 1 ||
      map.px(ticks.back().value) + text_width(cr, kTickFont, ticks.back().label) / 2 > kWidth - 1)
    return false;
  for (std::size_t i = 1; i < ticks.size(); ++i) {
    const double a = map.px(ticks[i - 1].value) + text_width(cr, kTickFont, ticks[i - 1].label) / 2;
    const double b = map.px(ticks[i].value) - text_width(cr, kTickFont, ticks[i].label) / 2;
    if (b - a < kLabelGap) return false;
  }
  return true;
}

// The densest labelling of the frequency axis that fits; the ends of the
// sweep are labelled too where there is room.
std::vector<Tick> frequency_ticks(cairo_t* cr, const PixelMap& map, bool label_ends) {
  const double lo = map.x_min, hi = map.x_max;
  // Ordered from dense to sparse, since the loop below takes the first candidate that fits.
  std::vector<std::vector<Tick>> candidates;
  // Half a decade is a ratio of about 3.16. Shorter sweeps hold too few round decade values and
  // get linear steps: 88 to 108 asks for 20 / 8 = 2.5 and is labelled 90, 92.5, ... 107.5.
  if (std::log10(hi / lo) >= 0.5) {
    candidates.push_back(log_ticks(lo, hi, {1, 2, 3, 4, 5, 6, 7, 8, 9}, 1));
    candidates.push_back(log_ticks(lo, hi, {1, 2, 5}, 1));
    for (int every : {1, 2, 3, 5, 10}) candidates.push_back(log_ticks(lo, hi, {1}, every));
  } else {
    for (int n : {8, 6, 5, 4, 3, 2}) candidates.push_back(linear_ticks(lo, hi, nice_step((hi - lo) / n)));
  }
  // The sparsest labelling is the fallback when none fits. It is copied before the loop, which
  // moves from the candidate it chooses.
  std::vector<Tick> ticks = candidates.back();
  for (auto& c : candidates)
    if (labels_fit(cr, c, map)) {
      ticks = std::move(c);
      break;
    }
  if (label_ends) {
    // The low end is tried first, and the high end is then tested against whatever was accepted.
    // An end within half a pixel of a tick already has its label; otherwise it goes in at the
    // front or back, which keeps the ticks ascending for labels_fit.
    for (double end : {lo, hi}) {
      const bool ticked = std::any_of(ticks.begin(), ticks.end(), [&](const Tick& t) {
        return std::fabs(map.px(t.value) - map.px(end)) < 0.5;
      });
      if (ticked) continue;
      std::vector<Tick> with = ticks;
      const Tick t{end, format_number(end)};
      with.insert(end == lo ? with.begin() : with.end(), t);
      if (labels_fit(cr, with, map)) ticks = std::move(with);
    }
  }
  return ticks;
}

// Unlabelled grid lines of the frequency axis: 1 ... 9 in each decade when
// they are far enough apart, else the decades not labelled.
std::vector<double> frequency_minor(const PixelMap& map, const std::vector<Tick>& major) {
  std::vector<double> minor;
  // Same limit as in frequency_ticks: a sweep with linear labels gets no logarithmic grid between
  // them.
  if (std::log10(map.x_max / map.x_min) < 0.5) return minor;
  std::vector<Tick> lines = log_ticks(map.x_min, map.x_max, {1, 2, 3, 4, 5, 6, 7, 8, 9}, 1);
  // The distance between the last two lines decides. Under 6 pixels the nine lines per decade give
  // way to the powers of ten alone.
  if (lines.size() > 1 && map.px(lines[lines.size() - 1].value) - map.px(lines[lines.size() - 2].value) < 6)
    lines = log_ticks(map.x_min, map.x_max, {1}, 1);
  for (const Tick& t : lines) {
    // A line that coincides with a labelled tick is left out, as draw_axes draws that one in the
    // stronger grid colour.
    const bool labelled = std::any_of(major.begin(), major.end(), [&](const Tick& m) {
      return std::fabs(map.px(m.value) - map.px(t.value)) < 0.5;
    });
    if (!labelled) minor.push_back(t.value);
  }
  return minor;
}

// A point with x <= 0 has no place on a logarithmic axis, and a y that is not finite marks a gap
// in the curve. Range, legend, legend placement and drawing share this idea of a point that can be
// shown.
bool usable(const Curve::Point& p) { return std::isfinite(p.x) && p.x > 0 && std::isfinite(p.y); }

bool is_marker(Series::Style s) { return s == Series::Style::Markers || s == Series::Style::Alerts; }

bool any_usable(const Curve& c) { return std::any_of(c.points().begin(), c.points().end(), usable); }

// Visits `band` before `more_bands`. That order is both the order of painting and the order of the
// legend rows.
template <class F>
void for_each_band(const Figure& figure, F fn) {
  if (figure.band) fn(*figure.band);
  for (const Band& b : figure.more_bands) fn(b);
}

// Includes the edges of the bands, so that the axis ranges make room for a tolerance band wider
// than the data.
template <class F>
void for_each_curve(const Figure& figure, F fn) {
  for (const Series& s : figure.series) fn(s.curve);
  for_each_band(figure, [&](const Band& b) {
    fn(b.lower);
    fn(b.upper);
  });
}

// Runs of consecutive usable points, in pixels.
template <class F>
void for_each_run(const Curve& curve, const PixelMap& map, F fn) {
  // One buffer serves all runs, so `fn` must use the run during the call and not keep a reference.
  // Values 1, 2, NaN, 3 give a run of two points and a run of one.
  std::vector<Pixel> run;
  for (const Curve::Point& p : curve.points()) {
    if (usable(p)) {
      run.push_back({map.px(p.x), map.py(p.y)});
    } else if (!run.empty()) {
      fn(run);
      run.clear();
    }
  }
  if (!run.empty()) fn(run);
}

// Runs of the band where both edges are usable: upper edge, lower edge.
template <class F>
void for_each_band_run(const Band& band, const PixelMap& map, F fn) {
  std::vector<Pixel> upper, lower;
  const auto& u = band.upper.points();
  const auto& l = band.lower.points();
  // The edges are paired by index, not by frequency, so both curves need the same x values in the
  // same order. Surplus points of the longer edge are ignored.
  const std::size_t n = std::min(u.size(), l.size());
  // The extra pass at i == n reads no point; it hands over a run that reaches the end of the data.
  for (std::size_t i = 0; i <= n; ++i) {
    if (i < n && usable(u[i]) && usable(l[i])) {
      upper.push_back({map.px(u[i].x), map.py(u[i].y)});
      lower.push_back({map.px(l[i].x), map.py(l[i].y)});
    } else if (!upper.empty()) {
      fn(upper, lower);
      upper.clear();
      lower.clear();
    }
  }
}

// Length of the segment a-b inside r.
double length_inside(Pixel a, Pixel b, const Rect& r) {
  // Clips the segment in its parameter t from 0 (a) to 1 (b) against the four sides
  // (Liang-Barsky). From (0, 0) to (10, 0) with r spanning x 4 to 20 and y -1 to 1, the left side
  // raises t0 to 0.4, t1 stays 1, and the result is 0.6 * 10 = 6.
  double t0 = 0, t1 = 1;
  const double dx = b.x - a.x, dy = b.y - a.y;
  auto clip = [&](double p, double q) {
    // Parallel to this side: the segment is either wholly within it or wholly outside. This also
    // keeps a segment of length zero, which covered() passes for the first point of a band, from
    // dividing by zero.
    if (p == 0) return q >= 0;
    const double t = q / p;
    if (p < 0) {
      if (t > t1) return false;
      t0 = std::max(t0, t);
    } else {
      if (t < t0) return false;
      t1 = std::min(t1, t);
    }
    return true;
  };
  if (clip(-dx, a.x - r.x0) && clip(dx, r.x1 - a.x) && clip(-dy, a.y - r.y0) && clip(dy, r.y1 - a.y))
    return (t1 - t0) * std::hypot(dx, dy);
  return 0;
}

// How much of the data a legend at `r` would hide.
double covered(const Figure& figure, const PixelMap& map, const Rect& r) {
  double score = 0;
  for (const Series& s : figure.series) {
    for_each_run(s.curve, map, [&](const std::vector<Pixel>& run) {
      // Lines score one per hidden pixel of length, markers a flat 10 each. A run of one point is
      // drawn as a dot whatever the style, so it counts like a marker.
      if (is_marker(s.style) || run.size() == 1) {
        // A marker centred just outside the legend still reaches under it, so the box is widened
        // by the marker's radius.
        const Rect grown{r.x0 - kMarkerRadius, r.y0 - kMarkerRadius, r.x1 + kMarkerRadius, r.y1 + kMarkerRadius};
        for (const Pixel& p : run) score += grown.contains(p.x, p.y) ? 10 : 0;
      } else {
        for (std::size_t i = 1; i < run.size(); ++i) score += length_inside(run[i - 1], run[i], r);
      }
    });
  }
  for_each_band(figure, [&](const Band& band) {
    for_each_band_run(band, map, [&](const std::vector<Pixel>& up, const std::vector<Pixel>& low) {
      for (std::size_t i = 0; i < up.size(); ++i) {
        // Each edge of the band counts half as much as a curve. For the first point both ends are
        // the same, which adds nothing.
        score += 0.5 * (length_inside(i ? up[i - 1] : up[i], up[i], r) + length_inside(i ? low[i - 1] : low[i], low[i], r));
        if (i == 0) continue;
        // The hidden fill is estimated per step: the overlap in x, times the height of the band at
        // the middle of that overlap, clipped to the box. An area of 80 by 20 pixels adds 1600 /
        // 40 = 40.
        const double x0 = std::max(up[i - 1].x, r.x0), x1 = std::min(up[i].x, r.x1);
        if (x1 <= x0) continue;
        const double t = ((x0 + x1) / 2 - up[i - 1].x) / std::max(up[i].x - up[i - 1].x, 1e-9);
        const double yu = up[i - 1].y + t * (up[i].y - up[i - 1].y);
        const double yl = low[i - 1].y + t * (low[i].y - low[i - 1].y);
        const double y0 = std::max(std::min(yu, yl), r.y0), y1 = std::min(std::max(yu, yl), r.y1);
        if (y1 > y0) score += (x1 - x0) * (y1 - y0) / 40;  // translucent: hiding it matters less
      }
    });
  });
  return score;
}

// For a band the `band` flag selects the swatch in draw_legend, and `style` is not looked at.
struct Entry {
  std::string label;
  Series::Style style;
  unsigned rgb;
  bool band;
};

// Markers as the density of the points allows: where they would overlap
// they shrink (to a limit) and lose the white rim that, between overlapping
// markers, washes their colour out.  Round markers then turn translucent and
// go beneath the curves, so that the curves stay visible; diamonds (points
// that fail) keep their full colour, on top of everything.
struct MarkerLook {
  double scale = 1;
  bool crowded = false;
};
constexpr double kSmallestMarker = 0.45, kSmallestAlert = 0.6;  // of the full size
constexpr double kCrowdedAlpha = 0.45;

// Everything the drawing functions need besides the Figure itself. It is complete before the first
// stroke, since the title, the legend and the axis labels each take room from the plot.
struct Layout {
  MarkerLook markers;
  PixelMap map{};
  std::vector<double> x_minor;
  double title_size = kTitleLargest;
  std::vector<std::string> title_lines;
  std::vector<Entry> legend;
  Rect legend_box{};
  bool has_values = false;
};

constexpr double kTitleLine = 1.25;   // line height in font sizes
constexpr double kLegendRow = 22, kLegendSwatch = 36, kLegendInset = 10;
// What a legend beside the plot costs against one that hides data: more than
// a tick step of room made above the data (40), less than a curve's stretch
// of some 60 pixels hidden.
constexpr double kBesideCost = 60;

// The title in at most two lines, in the largest size that takes it, broken
// only after a separator ("; " or ", "), never inside a quantity.
void wrap_title(cairo_t* cr, const std::string& title, Layout& out) {
  const double width = kWidth - 2 * kPad;
  std::vector<std::string> parts;  // each with its separator, if any
  // Each part keeps its punctuation but not the blank: "NSA; R = 3 m, source 1 m" becomes "NSA;",
  // "R = 3 m," and "source 1 m". The blank is put back when parts share a line.
  for (std::size_t i = 0; i < title.size();) {
    std::size_t j = title.size();
    for (const char* sep : {"; ", ", "}) {
      const std::size_t at = title.find(sep, i);
      if (at != std::string::npos) j = std::min(j, at + 1);
    }
    parts.push_back(title.substr(i, j - i));
    i = j < title.size() ? j + 1 : j;  // the blank after the separator
  }
  // Fills lines greedily at each size from 20 down to 13 and stops at the first size that needs no
  // more than two. An empty title has no parts and ends at once with no lines.
  for (double size = kTitleLargest;; size -= 1) {
    const Font f{size, true};
    std::vector<std::string> lines;
    for (const std::string& w : parts) {
      if (!lines.empty() && text_width(cr, f, lines.back() + " " + w) <= width)
        lines.back() += " " + w;
      else
        lines.push_back(w);
    }
    if (lines.size() <= 2 || size <= kTitleSmallest) {
      // Still too long at the smallest size: the rest is joined to the second line, where fit_text
      // cuts it with an ellipsis.
      if (lines.size() > 2) {
        for (std::size_t i = 2; i < lines.size(); ++i) lines[1] += " " + lines[i];
        lines.resize(2);
      }
      for (std::string& l : lines) l = fit_text(cr, f, l, width);
      out.title_size = size;
      out.title_lines = std::move(lines);
      return;
    }
  }
}

struct YAxis {
  double lo, hi, step;
};

YAxis value_axis(double lo, double hi, bool has_values) {
  if (!has_values) return {0, 10, 2};
  // Flat data has no height to scale by and would make the step zero. For a constant 5 the range
  // becomes 4 to 6, with padding 3.92 to 6.08; the step is then 0.5 and the axis runs from 3.5 to
  // 6.5.
  if (hi - lo <= std::max(std::fabs(lo), std::fabs(hi)) * 1e-9 + 1e-30) {
    const double mid = (lo + hi) / 2, half = std::max(1.0, std::fabs(mid) * 1e-3);
    lo = mid - half;
    hi = mid + half;
  }
  const double pad = 0.04 * (hi - lo);
  lo -= pad;
  hi += pad;
  const double step = nice_step((hi - lo) / 8);
  // Both ends are rounded outwards to multiples of the step, so the frame coincides with ticks,
  // and make_layout can add whole steps without shifting the grid.
  return {std::floor(lo / step) * step, std::ceil(hi / step) * step, step};
}

// The order matters: the title sets the top margin, the legend entries set the size of the box,
// the box decides the final axis and right edge, and only then can the frequency labels be fitted
// to the width that is left.
Layout make_layout(cairo_t* cr, const Figure& figure) {
  Layout out;
  wrap_title(cr, figure.title, out);

  // The ranges start inverted, so with no point at all x_lo stays above x_hi, which is what the
  // test after the loop looks for.
  double x_lo = std::numeric_limits<double>::infinity(), x_hi = -x_lo, y_lo = x_lo, y_hi = -x_lo;
  for_each_curve(figure, [&](const Curve& c) {
    for (const Curve::Point& p : c.points()) {
      // The frequency range counts points whose y is a gap, so a sweep with missing values at its
      // ends still shows its full span.
      if (!(std::isfinite(p.x) && p.x > 0)) continue;
      x_lo = std::min<double>(x_lo, p.x);
      x_hi = std::max<double>(x_hi, p.x);
      if (!std::isfinite(p.y)) continue;
      out.has_values = true;
      y_lo = std::min<double>(y_lo, p.y);
      y_hi = std::max<double>(y_hi, p.y);
    }
  });
  bool label_ends = true;
  if (!(x_lo <= x_hi)) {
    x_lo = 10;
    x_hi = 1000;
    label_ends = false;
  } else if (x_hi / x_lo < 1.0001) {
    // A single frequency would make px() divide by zero. It is given one decade centred on it, so
    // 100 is shown from about 31.6 to 316; these ends are not sweep limits and are not labelled.
    const double mid = std::sqrt(x_lo * x_hi), half = std::sqrt(10.0);
    x_lo = mid / half;
    x_hi = mid * half;
    label_ends = false;
  }

  for (const Series& s : figure.series)
    if (!s.label.empty() && any_usable(s.curve)) out.legend.push_back({s.label, s.style, s.rgb, false});
  for_each_band(figure, [&](const Band& band) {
    if (band.label.empty()) return;
    const auto& u = band.upper.points();
    const auto& l = band.lower.points();
    bool drawn = false;
    // The legend names a band only if at least one index has both edges usable, the same condition
    // for_each_band_run sets.
    for (std::size_t i = 0; i < std::min(u.size(), l.size()); ++i) drawn = drawn || (usable(u[i]) && usable(l[i]));
    if (drawn) out.legend.push_back({band.label, Series::Style::Solid, band.rgb, true});
  });

  const double top =
      out.title_lines.empty() ? 24 : kPad + static_cast<double>(out.title_lines.size()) * out.title_size * kTitleLine + 12;
  const double bottom = kHeight - (kPad + kAxisFont.size * 1.3 + 10 + kTickFont.size + 10);
  const double right = kWidth - 36;
  const YAxis base = value_axis(y_lo, y_hi, out.has_values);

  // The left margin follows the widest y label, so a changed y axis can move the plot's edge. Each
  // axis tried therefore needs a map of its own.
  auto map_for = [&](const YAxis& y, double right_edge) {
    PixelMap m{};
    m.x_min = x_lo;
    m.x_max = x_hi;
    m.y_min = y.lo;
    m.y_max = y.hi;
    m.y_ticks = linear_ticks(y.lo, y.hi, y.step);
    double widest = 0;
    for (const Tick& t : m.y_ticks) widest = std::max(widest, text_width(cr, kTickFont, t.label));
    m.left = std::ceil(kPad + kAxisFont.size * 1.3 + 10 + widest + kTickLength + 4);
    m.right = right_edge;
    m.top = top;
    m.bottom = bottom;
    return m;
  };

  double label_width = 0;
  for (Entry& e : out.legend) {
    // Long labels are shortened before the box is measured, so the box width is bounded too.
    // captions() reports these shortened texts.
    e.label = fit_text(cr, kLegendFont, e.label, 0.45 * (right - 200));
    label_width = std::max(label_width, text_width(cr, kLegendFont, e.label));
  }
  const double box_w = std::ceil(12 + kLegendSwatch + 8 + label_width + 12);
  const double box_h = std::ceil(8 + static_cast<double>(out.legend.size()) * kLegendRow + 6);

  auto corners = [&](const PixelMap& m) {
    const double l = m.left + kLegendInset, r = m.right - kLegendInset - box_w;
    const double t = m.top + kLegendInset, b = m.bottom - kLegendInset - box_h;
    // In order of preference when they hide equally little.
    return std::array<Rect, 4>{Rect{r, t, r + box_w, t + box_h}, Rect{l, t, l + box_w, t + box_h},
                               Rect{r, b, r + box_w, b + box_h}, Rect{l, b, l + box_w, b + box_h}};
  };

  // Where every corner would hide data, room is made above or below the
  // data, a tick step at a time.
  YAxis best_axis = base;
  double best_right = right;
  // Top right is the default, and it stays when there are no values to avoid.
  Rect best_box = corners(map_for(base, right))[0];
  if (!out.legend.empty() && out.has_values) {
    double best = std::numeric_limits<double>::infinity();
    // Tries 0 to 3 extra steps and stops once a place hides nothing at no cost. Without extra
    // steps both sides give the same axis, so one pass is enough there.
    for (int extra = 0; extra <= 3 && best > 0; ++extra) {
      for (int side = 0; side < (extra ? 2 : 1); ++side) {
        YAxis y = base;
        (side ? y.lo : y.hi) += (side ? -1 : 1) * extra * y.step;
        const PixelMap m = map_for(y, right);
        for (const Rect& r : corners(m)) {
          // Each added step costs 40, so a corner that hides 25 pixels of a curve is kept over a
          // clear one that needs a step of room. The strict comparison below leaves ties to the
          // earlier corner and the smaller change.
          const double score = covered(figure, m, r) + 40 * extra;
          if (score < best) {
            best = score;
            best_axis = y;
            best_box = r;
          }
        }
      }
    }
    // A legend that hides data wherever it goes inside (many groups' curves
    // across the whole range) stands beside the plot, which narrows for it.
    const double beside = right - box_w - kLegendInset, left = map_for(base, right).left;
    // The legend moves out only if more than half of the plot's width remains. The axis then goes
    // back to `base`, as no room has to be made inside.
    if (best > kBesideCost && beside - left > 0.5 * (right - left)) {
      best_axis = base;
      best_right = beside;
      const PixelMap m = map_for(base, beside);
      best_box = Rect{right - box_w, m.top, right, m.top + box_h};
    }
  }
  out.map = map_for(best_axis, best_right);
  out.legend_box = best_box;
  out.map.x_ticks = frequency_ticks(cr, out.map, label_ends);
  out.x_minor = frequency_minor(out.map, out.map.x_ticks);

  std::size_t markers = 0;
  for (const Series& s : figure.series)
    if (is_marker(s.style))
      for (const Curve::Point& p : s.curve.points()) markers += usable(p);
  // Each marker is reckoned at 2 * 4.5 * 1.4 = 12.6 pixels, over all marker series together. In a
  // plot 800 wide, 63 markers still count as uncrowded; 200 need 2520 pixels and shrink to
  // sqrt(800 / 2520), about 0.56 of full size.
  const double footprint = static_cast<double>(markers) * 2 * kMarkerRadius * 1.4;
  const double width = out.map.right - out.map.left;
  if (footprint > width) {
    out.markers.crowded = true;
    out.markers.scale = std::max(kSmallestMarker, std::sqrt(width / footprint));
  }
  return out;
}

// A scratch context for measuring text, the same for every output format.
struct Measure {
  // Declared before `cr`, because members are initialised in order of declaration and the context
  // is created on this surface.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
  cairo_t* cr = cairo_create(surface);
  Measure() { set_font_options(cr); }
  ~Measure() {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
  // The destructor releases both handles, so a copy would release them a second time.
  Measure(const Measure&) = delete;
  Measure& operator=(const Measure&) = delete;
};

Layout layout_of(const Figure& figure) {
  Measure m;
  Layout l = make_layout(m.cr, figure);
  // Cairo keeps the first error in the context and turns later calls into no-ops, so one check
  // after all the measuring is enough.
  if (cairo_status(m.cr) != CAIRO_STATUS_SUCCESS)
    throw std::runtime_error(std::string("plot: ") + cairo_status_to_string(cairo_status(m.cr)));
  return l;
}

// ---------------------------------------------------------------- drawing

void show_text(cairo_t* cr, Font f, const std::string& s, double x, double y, double align) {
  use_font(cr, f);
  cairo_text_extents_t e;
  cairo_text_extents(cr, s.c_str(), &e);
  // `align` is the share of the text's advance that lies left of x: 0 starts at x, 0.5 centres on
  // it, 1 ends there.
  cairo_move_to(cr, x - align * e.x_advance, y);
  cairo_show_text(cr, s.c_str());
}

// Crisp one-pixel lines sit on pixel centres.
double crisp(double v) { return std::floor(v) + 0.5; }

void draw_axes(cairo_t* cr, const Layout& l) {
  const PixelMap& m = l.map;
  cairo_set_line_width(cr, 1);
  set_colour(cr, kMinorGrid);
  for (double v : l.x_minor) {
    cairo_move_to(cr, crisp(m.px(v)), m.top);
    cairo_line_to(cr, crisp(m.px(v)), m.bottom);
  }
  // A stroke paints the whole path in one colour, so the faint lines are stroked before the
  // labelled ones are added, which then lie on top.
  cairo_stroke(cr);
  set_colour(cr, kGrid);
  for (const Tick& t : m.x_ticks) {
    cairo_move_to(cr, crisp(m.px(t.value)), m.top);
    cairo_line_to(cr, crisp(m.px(t.value)), m.bottom);
  }
  for (const Tick& t : m.y_ticks) {
    cairo_move_to(cr, m.left, crisp(m.py(t.value)));
    cairo_line_to(cr, m.right, crisp(m.py(t.value)));
  }
  cairo_stroke(cr);
}

void draw_frame(cairo_t* cr, const Figure& figure, const Layout& l) {
  const PixelMap& m = l.map;
  cairo_set_line_width(cr, 1);
  set_colour(cr, kFrame);
  // The size is the difference of the floored edges, so the far sides also fall on pixel centres,
  // at crisp(m.right) and crisp(m.bottom).
  cairo_rectangle(cr, crisp(m.left), crisp(m.top), std::floor(m.right) - std::floor(m.left),
                  std::floor(m.bottom) - std::floor(m.top));
  for (const Tick& t : m.x_ticks) {
    cairo_move_to(cr, crisp(m.px(t.value)), crisp(m.bottom));
    cairo_rel_line_to(cr, 0, kTickLength);
  }
  for (const Tick& t : m.y_ticks) {
    cairo_move_to(cr, crisp(m.left), crisp(m.py(t.value)));
    cairo_rel_line_to(cr, -kTickLength, 0);
  }
  cairo_stroke(cr);

  set_colour(cr, kInk);
  const double x_labels = m.bottom + kTickLength + 6 + kTickFont.size * 0.75;
  for (const Tick& t : m.x_ticks) show_text(cr, kTickFont, t.label, m.px(t.value), x_labels, 0.5);
  for (const Tick& t : m.y_ticks)
    show_text(cr, kTickFont, t.label, m.left - kTickLength - 4, baseline(kTickFont, m.py(t.value)), 1);

  show_text(cr, kAxisFont, figure.x_title, (m.left + m.right) / 2, kHeight - kPad - 4, 0.5);
  // Moves the origin to the middle of the left margin and turns it by 90 degrees, so that the
  // title reads upwards. The restore keeps the rotation away from the chart title below.
  cairo_save(cr);
  cairo_translate(cr, kPad + kAxisFont.size, (m.top + m.bottom) / 2);
  cairo_rotate(cr, -M_PI / 2);
  show_text(cr, kAxisFont, figure.y_title, 0, 0, 0.5);
  cairo_restore(cr);

  const Font title{l.title_size, true};
  for (std::size_t i = 0; i < l.title_lines.size(); ++i)
    show_text(cr, title, l.title_lines[i], kWidth / 2,
              kPad + title.size * (0.95 + static_cast<double>(i) * kTitleLine), 0.5);
}

void marker(cairo_t* cr, Pixel p, unsigned rgb, Series::Style style, MarkerLook look = {}) {
  // Without a new sub-path cairo_arc would join the circle to the current point, if there is one,
  // with a line.
  cairo_new_sub_path(cr);
  if (style == Series::Style::Alerts) {
    // Diamonds stop shrinking at 0.6 of their size where round markers go down to 0.45, so failing
    // points stay easier to see in dense data.
    const double r = kMarkerRadius * 1.4 * (look.crowded ? std::max(kSmallestAlert, look.scale) : 1);
    cairo_move_to(cr, p.x, p.y - r);
    cairo_line_to(cr, p.x + r, p.y);
    cairo_line_to(cr, p.x, p.y + r);
    cairo_line_to(cr, p.x - r, p.y);
    cairo_close_path(cr);
  } else {
    cairo_arc(cr, p.x, p.y, kMarkerRadius * (look.crowded ? look.scale : 1), 0, 2 * M_PI);
  }
  if (!look.crowded) {
    set_colour(cr, rgb);
    // Keeps the path, as the white rim is stroked along the same outline.
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
  } else if (style == Series::Style::Alerts) {
    set_colour(cr, rgb);
    cairo_fill(cr);
  } else {
    set_colour(cr, rgb, kCrowdedAlpha);
    cairo_fill(cr);
  }
}

void line_style(cairo_t* cr, Series::Style style) {
  cairo_set_line_width(cr, kLineWidth);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  const double dash[] = {9, 5};
  // A count of 0 switches dashing off, which makes the line solid even if an earlier stroke was
  // dashed.
  cairo_set_dash(cr, dash, style == Series::Style::Dashed ? 2 : 0, 0);
}

void draw_series(cairo_t* cr, const Series& s, const PixelMap& m, MarkerLook look = {}) {
  for_each_run(s.curve, m, [&](const std::vector<Pixel>& run) {
    if (is_marker(s.style)) {
      for (const Pixel& p : run) marker(cr, p, s.rgb, s.style, look);
      return;
    }
    set_colour(cr, s.rgb);
    if (run.size() == 1) {  // a point between gaps: a dot, or it would not show
      cairo_arc(cr, run[0].x, run[0].y, 1.5 * kLineWidth, 0, 2 * M_PI);
      cairo_fill(cr);
      return;
    }
    line_style(cr, s.style);
    cairo_move_to(cr, run[0].x, run[0].y);
    for (std::size_t i = 1; i < run.size(); ++i) cairo_line_to(cr, run[i].x, run[i].y);
    cairo_stroke(cr);
    cairo_set_dash(cr, nullptr, 0, 0);
  });
}

void draw_band(cairo_t* cr, const Band& band, const PixelMap& m) {
  for_each_band_run(band, m, [&](const std::vector<Pixel>& up, const std::vector<Pixel>& low) {
    cairo_move_to(cr, up[0].x, up[0].y);
    for (std::size_t i = 1; i < up.size(); ++i) cairo_line_to(cr, up[i].x, up[i].y);
    // Returns along the lower edge from right to left, so that the two edges enclose the fill
    // instead of crossing.
    for (std::size_t i = low.size(); i-- > 0;) cairo_line_to(cr, low[i].x, low[i].y);
    cairo_close_path(cr);
    set_colour(cr, band.rgb, kBandAlpha);
    cairo_fill(cr);
    cairo_set_line_width(cr, 1);
    set_colour(cr, band.rgb, 0.5);
    // The edges are stroked as two open lines, so the band has no upright line where a run begins
    // or ends.
    for (const auto* edge : {&up, &low}) {
      cairo_move_to(cr, (*edge)[0].x, (*edge)[0].y);
      for (const Pixel& p : *edge) cairo_line_to(cr, p.x, p.y);
    }
    cairo_stroke(cr);
  });
}

void draw_bands(cairo_t* cr, const Figure& figure, const PixelMap& m) {
  // A clip can only be narrowed until the state is restored, so each layer sets its own between
  // save and restore.
  cairo_save(cr);
  cairo_rectangle(cr, m.left, m.top, m.right - m.left, m.bottom - m.top);
  cairo_clip(cr);
  for_each_band(figure, [&](const Band& band) { draw_band(cr, band, m); });
  cairo_restore(cr);
}

void draw_lines(cairo_t* cr, const Figure& figure, const PixelMap& m) {
  cairo_save(cr);
  cairo_rectangle(cr, m.left, m.top, m.right - m.left, m.bottom - m.top);
  cairo_clip(cr);
  for (const Series& s : figure.series)
    if (!is_marker(s.style)) draw_series(cr, s, m);
  cairo_restore(cr);
}

// Markers of one style, whole: a point at the first or last frequency sits
// on the frame's edge.
void draw_markers(cairo_t* cr, const Figure& figure, const Layout& l, Series::Style style) {
  const PixelMap& m = l.map;
  cairo_save(cr);
  // Half the diagonal of a full-size diamond, 6.3 pixels, and one more for the rim.
  const double r = kMarkerRadius * 1.4 + 1;
  cairo_rectangle(cr, m.left - r, m.top - r, m.right - m.left + 2 * r, m.bottom - m.top + 2 * r);
  cairo_clip(cr);
  for (const Series& s : figure.series)
    if (s.style == style) draw_series(cr, s, m, l.markers);
  cairo_restore(cr);
}

void draw_legend(cairo_t* cr, const Layout& l) {
  if (l.legend.empty()) return;
  const Rect& b = l.legend_box;
  cairo_rectangle(cr, crisp(b.x0), crisp(b.y0), std::floor(b.x1 - b.x0), std::floor(b.y1 - b.y0));
  cairo_set_source_rgba(cr, 1, 1, 1, 0.92);
  cairo_fill_preserve(cr);
  cairo_set_line_width(cr, 1);
  set_colour(cr, 0xb0b0b0);
  cairo_stroke(cr);
  for (std::size_t i = 0; i < l.legend.size(); ++i) {
    const Entry& e = l.legend[i];
    // The middle of row i: 19 pixels below the top of the box for the first entry, 22 more for
    // each that follows. make_layout sizes the box with the same 8 and kLegendRow, so these have
    // to change together.
    const double y = b.y0 + 8 + (static_cast<double>(i) + 0.5) * kLegendRow;
    const double x0 = b.x0 + 12, x1 = x0 + kLegendSwatch;
    if (e.band) {
      cairo_rectangle(cr, x0, y - 6, kLegendSwatch, 12);
      set_colour(cr, e.rgb, kBandAlpha);
      cairo_fill(cr);
      set_colour(cr, e.rgb, 0.5);
      cairo_set_line_width(cr, 1);
      cairo_move_to(cr, x0, crisp(y - 6));
      cairo_line_to(cr, x1, crisp(y - 6));
      cairo_move_to(cr, x0, crisp(y + 5));
      cairo_line_to(cr, x1, crisp(y + 5));
      cairo_stroke(cr);
    } else if (is_marker(e.style)) {
      // Drawn with the default look, so the legend shows markers at full size and colour even when
      // those in the plot are crowded.
      marker(cr, {(x0 + x1) / 2, y}, e.rgb, e.style);
    } else {
      set_colour(cr, e.rgb);
      line_style(cr, e.style);
      cairo_move_to(cr, x0, y);
      cairo_line_to(cr, x1, y);
      cairo_stroke(cr);
      // Nothing restores the state between rows, so a dash left on would carry over to the outline
      // of a band's swatch further down.
      cairo_set_dash(cr, nullptr, 0, 0);
    }
    set_colour(cr, kInk);
    show_text(cr, kLegendFont, e.label, x1 + 8, baseline(kLegendFont, y), 0);
  }
}

// Later layers cover earlier ones: grid, bands, lines, frame, markers, legend. Uncrowded markers
// come after the frame, so one on the first or last frequency is not crossed by it.
void draw(cairo_t* cr, const Figure& figure, const Layout& l) {
  set_font_options(cr);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  draw_axes(cr, l);
  draw_bands(cr, figure, l.map);
  if (l.markers.crowded) draw_markers(cr, figure, l, Series::Style::Markers);
  draw_lines(cr, figure, l.map);
  draw_frame(cr, figure, l);
  if (!l.markers.crowded) draw_markers(cr, figure, l, Series::Style::Markers);
  draw_markers(cr, figure, l, Series::Style::Alerts);
  draw_legend(cr, l);
  if (!l.has_values) {
    set_colour(cr, 0x777777);
    show_text(cr, kMessageFont, "no values to plot", (l.map.left + l.map.right) / 2,
              baseline(kMessageFont, (l.map.top + l.map.bottom) / 2), 0.5);
  }
}

// Cairo's write callback, called once for each piece of output; `closure` is the std::string that
// collects them.
cairo_status_t append(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDeleter {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};

// cairo numbers the SVG surfaces with a counter of the process; numbered from
// 1 by first use, the same figure gives the same file.
std::string fixed_surface_ids(const std::string& svg) {
  static constexpr std::string_view kName = "surface";
  std::vector<std::string> seen;
  std::string out;
  out.reserve(svg.size());
  std::size_t from = 0;
  for (std::size_t at = svg.find(kName); at != std::string::npos; at = svg.find(kName, at)) {
    std::size_t end = at + kName.size();
    while (end < svg.size() && svg[end] >= '0' && svg[end] <= '9') ++end;
    // A number counts as an id only directly after a quote or '#', as in id="surface12" or
    // "#surface12"; the word in other places is copied unchanged.
    const bool id = end > at + kName.size() && at > 0 && (svg[at - 1] == '"' || svg[at - 1] == '#');
    if (!id) {
      at = end;
      continue;
    }
    const std::string number = svg.substr(at + kName.size(), end - at - kName.size());
    // The position in `seen` gives the new number, so repeated ids stay linked: surface12,
    // surface15, surface12 become surface1, surface2, surface1.
    auto it = std::find(seen.begin(), seen.end(), number);
    if (it == seen.end()) it = seen.insert(seen.end(), number);
    out.append(svg, from, at - from);
    out += kName;
    out += std::to_string(it - seen.begin() + 1);
    // Text is copied lazily: `from` marks what has not been written yet, and the next id or the
    // final append takes it from there.
    from = at = end;
  }
  out.append(svg, from, std::string::npos);
  return out;
}

void check(cairo_status_t status) {
  if (status != CAIRO_STATUS_SUCCESS) throw std::runtime_error(std::string("plot: ") + cairo_status_to_string(status));
}

}  // namespace

// Runs the full layout, including the choice of legend place, because that can change the y range
// and the right edge.
PixelMap pixel_map(const Figure& figure) { return layout_of(figure).map; }

Captions captions(const Figure& figure) {
  const Layout l = layout_of(figure);
  Captions c{l.title_lines, {}};
  for (const Entry& e : l.legend) c.legend.push_back(e.label);
  return c;
}

// Draws on a context that the caller owns, in units of kPlotWidth by kPlotHeight. An error the
// context already carried is thrown here as well.
void draw_figure(cairo_t* cr, const Figure& figure) {
  draw(cr, figure, layout_of(figure));
  check(cairo_status(cr));
}

std::string render(const Figure& figure, PlotFormat format) {
  // Declared before the surface and so destroyed after it: an SVG surface may still write to
  // `bytes` while it is being closed, also when an exception unwinds.
  std::string bytes;
  std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface(
      format == PlotFormat::Png ? cairo_image_surface_create(CAIRO_FORMAT_RGB24, kPlotWidth, kPlotHeight)
                                : cairo_svg_surface_create_for_stream(append, &bytes, kWidth, kHeight));
  // Cairo returns an error object instead of null when creation fails, so the status has to be
  // asked for.
  check(cairo_surface_status(surface.get()));
  if (format == PlotFormat::Svg) cairo_svg_surface_set_document_unit(surface.get(), CAIRO_SVG_UNIT_USER);
  {
    // The context ends with this block, so its hold on the surface is gone before the output is
    // written.
    std::unique_ptr<cairo_t, ContextDeleter> cr(cairo_create(surface.get()));
    draw_figure(cr.get(), figure);
    check(cairo_status(cr.get()));
  }
  if (format == PlotFormat::Png) {
    check(cairo_surface_write_to_png_stream(surface.get(), append, &bytes));
  } else {
    // Finishing writes the rest of the SVG into `bytes`. It has to come before the ids are
    // renumbered, and errors from writing show only in the status after it.
    cairo_surface_finish(surface.get());
    check(cairo_surface_status(surface.get()));
    bytes = fixed_surface_ids(bytes);
  }
  return bytes;
}

}  // namespace sweep
