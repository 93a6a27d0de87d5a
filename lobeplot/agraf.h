// AGRAF, the plotting kit of lobeplot: display mode, window and axes, curves,
// and a copy of the screen.  Each operation returns its status: 0, or an error
// code plus 0 (AGRAF0), 100 (AGRAF1), 300 (AGRAF3) or 400 (AGRAF4).
//
// The kit draws into a screen of its own (see screen.h).  The picture appears
// on standard output, as braille characters, when the display returns to text
// and standard output is a terminal; the copy is a PNG image.
#pragma once

#include <span>

#include "console/frame.h"
#include "screen.h"

namespace agraf {

// Error codes (before the operation's offset is added).
inline constexpr int kNotGraphics = 2;
inline constexpr int kBadStyle = 3;
inline constexpr int kBadCurve = 9;
inline constexpr int kNoPrinter = 10;
inline constexpr int kEmptyRange = 11;
inline constexpr int kTooFewPoints = 13;
inline constexpr int kNoWindow = 16;
inline constexpr int kBadMode = 17;

// The copy is the screen enlarged by this factor: 1280 by 700 pixels.
inline constexpr int kCopyScale = 2;
// Where the copy goes, unless the environment variable LOBEPLOT_COPY names a path.
inline constexpr const char* kCopyFile = "lobeplot.png";

// Mode 0: graphics, screen cleared.  Mode 1: back to text, the picture is
// shown on a terminal.  Either forgets the window.  Other modes: code 17.
int AGRAF0(int mode, con::Site at = con::Site::current());

struct Axes {
  int status = 0;
  int width = 0;  // characters of the vertical axis labels
};

// Sets the window (x1..x2 across, y1..y2 up) and draws the axes x = x1 and
// y = y1 with ten intervals each and the four end values as labels.  `width`
// is the least label width wanted; the width used comes back.  Style (low
// byte) 0 to 2; style 2 adds the lines x = 0 and y = 0 when both ranges
// straddle zero.
Axes AGRAF1(int width, int style, float x1, float x2, float y1, float y2, con::Site at = con::Site::current());

// Draws the points (x[i], y[i]), i < n, joined in order: curve 1 solid,
// curve 2 dotted; one point is a dot.  Clipped at the window.
int AGRAF3(int curve, int n, std::span<const float> x, std::span<const float> y,
           con::Site at = con::Site::current());

// Writes the copy of the screen; code 10 (and a line on the message stream)
// when it cannot be written.
int AGRAF4(con::Site at = con::Site::current());

// The picture drawn so far.
const Screen& screen();

// Lets tests keep the picture off a terminal they happen to run in.
void show_on_terminal(bool allowed);

}  // namespace agraf
