/*
 * Collects blocks in order and turns them into PDF bytes in two passes. First the Typesetter
 * measures text on a tiny image surface, breaks it into lines and pages, and records each piece of
 * drawing as a closure on its page. Then render_pdf replays every page's closures onto a cairo PDF
 * surface and adds the footer. Splitting the work this way lets the footer name the page count,
 * and lets a heading already placed move to the next page. Layout state is the last page and the
 * height y_ reached on it, so blocks must be set in document order.
 */
#include "document.h"

#include "cairo_style.h"

#include <cairo-pdf.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <stdexcept>

namespace sweep {

Document& Document::title_block(std::string t) {
  Block b;
  b.kind = Block::Kind::Title;
  b.text = std::move(t);
  blocks.push_back(std::move(b));
  return *this;
}

Document& Document::heading(std::string t) {
  Block b;
  b.kind = Block::Kind::Heading;
  b.text = std::move(t);
  blocks.push_back(std::move(b));
  return *this;
}

Document& Document::subheading(std::string t) {
  Block b;
  b.kind = Block::Kind::Subheading;
  b.text = std::move(t);
  blocks.push_back(std::move(b));
  return *this;
}

Document& Document::paragraph(std::string t, bool bold) {
  Block b;
  b.kind = Block::Kind::Paragraph;
  b.text = std::move(t);
  b.bold = bold;
  blocks.push_back(std::move(b));
  return *this;
}

Document& Document::mono(std::string lines) {
  Block b;
  b.kind = Block::Kind::Mono;
  b.text = std::move(lines);
  blocks.push_back(std::move(b));
  return *this;
}

Document& Document::pairs(std::vector<std::pair<std::string, std::string>> p) {
  Block b;
  b.kind = Block::Kind::KeyValues;
  b.pairs = std::move(p);
  blocks.push_back(std::move(b));
  return *this;
}

Document& Document::table(DocTable t) {
  Block b;
  b.kind = Block::Kind::Table;
  b.table = std::move(t);
  blocks.push_back(std::move(b));
  return *this;
}

// `draw` is only stored here and runs inside render_pdf, so whatever it captures by reference must
// live until then.
Document& Document::figure(std::string caption, double width, double height, std::function<void(cairo_t*)> draw) {
  Block b;
  b.kind = Block::Kind::Figure;
  b.text = std::move(caption);
  b.width = width;
  b.height = height;
  b.draw = std::move(draw);
  blocks.push_back(std::move(b));
  return *this;
}

Document& Document::page_break() {
  Block b;
  b.kind = Block::Kind::PageBreak;
  blocks.push_back(std::move(b));
  return *this;
}

namespace {

// A4 in points.
constexpr double kShort = 595.276, kLong = 841.890;
constexpr double kMargin = 56.7;         // 20 mm, portrait
constexpr double kLandscapeMargin = 40;  // the figures' pages
// On a portrait page content ends at 841.89 - 56.7 - 8 = 777.19 points, on a landscape one at
// 595.276 - 40 - 8 = 547.276.
constexpr double kFooterGap = 8;         // content to the footer's line

constexpr char kSans[] = "DejaVu Sans", kMono[] = "DejaVu Sans Mono";

struct Font {
  const char* face = kSans;
  double size = 9.5;
  bool bold = false;
  // Distance between baselines: 13.11 points for the 9.5 point body text.
  double line() const { return size * 1.38; }
};
constexpr Font kBody{kSans, 9.5}, kBodyBold{kSans, 9.5, true}, kTitle{kSans, 17, true}, kHeading{kSans, 12, true},
    kCaption{kSans, 11, true}, kMonoFont{kMono, 7.8}, kCell{kSans, 7.4}, kCellBold{kSans, 7.4, true},
    kCellMono{kMono, 7.0}, kFooter{kSans, 7.5};
constexpr double kCellPad = 3, kCellPadY = 1.8;

constexpr unsigned kInk = 0x1a1a1a, kGrey = 0x5a5a5a, kRule = 0x9aa3ad, kHeaderFill = 0xe6ebf1, kStripe = 0xf5f6f7,
                   kMarkFill = 0xf9d9d6;

void use(cairo_t* cr, const Font& f) {
  cairo_select_font_face(cr, f.face, CAIRO_FONT_SLANT_NORMAL, f.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, f.size);
}

void show(cairo_t* cr, const Font& f, const std::string& s, double x, double baseline) {
  use(cr, f);
  cairo_move_to(cr, x, baseline);
  cairo_show_text(cr, s.c_str());
}

using Op = std::function<void(cairo_t*)>;

// One page as a list of drawing steps, replayed in order, so a later step paints over an earlier
// one.
struct Page {
  bool landscape = false;
  std::vector<Op> ops;
};

// Lays blocks out from top to bottom. y_ is the top of the free space, in points from the page's
// top edge; most block methods ask need() for room, add() drawing at y_ and then advance y_
// themselves.
class Typesetter {
 public:
  Typesetter() : surface_(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1)), cr_(cairo_create(surface_)) {
    // The same options as on the PDF pages, so that widths measured here hold for the text drawn
    // there.
    set_font_options(cr_);
  }
  ~Typesetter() {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
  }
  // The destructor releases raw cairo handles, so a copy would release them twice.
  Typesetter(const Typesetter&) = delete;
  Typesetter& operator=(const Typesetter&) = delete;

