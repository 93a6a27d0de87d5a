/*
 * Keeps the picture in two layers, line points and text cells, and lays them over each other when
 * a point is asked for. Pen walks a segment and marks points in the line layer, solid or dotted
 * with their step number, while put_text fills the cells and also records the label whole.
 * Clearing empties both layers and the labels.
 */
#include "screen.h"

#include <algorithm>
#include <cstdlib>

#include "font.h"

namespace agraf {

Screen::Screen() : lines_(static_cast<std::size_t>(kWidth) * kHeight, 0) { text_.fill(' '); }

void Screen::clear() {
  std::fill(lines_.begin(), lines_.end(), 0L);
  text_.fill(' ');
  labels_.clear();
}

void Screen::plot(int x, int y) {
  if (x < 0 || x >= kWidth || y < 0 || y >= kHeight) return;
  lines_[static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)] = kSolid;
}

void Screen::plot_dotted(int x, int y, long step) {
  if (x < 0 || x >= kWidth || y < 0 || y >= kHeight) return;
  long& p = lines_[static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)];
  // A dotted point takes an empty place only, so it never covers a solid line. Step 0 is stored as
  // 1, since 0 means no line.
  if (p == 0) p = 1 + step;
}

long Screen::dotted_step(int x, int y) const {
  if (x < 0 || x >= kWidth || y < 0 || y >= kHeight) return -1;
  const long p = lines_[static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)];
  return p > 0 ? p - 1 : -1;
}

void Screen::put_text(int col, int row, std::string_view s, bool right) {
  if (row < 0 || row >= kRows) return;
  labels_.push_back(Label{col, row, std::string(s), right});
  for (char c : s) {
    if (col >= 0 && col < kCols) text_[static_cast<std::size_t>(row * kCols + col)] = c;
    ++col;
  }
}

bool Screen::line_dot(int x, int y) const {
  if (x < 0 || x >= kWidth || y < 0 || y >= kHeight) return false;
  return lines_[static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)] != 0;
}

bool Screen::dot(int x, int y) const {
  if (line_dot(x, y)) return true;
  // line_dot is false for a blank point and off the screen alike, so the range is tested again
  // before the division into cells.
  if (x < 0 || x >= kWidth || y < 0 || y >= kHeight) return false;
  return glyph_dot(text(x / kCellWidth, y / kCellHeight), x % kCellWidth, y % kCellHeight);
}

char Screen::text(int col, int row) const {
  if (col < 0 || col >= kCols || row < 0 || row >= kRows) return ' ';
  return text_[static_cast<std::size_t>(row * kCols + col)];
}

void Pen::step(int x, int y) {
  const long n = count_++;
  // Steps left dark are counted too: period 4 marks steps 0, 4, 8.
  if (n % period_ != 0) return;
  if (period_ == 1) screen_.plot(x, y);
  else screen_.plot_dotted(x, y, n);
}

void Pen::line(int x0, int y0, int x1, int y1) {
  // Bresenham: every point between the ends, both ends included.
  const int dx = std::abs(x1 - x0);
  const int dy = -std::abs(y1 - y0);
  const int sx = x0 < x1 ? 1 : -1;
  const int sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  int x = x0;
  int y = y0;
  // A shared end was already stepped over by the last segment.
  const bool joined = last_ && last_->first == x0 && last_->second == y0;
  for (bool first = true;; first = false) {
    if (!(first && joined)) step(x, y);
    if (x == x1 && y == y1) break;
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
  last_ = std::make_pair(x1, y1);
}

}  // namespace agraf
