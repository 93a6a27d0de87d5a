#include "agraf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace agraf {
namespace {

// lobeplot's window: gain -30..10 dB across, angle 0..100 degrees up.  With
// labels three characters wide the window spans columns 24..639 and rows
// 0..335, so 1 dB is 15.375 points and 1 degree 3.35 points.
constexpr int kLeft = 24;
constexpr int kBottom = 335;

void plot_window(int style = 2) {
  show_on_terminal(false);
  ASSERT_EQ(AGRAF0(0), 0);
  ASSERT_EQ(AGRAF1(1, style, -30.0f, 10.0f, 0.0f, 100.0f).status, 0);
}

std::vector<bool> line_dots() {
  std::vector<bool> v;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) v.push_back(screen().line_dot(x, y));
  return v;
}

// Points lit in row y between x0 and x1 inclusive, as a string of '#' and '.'.
std::string row(int y, int x0, int x1) {
  std::string s;
  for (int x = x0; x <= x1; ++x) s += screen().line_dot(x, y) ? '#' : '.';
  return s;
}

TEST(Agraf, StatusCodes) {
  show_on_terminal(false);
  const std::vector<float> x{-10.0f, 0.0f}, y{10.0f, 20.0f};
  // In text mode nothing can be drawn.
  EXPECT_EQ(AGRAF0(1), 0);
  EXPECT_EQ(AGRAF1(1, 2, -30, 10, 0, 100).status, 102);
  EXPECT_EQ(AGRAF3(1, 2, x, y), 302);
  for (int mode : {-1, 2, 256}) EXPECT_EQ(AGRAF0(mode), 17) << mode;

  ASSERT_EQ(AGRAF0(0), 0);
  EXPECT_EQ(AGRAF3(1, 2, x, y), 316);  // no window yet
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    int style;
    float x1, x2, y1, y2;
    int status;
  } cases[] = {
      {0, -30, 10, 0, 100, 0},     {1, -30, 10, 0, 100, 0},   {0x302, -30, 10, 0, 100, 0},  // low byte 2
      {3, -30, 10, 0, 100, 103},   {-1, -30, 10, 0, 100, 103}, {2, 5, 5, 0, 100, 111},
      {2, -30, 10, 7, 7, 111},     {2, -30, inf, 0, 100, 111}, {2, -30, 10, nan, 100, 111},
      {2, 10, -30, 100, 0, 0},     // reversed ranges are a window too
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AGRAF1(1, c.style, c.x1, c.x2, c.y1, c.y2).status, c.status)
        << c.style << " " << c.x1 << " " << c.x2 << " " << c.y1 << " " << c.y2;
  }

  ASSERT_EQ(AGRAF1(1, 2, -30, 10, 0, 100).status, 0);
  EXPECT_EQ(AGRAF3(0, 2, x, y), 309);
  EXPECT_EQ(AGRAF3(3, 2, x, y), 309);
  EXPECT_EQ(AGRAF3(1, 0, x, y), 313);
  EXPECT_EQ(AGRAF3(2, -5, x, y), 313);
  EXPECT_EQ(AGRAF3(1, 2, x, y), 0);
  EXPECT_EQ(AGRAF3(2, 1, x, y), 0);
  // A new display forgets the window.
  ASSERT_EQ(AGRAF0(0), 0);
  EXPECT_EQ(AGRAF3(1, 2, x, y), 316);
}

TEST(Agraf, AxesTicksAndLabels) {
  plot_window();
  // Horizontal axis on row 335 from the vertical axis to the right edge,
  // vertical axis on column 24 from top to bottom, nothing left of it.
  EXPECT_EQ(row(kBottom, kLeft, kWidth - 1), std::string(kWidth - kLeft, '#'));
  EXPECT_EQ(row(kBottom, 0, kLeft - 1), std::string(kLeft, '.'));
  for (int y = 0; y <= kBottom; ++y) ASSERT_TRUE(screen().line_dot(kLeft, y)) << y;
  for (int y = kBottom + 1; y < kHeight; ++y) ASSERT_EQ(row(y, 0, kWidth - 1), std::string(kWidth, '.')) << y;

  // Ticks every 4 dB, 100/75 degrees (4.5 points) high; every 10 degrees,
  // 0.4 dB (6.2 points) long.  -10 dB lies at 331.5, 50 degrees at 167.5.
  for (int x : {kLeft, 86, 332, 578, kWidth - 1}) {
    for (int y = 331; y <= kBottom; ++y) EXPECT_TRUE(screen().line_dot(x, y)) << x << "," << y;
    EXPECT_FALSE(screen().line_dot(x == kLeft ? x + 1 : x, 330)) << x;
  }
  EXPECT_EQ(row(kBottom - 1, kLeft + 1, 90), std::string(61, '.') + "#" + std::string(4, '.'));
  EXPECT_EQ(row(168, kLeft, 32), "#######..");
  EXPECT_EQ(row(0, kLeft, 32), "#######..");
  EXPECT_EQ(row(167, kLeft, 32), "#........");

  // No zero lines for these ranges: the column of 0 dB is empty.
  for (int y = 10; y < 320; ++y) ASSERT_FALSE(screen().line_dot(485, y)) << y;

  // The four end values in the text grid; the label width comes back.
  auto text = [](int col, int row, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += screen().text(col + i, row);
    return s;
  };
  EXPECT_EQ(text(0, 1, 4), "100 ");
  EXPECT_EQ(text(0, 23, 4), "  0 ");
  EXPECT_EQ(text(0, 24, 7), "   -30 ");
  EXPECT_EQ(text(76, 24, 4), "  10");
  // The labels are drawn with the font, not as lines.
  int glyph_points = 0;
  for (int y = 23 * kCellHeight; y < 24 * kCellHeight; ++y)
    for (int x = 2 * kCellWidth; x < 3 * kCellWidth; ++x) glyph_points += screen().dot(x, y) && !screen().line_dot(x, y);
  EXPECT_GT(glyph_points, 10);
}

