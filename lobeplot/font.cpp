/*
 * Answers whether a point of a character cell is lit. The glyphs are drawn as text, and the first
 * lookup packs them into one byte per cell row, which later lookups only read. Characters without
 * a drawing have no lit points.
 */
#include "font.h"

#include <array>
#include <cstdint>

namespace agraf {
namespace {

// Each glyph is 6 points wide and 10 high, drawn with vertical strokes two
// points wide so that it still reads when the picture is scaled down.  It
// sits in columns 1-6 and rows 2-11 of its cell.
constexpr int kGlyphLeft = 1;
constexpr int kGlyphTop = 2;
constexpr int kGlyphWidth = 6;
constexpr int kGlyphHeight = 10;

// Each row string must hold at least kGlyphWidth characters, since the packing loop reads that
// many without looking for the end.
struct Art {
  char c;
  const char* rows[kGlyphHeight];
};

// A character added here needs a code below 128, because the table is indexed by it unchecked.
constexpr Art kArt[] = {
    {'0', {" #### ", "##  ##", "##  ##", "## ###", "######", "### ##", "##  ##", "##  ##", "##  ##", " #### "}},
    {'1', {"  ##  ", " ###  ", "####  ", "  ##  ", "  ##  ", "  ##  ", "  ##  ", "  ##  ", "  ##  ", "######"}},
    {'2', {" #### ", "##  ##", "    ##", "    ##", "   ## ", "  ##  ", " ##   ", "##    ", "##  ##", "######"}},
    {'3', {" #### ", "##  ##", "    ##", "    ##", "  ### ", "    ##", "    ##", "    ##", "##  ##", " #### "}},
    {'4', {"   ## ", "  ### ", " #### ", "## ## ", "## ## ", "######", "   ## ", "   ## ", "   ## ", "  ####"}},
    {'5', {"######", "##    ", "##    ", "##    ", "##### ", "    ##", "    ##", "    ##", "##  ##", " #### "}},
    {'6', {"  ### ", " ##   ", "##    ", "##    ", "##### ", "##  ##", "##  ##", "##  ##", "##  ##", " #### "}},
    {'7', {"######", "##  ##", "    ##", "   ## ", "  ##  ", "  ##  ", "  ##  ", "  ##  ", "  ##  ", "  ##  "}},
    {'8', {" #### ", "##  ##", "##  ##", "##  ##", " #### ", "##  ##", "##  ##", "##  ##", "##  ##", " #### "}},
    {'9', {" #### ", "##  ##", "##  ##", "##  ##", " #####", "    ##", "    ##", "    ##", "   ## ", " ###  "}},
    {'-', {"      ", "      ", "      ", "      ", "      ", "######", "      ", "      ", "      ", "      "}},
    {'+', {"      ", "      ", "  ##  ", "  ##  ", "  ##  ", "######", "  ##  ", "  ##  ", "  ##  ", "      "}},
    {'.', {"      ", "      ", "      ", "      ", "      ", "      ", "      ", "      ", "  ##  ", "  ##  "}},
    {'e', {"      ", "      ", "      ", " #### ", "##  ##", "######", "##    ", "##    ", "##  ##", " #### "}},
};

using Cell = std::array<std::uint8_t, 14>;  // one bit per column, bit 0 = column 0

// Cells start at zero, so the margins around a glyph stay blank. The top row of '1', "  ##  ", has
// marks at k = 2 and 3; they go to cell row 2 as bits 3 and 4, the value 0x18.
struct Table {
  std::array<Cell, 128> cells{};
  std::array<bool, 128> present{};
  Table() {
    for (const Art& a : kArt) {
      const auto i = static_cast<unsigned char>(a.c);
      present[i] = true;
      for (int r = 0; r < kGlyphHeight; ++r) {
        for (int k = 0; k < kGlyphWidth; ++k) {
          if (a.rows[r][k] == '#') {
            cells[i][static_cast<std::size_t>(kGlyphTop + r)] |= static_cast<std::uint8_t>(1u << (kGlyphLeft + k));
          }
        }
      }
    }
  }
};

// Built on the first call and kept for the rest of the run.
const Table& table() {
  static const Table t;
  return t;
}

}  // namespace

bool has_glyph(char c) {
  // Plain char may be signed; without the cast a code above 127 could become a negative index.
  const auto i = static_cast<unsigned char>(c);
  return i < 128 && table().present[i];
}

bool glyph_dot(char c, int x, int y) {
  // The bounds matter beyond the glyph's shape: y indexes a 14-entry array and x is a shift count.
  if (!has_glyph(c) || x < 0 || x > 7 || y < 0 || y > 13) return false;
  return ((table().cells[static_cast<unsigned char>(c)][static_cast<std::size_t>(y)] >> x) & 1u) != 0;
}

}  // namespace agraf
