/*
 * Turns the text of a wire model into a checked WireModel. Each line is split into a Card, whose
 * handler adds or changes draft wires, or notes the feed or a transmission line; GE closes the
 * geometry, and feed and lines are accepted only after it. finish() then narrows the drafts to
 * float, checks each wire alone, then in pairs, and last resolves the tags and segments that the
 * cards named. The first problem found is thrown as a UsageError, so a caller gets a complete
 * model or none.
 */
#include "model_file.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "values.h"

namespace moment {

namespace {

using sweep::UsageError;

// Besides storage, this bounds the pairwise check in finish(): 2000 wires make 2000 * 1999 / 2 =
// 1,999,000 pairs.
constexpr std::size_t kMaxWires = 2000;
constexpr long long kMaxSegments = 5000;
constexpr std::size_t kMaxFile = 16 << 20;  // bytes
// Below 2147483647, the largest 32-bit int, so the cast in whole() keeps the value; shifted_tag()
// holds copied tags to the same limit.
constexpr long long kMaxWhole = 1000000000;

using Vec = std::array<double, 3>;

Vec minus(const Vec& a, const Vec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double norm(const Vec& a) { return std::sqrt(dot(a, a)); }
Vec along(const Vec& a, const Vec& d, double s) { return {a[0] + s * d[0], a[1] + s * d[1], a[2] + s * d[2]}; }

// A wire while the cards are read: wider than it is stored, so that copies
// and scalings round once.
struct Draft {
  int tag = 0;
  int segments = 0;
  Vec a{}, b{};
  double radius = 0;
  // The line that messages point to: a copy takes the line of its GM or GR card, while a wire
  // moved in place keeps its own.
  int line = 0;
};

// A card's fields, after its name.
struct Card {
  std::string name;  // upper case
  // Views into the text given to read(), so a Card must not outlive that text.
  std::vector<std::string_view> fields;
  int line = 0;
};

// Asked before a double is cast to float, because the cast is undefined for a value outside
// float's range. A NaN compares false here and is refused as well.
bool fits_float(double v) { return std::fabs(v) <= std::numeric_limits<float>::max(); }

bool separator(char c) { return c == ' ' || c == '\t' || c == ','; }

// Holds the state of one parse, which the card handlers build up and finish() consumes. Nothing
// resets it, so one Reader serves one text.
class Reader {
 public:
  explicit Reader(const std::string& name) : name_(name) {}

  WireModel read(std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    int number = 0;
    std::size_t i = 0;
    while (i < text.size() && !ended_) {
      std::size_t end = i;
      while (end < text.size() && text[end] != '\n' && text[end] != '\r') ++end;
      // Blank and comment lines are counted too, so the numbers in messages start at 1 and follow
      // the lines of the file.
      ++number;
      card(text.substr(i, end - i), number);
      i = end;
      // CR LF is stepped over as one line end, or each such line would count twice. A lone CR at
      // the very end of the text does not compare equal to the pair and advances by 1.
      if (i < text.size()) i += text.compare(i, 2, "\r\n") == 0 ? 2 : 1;
    }
    return finish();
  }

 private:
  [[noreturn]] void fail(int line, const std::string& what) const {
    throw UsageError(name_ + ":" + std::to_string(line) + ": " + what);
  }
  [[noreturn]] void fail(const Card& c, const std::string& what) const { fail(c.line, c.name + ": " + what); }

  void card(std::string_view text, int number) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < text.size()) {
      while (i < text.size() && separator(text[i])) ++i;
      const std::size_t start = i;
      while (i < text.size() && !separator(text[i])) ++i;
      if (i > start) words.push_back(text.substr(start, i - start));
    }
    if (words.empty()) return;
    Card c;
    c.line = number;
    const std::string_view head = words[0];
    // The name must stand as a word of its own: "GW1 41" is refused here rather than taken as GW
    // with a first field of 1.
    const bool letters = head.size() == 2 && std::isalpha(static_cast<unsigned char>(head[0])) &&
                         std::isalpha(static_cast<unsigned char>(head[1]));
    if (!letters) fail(number, "expected a card (two letters and its fields), got " + sweep::quoted(head));
    for (char ch : head) c.name += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    c.fields.assign(words.begin() + 1, words.end());

    // Comments are let through before the order checks, so they may stand anywhere, also after GE,
    // and their words are never parsed as fields.
    if (c.name == "CM" || c.name == "CE") return;
    if (c.name == "EN") {
      ended_ = true;
      return;
    }
    const bool geometry = c.name == "GW" || c.name == "GM" || c.name == "GR" || c.name == "GS" || c.name == "GE";
    // Lines count from 1, so 0 in ge_line_ means no GE yet. GE is itself in the list, so a second
    // GE is refused here too.
    if (geometry && ge_line_) fail(c, "after GE on line " + std::to_string(ge_line_) + " (the geometry ends there)");
    if (c.name == "GW") return wire(c);
    if (c.name == "GM") return move(c);
    if (c.name == "GR") return rotate(c);
    if (c.name == "GS") return scale(c);
    if (c.name == "GE") {
      ge_line_ = number;
      return;
    }
    if (c.name == "EX" || c.name == "TL") {
      if (!ge_line_) fail(c, "before GE (the feed and the lines follow the geometry)");
      return c.name == "EX" ? feed(c) : line(c);
    }
    fail(number, c.name + ": not a card of a wire model (it holds CM, CE, GW, GM, GR, GS, GE, TL, EX and EN; "
                          "the run gives the ground, the frequencies and the loads)");
  }