  std::vector<Page> pages;

  void set(const Block& b) {
    // The mark is taken out and cleared before each block, so only a table directly after a
    // heading or subheading can pull it along. With a paragraph between them the mark is gone.
    const Keep heading_above = keep_;
    keep_ = {};
    switch (b.kind) {
      case Block::Kind::Title: return title(b.text);
      case Block::Kind::Heading: return heading(b.text);
      case Block::Kind::Subheading:
        need(kBodyBold.line() * 6);
        if (!fresh_) y_ += 4;
        // Marked after need(), which may have changed the page, and after the gap, which is then
        // not carried along.
        keep_here();
        return paragraph(b.text, kBodyBold, 2);
      case Block::Kind::Paragraph: return paragraph(b.text, b.bold ? kBodyBold : kBody, 5);
      case Block::Kind::Mono: return paragraph(b.text, kMonoFont, 6, 10);
      case Block::Kind::KeyValues: return pairs(b.pairs);
      case Block::Kind::Table: return table(b.table, heading_above);
      case Block::Kind::Figure: return figure(b);
      case Block::Kind::PageBreak: return portrait_page();
    }
  }

  double width(const Font& f, const std::string& s) {
    use(cr_, f);
    cairo_text_extents_t e;
    cairo_text_extents(cr_, s.c_str(), &e);
    return e.x_advance;
  }

  // Lines of at most `w` points, broken at blanks (and within a word too long
  // for a line); "\n" starts a new line.
  std::vector<std::string> wrap(const Font& f, const std::string& text, double w) {
    w += 1e-6;  // a width that is exactly a word's holds it
    std::vector<std::string> out;
    std::size_t from = 0;
    for (;;) {
      const std::size_t nl = text.find('\n', from);
      const std::string para = text.substr(from, nl == std::string::npos ? std::string::npos : nl - from);
      wrap_line(f, para, w, out);
      // Text ending in "\n" yields a last empty line, and empty text yields one empty line, so the
      // result is never empty.
      if (nl == std::string::npos) break;
      from = nl + 1;
    }
    return out;
  }

 private:
  // Where the heading just set begins: a table that must start on a new page
  // takes it along rather than leave it alone at the foot of this one.
  struct Keep {
    bool valid = false;
    std::size_t page = 0, op = 0;
    double y = 0;
  };

  // Declared before cr_, because members are initialised in this order and cr_ is created from the
  // surface.
  cairo_surface_t* surface_;
  cairo_t* cr_;
  double y_ = 0;
  bool fresh_ = true;  // nothing on the page yet
  Keep keep_;

  void keep_here() { keep_ = {true, pages.size() - 1, pages.back().ops.size(), y_}; }

