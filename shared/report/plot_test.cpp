/*
 * Checks curve thinning, the choice of format, the drawn picture and the axis ticks through the
 * public functions of plot.h. The drawing tests build a figure from small helpers, render it to
 * PNG bytes, decode those with cairo and sample pixels where pixel_map() says the data lies. The
 * map and the picture must come from the same, finished figure: labels and the number of series
 * can move the plot area, so a map taken before such a change would point at the wrong pixels.
 * Colours are judged by thresholds, not exact values, because edges are blended with the
 * background.
 */
#include "plot.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using sweep::Band;
using sweep::Curve;
using sweep::Figure;
using sweep::PixelMap;
using sweep::PlotFormat;
using sweep::Series;

// As a y value this marks a gap in a curve; it stays NaN when Curve narrows it to float.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr unsigned kRed = 0xcc0000;

struct Rgb {
  int r, g, b;
};

// A PNG read back through cairo.
class Picture {
 public:
  // The reader callback runs inside this constructor and uses bytes_ and pos_, which are
  // initialised before the body starts. On bad data cairo returns an error surface instead of
  // null, so ok() can query it and the destructor can still destroy it.
  explicit Picture(const std::string& png) : bytes_(png) {
    surface_ = cairo_image_surface_create_from_png_stream(&Picture::read, this);
  }
  ~Picture() { cairo_surface_destroy(surface_); }
  // The object owns its surface; a copy would destroy the same surface a second time.
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;

  bool ok() const { return cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS; }
  int width() const { return cairo_image_surface_get_width(surface_); }
  int height() const { return cairo_image_surface_get_height(surface_); }
  // Takes picture coordinates from the top left, as PixelMap gives them, and reads the pixel that
  // contains the point: x = 100.7 reads column 100. There is no range check, and an error surface
  // has no pixels, so check ok() first and keep the point inside the picture.
  Rgb at(double x, double y) const {
    const int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
    // The stride is in bytes and may include padding, so it can't be replaced by 4 * width.
    const unsigned char* row = cairo_image_surface_get_data(surface_) + iy * cairo_image_surface_get_stride(surface_);
    std::uint32_t v;
    // Copying the four bytes avoids reading them through a pointer of another type. cairo keeps a
    // pixel as a native 32-bit word with red in bits 16 to 23, so the shifts work in either byte
    // order: 0xffcc0000 gives 204, 0, 0.
    std::memcpy(&v, row + 4 * ix, 4);
    return {static_cast<int>((v >> 16) & 0xff), static_cast<int>((v >> 8) & 0xff), static_cast<int>(v & 0xff)};
  }

 private:
  // Static so that it fits cairo's C callback type; the object comes back through `closure`. A
  // request is met in full or refused, so truncated data ends in a failed ok(). pos_ never passes
  // the size, which keeps the unsigned subtraction from wrapping.
  static cairo_status_t read(void* closure, unsigned char* data, unsigned int length) {
    auto* self = static_cast<Picture*>(closure);
    if (self->bytes_.size() - self->pos_ < length) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, self->bytes_.data() + self->pos_, length);
    self->pos_ += length;
    return CAIRO_STATUS_SUCCESS;
  }
  // A copy of its own, so a test can pass the temporary string that render() returns.
  std::string bytes_;
  std::size_t pos_ = 0;
  cairo_surface_t* surface_;
};

// Tolerates some blending at a line's edge: kRed covering a share a of a white pixel leaves green
// at 255 * (1 - a), which is below 90 once a exceeds about 0.65.
bool is_red(Rgb c) { return c.r > 170 && c.g < 90 && c.b < 90; }
// Accepts grid lines as well as plain background, so "off the curve" checks need not avoid the
// grid.
bool is_light(Rgb c) { return c.r > 200 && c.g > 200 && c.b > 200; }

Series series(Series::Style style, unsigned rgb = kRed, std::string label = "series") {
  Series s;
  s.label = std::move(label);
  s.style = style;
  s.rgb = rgb;
  return s;
}

// A straight line on the log axis from (lo, y_lo) to (hi, y_hi), `n` points.
Series log_line(double lo, double hi, double y_lo, double y_hi, int n = 200,
                Series::Style style = Series::Style::Solid) {
  // x grows geometrically and y linearly in t, which is a straight line once x is on a log axis:
  // from 10 to 1000, t = 0.5 gives x = 100 and the mean of the two y values. Both ends are
  // included, so n must be at least 2 or the division by n - 1 fails.
  Series s = series(style);
  for (int i = 0; i < n; ++i) {
    const double t = i / double(n - 1);
    s.curve.add(lo * std::pow(hi / lo, t), y_lo + t * (y_hi - y_lo));
  }
  return s;
}

