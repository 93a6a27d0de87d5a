// Plots of a sweep against frequency, drawn with cairo: PNG or SVG.
#pragma once

#include <cairo.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sweep {

// A curve that keeps its memory bounded: beyond `cap` points it keeps every
// second one (and then only every second point added), so a long sweep
// still draws its shape.  The latest point added is kept as well (one point
// beyond the cap at most), so the curve reaches the end of the sweep.  A gap
// is never thinned away: a kept point stands for the points up to the next
// kept one, and is a gap when any of them is.
class Curve {
 public:
  explicit Curve(std::size_t cap = 4000);  // a cap below 2 counts as 2
  void add(double x, double y);  // y not finite (NaN): a gap in a line
  struct Point { float x, y; };
  const std::vector<Point>& points() const { return points_; }

 private:
  std::size_t cap_;
  std::size_t stride_ = 1, seen_ = 0;
  bool tail_ = false;  // the last point is the latest added, off the stride
  std::vector<Point> points_;
};

enum class PlotFormat { Png, Svg };
// By the path's extension (".png", ".svg", any case); empty when neither.
std::optional<PlotFormat> plot_format(std::string_view path);

struct Series {
  // Markers: round dots; Alerts: diamonds, for points that fail a check.
  enum class Style { Solid, Dashed, Markers, Alerts };
  std::string label;  // in the legend
  Style style = Style::Solid;
  unsigned rgb = 0x000000;
  Curve curve;
};

// The band between two curves, filled translucently (e.g. +-4 dB around the
// classical NSA).
struct Band {
  std::string label;
  unsigned rgb = 0x000000;
  Curve lower, upper;  // same x values
};

struct Figure {
  std::string title;                 // states the geometry; wrapped only after "; " or ", "
  std::string x_title = "Frequency (MHz)";
  std::string y_title;               // with the unit, e.g. "NSA (dB)"
  std::vector<Series> series;
  std::optional<Band> band;
  std::vector<Band> more_bands;      // drawn and listed after `band` (one per curve, say)
};

inline constexpr int kPlotWidth = 1200;   // pixels (PNG), user units (SVG)
inline constexpr int kPlotHeight = 800;

// Renders the figure on a logarithmic frequency axis with labelled ticks, a
// grid, the axis titles, a legend of what is drawn (a series or band without
// a single point is left out) and the title.  Markers are drawn last, whole,
// over the frame.  Points with x <= 0 are
// left out.  A figure without a finite value still gets its axes and says
// so.  Returns the file's bytes, the same bytes for the same figure; throws
// std::runtime_error when cairo fails.
std::string render(const Figure& figure, PlotFormat format);
// The same drawing onto any cairo context: the picture fills the
// kPlotWidth x kPlotHeight box of user units at the origin (the caller
// scales it onto a page and clips there).
void draw_figure(cairo_t* cr, const Figure& figure);

// Where a data point lands in the picture (pixels from the top left), for
// the tests: the same mapping and ticks render() uses for `figure`.
struct PixelMap {
  double x_min, x_max, y_min, y_max;  // data range of the axes
  double left, right, top, bottom;    // plot area in pixels
  double px(double x) const;
  double py(double y) const;
  struct Tick {
    double value;
    std::string label;
  };
  std::vector<Tick> x_ticks, y_ticks;  // labelled, in increasing order
};
PixelMap pixel_map(const Figure& figure);

// The title's lines and the legend's labels as render() draws them, for the
// tests.
struct Captions {
  std::vector<std::string> title_lines, legend;
};
Captions captions(const Figure& figure);

}  // namespace sweep