  // A new portrait page unless `h` more points fit on this one, carrying the
  // heading of `k` (if it is on this page) over to the new page.
  void need_with(double h, const Keep& k) {
    // Moving applies only when the heading is on the current portrait page, the room is short and
    // something stands above it. With op 0 the heading opens the page, and moving it would leave
    // that page blank; need() decides instead.
    if (!k.valid || pages.empty() || k.page != pages.size() - 1 || pages.back().landscape || y_ + h <= bottom() ||
        k.op == 0) {
      return need(h);
    }
    std::vector<Op>& ops = pages.back().ops;
    // Taken out before new_page(), whose push_back may move the pages in memory and leave `ops`
    // dangling.
    std::vector<Op> moved(std::make_move_iterator(ops.begin() + static_cast<std::ptrdiff_t>(k.op)),
                          std::make_move_iterator(ops.end()));
    ops.erase(ops.begin() + static_cast<std::ptrdiff_t>(k.op), ops.end());
    // The recorded steps hold absolute positions, so they are shifted rather than laid out again.
    // A heading at 700 with y_ at 719.56 has depth 19.56; on the new page dy is 56.7 - 700 =
    // -643.3, and y_ ends at 76.26.
    const double depth = y_ - k.y;
    new_page(false);
    const double dy = y_ - k.y;
    for (Op& op : moved) {
      add([dy, op = std::move(op)](cairo_t* cr) {
        cairo_save(cr);
        cairo_translate(cr, 0, dy);
        op(cr);
        cairo_restore(cr);
      });
    }
    y_ += depth;
  }

  double page_width() const { return pages.back().landscape ? kLong : kShort; }
  double page_height() const { return pages.back().landscape ? kShort : kLong; }
  double left() const { return pages.back().landscape ? kLandscapeMargin : kMargin; }
  double right() const { return page_width() - left(); }
  double bottom() const { return page_height() - (pages.back().landscape ? kLandscapeMargin : kMargin) - kFooterGap; }
  double content_width() const { return right() - left(); }

  void new_page(bool landscape) {
    pages.push_back({landscape, {}});
    y_ = landscape ? kLandscapeMargin : kMargin;
    fresh_ = true;
  }
  void portrait_page() {
    // A break on a portrait page still blank does nothing, so repeated breaks leave one blank page
    // at most.
    if (!pages.empty() && !pages.back().landscape && fresh_) return;
    new_page(false);
  }
  // Room for `h` more points on a portrait page, else a new one.
  void need(double h) {
    if (pages.empty() || pages.back().landscape) return new_page(false);
    if (y_ + h > bottom() && !fresh_) new_page(false);
  }
  // Steps run after all layout is done, so positions must be captured by value; y_ will have moved
  // on by then.
  void add(Op op) {
    pages.back().ops.push_back(std::move(op));
    fresh_ = false;
  }

  // Fills lines greedily, one blank-separated word at a time. Two blanks in a row give an empty
  // word, so "a  b" keeps both blanks inside a line, while blanks at the start of the text are
  // dropped.
  void wrap_line(const Font& f, const std::string& para, double w, std::vector<std::string>& out) {
    std::string line;
    std::size_t i = 0;
    if (para.empty()) {
      out.emplace_back();
      return;
    }
    while (i < para.size()) {
      std::size_t j = para.find(' ', i);
      if (j == std::string::npos) j = para.size();
      std::string word = para.substr(i, j - i);
      const std::string joined = line.empty() ? word : line + " " + word;
      if (width(f, joined) <= w) {
        line = joined;
      } else {
        // `line` is empty when the very first word is too wide; pushing it would add a blank line.
        if (!line.empty()) out.push_back(line);
        // A word wider than the line is cut at character boundaries.
        while (width(f, word) > w && word.size() > 1) {
          std::size_t n = word.size();
          while (n > 1 && width(f, word.substr(0, n)) > w) {
            // Bytes of the form 10xxxxxx continue a UTF-8 character, so the cut moves back past
            // them. n stops at 1, which makes each pass remove something and the loop end.
            do --n;
            while (n > 1 && (static_cast<unsigned char>(word[n]) & 0xc0) == 0x80);
          }
          out.push_back(word.substr(0, n));
          word = word.substr(n);
        }
        line = word;
      }
      i = j + 1;
    }
    out.push_back(line);
  }

  void title(const std::string& t) {
    need(kTitle.line() * 2);
    for (const std::string& line : wrap(kTitle, t, content_width())) {
      // y_ is a line's top while cairo places text by its baseline, so the font size is added: a
      // title at the top of a page has its baseline at 56.7 + 17 = 73.7.
      const double base = y_ + kTitle.size;
      const double x = left();
      add([=](cairo_t* cr) {
        set_colour(cr, kInk);
        show(cr, kTitle, line, x, base);
      });
      y_ += kTitle.line();
    }
    const double x0 = left(), x1 = right(), ry = y_ + 3;
    add([=](cairo_t* cr) {
      set_colour(cr, kRule);
      cairo_set_line_width(cr, 1);
      cairo_move_to(cr, x0, ry);
      cairo_line_to(cr, x1, ry);
      cairo_stroke(cr);
    });
    y_ += 14;
  }