Figure figure_of(std::vector<Series> s) {
  Figure f;
  f.title = "test figure";
  f.y_title = "NSA (dB)";
  f.series = std::move(s);
  return f;
}

// The extension has to end the last path component and follow a name: a dot in a directory
// ("plots.png/nsa") doesn't count, nor does a bare ".png".
TEST(PlotFormat, ByExtension) {
  struct Case {
    const char* path;
    std::optional<PlotFormat> format;
  };
  const Case cases[] = {
      {"out/nsa.png", PlotFormat::Png}, {"NSA.PNG", PlotFormat::Png},   {"a.b/plot.Svg", PlotFormat::Svg},
      {"nsa.csv", std::nullopt},        {"png", std::nullopt},          {"plots.png/nsa", std::nullopt},
      {"nsa.png.bak", std::nullopt},    {".png", std::nullopt},         {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(sweep::plot_format(c.path), c.format) << c.path;
}

TEST(Curve, StaysUnderItsCapAndKeepsTheEnds) {
  constexpr std::size_t kCap = 100;
  // The lengths lie just below, at and just above the cap, then far enough beyond it to force
  // repeated thinning.
  for (int n : {1, 99, 100, 101, 257, 10000, 100001}) {
    Curve c(kCap);
    for (int i = 0; i < n; ++i) c.add(i, 0.5 * i);
    const auto& p = c.points();
    ASSERT_FALSE(p.empty());
    // One more than the cap, for the latest point when it falls off the stride.
    EXPECT_LE(p.size(), kCap + 1) << n;
    // Capacity is checked too, since the bound is meant for the memory held and not just for the
    // number of points.
    EXPECT_LE(p.capacity(), kCap + 1) << n;
    // Dropping every second point leaves about half the cap, hence the floor of 50 for long
    // inputs.
    EXPECT_GE(p.size(), std::min<std::size_t>(n, kCap / 2)) << n;  // thinned, not emptied
    EXPECT_EQ(p.front().x, 0) << n;
    EXPECT_EQ(p.back().x, n - 1) << n;
    // The comparison can be exact: these values are multiples of 0.5 small enough for a float to
    // hold without rounding.
    EXPECT_EQ(p.back().y, 0.5f * static_cast<float>(n - 1)) << n;
    // Strict order also shows that the latest point isn't stored twice when it falls on the
    // stride.
    for (std::size_t i = 1; i < p.size(); ++i) ASSERT_LT(p[i - 1].x, p[i].x) << n;
    // Evenly thinned: every step between kept points is the stride, but the last one.
    if (p.size() > 2) {
      const float stride = p[1].x - p[0].x;
      for (std::size_t i = 2; i + 1 < p.size(); ++i) ASSERT_EQ(p[i].x - p[i - 1].x, stride) << n;
    }
  }
}

TEST(Curve, AGapSurvivesThinning) {
  // One missing value among many, at odd and even positions, before and after thinning.
  for (int gap : {3, 500, 501, 997}) {
    Curve c(16);
    for (int i = 0; i < 1000; ++i) c.add(i, i == gap ? kNaN : 1.0);
    const auto& p = c.points();
    bool bridged = true;
    for (std::size_t i = 0; i < p.size(); ++i) {
      // A kept point stands for the x values up to the next kept one; the last has no successor,
      // so its range is left open with a large number. If 448 and 512 were neighbours, the gap at
      // 501 would belong to 448, and that point would have to be NaN.
      const double next = i + 1 < p.size() ? p[i + 1].x : 1e9;
      if (!std::isfinite(p[i].y) && p[i].x <= static_cast<float>(gap) && next > gap) bridged = false;
    }
    EXPECT_FALSE(bridged) << "gap at " << gap;
  }
}

TEST(Render, PngAndSvgHaveTheSizeAndAreRepeatable) {
  Figure f = figure_of({log_line(30, 1000, 30, 0)});
  f.title = "NSA, horizontal, 10 m";
  const std::string png = sweep::render(f, PlotFormat::Png);
  ASSERT_GE(png.size(), 8u);
  EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  const Picture pic(png);
  ASSERT_TRUE(pic.ok());
  EXPECT_EQ(pic.width(), sweep::kPlotWidth);
  EXPECT_EQ(pic.height(), sweep::kPlotHeight);

  const std::string svg = sweep::render(f, PlotFormat::Svg);
  EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
  // Only the opening tag is searched, so a width or height on an inner element can't satisfy the
  // check.
  const std::size_t open = svg.find("<svg ");
  ASSERT_NE(open, std::string::npos);
  const std::string tag = svg.substr(open, svg.find('>', open) - open);
  EXPECT_NE(tag.find("width=\"1200\""), std::string::npos) << tag;
  EXPECT_NE(tag.find("height=\"800\""), std::string::npos) << tag;
  EXPECT_NE(svg.find("</svg>"), std::string::npos);

  // Compared inside EXPECT_TRUE so that a mismatch doesn't print two whole files.
  EXPECT_TRUE(sweep::render(f, PlotFormat::Png) == png);
  EXPECT_TRUE(sweep::render(f, PlotFormat::Svg) == svg);
}

TEST(Render, CurvesAreWhereTheNumbersSay) {
  const Series s = log_line(10, 1000, 5, 25);
  const Figure f = figure_of({s});
  const PixelMap m = sweep::pixel_map(f);
  const Picture pic(sweep::render(f, PlotFormat::Png));
  ASSERT_TRUE(pic.ok());
  for (const Curve::Point& p : s.curve.points()) {
    const double x = m.px(p.x), y = m.py(p.y);
    if (x < m.left + 2 || x > m.right - 2) continue;  // under the frame
    ASSERT_TRUE(is_red(pic.at(x, y))) << "at " << p.x << " MHz";
    // Far above and below the line: background or grid.
    const double up = y - 60 > m.top + 2 ? y - 60 : y + 60;
    ASSERT_TRUE(is_light(pic.at(x, up))) << "off the curve at " << p.x << " MHz";
  }
}

TEST(Render, FrequencyAxisIsLogarithmic) {
  const Figure f = figure_of({log_line(10, 1000, 1, 1, 50)});
  const PixelMap m = sweep::pixel_map(f);
  EXPECT_NEAR(m.px(10), m.left, 1e-9);
  EXPECT_NEAR(m.px(1000), m.right, 1e-9);
  // 100 is the geometric mean of 10 and 1000, so it falls in the middle of a log axis; on a linear
  // one it would be near the left edge.
  EXPECT_NEAR(m.px(100), (m.left + m.right) / 2, 1e-9);
  // The grid line of 100 MHz is drawn there.
  const Picture pic(sweep::render(f, PlotFormat::Png));
  const double y = m.top + 0.3 * (m.bottom - m.top);
  // The grid line has to be light yet darker than the background four pixels away, so both samples
  // are needed to tell it from plain white.
  const Rgb grid = pic.at(m.px(100), y), beside = pic.at(m.px(100) + 4, y);
  EXPECT_TRUE(is_light(grid));
  EXPECT_LT(grid.g, 245);
  EXPECT_GT(beside.g, 250);
}

TEST(Render, LineStyles) {
  struct Case {
    Series::Style style;
    double least, most;  // share of the curve's row in its colour
  };
  const Case cases[] = {
      {Series::Style::Solid, 0.97, 1.0},
      {Series::Style::Dashed, 0.45, 0.8},
      {Series::Style::Markers, 0.02, 0.3},
  };
  for (const Case& c : cases) {
    // Markers get 12 points instead of 200, because closely packed dots would merge and look like
    // a solid line.
    const Series s = log_line(10, 1000, 5, 5, c.style == Series::Style::Markers ? 12 : 200, c.style);
    const Figure f = figure_of({s});
    const PixelMap m = sweep::pixel_map(f);
    const Picture pic(sweep::render(f, PlotFormat::Png));
    int red = 0, all = 0;
    // Walks the curve's row in steps of one pixel; the value is constant, so one y serves
    // throughout. With 1000 samples, a dashed line must show between 450 and 800 red ones.
    for (double x = m.px(10) + 1; x < m.px(1000) - 1; ++x, ++all) red += is_red(pic.at(x, m.py(5)));
    EXPECT_GE(red, c.least * all) << static_cast<int>(c.style);
    EXPECT_LE(red, c.most * all) << static_cast<int>(c.style);
  }
}

TEST(Render, GapsBreakTheLine) {
  Series s = series(Series::Style::Solid);
  for (int f = 10; f <= 1000; f += 10) s.curve.add(f, f >= 300 && f <= 600 && f != 450 ? kNaN : 2.0);
  const Figure fig = figure_of({s});
  const PixelMap m = sweep::pixel_map(fig);
  const Picture pic(sweep::render(fig, PlotFormat::Png));
  const double y = m.py(2);
  // The pixel midway between 100 and 200 MHz is at about 141 MHz on the log axis, between the data
  // points at 140 and 150, so this tests the joining line and not a point.
  EXPECT_TRUE(is_red(pic.at((m.px(100) + m.px(200)) / 2, y)));
  EXPECT_TRUE(is_red(pic.at((m.px(700) + m.px(800)) / 2, y)));
  for (double f : {300.0, 350.0, 400.0, 500.0, 550.0, 600.0}) EXPECT_TRUE(is_light(pic.at(m.px(f), y))) << f;
  EXPECT_TRUE(is_red(pic.at(m.px(450), y)));  // alone between gaps: still drawn
}

TEST(Render, BandIsTranslucentBetweenItsEdges) {
  Figure f = figure_of({log_line(30, 1000, 20, -10)});
  Band b;
  b.label = "classical \u00b1 4.00 dB";
  b.rgb = 0x0000cc;
  // The edges reuse the x values of the curve, as Band requires. 200 points are well under the
  // default cap, so none has been thinned away and index 100 is near the middle.
  for (const Curve::Point& p : f.series[0].curve.points()) {
    b.lower.add(p.x, p.y - 4);
    b.upper.add(p.x, p.y + 4);
  }
  f.band = b;
  const PixelMap m = sweep::pixel_map(f);
  const Picture pic(sweep::render(f, PlotFormat::Png));
  const Curve::Point mid = f.series[0].curve.points()[100];
  // Here x is in pixels but y stays in dB, so that offsets can be added before mapping: y + 2 lies
  // between the curve and the upper edge at y + 4, y + 8 lies above the band.
  const double x = m.px(mid.x), y = mid.y;
  const Rgb inside = pic.at(x, m.py(y + 2)), outside = pic.at(x, m.py(y + 8));
  // On white, an opacity a of this blue gives red 255 * (1 - a) and blue 255 - 51 * a. The limits
  // therefore admit opacities from about 0.1 to 0.41: visible, but not hiding what is beneath.
  EXPECT_TRUE(inside.r > 150 && inside.r < 235 && inside.b > inside.r + 20) << inside.r << " " << inside.b;
  EXPECT_TRUE(is_light(outside) && outside.b - outside.r < 10);
}

TEST(Render, LegendLeavesTheDataVisible) {
  // Each line runs into two corners of the plot area, close to the frame;
  // crossed, they take all four and the legend needs room above or below.
  const Series falling = log_line(30, 1000, 9.6, 0.4), rising = log_line(30, 1000, 0.4, 9.6);
  for (const std::vector<Series>& lines : {std::vector{falling}, std::vector{rising}, std::vector{falling, rising}}) {
    Figure f = figure_of(lines);
    // The long label makes the legend wide, so it is harder to place clear of the lines. It is set
    // before the map is taken because it can affect the layout.
    f.series[0].label = "model NSA (coupled dipoles), a long label";
    const PixelMap m = sweep::pixel_map(f);
    const Picture pic(sweep::render(f, PlotFormat::Png));
    for (const Series& s : f.series)
      for (const Curve::Point& p : s.curve.points()) {
        if (m.px(p.x) < m.left + 2 || m.px(p.x) > m.right - 2) continue;  // under the frame
        ASSERT_TRUE(is_red(pic.at(m.px(p.x), m.py(p.y)))) << lines.size() << " lines, at " << p.x << " MHz";
      }
  }
}

TEST(Render, ALegendOfManyGroupsStandsBesideThePlot) {
  // Twenty curves across the whole range: every corner, and every room made
  // above or below, would hide some; the legend goes beside the frame.
  std::vector<Series> lines;
  for (int k = 0; k < 20; ++k) {
    // The lines form a fan through 0 at the middle: k = 0 runs from -1 to 1, k = 10 is flat, k =
    // 19 runs from 0.9 to -0.9. They share one colour, so crossings still count as red, while a
    // legend box over a point would not.
    lines.push_back(log_line(30, 1000, -1 + 0.1 * k, 1 - 0.1 * k));
    lines.back().label = "group " + std::to_string(k + 1) + ", horizontal, source 1 m";
  }
  const Figure f = figure_of(lines);
  const PixelMap m = sweep::pixel_map(f);
  const Picture pic(sweep::render(f, PlotFormat::Png));
  EXPECT_LT(m.right, 0.8 * pic.width());
  for (const Series& s : f.series)
    for (const Curve::Point& p : s.curve.points()) {
      if (m.px(p.x) < m.left + 2 || m.px(p.x) > m.right - 2) continue;
      ASSERT_TRUE(is_red(pic.at(m.px(p.x), m.py(p.y)))) << s.label << ", at " << p.x << " MHz";
    }
  // A few curves keep the whole width.
  lines.resize(3);
  EXPECT_GT(sweep::pixel_map(figure_of(lines)).right, 0.9 * pic.width());
}

TEST(Render, WithoutValuesStillDrawsTheAxes) {
  Series gaps = series(Series::Style::Solid);
  gaps.curve.add(30, kNaN);
  gaps.curve.add(1000, kNaN);
  Series below_zero = series(Series::Style::Markers);
  // Zero and negative frequencies have no logarithm, so this series has finite values but nothing
  // that can be placed on the axis.
  below_zero.curve.add(0, 1);
  below_zero.curve.add(-5, 2);
  for (const Figure& f : {figure_of({}), figure_of({gaps}), figure_of({below_zero})}) {
    const PixelMap m = sweep::pixel_map(f);
    EXPECT_FALSE(m.x_ticks.empty());
    EXPECT_FALSE(m.y_ticks.empty());
    const Picture pic(sweep::render(f, PlotFormat::Png));
    ASSERT_TRUE(pic.ok());
    EXPECT_EQ(pic.width(), sweep::kPlotWidth);
    // The message, in the middle of the plot area.
    int ink = 0;
    const double cx = (m.left + m.right) / 2, cy = (m.top + m.bottom) / 2;
    for (double x = cx - 80; x < cx + 80; ++x)
      for (double y = cy - 12; y < cy + 12; ++y) ink += pic.at(x, y).g < 160;
    EXPECT_GT(ink, 100);
    EXPECT_FALSE(sweep::render(f, PlotFormat::Svg).empty());
  }
}

TEST(Render, LongTitleStaysInThePicture) {
  Figure f = figure_of({log_line(30, 1000, 20, -10)});
  f.title.clear();
  // 40 repeats of 38 characters, far more than two lines can hold.
  for (int i = 0; i < 40; ++i) f.title += "vertical polarization, distance 10 m; ";
  const PixelMap m = sweep::pixel_map(f);
  const Picture pic(sweep::render(f, PlotFormat::Png));
  int lines = 0;
  bool in_line = false;
  for (int y = 0; y < m.top - 6; ++y) {
    for (int x = 0; x < 8; ++x) {
      ASSERT_TRUE(is_light(pic.at(x, y))) << x << "," << y;
      ASSERT_TRUE(is_light(pic.at(sweep::kPlotWidth - 1 - x, y))) << x << "," << y;
    }
    int ink = 0;
    for (int x = 8; x < sweep::kPlotWidth - 8; ++x) ink += pic.at(x, y).g < 128;
    // A text line is counted where an inked row follows a blank one, which relies on at least one
    // blank row between the lines.
    if (ink > 0 && !in_line) ++lines;
    in_line = ink > 0;
  }
  EXPECT_EQ(lines, 2);  // wrapped, the rest cut
}

// A title breaks only after a separator, never inside a quantity.
TEST(Render, TitleWrapsAtSeparators) {
  Figure f = figure_of({log_line(30, 1000, 20, -10)});
  f.title = "NSA, vertical, R = 10 m, source 1.5 m, receive to 4 m, starting at 1-1.13 m (tips 0.25 m above the "
            "ground); tuned half-length (fixed below 80 MHz), radius 5 mm, 50 ohm";
  const std::vector<std::string> lines = sweep::captions(f).title_lines;
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].back() == ';' || lines[0].back() == ',') << lines[0];
  // Rejoining the lines with one space must restore the title, which shows that nothing was cut
  // and that just the space at the break was dropped.
  EXPECT_EQ(lines[0] + " " + lines[1], f.title);
}

