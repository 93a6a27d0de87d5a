// The kit's graphics screen: 640 by 350 points, with an 80 by 25 grid of
// text cells (8 by 14 points each) over it for the labels.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace agraf {

inline constexpr int kWidth = 640;
inline constexpr int kHeight = 350;
inline constexpr int kCols = 80;
inline constexpr int kRows = 25;
inline constexpr int kCellWidth = kWidth / kCols;    // 8
inline constexpr int kCellHeight = kHeight / kRows;  // 14

// A label as placed: its first cell and whether it is aligned on its last
// character (right-justified) rather than its first.
struct Label {
  int col = 0;
  int row = 0;
  std::string text;
  bool right = false;
};

class Screen {
 public:
  Screen();
  void clear();

  // One point of a line; points off the screen are ignored.  A point of a
  // dotted line keeps its step along the line, so that a smaller display can
  // draw the dots afresh at its own scale.
  void plot(int x, int y);
  void plot_dotted(int x, int y, long step);
  // Characters in the text grid, drawn with the built-in font; what falls
  // off the grid is dropped.  `right` says that the text is right-justified
  // against col + size, which a smaller display keeps.
  void put_text(int col, int row, std::string_view s, bool right = false);

  bool line_dot(int x, int y) const;  // lines only
  bool dot(int x, int y) const;       // lines and label glyphs: the picture
  // The step of a point drawn by dotted lines only, else -1.
  long dotted_step(int x, int y) const;
  char text(int col, int row) const;  // ' ' where there is none
  const std::vector<Label>& labels() const { return labels_; }

 private:
  // 0 no line, kSolid a solid line, else 1 + the step of a dotted line.
  static constexpr long kSolid = -1;
  std::vector<long> lines_;
  std::array<char, kCols * kRows> text_{};
  std::vector<Label> labels_;
};

// Draws straight lines point by point, solid (period 1) or dotted (one point
// in every `period`).  The pattern runs on from one segment to the next so
// that a curve of short segments keeps its rhythm, and a point shared by two
// joined segments is stepped over only once.
class Pen {
 public:
  Pen(Screen& screen, int period) : screen_(screen), period_(period) {}
  void line(int x0, int y0, int x1, int y1);
  // The next segment does not join the last one (it was clipped away).
  void lift() { last_.reset(); }

 private:
  void step(int x, int y);
  Screen& screen_;
  int period_;
  long count_ = 0;
  std::optional<std::pair<int, int>> last_;
};

}  // namespace agraf
