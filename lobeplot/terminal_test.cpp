#include "terminal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "agraf.h"

namespace agraf {
namespace {

// The picture's lines as code points; every line must begin with CR LF.
std::vector<std::u32string> lines_of(const std::string& out) {
  std::vector<std::u32string> lines;
  std::size_t i = 0;
  while (i < out.size()) {
    EXPECT_EQ(out.compare(i, 2, "\r\n"), 0) << "at byte " << i;
    i += 2;
    std::u32string line;
    while (i < out.size() && out[i] != '\r') {
      const auto b = static_cast<unsigned char>(out[i]);
      if (b < 0x80) {
        line += b;
        ++i;
      } else {
        EXPECT_EQ(b & 0xF0, 0xE0) << "only braille is not ASCII";
        line += static_cast<char32_t>(((b & 0x0F) << 12) | ((out[i + 1] & 0x3F) << 6) | (out[i + 2] & 0x3F));
        i += 3;
      }
    }
    lines.push_back(line);
  }
  return lines;
}

bool is_braille(char32_t c) { return c >= 0x2800 && c <= 0x28FF; }

// Whether dot (u, v) of braille cell c is lit.
bool braille_dot(char32_t c, int u, int v) {
  static const unsigned bit[4][2] = {{0x01, 0x08}, {0x02, 0x10}, {0x04, 0x20}, {0x40, 0x80}};
  return is_braille(c) && ((c - 0x2800) & bit[v][u]) != 0;
}

void draw_fixture() {
  show_on_terminal(false);
  ASSERT_EQ(AGRAF0(0), 0);
  ASSERT_EQ(AGRAF1(1, 2, -30, 10, 0, 100).status, 0);
  const std::vector<float> solid{-25, -5, 8}, angle{5, 60, 95};
  const std::vector<float> dotted{-28, 0, 9}, angle2{2, 40, 89.99f};
  ASSERT_EQ(AGRAF3(1, 3, solid, angle), 0);
  ASSERT_EQ(AGRAF3(2, 3, dotted, angle2), 0);
}

TEST(Terminal, FullSizeShowsEveryPoint) {
  // One dot per point: 320 cells across, 84 rows of dots and the label line.
  draw_fixture();
  const auto lines = lines_of(braille_picture(screen(), 320, 85));
  ASSERT_EQ(lines.size(), 85u);
  for (int y = 0; y < 24 * kCellHeight; ++y) {
    const std::u32string& line = lines[static_cast<std::size_t>(y / 4)];
    for (int x = 0; x < kWidth; ++x) {
      const std::size_t cell = static_cast<std::size_t>(x / 2);
      const char32_t c = cell < line.size() ? line[cell] : U' ';
      if (!is_braille(c) && c != U' ') continue;  // a label
      ASSERT_EQ(braille_dot(c, x % 2, y % 4), screen().line_dot(x, y)) << x << "," << y;
    }
  }
  EXPECT_EQ(lines.back().substr(12, 3), U"-30");
  EXPECT_EQ(lines.back().substr(318), U"10");
}

TEST(Terminal, FitsTheTerminalAndKeepsTheAxesClear) {
  draw_fixture();
  struct Case {
    int cols, rows;
  } cases[] = {{79, 20}, {99, 30}, {40, 40}, {200, 25}, {12, 6}};
  for (const Case& c : cases) {
    const auto lines = lines_of(braille_picture(screen(), c.cols, c.rows));
    ASSERT_GE(lines.size(), 2u);
    EXPECT_LE(static_cast<int>(lines.size()), c.rows) << c.cols << "x" << c.rows;
    for (const auto& l : lines) EXPECT_LE(static_cast<int>(l.size()), c.cols) << c.cols << "x" << c.rows;
    // The dots keep the screen's shape (640 by 336 points).
    const double across = 2.0 * static_cast<double>(lines[lines.size() - 2].size());
    const double up = 4.0 * static_cast<double>(lines.size() - 1);
    EXPECT_NEAR(across / up, 640.0 / 336.0, 0.5) << c.cols << "x" << c.rows;

    // The labels, whole; the vertical axis is in the same column on every
    // line, so no label covers it.
    EXPECT_TRUE(lines[0].substr(0, 3) == U"100" || lines[1].substr(0, 3) == U"100") << c.cols << "x" << c.rows;
    const std::size_t axis = 3;
    for (std::size_t r = 0; r + 1 < lines.size(); ++r) {
      ASSERT_GT(lines[r].size(), axis) << r;
      EXPECT_TRUE(is_braille(lines[r][axis]) && lines[r][axis] != 0x2800) << c.cols << "x" << c.rows << " line " << r;
    }
    EXPECT_EQ(lines[lines.size() - 2].substr(0, 3), U"  0") << c.cols << "x" << c.rows;
    const std::u32string& last = lines.back();
    EXPECT_EQ(last.substr(axis, 3), U"-30") << c.cols << "x" << c.rows;
    EXPECT_EQ(last.substr(last.size() - 2), U"10") << c.cols << "x" << c.rows;
  }
}

TEST(Terminal, DottedStaysDottedWhenSmall) {
  // Two horizontal lines, solid at 30 degrees and dotted at 70 degrees: at a
  // quarter of the screen's size the dotted one lights about every other dot.
  show_on_terminal(false);
  ASSERT_EQ(AGRAF0(0), 0);
  ASSERT_EQ(AGRAF1(1, 0, -30, 10, 0, 100).status, 0);
  const std::vector<float> gain{-20, 0}, low{30, 30}, high{70, 70};
  ASSERT_EQ(AGRAF3(1, 2, gain, low), 0);
  ASSERT_EQ(AGRAF3(2, 2, gain, high), 0);
  const auto lines = lines_of(braille_picture(screen(), 80, 100));
  auto lit = [&](std::size_t from, std::size_t to) {
    int n = 0;
    for (std::size_t r = from; r < to; ++r)
      for (std::size_t c = 10; c < lines[r].size(); ++c)
        for (int v = 0; v < 4; ++v)
          for (int u = 0; u < 2; ++u) n += braille_dot(lines[r][c], u, v);
    return n;
  };
  const std::size_t middle = (lines.size() - 1) / 2;
  const int dotted = lit(0, middle), solid = lit(middle, lines.size() - 2);
  ASSERT_GT(solid, 50);
  EXPECT_GT(dotted, solid * 3 / 10);
  EXPECT_LT(dotted, solid * 7 / 10);
}

}  // namespace
}  // namespace agraf