  void heading(const std::string& t) {
    // A heading keeps a few lines of what follows with it.
    need(kHeading.line() + 10 + 4 * kBody.line());
    // The gap separates the heading from earlier content only, and is added before the mark so
    // that it stays behind if a table takes the heading along.
    if (!fresh_) y_ += 10;
    keep_here();
    const double base = y_ + kHeading.size, x = left();
    add([=](cairo_t* cr) {
      set_colour(cr, kInk);
      show(cr, kHeading, t, x, base);
    });
    y_ += kHeading.line() + 3;
  }

  void paragraph(const std::string& t, const Font& f, double after, double indent = 0) {
    const std::vector<std::string> lines = wrap(f, t, content_width() - indent);
    // A few lines stay together (a command line, a set of equations).
    if (lines.size() <= 8) need(static_cast<double>(lines.size()) * f.line());
    // More than eight lines may split across pages, as each line asks for its own room. The
    // position is read after need(), which may have started a new page.
    for (const std::string& line : lines) {
      need(f.line());
      const double base = y_ + f.size, x = left() + indent;
      add([=](cairo_t* cr) {
        set_colour(cr, kInk);
        show(cr, f, line, x, base);
      });
      y_ += f.line();
    }
    y_ += after;
  }

  void pairs(const std::vector<std::pair<std::string, std::string>>& p) {
    double key_width = 0;
    for (const auto& [k, v] : p) key_width = std::max(key_width, width(kBodyBold, k));
    // The widest key plus a gap of 12, but at most 40% of the content width: 192.75 points on a
    // portrait page, where longer keys wrap at 180.75.
    key_width = std::min(key_width + 12, content_width() * 0.4);
    for (const auto& [k, v] : p) {
      const std::vector<std::string> keys = wrap(kBodyBold, k, key_width - 12);
      const std::vector<std::string> values = wrap(kBody, v, content_width() - key_width);
      const std::size_t n = std::max(keys.size(), values.size());
      // Key and value lines run side by side, the shorter list padded with empty strings. Room is
      // asked per line, so a long value can continue on the next page.
      for (std::size_t i = 0; i < n; ++i) {
        need(kBody.line());
        const double base = y_ + kBody.size, x = left(), xv = left() + key_width;
        const std::string key = i < keys.size() ? keys[i] : "", value = i < values.size() ? values[i] : "";
        add([=](cairo_t* cr) {
          set_colour(cr, kGrey);
          show(cr, kBodyBold, key, x, base);
          set_colour(cr, kInk);
          show(cr, kBody, value, xv, base);
        });
        y_ += kBody.line();
      }
    }
    y_ += 5;
  }