// The legend lists what is drawn: a series or band without a point is left
// out; failing points get markers of their own.
TEST(Render, LegendOfWhatIsDrawn) {
  Figure f = figure_of({log_line(30, 1000, 20, -10, 50, Series::Style::Solid)});
  f.series[0].label = "drawn";
  Series empty;
  empty.label = "no points";
  empty.curve.add(30, NAN);
  f.series.push_back(empty);
  Series alerts = log_line(100, 200, 0, 0, 2, Series::Style::Alerts);
  alerts.label = "outside";
  f.series.push_back(alerts);
  f.band.emplace();
  f.band->label = "band without values";
  // The upper edge has a value but the lower has none at that x, so there is no area to fill and
  // the band must stay out of the legend.
  f.band->lower.add(30, NAN);
  f.band->upper.add(30, 1);
  EXPECT_EQ(sweep::captions(f).legend, (std::vector<std::string>{"drawn", "outside"}));
  // A fresh curve is needed because add() can't take back the NaN. One finite pair of edges is
  // then enough for the band to be listed, after the series.
  f.band->lower = Curve();
  f.band->lower.add(30, 0);
  EXPECT_EQ(sweep::captions(f).legend, (std::vector<std::string>{"drawn", "outside", "band without values"}));
}

// Markers at the first and last frequency sit on the frame, drawn over it.
TEST(Render, MarkersAtTheEndsAreWhole) {
  for (const Series::Style style : {Series::Style::Markers, Series::Style::Alerts}) {
    // Two points put one marker exactly at each end of the frequency range.
    Figure f = figure_of({log_line(30, 1000, 5, -5, 2, style)});
    const PixelMap m = sweep::pixel_map(f);
    const Picture pic(sweep::render(f, PlotFormat::Png));
    ASSERT_TRUE(pic.ok());
    const double scale = double(sweep::kPlotWidth) / 1200;
    for (const auto& [x, y] : {std::pair{30.0, 5.0}, std::pair{1000.0, -5.0}}) {
      // One of the outer samples falls outside the frame at either end, so markers clipped to the
      // plot area would fail here.
      for (const double dx : {-2.0, 0.0, 2.0})
        EXPECT_TRUE(is_red(pic.at((m.px(x) + dx) * scale, m.py(y) * scale))) << x << " " << dx;
    }
  }
}

