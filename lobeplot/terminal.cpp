#include "terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "console/io.h"

namespace agraf {
namespace {

// Lines kept free below the picture: the stop message, the final line break
// and the shell's prompt, so that the whole picture stays in view.
constexpr int kRowsKept = 4;

// Braille dot bits by position in the cell: [row][column].
constexpr unsigned kBrailleBit[4][2] = {{0x01, 0x08}, {0x02, 0x10}, {0x04, 0x20}, {0x40, 0x80}};

void put_utf8(std::string& out, unsigned code) {
  out += static_cast<char>(0xE0 | (code >> 12));
  out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
  out += static_cast<char>(0x80 | (code & 0x3F));
}

}  // namespace

namespace {

// The dots: text rows 0 to 23 of the screen.  The last text row holds only
// labels (the kit keeps the window above it) and becomes a line of its own,
// so that the labels under the horizontal axis never hide it.
constexpr int kDotRows = (kRows - 1) * kCellHeight;

struct Fit {
  int dots_x, dots_y, cells_x, cells_y;
};

// As many dots as fit, never more than the screen has points, in the
// screen's proportions (braille dots are about square).
Fit fit(int cols, int rows) {
  cols = std::max(cols, 1);
  rows = std::max(rows, 1);
  Fit f{};
  if (2 * cols * kDotRows <= 4 * rows * kWidth) {
    f.dots_x = std::min(2 * cols, kWidth);
    f.dots_y = std::max(1, f.dots_x * kDotRows / kWidth);
  } else {
    f.dots_y = std::min(4 * rows, kDotRows);
    f.dots_x = std::max(1, f.dots_y * kWidth / kDotRows);
  }
  f.cells_x = (f.dots_x + 1) / 2;
  f.cells_y = (f.dots_y + 3) / 4;
  return f;
}

// First cell of a label; right-justified ones end where they end on the screen.
int first_cell(const Label& l, const Fit& f) {
  const int len = static_cast<int>(l.text.size());
  return l.right ? ((l.col + len) * kCellWidth * f.dots_x / kWidth) / 2 - len
                 : (l.col * kCellWidth * f.dots_x / kWidth) / 2;
}

// Cells the labels at the left edge need in front of the picture.
int margin(const Screen& screen, const Fit& f) {
  int m = 0;
  for (const Label& l : screen.labels()) m = std::max(m, -first_cell(l, f));
  return m;
}

}  // namespace

std::string braille_picture(const Screen& screen, int cols, int rows) {
  Fit f = fit(cols, rows - 1);
  int pad = margin(screen, f);
  if (pad > 0) {
    f = fit(cols - pad, rows - 1);
    pad = std::max(pad, margin(screen, f));
  }
  const int width = pad + f.cells_x;

  // A dot is lit when any point of the screen under it is: thin lines
  // survive.  Below half the screen's scale the points of a dotted line would
  // run together, so there it is dotted afresh: its step along the line,
  // counted in dots, lights every other dot.
  const bool redot = 2 * f.dots_x < kWidth;
  auto lights = [&](int x, int y) {
    if (!screen.line_dot(x, y)) return false;
    const long step = screen.dotted_step(x, y);
    return !redot || step < 0 || (step * f.dots_x / kWidth) % 2 == 0;
  };
  std::vector<unsigned> bits(static_cast<std::size_t>(width * f.cells_y), 0);
  for (int v = 0; v < f.dots_y; ++v) {
    const int y0 = v * kDotRows / f.dots_y, y1 = (v + 1) * kDotRows / f.dots_y;
    for (int u = 0; u < f.dots_x; ++u) {
      const int x0 = u * kWidth / f.dots_x, x1 = (u + 1) * kWidth / f.dots_x;
      bool lit = false;
      for (int y = y0; y < y1 && !lit; ++y) {
        for (int x = x0; x < x1 && !lit; ++x) lit = lights(x, y);
      }
      if (lit) bits[static_cast<std::size_t>((v / 4) * width + pad + u / 2)] |= kBrailleBit[v % 4][u % 2];
    }
  }

  // The labels, as characters in the cells where they fall; one more line
  // for those of the last text row.
  const int lines = f.cells_y + 1;
  std::vector<char> text(static_cast<std::size_t>(width * lines), 0);
  for (const Label& l : screen.labels()) {
    const int row = l.row == kRows - 1
                        ? lines - 1
                        : std::min(f.cells_y - 1, ((l.row * kCellHeight + kCellHeight / 2) * f.dots_y / kDotRows) / 4);
    const int first = pad + first_cell(l, f);
    for (int i = 0; i < static_cast<int>(l.text.size()); ++i) {
      const char ch = l.text[static_cast<std::size_t>(i)];
      const int c = first + i;
      if (c >= 0 && c < width && ch != ' ') text[static_cast<std::size_t>(row * width + c)] = ch;
    }
  }

  std::string out;
  for (int r = 0; r < lines; ++r) {
    out += "\r\n";
    std::string line;
    for (int c = 0; c < width; ++c) {
      const auto i = static_cast<std::size_t>(r * width + c);
      const unsigned b = r < f.cells_y ? bits[i] : 0;
      if (text[i] != 0) line += text[i];
      else if (b != 0) put_utf8(line, 0x2800 + b);
      else line += ' ';
    }
    line.erase(line.find_last_not_of(' ') + 1);
    out += line;
  }
  return out;
}

void show_if_terminal(const Screen& screen) {
  if (isatty(1) == 0) return;
  winsize ws{};
  int cols = 80, rows = 24;
  if (ioctl(1, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    cols = ws.ws_col;
    rows = ws.ws_row;
  }
  // The last column is left free: some terminals wrap when it is written.
  const std::string picture = braille_picture(screen, cols - 1, std::max(rows - kRowsKept, 4));
  con::io::Sink* s = con::io::screen();
  // A terminal that refuses output has nothing left to show it on; the stop
  // still reports through the message stream.
  if (con::io::append(s, picture)) con::io::flush(s);
}

}  // namespace agraf