  // Works in three stages: column widths and font size, then the wrapped lines of every cell, then
  // the rows page by page. The header alone decides the number of columns; extra cells in a row
  // are ignored.
  void table(const DocTable& t, const Keep& heading_above) {
    const std::size_t n = t.header.size();
    Font cell = t.mono ? kCellMono : kCell;
    Font bold = kCellBold;
    // The flag lists may be shorter than the header; a column without an entry counts as a
    // right-aligned one that does not wrap.
    const auto is_text = [&](std::size_t c) { return c < t.text.size() && t.text[c]; };
    // Widths: each column its widest cell and its header on as few lines as
    // fit; where the page is too narrow for that, every column keeps at least
    // its widest number (or word) and the rest is shared in proportion to
    // what each would take more.
    const auto words_of = [](const std::string& text) {
      std::vector<std::string> out;
      std::size_t i = 0;
      while (i <= text.size()) {
        std::size_t j = text.find_first_of(" \n", i);
        if (j == std::string::npos) j = text.size();
        if (j > i) out.push_back(text.substr(i, j - i));
        i = j + 1;
      }
      return out;
    };
    const auto is_whole = [&](std::size_t c) { return c < t.whole.size() && t.whole[c]; };
    std::vector<double> natural(n, 0), least(n, 0);
    // A table too wide for the page at the usual size is set smaller.
    for (int shrink = 0;; ++shrink) {
      std::fill(natural.begin(), natural.end(), 0.0);
      std::fill(least.begin(), least.end(), 0.0);
    for (std::size_t c = 0; c < n; ++c) {
      // At this huge width only "\n" breaks a header, so its natural width is that of its longest
      // given line.
      for (const std::string& line : wrap(bold, t.header[c], 1e9)) natural[c] = std::max(natural[c], width(bold, line));
      for (const std::string& word : words_of(t.header[c])) least[c] = std::max(least[c], width(bold, word));
      for (const auto& row : t.rows) {
        if (c >= row.size()) continue;
        const double w = width(cell, row[c]);
        natural[c] = std::max(natural[c], w);
        if (!is_text(c) || is_whole(c)) {
          least[c] = std::max(least[c], w);
        } else {
          // One long word claims at most 120 points of a wrapping column, since wrap() can cut it.
          for (const std::string& word : words_of(row[c])) least[c] = std::max(least[c], std::min(width(cell, word), 120.0));
        }
      }
      natural[c] += 2 * kCellPad;
      least[c] += 2 * kCellPad;
    }
      double sum = 0;
      for (const double l : least) sum += l;
      if (sum <= content_width() || shrink == 6) break;
      cell.size *= 0.93;
      bold.size *= 0.93;
    }
    std::vector<double> w(n);
    double sum_natural = 0, sum_least = 0;
    for (std::size_t c = 0; c < n; ++c) sum_natural += natural[c], sum_least += least[c];
    const double avail = content_width();
    if (sum_natural <= avail) {
      // Spare room is shared equally: with 120 points left over, each of three columns gains 40.
      for (std::size_t c = 0; c < n; ++c) w[c] = natural[c] + (avail - sum_natural) / static_cast<double>(n);
    } else {
      // Numbers first take their room; what wraps shares what is left.
      double fixed = 0, text_least = 0, text_wanted = 0;
      for (std::size_t c = 0; c < n; ++c) {
        if (is_text(c) && !is_whole(c)) {
          text_least += least[c];
          text_wanted += natural[c] - least[c];
        } else {
          fixed += natural[c];
        }
      }
      // Columns that do not wrap get their full natural width and the wrapping ones divide the
      // rest. With 480 available, 200 fixed, and two text columns of least 50 and natural 150 and
      // 350, the spare 180 splits 45 to 135, giving 95 and 185.
      if (fixed + text_least <= avail) {
        const double spare = avail - fixed - text_least;
        for (std::size_t c = 0; c < n; ++c)
          w[c] = is_text(c) && !is_whole(c)
                     ? least[c] + (text_wanted > 0 ? spare * (natural[c] - least[c]) / text_wanted : 0)
                     : natural[c];
      } else {
        // Here even that does not fit, so every column starts from its least width, and any spare
        // goes to each by how much it lacks. The clamp at 0 keeps columns from falling below their
        // least.
        const double spare = std::max(0.0, avail - sum_least), wanted = sum_natural - sum_least;
        for (std::size_t c = 0; c < n; ++c) w[c] = least[c] + (wanted > 0 ? spare * (natural[c] - least[c]) / wanted : 0);
      }
    }

    const double x0 = left();
    // Column c runs from xs[c] to xs[c + 1], so xs[n] is the table's right edge.
    std::vector<double> xs(n + 1, x0);
    for (std::size_t c = 0; c < n; ++c) xs[c + 1] = xs[c] + w[c];

    // The lines of each cell.
    auto lines_of = [&](const std::vector<std::string>& cells, const Font& f, bool header) {
      std::vector<std::vector<std::string>> out(n);
      for (std::size_t c = 0; c < n; ++c) {
        const std::string s = c < cells.size() ? cells[c] : "";
        // Cells that do not wrap stay one line whatever their width. Cells missing from a short
        // row are drawn empty.
        out[c] = (header || (is_text(c) && !is_whole(c))) ? wrap(f, s, w[c] - 2 * kCellPad) : std::vector<std::string>{s};
      }
      return out;
    };
    auto height_of = [&](const std::vector<std::vector<std::string>>& lines, const Font& f) {
      // Starts at 1 so that a row has at least one line's height: 10.21 + 3.6 = 13.81 points at
      // size 7.4.
      std::size_t most = 1;
      for (const auto& l : lines) most = std::max(most, l.size());
      return static_cast<double>(most) * f.line() + 2 * kCellPadY;
    };
    auto draw_row = [&](const std::vector<std::vector<std::string>>& lines, const Font& f, double h, unsigned fill,
                        bool header) {
      const double y0 = y_;
      const double right_edge = xs[n];
      // Lines, font and column edges are copied into the step, but is_text still refers to the
      // DocTable, so the document must stay in place until its pages are replayed.
      add([=](cairo_t* cr) {
        if (fill != 0xffffff) {
          set_colour(cr, fill);
          cairo_rectangle(cr, xs[0], y0, right_edge - xs[0], h);
          cairo_fill(cr);
        }
        set_colour(cr, kInk);
        for (std::size_t c = 0; c < n; ++c) {
          for (std::size_t i = 0; i < lines[c].size(); ++i) {
            const double base = y0 + kCellPadY + f.size + static_cast<double>(i) * f.line() - 0.5;
            const std::string& s = lines[c][i];
            double x = xs[c] + kCellPad;
            if (!is_text(c) || header) {
              // The font is state of the context, so it is set before measuring. A right-aligned
              // cell then starts at its column's right edge less padding and text width: 200 - 3 -
              // 22 = 175.
              use(cr, f);
              cairo_text_extents_t e;
              cairo_text_extents(cr, s.c_str(), &e);
              if (!is_text(c)) x = xs[c + 1] - kCellPad - e.x_advance;
            }
            show(cr, f, s, x, base);
          }
        }
        if (header) {
          set_colour(cr, kRule);
          cairo_set_line_width(cr, 0.8);
          cairo_move_to(cr, xs[0], y0 + h);
          cairo_line_to(cr, right_edge, y0 + h);
          cairo_stroke(cr);
        }
      });
      y_ += h;
    };

    // With every header cell empty no header row is drawn, but the cells still set the column
    // count.
    const bool has_header = std::any_of(t.header.begin(), t.header.end(), [](const std::string& s) { return !s.empty(); });
    const auto header_lines = lines_of(t.header, bold, true);
    const double header_h = height_of(header_lines, bold);
    auto start = [&] {
      if (has_header) draw_row(header_lines, bold, header_h, kHeaderFill, true);
    };
    std::vector<std::vector<std::vector<std::string>>> body;
    body.reserve(t.rows.size());
    for (const auto& row : t.rows) body.push_back(lines_of(row, cell, false));
    // The header and at least a row or two together.
    const double first_h = body.empty() ? 0 : height_of(body[0], cell);
    // Done before the first row is drawn, as only now are the heights known. One-line header and
    // rows at size 7.4 need 3 x 13.81 = 41.4 points.
    need_with(header_h + 2 * first_h, heading_above);
    start();
    for (std::size_t r = 0; r < t.rows.size(); ++r) {
      const double h = height_of(body[r], cell);
      // Pages break between rows, not within one. The closing rule goes first because it is drawn
      // at y_ on the current page; after new_page() the header is repeated.
      if (y_ + h > bottom()) {
        rule_below();
        new_page(false);
        start();
      }
      const bool marked = r < t.marked.size() && t.marked[r];
      // Marking wins over striping. The stripes follow the row's index in the table, so they carry
      // on across a page break.
      draw_row(body[r], cell, h, marked ? kMarkFill : (r % 2 ? kStripe : 0xffffff), false);
    }
    rule_below();
    y_ += 8;
  }

