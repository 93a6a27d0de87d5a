// The picture on a terminal: Unicode braille characters (two by four dots to
// a character cell) fitted into the terminal, with the labels as plain
// characters.  Only text is printed, no control sequences, so the terminal
// is never in a mode that a failure would have to undo.
#pragma once

#include <string>

#include "screen.h"

namespace agraf {

// The picture in at most `cols` by `rows` cells, keeping the screen's shape.
// Every line begins with CR LF, as every record on the screen does, so the
// cursor stays behind the last line.
std::string braille_picture(const Screen& screen, int cols, int rows);

// Prints the picture on standard output, through the console layer's screen,
// when standard output is a terminal.
void show_if_terminal(const Screen& screen);

}  // namespace agraf