// However dense, failing points keep their colour (no white rims washing
// it out) and the curve beneath passing points stays visible.
TEST(Render, DenseMarkersStayDistinct) {
  constexpr unsigned kOrange = 0xe67e22, kBlue = 0x1f4e9c;
  // One count is below the default cap of 4000 points and one above it, so both full and thinned
  // curves are drawn.
  for (const int n : {1601, 4400}) {
    Series line = log_line(30, 1000, 10, -10, n, Series::Style::Solid);
    line.rgb = kBlue;
    Series passing = log_line(30, 1000, 10, -10, n, Series::Style::Markers);
    passing.rgb = 0x000000;
    // Runs 10 dB above the other two series, so its markers and the blue line can be sampled
    // separately.
    Series failing = log_line(30, 1000, 20, 0, n, Series::Style::Alerts);
    failing.rgb = kOrange;
    const Figure f = figure_of({line, passing, failing});
    const PixelMap m = sweep::pixel_map(f);
    const Picture pic(sweep::render(f, PlotFormat::Png));
    ASSERT_TRUE(pic.ok());
    int orange = 0, blue = 0, samples = 0;
    for (double t = 0.1; t < 0.9; t += 0.01, ++samples) {
      // Repeats the spacing of log_line(), so x and the y values below belong to the same t: at t
      // = 0.5, x is about 173 MHz, the failing points are at 10 dB and the line is at 0 dB.
      const double x = 30 * std::pow(1000.0 / 30, t);
      const Rgb a = pic.at(m.px(x), m.py(20 - 20 * t));
      // The pure colour is 230, 126, 34; mixing in white would push green and blue past their
      // upper limits.
      orange += a.r > 200 && a.g > 100 && a.g < 150 && a.b < 70;
      const Rgb b = pic.at(m.px(x), m.py(10 - 20 * t));
      // The black dots are drawn over this line at the same values, so blue has to show through at
      // its very centre.
      blue += b.b > b.r + 50 && b.b > 90;
    }
    EXPECT_EQ(orange, samples) << n;
    EXPECT_EQ(blue, samples) << n;
  }
}