  void rule_below() {
    const double x0 = left(), x1 = right(), y = y_;
    add([=](cairo_t* cr) {
      set_colour(cr, kRule);
      cairo_set_line_width(cr, 0.8);
      cairo_move_to(cr, x0, y);
      cairo_line_to(cr, x1, y);
      cairo_stroke(cr);
    });
  }

  // A figure on a landscape page of its own, under its caption.
  void figure(const Block& b) {
    new_page(true);
    double y = y_;
    for (const std::string& line : wrap(kCaption, b.text, content_width())) {
      const double base = y + kCaption.size, x = left();
      add([=](cairo_t* cr) {
        set_colour(cr, kInk);
        show(cr, kCaption, line, x, base);
      });
      y += kCaption.line();
    }
    y += 6;
    const double avail_w = content_width(), avail_h = bottom() - y;
    // One factor for both directions keeps the proportions; width and height must be above zero.
    // An 800 x 600 figure under a one-line caption has 761.89 x 486.10 points, so the scale is
    // 0.81 and it starts at x = 96.88, centred.
    const double scale = std::min(avail_w / b.width, avail_h / b.height);
    const double x = left() + (avail_w - b.width * scale) / 2;
    const auto draw = b.draw;
    const double fw = b.width, fh = b.height;
    add([=](cairo_t* cr) {
      // Save and restore confine the scale, the clip and whatever state `draw` changes, so the
      // frame after it is drawn in page points with an unscaled line.
      cairo_save(cr);
      cairo_translate(cr, x, y);
      cairo_scale(cr, scale, scale);
      cairo_rectangle(cr, 0, 0, fw, fh);
      cairo_clip(cr);
      draw(cr);
      cairo_restore(cr);
      set_colour(cr, kRule);
      cairo_set_line_width(cr, 0.6);
      cairo_rectangle(cr, x, y, fw * scale, fh * scale);
      cairo_stroke(cr);
    });
    y_ = bottom();
    fresh_ = false;
  }
};

// Cairo hands over the file in pieces, in order, so each is appended; `closure` is the string
// render_pdf passed in.
cairo_status_t append(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

void check(cairo_status_t status) {
  if (status != CAIRO_STATUS_SUCCESS) throw std::runtime_error(std::string("report: ") + cairo_status_to_string(status));
}

}  // namespace

std::string render_pdf(const Document& doc) {
  Typesetter ts;
  for (const Block& b : doc.blocks) ts.set(b);
  // An empty document still gives one portrait page, blank but for its footer.
  if (ts.pages.empty()) ts.pages.push_back({});

  std::string bytes;
  {
    // The surface keeps a pointer to `bytes`, which is declared outside this scope so that it
    // outlives the surface.
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
        cairo_pdf_surface_create_for_stream(append, &bytes, kShort, kLong), &cairo_surface_destroy);
    check(cairo_surface_status(surface.get()));
    cairo_surface_t* s = surface.get();
    cairo_pdf_surface_set_metadata(s, CAIRO_PDF_METADATA_TITLE, doc.title.c_str());
    cairo_pdf_surface_set_metadata(s, CAIRO_PDF_METADATA_SUBJECT, doc.subject.c_str());
    cairo_pdf_surface_set_metadata(s, CAIRO_PDF_METADATA_CREATOR, doc.creator.c_str());
    cairo_pdf_surface_set_metadata(s, CAIRO_PDF_METADATA_CREATE_DATE, doc.date.c_str());
    cairo_pdf_surface_set_metadata(s, CAIRO_PDF_METADATA_MOD_DATE, doc.date.c_str());
    const std::size_t count = ts.pages.size();
    for (std::size_t i = 0; i < count; ++i) {
      const Page& page = ts.pages[i];
      const double w = page.landscape ? kLong : kShort, h = page.landscape ? kShort : kLong;
      // The size must be set before anything is drawn on the page, since portrait and landscape
      // pages mix in one file.
      cairo_pdf_surface_set_size(s, w, h);
      // A new context for each page, so no colour, font or transform left by one page's steps
      // reaches the next.
      std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr(cairo_create(s), &cairo_destroy);
      set_font_options(cr.get());
      for (const Op& op : page.ops) op(cr.get());
      // The footer: what the document is, and where in it.
      const double margin = page.landscape ? kLandscapeMargin : kMargin;
      // The rule lies 4 points inside the margin: at 789.19 on a portrait page, 12 below where
      // content ends.
      const double line_y = h - margin + 4, base = line_y + 11;
      set_colour(cr.get(), kRule);
      cairo_set_line_width(cr.get(), 0.6);
      cairo_move_to(cr.get(), margin, line_y);
      cairo_line_to(cr.get(), w - margin, line_y);
      cairo_stroke(cr.get());
      set_colour(cr.get(), kGrey);
      show(cr.get(), kFooter, doc.footer, margin, base);
      const std::string where = "page " + std::to_string(i + 1) + " of " + std::to_string(count);
      use(cr.get(), kFooter);
      cairo_text_extents_t e;
      cairo_text_extents(cr.get(), where.c_str(), &e);
      show(cr.get(), kFooter, where, w - margin - e.x_advance, base);
      cairo_show_page(cr.get());
      // A cairo context keeps its first error and ignores later drawing, so one check a page
      // catches a failure in any of its steps.
      check(cairo_status(cr.get()));
    }
    // Finishing writes out the rest of the file, so it must come before the last check and before
    // `bytes` is returned.
    cairo_surface_finish(s);
    check(cairo_surface_status(s));
  }
  return bytes;
}

}  // namespace sweep
