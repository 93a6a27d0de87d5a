/*
 * Draws axes and curves on one screen that all calls share, together with a mode flag and an
 * optional window. A plot needs the order AGRAF0(0), AGRAF1, AGRAF3, because AGRAF1 and AGRAF3
 * return an error code while the state they need is unset. Lines are clipped in data units, then
 * turned into screen points and handed to a pen. AGRAF4 copies whatever the screen holds, in
 * either mode.
 */
#include "agraf.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

#include "console/io.h"
#include "png_copy.h"
#include "terminal.h"
#include "wide.h"

namespace agraf {
namespace {

using num::wide;

constexpr int kOffset0 = 0;
constexpr int kOffset1 = 100;
constexpr int kOffset3 = 300;
constexpr int kOffset4 = 400;
// Labels wider than this would leave too little of the screen for the window.
constexpr int kMaxLabelWidth = 40;

struct Window {
  float x1, x2, y1, y2;
  int left, right, top, bottom;  // its edges in screen points
};

struct Kit {
  Screen screen;
  bool graphics = false;
  // Empty until AGRAF1 succeeds and again after AGRAF0 accepts a mode. A rejected AGRAF1 call
  // leaves the earlier window in place.
  std::optional<Window> window;
  bool terminal_allowed = true;
};

Kit& kit() {
  static Kit k;
  return k;
}

// Halves round upward: 331.5 becomes 332.
int to_point(wide v) { return static_cast<int>(std::floor(v + 0.5L)); }

// x1 lands on the left edge and x2 on the right even when x1 > x2. For -30..10 on columns 24..639,
// x = -10 gives 24 + 20 * 615 / 40 = 331.5, so column 332. The division relies on AGRAF1 refusing
// equal ends.
int column_of(const Window& w, wide x) {
  return to_point(w.left + (x - w.x1) * (w.right - w.left) / (static_cast<wide>(w.x2) - w.x1));
}
// Rows count downward, so the height is subtracted from the bottom edge.
int row_of(const Window& w, wide y) {
  return to_point(w.bottom - (y - w.y1) * (w.bottom - w.top) / (static_cast<wide>(w.y2) - w.y1));
}

bool inside(const Window& w, wide x, wide y) {
  return x >= std::min(w.x1, w.x2) && x <= std::max(w.x1, w.x2) && y >= std::min(w.y1, w.y2) &&
         y <= std::max(w.y1, w.y2);
}

// Cohen-Sutherland in data units.  False when nothing of the segment is in
// the window (or an end is not a finite number).
bool clip(const Window& w, wide& ax, wide& ay, wide& bx, wide& by) {
  // A NaN compares false with every bound and would otherwise be coded as inside.
  if (!std::isfinite(ax) || !std::isfinite(ay) || !std::isfinite(bx) || !std::isfinite(by)) return false;
  const wide xmin = std::min(w.x1, w.x2), xmax = std::max(w.x1, w.x2);
  const wide ymin = std::min(w.y1, w.y2), ymax = std::max(w.y1, w.y2);
  enum : unsigned { kLeft = 1, kRight = 2, kBelow = 4, kAbove = 8 };
  auto code = [&](wide x, wide y) {
    unsigned c = 0;
    if (x < xmin) c |= kLeft;
    if (x > xmax) c |= kRight;
    if (y < ymin) c |= kBelow;
    if (y > ymax) c |= kAbove;
    return c;
  };
  unsigned ca = code(ax, ay), cb = code(bx, by);
  for (;;) {
    if ((ca | cb) == 0) return true;
    if ((ca & cb) != 0) return false;
    const unsigned out = ca != 0 ? ca : cb;
    wide x = 0, y = 0;
    // The divisor cannot be zero: only one end is above the edge, or the shared bit would have
    // returned already. From (-20, 50) to (0, 150) with ymax 100, x is -20 + 20 * 50 / 100 = -10.
    if (out & kAbove) {
      x = ax + (bx - ax) * (ymax - ay) / (by - ay);
      y = ymax;
    } else if (out & kBelow) {
      x = ax + (bx - ax) * (ymin - ay) / (by - ay);
      y = ymin;
    } else if (out & kRight) {
      y = ay + (by - ay) * (xmax - ax) / (bx - ax);
      x = xmax;
    } else {
      y = ay + (by - ay) * (xmin - ax) / (bx - ax);
      x = xmin;
    }
    if (out == ca) {
      ax = x, ay = y, ca = code(ax, ay);
    } else {
      bx = x, by = y, cb = code(bx, by);
    }
  }
}

void segment(const Window& w, Pen& pen, wide ax, wide ay, wide bx, wide by) {
  if (!clip(w, ax, ay, bx, by)) {
    pen.lift();
    return;
  }
  pen.line(column_of(w, ax), row_of(w, ay), column_of(w, bx), row_of(w, by));
}

// Gives the shortest text that reads back as the same float, such as "100" or "-0.5".
std::string label(float v) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

}  // namespace

const Screen& screen() { return kit().screen; }

void show_on_terminal(bool allowed) { kit().terminal_allowed = allowed; }

int AGRAF0(int mode, con::Site at) {
  con::Frame frame("AGRAF0", at);
  Kit& k = kit();
  if (mode != 0 && mode != 1) return kBadMode + kOffset0;
  if (mode == 0) {
    k.screen.clear();
    k.graphics = true;
  } else {
    // The flag keeps a repeated AGRAF0(1) from showing the picture twice.
    if (k.graphics && k.terminal_allowed) show_if_terminal(k.screen);
    k.graphics = false;
  }
  k.window.reset();
  return 0;
}

Axes AGRAF1(int width, int style, float x1, float x2, float y1, float y2, con::Site at) {
  con::Frame frame("AGRAF1", at);
  Kit& k = kit();
  if (!k.graphics) return {kNotGraphics + kOffset1, width};
  // Only the low byte counts: 0x302 passes as style 2, while -1 gives 255 and is refused.
  if ((style & 0xFF) > 2) return {kBadStyle + kOffset1, width};
  // A range that is not a finite number is as unusable as an empty one.
  if (x1 == x2 || y1 == y2 || !std::isfinite(x2 - x1) || !std::isfinite(y2 - y1)) {
    return {kEmptyRange + kOffset1, width};
  }

  const std::string top = label(y2), bottom = label(y1), left = label(x1), right = label(x2);
  // The longer vertical label can widen the request: width 1 with "100" and "0" gives 3.
  const int w = std::clamp(std::max({width, static_cast<int>(top.size()), static_cast<int>(bottom.size())}), 1,
                           kMaxLabelWidth);
  // The labels take the first w columns and the last text row.
  const Window win{x1, x2, y1, y2, w * kCellWidth, kWidth - 1, 0, (kRows - 1) * kCellHeight - 1};
  k.window = win;

  k.screen.put_text(w - static_cast<int>(top.size()), 1, top, true);
  k.screen.put_text(w - static_cast<int>(bottom.size()), kRows - 2, bottom, true);
  k.screen.put_text(w, kRows - 1, left);
  k.screen.put_text(kCols - static_cast<int>(right.size()), kRows - 1, right, true);

  Pen pen(k.screen, 1);
  segment(win, pen, x1, y1, x2, y1);
  segment(win, pen, x1, y1, x1, y2);
  // Ticks at the ends of the ten intervals, pointing into the window.
  const float tick_up = num::f32((static_cast<wide>(y2) - y1) / 75);
  // Both tick lengths carry the sign of their range, so ticks point inward on reversed ranges too.
  const float tick_across = num::f32((static_cast<wide>(x2) - x1) / 100);
  for (int i = 0; i <= 10; ++i) {
    const float x = num::f32(x1 + (static_cast<wide>(x2) - x1) * i / 10);
    const float y = num::f32(y1 + (static_cast<wide>(y2) - y1) * i / 10);
    pen.lift();
    segment(win, pen, x, y1, x, static_cast<wide>(y1) + tick_up);
    pen.lift();
    segment(win, pen, x1, y, static_cast<wide>(x1) + tick_across, y);
  }
  // A range with its lower end at 0 does not qualify, one with its upper end at 0 does. Unless
  // both ranges qualify, neither line is drawn.
  if ((style & 0xFF) == 2 && std::min(x1, x2) < 0 && std::max(x1, x2) >= 0 && std::min(y1, y2) < 0 &&
      std::max(y1, y2) >= 0) {
    pen.lift();
    segment(win, pen, x1, 0, x2, 0);
    pen.lift();
    segment(win, pen, 0, y1, 0, y2);
  }
  return {0, w};
}

int AGRAF3(int curve, int n, std::span<const float> x, std::span<const float> y, con::Site at) {
  con::Frame frame("AGRAF3", at);
  Kit& k = kit();
  if (!k.graphics) return kNotGraphics + kOffset3;
  if (curve != 1 && curve != 2) return kBadCurve + kOffset3;
  if (n < 1) return kTooFewPoints + kOffset3;
  if (!k.window) return kNoWindow + kOffset3;
  const Window& win = *k.window;
  // Bounds n by the data actually passed. An empty span makes count 0, which draws nothing and
  // returns 0.
  const std::size_t count = std::min({static_cast<std::size_t>(n), x.size(), y.size()});
  // One pen serves the whole curve, so the dots of curve 2, every third point, keep their spacing
  // across joints.
  Pen pen(k.screen, curve == 1 ? 1 : 3);
  // A lone point has no segment to clip, so it is checked against the window here.
  if (count == 1) {
    if (std::isfinite(x[0]) && std::isfinite(y[0]) && inside(win, x[0], y[0])) {
      k.screen.plot(column_of(win, x[0]), row_of(win, y[0]));
    }
    return 0;
  }
  for (std::size_t i = 1; i < count; ++i) segment(win, pen, x[i - 1], y[i - 1], x[i], y[i]);
  return 0;
}

int AGRAF4(con::Site at) {
  con::Frame frame("AGRAF4", at);
  const char* named = std::getenv("LOBEPLOT_COPY");
  // An empty variable counts as unset.
  const std::string path = named != nullptr && *named != '\0' ? named : kCopyFile;
  const std::string why = write_png(kit().screen, path, kCopyScale);
  if (why.empty()) return 0;
  con::io::message("\r\nNo copy of the screen was made: " + why + "\r\n");
  return kNoPrinter + kOffset4;
}

}  // namespace agraf