TEST(Agraf, LabelWidthMovesTheWindow) {
  show_on_terminal(false);
  ASSERT_EQ(AGRAF0(0), 0);
  struct Case {
    int width_in;
    float y1, y2;
    int width, left;
  } cases[] = {{1, 0, 100, 3, 24}, {5, 0, 100, 5, 40}, {0, -0.5f, 1, 4, 32}, {1, 0, 1, 1, 8}};
  for (const Case& c : cases) {
    ASSERT_EQ(AGRAF0(0), 0);
    const Axes a = AGRAF1(c.width_in, 0, -30, 10, c.y1, c.y2);
    EXPECT_EQ(a.width, c.width) << c.width_in << " " << c.y1;
    EXPECT_TRUE(screen().line_dot(c.left, 100)) << c.width_in;
    EXPECT_FALSE(screen().line_dot(c.left - 1, 100)) << c.width_in;
  }
}

TEST(Agraf, ZeroLinesOnlyWhenBothRangesStraddleZero) {
  show_on_terminal(false);
  struct Case {
    int style;
    float x1, x2, y1, y2;
    bool lines;
  } cases[] = {
      {2, -1, 1, -1, 1, true},  {1, -1, 1, -1, 1, false}, {2, -1, 1, 0, 1, false},
      {2, 0, 1, -1, 1, false},  {2, 1, -1, 1, -1, true},  {2, -3, 1, -1, 4, true},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(AGRAF0(0), 0);
    const Axes a = AGRAF1(1, c.style, c.x1, c.x2, c.y1, c.y2);
    ASSERT_EQ(a.status, 0);
    // Full lines inside the window, away from the axes and their ticks.
    const int left = a.width * kCellWidth + 10;
    int vertical = 0, horizontal = 0;
    for (int x = left; x < kWidth - 10; ++x) {
      bool full = true;
      for (int y = 10; y < kBottom - 10 && full; ++y) full = screen().line_dot(x, y);
      vertical += full;
    }
    for (int y = 10; y < kBottom - 10; ++y) horizontal += row(y, left, kWidth - 10) == std::string(kWidth - 9 - left, '#');
    EXPECT_EQ(vertical, c.lines ? 1 : 0) << c.style << " " << c.x1 << " " << c.y1;
    EXPECT_EQ(horizontal, c.lines ? 1 : 0) << c.style << " " << c.x1 << " " << c.y1;
  }
}

TEST(Agraf, SolidAndDottedLines) {
  // -20 dB lies at column 177.75, -10 at 331.5, 0 at 485.25; 50 degrees on row 167.5.
  struct Case {
    int curve;
    std::vector<float> gain;
  } cases[] = {{1, {-20, 0}}, {2, {-20, 0}}, {2, {-20, -10, 0}}};  // the last joins at 332
  for (const Case& c : cases) {
    plot_window();
    const std::vector<float> angle(c.gain.size(), 50.0f);
    ASSERT_EQ(AGRAF3(c.curve, static_cast<int>(c.gain.size()), c.gain, angle), 0);
    std::string want;
    for (int x = 178; x <= 485; ++x) want += (c.curve == 1 || (x - 178) % 3 == 0) ? '#' : '.';
    EXPECT_EQ(row(168, 178, 485), want) << c.curve << " " << c.gain.size();
    EXPECT_EQ(row(168, 170, 177) + row(168, 486, 500), std::string(23, '.'));
    EXPECT_EQ(row(167, 178, 485) + row(169, 178, 485), std::string(2 * 308, '.'));
  }
}

