// A document typeset onto A4 pages of cairo's PDF surface: headings,
// paragraphs, lines of fixed-width text, tables paginated with their header
// repeated, and figures drawn by the same code as the plot files.  Every
// page ends with "page N of M".  The same document gives the same bytes.
#pragma once

#include <cairo.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace sweep {

struct DocTable {
  // A header cell may hold "\n" between its lines.
  std::vector<std::string> header;
  // Text columns (a note, a name) are left-aligned and wrap at blanks;
  // the others are right-aligned and never wrap.
  std::vector<bool> text;
  std::vector<bool> whole;   // cells never wrapped (a digest)
  std::vector<std::vector<std::string>> rows;
  std::vector<bool> marked;  // per row: shaded as failing
  bool mono = false;         // fixed-width cells (digests)
};

struct Block {
  enum class Kind { Title, Heading, Subheading, Paragraph, Mono, KeyValues, Table, Figure, PageBreak };
  Kind kind = Kind::Paragraph;
  std::string text;  // Title, (Sub)heading, Paragraph, Mono (lines by "\n"), the caption of a Figure
  bool bold = false;  // Paragraph
  std::vector<std::pair<std::string, std::string>> pairs;  // KeyValues: key, value
  DocTable table;
  // Figure: draws into a `width` x `height` user-unit box at the origin.
  std::function<void(cairo_t*)> draw;
  double width = 0, height = 0;
};

struct Document {
  std::string title;    // the first page's title and the file's metadata
  std::string subject;  // metadata
  std::string creator;  // metadata: the program and its version
  std::string footer;   // left of "page N of M" on every page
  // Metadata dates: "YYYY-MM-DDTHH:MM:SSZ", set explicitly so that the bytes
  // never depend on when the file was written.
  std::string date;
  std::vector<Block> blocks;

  Document& title_block(std::string t);
  Document& heading(std::string t);
  // Kept on a page with the start of what follows (a table's caption).
  Document& subheading(std::string t);
  Document& paragraph(std::string t, bool bold = false);
  Document& mono(std::string lines);
  Document& pairs(std::vector<std::pair<std::string, std::string>> p);
  Document& table(DocTable t);
  Document& figure(std::string caption, double width, double height, std::function<void(cairo_t*)> draw);
  Document& page_break();
};

// The PDF's bytes; throws std::runtime_error when cairo fails.
std::string render_pdf(const Document& doc);

}  // namespace sweep
