#include "wire_model.h"

#include <charconv>

namespace moment {
namespace {

// The shortest decimal that reads back as the same float: the engine sees
// exactly the coordinates the model holds.
void put(std::string& out, float v) {
  if (v == 0) v = 0;  // no "-0"
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out += ' ';
  out.append(buf, r.ptr);
}

void put(std::string& out, int v) { out += ' ' + std::to_string(v); }

// Turned about boresight (y) by 90 degrees: the elements' x goes up.
Point turned_vertical(Point p) { return {-p.z, p.y, p.x}; }
// Turned about z by 180 degrees: boresight to -y.
Point turned_back(Point p) { return {-p.x, -p.y, p.z}; }

}  // namespace

WireModel dipole(float half_length, float radius, int segments) {
  WireModel m;
  m.name = "dipole";
  Wire w;
  w.tag = 1;
  w.segments = segments;
  w.a = {-half_length, 0, 0};
  w.b = {half_length, 0, 0};
  w.radius = radius;
  m.wires.push_back(w);
  m.feed = {1, segments / 2 + 1};
  return m;
}

WireModel placed(const WireModel& model, float y, float height, bool vertical, bool facing_back, int tag_offset) {
  WireModel out = model;
  const auto move = [&](Point p) {
    if (vertical) p = turned_vertical(p);
    if (facing_back) p = turned_back(p);
    p.y += y;
    p.z += height;
    return p;
  };
  for (Wire& w : out.wires) {
    // Tag 0 is no tag: shifted, it would take the partner's highest tag.
    if (w.tag != 0) w.tag += tag_offset;
    w.a = move(w.a);
    w.b = move(w.b);
  }
  out.feed.tag += tag_offset;
  for (TransmissionLine& l : out.lines) {
    l.from.tag += tag_offset;
    l.to.tag += tag_offset;
  }
  return out;
}

std::string geometry_cards(const WireModel& model) {
  std::string out;
  for (const Wire& w : model.wires) {
    out += "GW";
    put(out, w.tag);
    put(out, w.segments);
    for (const Point& p : {w.a, w.b}) {
      put(out, p.x);
      put(out, p.y);
      put(out, p.z);
    }
    put(out, w.radius);
    out += '\n';
  }
  return out;
}

namespace {

bool same(const Segment& a, const Segment& b) { return a.tag == b.tag && a.segment == b.segment; }

}  // namespace

bool fed_on_line(const WireModel& model) {
  for (const TransmissionLine& l : model.lines)
    if (same(l.from, model.feed) || same(l.to, model.feed)) return true;
  return false;
}

std::string line_cards(const WireModel& model, float feed_admittance) {
  std::string out;
  bool shunted = feed_admittance == 0;
  for (const TransmissionLine& l : model.lines) {
    out += "TL";
    put(out, l.from.tag);
    put(out, l.from.segment);
    put(out, l.to.tag);
    put(out, l.to.segment);
    put(out, l.z0);
    put(out, l.length);
    if (!shunted && same(l.from, model.feed)) {
      put(out, feed_admittance);
      out += " 0 0 0\n";
      shunted = true;
    } else if (!shunted && same(l.to, model.feed)) {
      out += " 0 0";
      put(out, feed_admittance);
      out += " 0\n";
      shunted = true;
    } else {
      out += " 0 0 0 0\n";
    }
  }
  return out;
}

}  // namespace moment