  void fields_at_most(const Card& c, std::size_t n) const {
    if (c.fields.size() > n)
      fail(c, std::to_string(c.fields.size()) + " fields, at most " + std::to_string(n));
  }
  // Field `k` (0-based) of `c`, named `what` in a message; 0 when missing.
  double real(const Card& c, std::size_t k, const char* what) const {
    // A missing field reads as 0 without complaint, so a caller that cannot accept 0, such as the
    // radius or z0, has to test for it.
    if (k >= c.fields.size()) return 0;
    const std::optional<double> v = sweep::decimal_value(c.fields[k]);
    if (!v || !fits_float(*v))
      fail(c, std::string(what) + ": expected a number, got " + sweep::quoted(c.fields[k]));
    return *v;
  }
  int whole(const Card& c, std::size_t k, const char* what) const {
    if (k >= c.fields.size()) return 0;
    const std::optional<double> v = sweep::decimal_value(c.fields[k]);
    // The text may carry a decimal point: "41.0" equals its floor and passes as 41, while "4.5"
    // has the floor 4 and is refused. The range test must come before the cast to int.
    if (!v || *v != std::floor(*v) || std::fabs(*v) > kMaxWhole)
      fail(c, std::string(what) + ": expected a whole number, got " + sweep::quoted(c.fields[k]));
    return static_cast<int>(*v);
  }

  void wire(const Card& c) {
    fields_at_most(c, 9);
    Draft w;
    w.line = c.line;
    w.tag = whole(c, 0, "tag");
    if (w.tag < 0) fail(c, "tag: expected 0 or more, got " + std::to_string(w.tag));
    w.segments = whole(c, 1, "segments");
    if (w.segments < 1) fail(c, "segments: expected 1 or more, got " + std::to_string(w.segments));
    static const char* const names[] = {"x1", "y1", "z1", "x2", "y2", "z2"};
    // Both ends are read one axis at a time, x1 with x2 first, so if x2 and y1 are both bad the
    // message names x2.
    for (int k = 0; k < 3; ++k) {
      w.a[k] = real(c, 2 + k, names[k]);
      w.b[k] = real(c, 5 + k, names[3 + k]);
    }
    w.radius = real(c, 8, "radius");
    // A card that stops before the radius gives 0 and fails here; it has no ninth field to quote,
    // so the message shows "0" instead.
    if (!(w.radius > 0))
      fail(c, "radius: expected a positive number of metres, got " + sweep::quoted(c.fields.size() > 8 ? c.fields[8] : "0"));
    add(c, {w});
  }

