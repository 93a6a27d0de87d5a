// A structure of thin straight wires for the moment-method engine: an antenna
// in its own frame (the feed at the origin, the elements along x, boresight
// along +y, z up), or placed on a site (z the height above the ground).
#pragma once

#include <string>
#include <vector>

namespace moment {

struct Point {
  float x = 0, y = 0, z = 0;  // m
};

struct Wire {
  int tag = 0;
  int segments = 0;
  Point a, b;        // the ends, m
  float radius = 0;  // m
  int line = 0;      // the model file's line it came from (0: built here)
};

// A segment of a wire, counted from 1 at the wire's end a.
struct Segment {
  int tag = 0;
  int segment = 0;
};

// A transmission line between two segments (a log-periodic array's feeder).
struct TransmissionLine {
  Segment from, to;
  float z0 = 0;      // ohm; negative: the line is crossed
  float length = 0;  // m; 0: the straight distance between the segments
  int line = 0;
};

struct WireModel {
  std::string name;  // the file's name, or "dipole"
  std::vector<Wire> wires;
  Segment feed;
  std::vector<TransmissionLine> lines;
};

// The tuned dipole: one wire along x from -h to +h, fed at its centre
// segment (`segments` odd).
WireModel dipole(float half_length, float radius, int segments);

// The model on a site: its feed at `height` above the ground and at y = `y`,
// turned about boresight by 90 degrees for vertical polarization, turned to
// face -y when `facing_back` (the partner of a coupled pair), its tags
// shifted by `tag_offset`.
WireModel placed(const WireModel& model, float y, float height, bool vertical, bool facing_back,
                 int tag_offset);

// Whether the feed is an end of one of the model's lines (a log-periodic
// array's): the feed's terminals are then shared with the lines.
bool fed_on_line(const WireModel& model);

// The model's GW cards (before GE) and its TL cards (after GE), one line
// each, as the engine reads them; `feed_admittance` (S) shunts the feed's
// end of the first line there (a load across the feed's terminals).
std::string geometry_cards(const WireModel& model);
std::string line_cards(const WireModel& model, float feed_admittance = 0);

}  // namespace moment