std::vector<std::string> labels(const std::vector<PixelMap::Tick>& ticks) {
  std::vector<std::string> out;
  for (const auto& t : ticks) out.push_back(t.label);
  return out;
}

TEST(Axes, FrequencyTicks) {
  using L = std::vector<std::string>;
  struct Case {
    double lo, hi;
    L expected;
  };
  const Case cases[] = {
      {30, 1000, {"30", "50", "100", "200", "500", "1000"}},
      {0.001, 1e6, {"0.001", "0.01", "0.1", "1", "10", "100", "1000", "10000", "100000", "1e6"}},
      {30, 80, {"30", "40", "50", "60", "70", "80"}},
      {100, 110, {"100", "102", "104", "106", "108", "110"}},
      {31.25, 200, {"31.25", "40", "50", "60", "70", "80", "90", "100", "200"}},
  };
  for (const Case& c : cases) {
    Series s = series(Series::Style::Solid);
    s.curve.add(c.lo, 0);
    s.curve.add(c.hi, 1);
    const PixelMap m = sweep::pixel_map(figure_of({s}));
    EXPECT_EQ(labels(m.x_ticks), c.expected) << c.lo << ".." << c.hi;
    // Curve stores floats, so the expected end is narrowed the same way: 0.001 as a double differs
    // from 0.001f. Exact equality also means the axis ends at the data, without padding.
    EXPECT_EQ(m.x_min, static_cast<float>(c.lo));
    EXPECT_EQ(m.x_max, static_cast<float>(c.hi));
  }
  // One frequency: a range around it, labelled, with the frequency in the middle.
  Series one = series(Series::Style::Solid);
  // A single frequency spans no range, which would leave the log mapping dividing by zero unless
  // the axis is widened around it.
  one.curve.add(100, 9.7);
  const PixelMap m = sweep::pixel_map(figure_of({one}));
  EXPECT_NEAR(m.px(100), (m.left + m.right) / 2, 1e-6);
  const L got = labels(m.x_ticks);
  EXPECT_GE(got.size(), 3u);
  EXPECT_NE(std::find(got.begin(), got.end(), "100"), got.end());
}