  void add(const Card& c, const std::vector<Draft>& more) {
    // Both totals are worked out and tested before anything is stored. The sum is a long long
    // because up to 2000 wires of up to 1000000000 segments each can arrive before the limit is
    // applied.
    long long segments = segments_;
    for (const Draft& w : more) segments += w.segments;
    if (wires_.size() + more.size() > kMaxWires)
      fail(c, std::to_string(wires_.size() + more.size()) + " wires, more than the " + std::to_string(kMaxWires) +
                  " a model may have");
    if (segments > kMaxSegments)
      fail(c, std::to_string(segments) + " segments, more than the " + std::to_string(kMaxSegments) +
                  " a model may have");
    wires_.insert(wires_.end(), more.begin(), more.end());
    segments_ = segments;
  }

  int shifted_tag(const Card& c, int tag, long long shift) const {
    // Tag 0 marks a wire that no EX or TL card can name, and its copies stay that way.
    if (tag == 0) return 0;
    const long long t = tag + shift;
    // A tagged wire must not slip into tag 0 or below: tag 1 with an increment of -1 gives 0 and
    // is refused.
    if (t < 1 || t > kMaxWhole) fail(c, "a copy's tag " + std::to_string(t) + " is out of range");
    return static_cast<int>(t);
  }

  // Rotation about x, then y, then z (degrees), then the shift; `count`
  // copies of the wires from `first` on, or a move when `count` is 0.
  void transform(const Card& c, int increment, int count, const Vec& degrees, const Vec& shift, std::size_t first) {
    constexpr double kRad = 3.14159265358979323846 / 180;
    const double cx = std::cos(degrees[0] * kRad), sx = std::sin(degrees[0] * kRad);
    const double cy = std::cos(degrees[1] * kRad), sy = std::sin(degrees[1] * kRad);
    const double cz = std::cos(degrees[2] * kRad), sz = std::sin(degrees[2] * kRad);
    // The product Rz * Ry * Rx, so the rotation about x acts first. With 90 degrees about x and y,
    // (0, -1, 0) goes to (0, 0, -1) and then to (-1, 0, 0); in the matrix that is m[0][1] = 1
    // times -1. The shift is added after the rotation and is not turned by it.
    const double m[3][3] = {{cz * cy, cz * sy * sx - sz * cx, cz * sy * cx + sz * sx},
                            {sz * cy, sz * sy * sx + cz * cx, sz * sy * cx - cz * sx},
                            {-sy, cy * sx, cy * cx}};
    auto apply = [&](const Vec& p) {
      Vec q{};
      for (int r = 0; r < 3; ++r) q[r] = m[r][0] * p[0] + m[r][1] * p[1] + m[r][2] * p[2] + shift[r];
      return q;
    };
    // Radius, segments and line number carry over unchanged; only the ends and the tag differ.
    auto moved = [&](const Draft& w) {
      Draft out = w;
      out.a = apply(w.a);
      out.b = apply(w.b);
      out.tag = shifted_tag(c, w.tag, increment);
      return out;
    };
    // A move rewrites the stored wires, so their number and segment total stay as they are and the
    // limits need no new check.
    if (count == 0) {
      for (std::size_t i = first; i < wires_.size(); ++i) wires_[i] = moved(wires_[i]);
      return;
    }
    const std::size_t n = wires_.size() - first;
    // Refuses a huge count before any copy is built: the count alone may be 1000000000. This tests
    // the new wires only; add() tests them with the existing ones, so one wire with 2000 copies
    // passes here and is refused there at 2001.
    if (static_cast<unsigned long long>(count) * n > kMaxWires)
      fail(c, std::to_string(wires_.size() + static_cast<unsigned long long>(count) * n) + " wires, more than the " +
                  std::to_string(kMaxWires) + " a model may have");
    std::vector<Draft> copies;
    // Each round transforms the result of the round before, so copy k carries the rotation, shift
    // and tag increment k times over. The copies are gathered apart from wires_, which stays
    // untouched until add() accepts them all.
    std::vector<Draft> previous(wires_.begin() + static_cast<std::ptrdiff_t>(first), wires_.end());
    for (int k = 0; k < count; ++k) {
      for (Draft& w : previous) {
        w = moved(w);
        w.line = c.line;
      }
      copies.insert(copies.end(), previous.begin(), previous.end());
    }
    add(c, copies);
    // Recorded for copies alone, so that card_name() can tell their line from that of a GW card.
    line_cards_[c.line] = c.name;
  }

