// A small bitmap font for the axis labels, one glyph per 8 by 14 text cell.
#pragma once

namespace agraf {

// Whether point (x, y) of the cell (0..7, 0..13) is lit in the glyph of `c`.
// Characters without a glyph are blank.
bool glyph_dot(char c, int x, int y);

// Whether `c` has a glyph.
bool has_glyph(char c);

}  // namespace agraf