TEST(Axes, ValueTicksAreNiceAndHoldTheData) {
  struct Case {
    double lo, hi;
    // Negative labels are written with the minus sign U+2212, not a hyphen, so the expected
    // strings need it too.
    const char* first_label;  // of a tick at or below lo
  };
  const Case cases[] = {
      {-17.7, 33.8, "\u221220"}, {0.98, 1.12, "0.96"}, {9.7, 9.7, "8.5"}, {-0.3, 0.2, "\u22120.4"}, {1000, 5000, "0"},
      {0.5, 15.8, "\u22122.5"},
  };
  for (const Case& c : cases) {
    Series s = series(Series::Style::Solid);
    s.curve.add(30, c.lo);
    s.curve.add(1000, c.hi);
    const PixelMap m = sweep::pixel_map(figure_of({s}));
    ASSERT_GE(m.y_ticks.size(), 4u) << c.lo;
    EXPECT_LE(m.y_ticks.size(), 12u) << c.lo;
    EXPECT_LE(m.y_min, static_cast<float>(c.lo));
    EXPECT_GE(m.y_max, static_cast<float>(c.hi));
    // The axis must end exactly on its outermost ticks, so these are equalities and not
    // tolerances.
    EXPECT_EQ(m.y_ticks.front().value, m.y_min);
    EXPECT_EQ(m.y_ticks.back().value, m.y_max);
    EXPECT_EQ(m.y_ticks.front().label, c.first_label) << c.lo;
    const double step = m.y_ticks[1].value - m.y_ticks[0].value;
    // Scales the step to between 1 and 10: 0.02 has a logarithm of about -1.7, which floors to -2
    // and gives 2. The small addend keeps a step such as 0.1 from flooring one decade too low
    // through rounding and giving 10.
    const double mantissa = step / std::pow(10.0, std::floor(std::log10(step) + 1e-9));
    EXPECT_TRUE(std::fabs(mantissa - 1) < 1e-6 || std::fabs(mantissa - 2) < 1e-6 ||
                std::fabs(mantissa - 2.5) < 1e-6 || std::fabs(mantissa - 5) < 1e-6)
        << step;
    for (std::size_t i = 1; i < m.y_ticks.size(); ++i)
      EXPECT_NEAR(m.y_ticks[i].value - m.y_ticks[i - 1].value, step, step * 1e-9);
  }
}

}  // namespace