  void move(const Card& c) {
    fields_at_most(c, 9);
    const int increment = whole(c, 0, "tag increment");
    const int count = whole(c, 1, "copies");
    if (count < 0) fail(c, "copies: expected 0 or more, got " + std::to_string(count));
    const Vec degrees{real(c, 2, "rotation about x"), real(c, 3, "rotation about y"), real(c, 4, "rotation about z")};
    const Vec shift{real(c, 5, "shift along x"), real(c, 6, "shift along y"), real(c, 7, "shift along z")};
    const int first_tag = whole(c, 8, "first tag");
    std::size_t first = 0;
    // Finds the first wire with the tag; the wires after it are taken as well, whatever their
    // tags, because transform() works from this index to the end.
    if (first_tag != 0) {
      while (first < wires_.size() && wires_[first].tag != first_tag) ++first;
      if (first == wires_.size()) fail(c, "first tag: no wire with tag " + std::to_string(first_tag));
    }
    if (wires_.empty()) fail(c, "no wires to move yet");
    transform(c, increment, count, degrees, shift, first);
  }

  void rotate(const Card& c) {
    fields_at_most(c, 2);
    const int increment = whole(c, 0, "tag increment");
    const int count = whole(c, 1, "count");
    if (count < 1) fail(c, "count: expected 1 or more, got " + std::to_string(count));
    if (wires_.empty()) fail(c, "no wires to rotate yet");
    // The count includes the wires already there: 4 means 3 copies, each turned 360 / 4 = 90
    // degrees from the one before.
    transform(c, increment, count - 1, {0, 0, 360.0 / count}, {0, 0, 0}, 0);
  }

  void scale(const Card& c) {
    fields_at_most(c, 3);
    // The factor is the third field; the first two are not looked at. Only wires given so far are
    // scaled, and a GW card after this one keeps its own size.
    const double factor = real(c, 2, "factor");
    if (!(factor > 0)) fail(c, "factor: expected a positive number, got " + sweep::quoted(c.fields.size() > 2 ? c.fields[2] : "0"));
    for (Draft& w : wires_) {
      for (int k = 0; k < 3; ++k) {
        w.a[k] *= factor;
        w.b[k] *= factor;
      }
      w.radius *= factor;
    }
  }

  // A segment named by a card's fields `k` and `k + 1`, checked once the
  // wires are final.
  struct Reference {
    Segment segment;
    int line = 0;
    std::string card;
  };
  Reference reference(const Card& c, std::size_t k) const {
    Reference r;
    r.segment.tag = whole(c, k, "tag");
    r.segment.segment = whole(c, k + 1, "segment");
    r.line = c.line;
    r.card = c.name;
    return r;
  }

  struct Line {
    Reference from, to;
    double z0 = 0, length = 0;
  };

  void feed(const Card& c) {
    fields_at_most(c, 10);
    if (feed_) fail(c, "a second feed (the first on line " + std::to_string(feed_->line) + "); a model has one");
    // Type, tag and segment are the fields that matter; up to seven more may follow and are not
    // even checked to be numbers.
    const int type = whole(c, 0, "type");
    if (type != 0) fail(c, "type " + std::to_string(type) + ": the feed is a voltage source, type 0");
    feed_ = reference(c, 1);
  }

  void line(const Card& c) {
    fields_at_most(c, 10);
    Line l;
    l.from = reference(c, 0);
    l.to = reference(c, 2);
    l.z0 = real(c, 4, "z0");
    // Only 0 is refused. A negative z0 is kept with its sign, which marks a crossed line.
    if (l.z0 == 0) fail(c, "z0: expected a characteristic impedance, not 0");
    l.length = real(c, 5, "length");
    if (l.length < 0) fail(c, "length: expected 0 or more metres, got " + sweep::quoted(c.fields[5]));
    // Indices 6 to 9 are fields 7 to 10 as a user counts them. Missing ones read as 0 and pass.
    for (std::size_t k = 6; k < 10; ++k)
      if (real(c, k, "admittance") != 0) fail(c, "admittances at the ends are not read: fields 7 to 10 must be 0");
    lines_.push_back(l);
  }

