// A lab's antenna as a wire model file: the engine's own geometry cards, one
// line each, so that a model a lab already has can be read as it is.
#pragma once

#include <string>
#include <string_view>

#include "wire_model.h"

namespace moment {

// The file: one card a line, a two-letter name (any case) and then its
// fields, separated by blanks, tabs or commas; missing trailing fields are
// 0.  LF, CR LF or CR line ends; a UTF-8 byte-order mark is skipped; blank
// lines are skipped.  The cards:
//   CM, CE   comments (ignored)
//   GW tag segments x1 y1 z1 x2 y2 z2 radius   a straight wire, metres
//   GM tag-increment copies rot-x rot-y rot-z dx dy dz first-tag
//            rotates (about x, then y, then z, degrees) and shifts the wires
//            from the first one with `first-tag` on (0: all); copies 0 moves
//            them, n > 0 adds n copies, each from the one before, tags
//            shifted by the increment (a tag 0 stays 0)
//   GR tag-increment count   the structure `count` times about the z axis
//   GS 0 0 factor   scales every length given so far
//   GE       ends the geometry (its ground flag is ignored: the run places
//            the antenna)
//   EX 0 tag segment ...   the feed, exactly one (a voltage source; its
//            voltage is the run's)
//   TL tag1 segment1 tag2 segment2 z0 length   a line between two segments
//            (negative z0: crossed; length 0: the straight distance)
//   EN       ends the file; nothing after it is read
// Every other card is refused.  The frame: the feed at the origin, the
// elements along x, boresight along +y, z up.  The checks, each naming its
// line: no wire of zero length, no radius larger than a segment, no two
// wires that cross or touch (wires join where segment ends meet), the feed
// and every line on an existing segment of a wire whose tag is its own, the
// feed's segment centred on the origin.  At most 2000 wires and 5000
// segments.
//
// Text already read (`name` for messages and the model's name); throws
// sweep::UsageError "<name>:<line>: <card>: <what is wrong>", or
// "<name>: <what is missing>".
WireModel parse_wire_model(std::string_view text, const std::string& name);
// The file at `path`; the model is named by the file's name without its
// folders.  Throws as parse_wire_model() with the path as given, or
// "<path>: cannot read: <reason>".
WireModel read_wire_model(const std::string& path);

}  // namespace moment