TEST(Agraf, CurvesAreClippedAtTheWindow) {
  // Only the left edge (the label columns) and the bottom (the label row) lie
  // inside the screen; the other edges are the screen's own.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    std::vector<float> gain, angle;
    int x0, x1, y0, y1;  // the points the curve adds: all of this box, nothing else
  } cases[] = {
      {"through both sides", {-40, 20}, {50, 50}, kLeft, kWidth - 1, 168, 168},
      {"out at the left", {-50, -20}, {50, 50}, kLeft, 178, 168, 168},
      {"out at the bottom", {-20, -20}, {50, -20}, 178, 178, 168, kBottom},
      {"out at the top", {-20, -20}, {50, 150}, 178, 178, 0, 168},
      {"below the window", {-20, 0}, {-2, -2}, 1, 0, 1, 0},
      {"beyond the right", {12, 30}, {20, 80}, 1, 0, 1, 0},
      {"around a bad point", {-20, -10, nan, 0}, {50, 50, 50, 50}, 178, 332, 168, 168},
  };
  plot_window();
  const std::vector<bool> axes = line_dots();
  for (const Case& c : cases) {
    plot_window();
    ASSERT_EQ(AGRAF3(1, static_cast<int>(c.gain.size()), c.gain, c.angle), 0) << c.what;
    const std::vector<bool> now = line_dots();
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const std::size_t i = static_cast<std::size_t>(y * kWidth + x);
        const bool in_box = x >= c.x0 && x <= c.x1 && y >= c.y0 && y <= c.y1;
        ASSERT_EQ(now[i], in_box || axes[i]) << c.what << " " << x << "," << y;
      }
    }
  }
}

// A slanting curve leaves the window where it crosses the edge: it draws the
// same points as its part inside, given by the crossing points (exact here).
TEST(Agraf, SlantingCurvesAreClippedWhereTheyCrossTheEdge) {
  struct Case {
    const char* what;
    std::vector<float> gain, angle;        // the curve
    std::vector<float> in_gain, in_angle;  // its part inside the window
  } cases[] = {
      {"out at the top", {-20, 0}, {50, 150}, {-20, -10}, {50, 100}},
      {"out at the bottom", {-20, 0}, {50, -50}, {-20, -10}, {50, 0}},
      {"out at the left", {-20, -40}, {50, 70}, {-20, -30}, {50, 60}},
      {"out at the right", {0, 20}, {50, 70}, {0, 10}, {50, 60}},
      {"in at the top", {0, -20}, {150, 50}, {-10, -20}, {100, 50}},
      {"through both sides", {-40, 20}, {20, 80}, {-30, 10}, {30, 70}},
      {"through the top and the bottom", {-25, -5}, {-50, 150}, {-20, -10}, {0, 100}},
  };
  for (const Case& c : cases) {
    plot_window();
    ASSERT_EQ(AGRAF3(1, 2, c.in_gain, c.in_angle), 0) << c.what;
    const std::vector<bool> want = line_dots();
    plot_window();
    ASSERT_EQ(AGRAF3(1, 2, c.gain, c.angle), 0) << c.what;
    EXPECT_TRUE(line_dots() == want) << c.what;
  }
}

TEST(Agraf, NoPointsAndOnePoint) {
  plot_window();
  const std::vector<bool> axes = line_dots();
  const std::vector<float> gain{-10.0f}, angle{50.0f};
  EXPECT_EQ(AGRAF3(1, 0, gain, angle), 313);
  EXPECT_EQ(line_dots(), axes);

  EXPECT_EQ(AGRAF3(2, 1, gain, angle), 0);
  std::vector<bool> want = axes;
  want[static_cast<std::size_t>(168 * kWidth + 332)] = true;
  EXPECT_EQ(line_dots(), want);

  // A single point off the window draws nothing.
  plot_window();
  const std::vector<float> far{25.0f};
  EXPECT_EQ(AGRAF3(1, 1, far, angle), 0);
  EXPECT_EQ(line_dots(), axes);
}

TEST(Agraf, ConstantGainIsAVerticalLine) {
  // A free-space dipole: 2.15 dB at every angle from 2 to 90 degrees, which
  // lies on column 518.3; 2 degrees on row 328.3, 90 degrees on row 33.5.
  std::vector<float> gain, angle;
  for (float a = 2; a <= 90; a += 2) {
    angle.push_back(a);
    gain.push_back(2.15f);
  }
  plot_window();
  ASSERT_EQ(AGRAF3(1, static_cast<int>(gain.size()), gain, angle), 0);
  for (int y = 0; y < kBottom - 5; ++y) {
    const bool on_curve = y >= 34 && y <= 328;
    EXPECT_EQ(screen().line_dot(518, y), on_curve) << y;
    for (int x = kLeft + 8; x < kWidth; ++x) {
      if (x != 518) {
        ASSERT_FALSE(screen().line_dot(x, y)) << x << "," << y;
      }
    }
  }
}

}  // namespace
}  // namespace agraf