  WireModel finish() {
    if (wires_.empty()) throw UsageError(name_ + ": no wires (GW cards)");
    WireModel model;
    model.name = name_;
    for (const Draft& d : wires_) {
      // Each number on a card fitted a float, but scaling can push it out again: 0.75 times 1e38
      // and then times 100 no longer fits.
      if (!fits_float(d.radius) || !std::all_of(d.a.begin(), d.a.end(), fits_float) ||
          !std::all_of(d.b.begin(), d.b.end(), fits_float))
        fail(d.line, card_name(d.line) + ": a wire beyond single precision");
      Wire w;
      w.tag = d.tag;
      w.segments = d.segments;
      w.a = {static_cast<float>(d.a[0]), static_cast<float>(d.a[1]), static_cast<float>(d.a[2])};
      w.b = {static_cast<float>(d.b[0]), static_cast<float>(d.b[1]), static_cast<float>(d.b[2])};
      w.radius = static_cast<float>(d.radius);
      w.line = d.line;
      // A positive radius too small for a float rounds to 0 in the cast, so it has to be tested
      // again afterwards.
      if (w.radius == 0) fail(w.line, card_name(w.line) + ": a wire beyond single precision");
      model.wires.push_back(w);
    }
    // Each wire must pass before any pair is compared, because the pair geometry divides by
    // squared wire lengths and a zero length would break it.
    for (const Wire& w : model.wires) check_wire(w);
    // The earlier wire goes first, and check_pair() reports the line of the second, so the blame
    // falls on the wire that was added later.
    for (std::size_t j = 1; j < model.wires.size(); ++j)
      for (std::size_t i = 0; i < j; ++i) check_pair(model.wires[i], model.wires[j]);
    // Also the message for a file of wires that stops without a GE card, since an EX card cannot
    // have been accepted before one.
    if (!feed_) throw UsageError(name_ + ": no feed (an EX card after GE)");
    model.feed = segment(model, *feed_);
    check_feed_at_origin(model);
    for (const Line& l : lines_) {
      TransmissionLine t;
      t.from = segment(model, l.from);
      t.to = segment(model, l.to);
      if (t.from.tag == t.to.tag && t.from.segment == t.to.segment)
        fail(l.from.line, "TL: both ends on segment " + std::to_string(t.from.segment) + " of tag " +
                              std::to_string(t.from.tag));
      t.z0 = static_cast<float>(l.z0);
      t.length = static_cast<float>(l.length);
      t.line = l.from.line;
      model.lines.push_back(t);
    }
    return model;
  }

  // The card that made the wires of a line: GW, or the GM or GR of copies.
  std::string card_name(int line) const {
    // Lines without an entry belong to GW cards, the other source of wires.
    const auto it = line_cards_.find(line);
    return it == line_cards_.end() ? "GW" : it->second;
  }
  std::string card_of(const Wire& w) const { return card_name(w.line); }

  static Vec vec(const Point& p) { return {p.x, p.y, p.z}; }
  static double segment_length(const Wire& w) { return norm(minus(vec(w.b), vec(w.a))) / w.segments; }

  void check_wire(const Wire& w) const {
    const double length = norm(minus(vec(w.b), vec(w.a)));
    if (length == 0) fail(w.line, card_of(w) + ": a wire of zero length");
    const double s = length / w.segments;
    // Equal is allowed. A 1.5 m wire of 41 segments has segments of about 0.0366 m, so a radius of
    // 0.04 m is refused.
    if (w.radius > s)
      fail(w.line, card_of(w) + ": the radius " + sweep::float_text(w.radius) + " m is larger than a segment (" +
                       sweep::float_text(static_cast<float>(s)) + " m)");
  }

  // Wires meet only where segment ends meet, as the engine joins them; any
  // other contact is a geometry the engine would silently misread.
  void check_pair(const Wire& p, const Wire& q) const {
    const Vec a1 = vec(p.a), d1 = minus(vec(p.b), a1), a2 = vec(q.a), d2 = minus(vec(q.b), a2);
    // Points within a thousandth of the shorter wire's segment count as one. This is separate from
    // the contact distance below, the sum of the radii, under which the two surfaces meet.
    const double tolerance = 1e-3 * std::min(segment_length(p), segment_length(q));
    const double contact = static_cast<double>(p.radius) + q.radius;
    const std::string card = card_of(q);
    // Copies made by one GM or GR card share its line, so naming a line would not tell the two
    // wires apart.
    const std::string other = q.line == p.line ? "another wire of the same line"
                                               : "the wire of line " + std::to_string(p.line);
    const Vec ends_p[] = {a1, vec(p.b)}, ends_q[] = {a2, vec(q.b)};
    double s = 0, t = 0;
    closest(a1, d1, a2, d2, s, t);
    const double d = norm(minus(along(a1, d1, s), along(a2, d2, t)));
    if (d >= contact) return;
    // An end of one on the other: a junction where one of the other's
    // segments ends, unless the two then run along each other.
    for (int e = 0; e < 2; ++e) {
      const bool q_on_p = distance_to(ends_q[e], a1, d1) <= tolerance;
      const bool p_on_q = distance_to(ends_p[e], a2, d2) <= tolerance;
      if (!q_on_p && !p_on_q) continue;
      const bool joined = q_on_p ? on_segment_end(ends_q[e], a1, d1, p.segments, tolerance)
                                 : on_segment_end(ends_p[e], a2, d2, q.segments, tolerance);
      if (!joined)
        fail(q.line, card + ": this wire ends on " + other +
                         " between two of its segments' ends (wires join where segment ends meet)");
      const bool along_p = q_on_p ? distance_to(ends_q[1 - e], a1, d1) < contact : false;
      const bool along_q = p_on_q ? distance_to(ends_p[1 - e], a2, d2) < contact : false;
      if (along_p || along_q) fail(q.line, card + ": this wire runs along " + other);
      return;
    }
    // No end lies on the other wire here, so the axes either pass through each other or only come
    // too close. Axes 0.008 m apart with radii of 0.005 m each are touching, as 0.008 is below
    // 0.01.
    if (d <= tolerance) fail(q.line, card + ": this wire crosses " + other);
    fail(q.line, card + ": this wire touches " + other + " (their axes " + sweep::float_text(static_cast<float>(d)) +
                     " m apart, closer than their radii)");
  }

  // Whether `p`, a point on the wire from `a` along `d`, lies where one of
  // its segments ends.
  static bool on_segment_end(const Vec& p, const Vec& a, const Vec& d, int segments, double tolerance) {
    // Rounds the position to the nearest segment end and measures how far off it is. On three
    // segments from x = -0.3 to 0.3, the point x = -0.1 has s = 1/3, so s * 3 rounds to 1 and the
    // distance is about 0.
    const double s = std::clamp(dot(minus(p, a), d) / dot(d, d), 0.0, 1.0);
    return norm(minus(p, along(a, d, std::round(s * segments) / segments))) <= tolerance;
  }

  static double distance_to(const Vec& p, const Vec& a, const Vec& d) {
    // Without the clamp this would measure to the endless line through the wire; with it, a point
    // beyond an end is measured to that end.
    const double t = std::clamp(dot(minus(p, a), d) / dot(d, d), 0.0, 1.0);
    return norm(minus(p, along(a, d, t)));
  }

  // The parameters (0 to 1) of the closest points of two segments.
  static void closest(const Vec& a1, const Vec& d1, const Vec& a2, const Vec& d2, double& s, double& t) {
    const Vec r = minus(a1, a2);
    const double a = dot(d1, d1), e = dot(d2, d2), f = dot(d2, r), c = dot(d1, r), b = dot(d1, d2);
    const double denom = a * e - b * b;
    // denom is a * e times the squared sine of the angle between the wires, so below a sine of
    // about 1e-6 they count as parallel. The quotient would be unstable there, and s starts from 0
    // instead.
    s = denom > 1e-12 * a * e ? std::clamp((b * f - c * e) / denom, 0.0, 1.0) : 0.0;
    t = (b * s + f) / e;
    // When the best t falls off the second wire it is held at that end, and s has to be solved
    // again for the fixed point. Both divisions rely on wires of nonzero length.
    if (t < 0) {
      t = 0;
      s = std::clamp(-c / a, 0.0, 1.0);
    } else if (t > 1) {
      t = 1;
      s = std::clamp((b - c) / a, 0.0, 1.0);
    }
  }

  Segment segment(const WireModel& model, const Reference& r) const {
    const Wire* found = nullptr;
    int count = 0;
    for (const Wire& w : model.wires)
      if (w.tag == r.segment.tag) {
        if (!found) found = &w;
        ++count;
      }
    const std::string tag = "tag " + std::to_string(r.segment.tag);
    // Tag 0 is refused even if wires carry it, because it names none of them.
    if (r.segment.tag == 0 || !found) fail(r.line, r.card + ": no wire with " + tag);
    if (count > 1) fail(r.line, r.card + ": " + tag + " names " + std::to_string(count) + " wires");
    if (r.segment.segment < 1 || r.segment.segment > found->segments)
      fail(r.line, r.card + ": no segment " + std::to_string(r.segment.segment) + " on the wire with " + tag + " (" +
                       std::to_string(found->segments) + (found->segments == 1 ? " segment)" : " segments)"));
    return r.segment;
  }

  void check_feed_at_origin(const WireModel& model) const {
    for (const Wire& w : model.wires)
      if (w.tag == model.feed.tag) {
        const Vec a = vec(w.a), d = minus(vec(w.b), a);
        // Segments count from 1 and the centre is half a segment in: segment 21 of 41 lies at 20.5
        // / 41 = 0.5, the middle of the wire.
        const Vec centre = along(a, d, (model.feed.segment - 0.5) / w.segments);
        if (norm(centre) > 1e-3 * segment_length(w))
          fail(feed_->line, "EX: the feed segment's centre is at (" + sweep::float_text(static_cast<float>(centre[0])) +
                                ", " + sweep::float_text(static_cast<float>(centre[1])) + ", " +
                                sweep::float_text(static_cast<float>(centre[2])) +
                                ") m; the model's frame has the feed at the origin");
      }
  }

  // A reference, so the caller's string must live as long as the Reader.
  const std::string& name_;
  std::vector<Draft> wires_;
  long long segments_ = 0;
  std::optional<Reference> feed_;
  std::vector<Line> lines_;
  std::map<int, std::string> line_cards_;
  int ge_line_ = 0;
  bool ended_ = false;
};

}  // namespace

WireModel parse_wire_model(std::string_view text, const std::string& name) { return Reader(name).read(text); }

WireModel read_wire_model(const std::string& path) {
  // The deleter is not run for a null pointer, so a failed open does not reach fclose.
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!file) throw UsageError(path + ": cannot read: " + std::strerror(errno));
  std::string text;
  char chunk[1 << 16];
  for (;;) {
    const std::size_t n = std::fread(chunk, 1, sizeof chunk, file.get());
    if (n == 0) {
      // fread returns 0 both at the end of the file and on an error. A directory can open without
      // complaint on Linux and fail only here.
      if (std::ferror(file.get())) throw UsageError(path + ": cannot read: " + std::strerror(errno));
      break;
    }
    text.append(chunk, n);
    // Tested after every chunk, so reading stops at most one chunk past the limit instead of
    // loading the whole file first.
    if (text.size() > kMaxFile) throw UsageError(path + ": larger than 16 MiB, not a wire model");
  }
  WireModel model = parse_wire_model(text, path);
  // The full path served as the name while parsing, so that messages show it; only the finished
  // model gets the short name.
  model.name = std::filesystem::path(path).filename().string();
  return model;
}

}  // namespace moment
