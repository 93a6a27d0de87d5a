/*
 * Checks the wire model parser from its text interface, and at the end through files on disk.
 * Valid texts are compared by the wires, feed and lines they produce, invalid ones by the exact
 * message, including the line number. Most tests build their text from a small feed dipole centred
 * on the origin plus the cards under test, because a model without such a feed is refused before
 * it can be inspected.
 */
#include "model_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "test_folder.h"
#include "values.h"

namespace {

using moment::parse_wire_model;
using moment::WireModel;

// Returns the message instead of throwing, so a text that parses when it should not shows up as
// "(no error)" in the comparison. An exception of another type is not caught and fails the test.
std::string parse_error(const std::string& text) {
  try {
    parse_wire_model(text, "m.nec");
  } catch (const sweep::UsageError& e) {
    return e.what();
  }
  return "(no error)";
}

// One expected wire, its start before its end. The order counts: a wire with its two ends swapped
// does not match.
struct Ends {
  int tag;
  float x1, y1, z1, x2, y2, z2;
};

void expect_wires(const WireModel& m, const std::vector<Ends>& want, const std::string& what) {
  // ASSERT leaves only this helper, not the test that called it, so a caller that goes on to index
  // the wires must check their number itself.
  ASSERT_EQ(m.wires.size(), want.size()) << what;
  for (std::size_t i = 0; i < want.size(); ++i) {
    const moment::Wire& w = m.wires[i];
    const Ends& e = want[i];
    EXPECT_EQ(w.tag, e.tag) << what << ", wire " << i;
    const float got[] = {w.a.x, w.a.y, w.a.z, w.b.x, w.b.y, w.b.z};
    const float expected[] = {e.x1, e.y1, e.z1, e.x2, e.y2, e.z2};
    // The tolerance absorbs what sines and cosines leave behind: a coordinate turned by 90 degrees
    // comes out near 0, not exactly 0.
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(got[k], expected[k], 1e-6) << what << ", wire " << i << ", coordinate " << k;
  }
}

TEST(WireModelFile, TheDipoleInEveryAcceptedSpelling) {
  // With 41 segments the middle one is 21, and its centre is at 20.5 / 41 of the wire, which is x
  // = 0. An even number of segments would have no segment centred on the origin.
  const std::string plain = "GW 1 41 -0.75 0 0 0.75 0 0 0.005\nGE 0\nEX 0 1 21 0 1 0\nEN\n";
  // The variants cover comments, a byte-order mark with commas and CR LF, lower case with bare CR,
  // tabs and blank lines, text after EN, and whole numbers written with a decimal point. Two of
  // them have no EN, so the end of the text must do as well.
  const std::string spellings[] = {
      plain,
      "CM a tuned dipole\nCE\n" + plain,
      "\xEF\xBB\xBFGW,1,41,-0.75,0,0,0.75,0,0,0.005\r\nGE\r\nEX,0,1,21\r\nEN\r\n",
      "gw 1 41 -.75 0 0 .75 0 0 5e-3\rge 0\rex 0 1 21\r",
      "\n  \t\nGW\t1  41 -0.75 0 0 0.75 0 0 0.005\nCM between the cards\nGE 1\nEX 0 1 21 0 1 0\n",
      plain + "anything after the end, FR 0 1 0 0 30\n",
      "GW 1 41.0 -0.75 0 0 0.75 0 0 0.005\nGE 0\nEX 0 1 21.0 0 1 0\n",
  };
  for (const std::string& text : spellings) {
    const WireModel m = parse_wire_model(text, "dipole.nec");
    expect_wires(m, {{1, -0.75f, 0, 0, 0.75f, 0, 0}}, text);
    // expect_wires() has already reported a wrong number; this only keeps the lines below from
    // indexing a wire that is not there.
    if (m.wires.size() != 1) continue;
    EXPECT_EQ(m.wires[0].segments, 41) << text;
    EXPECT_EQ(m.wires[0].radius, 0.005f) << text;
    EXPECT_EQ(m.feed.tag, 1) << text;
    EXPECT_EQ(m.feed.segment, 21) << text;
    EXPECT_TRUE(m.lines.empty()) << text;
    EXPECT_EQ(m.name, "dipole.nec");
  }
  const WireModel m = parse_wire_model("CM\nGW 1 41 -0.75 0 0 0.75 0 0 0.005\nGE\nEX 0 1 21\n", "d");
  EXPECT_EQ(m.wires[0].line, 2);
}

// A feed dipole at the origin with other wires moved, copied and scaled
// around it; the expected ends are worked out by hand.
TEST(WireModelFile, GeometryCardsExpandIntoWires) {
  // One segment from -0.1 to 0.1, whose centre is the origin, so the feed check passes whatever
  // the other wires do. The other wires are kept clear of it so that the pair checks pass too.
  const std::string feed = "GW 1 1 -0.1 0 0 0.1 0 0 0.01\n";
  const std::string tail = "GE\nEX 0 1 1\n";
  // The checks after the loop pick the entries at index 1 and 4 by position, so a new case belongs
  // at the end.
  const struct {
    const char* what;
    std::string text;
    std::vector<Ends> wires;
  } cases[] = {
      // about x first: (0,-1,0) -> (0,0,-1); then about y: -> (-1,0,0); then shifted
      {"a move turns about x, then y, then z, then shifts, and shifts the tags",
       feed + "GW 2 1 0 -1 0 0 -2 0 0.01\nGM 10 0 90 90 0 0 0 5 2\n" + tail,
       {{1, -0.1f, 0, 0, 0.1f, 0, 0}, {12, -1, 0, 5, -2, 0, 5}}},
      {"copies build each on the one before",
       feed + "GW 2 1 -0.5 -1 0 0.5 -1 0 0.01\nGM 1 2 0 0 0 0 -1 0 2\n" + tail,
       {{1, -0.1f, 0, 0, 0.1f, 0, 0}, {2, -0.5f, -1, 0, 0.5f, -1, 0}, {3, -0.5f, -2, 0, 0.5f, -2, 0},
        {4, -0.5f, -3, 0, 0.5f, -3, 0}}},
      {"copies from the first tag named on, tag 0 kept",
       feed + "GW 0 1 -0.5 -1 0 0.5 -1 0 0.01\nGW 5 1 -0.5 -2 0 0.5 -2 0 0.01\nGM 3 1 0 0 0 0 0 1 5\n" + tail,
       {{1, -0.1f, 0, 0, 0.1f, 0, 0}, {0, -0.5f, -1, 0, 0.5f, -1, 0}, {5, -0.5f, -2, 0, 0.5f, -2, 0},
        {8, -0.5f, -2, 1, 0.5f, -2, 1}}},
      {"GR makes the structure count times about z",
       "GW 2 1 0.5 0 1 1 0 1 0.01\nGR 1 4\n" + feed + tail,
       {{2, 0.5f, 0, 1, 1, 0, 1}, {3, 0, 0.5f, 1, 0, 1, 1}, {4, -0.5f, 0, 1, -1, 0, 1}, {5, 0, -0.5f, 1, 0, -1, 1},
        {1, -0.1f, 0, 0, 0.1f, 0, 0}}},
      {"GS scales what is given before it, radius too",
       "GW 1 21 -750 0 0 750 0 0 5\nGS 0 0 0.001\nGW 2 21 -0.75 -1 0 0.75 -1 0 0.005\nGE\nEX 0 1 11\n",
       {{1, -0.75f, 0, 0, 0.75f, 0, 0}, {2, -0.75f, -1, 0, 0.75f, -1, 0}}},
  };
  for (const auto& c : cases) {
    // Declared outside the try block so that it can still be compared after it. A case that throws
    // is reported with its description, and the loop goes on to the next.
    WireModel m;
    try {
      m = parse_wire_model(c.text, "m.nec");
    } catch (const sweep::UsageError& e) {
      ADD_FAILURE() << c.what << ": " << e.what();
      continue;
    }
    expect_wires(m, c.wires, c.what);
  }
  const WireModel scaled = parse_wire_model(cases[4].text, "m.nec");
  // The card gives 5 and the factor is 0.001, so the radius must shrink along with the ends.
  EXPECT_EQ(scaled.wires[0].radius, 0.005f);
  const WireModel copied = parse_wire_model(cases[1].text, "m.nec");
  EXPECT_EQ(copied.wires[2].line, 3) << "a copy comes from the GM card's line";
}

TEST(WireModelFile, JunctionsWhereSegmentEndsMeet) {
  // Three segments of 0.2 m, with ends at x = -0.3, -0.1, 0.1 and 0.3. These are the points where
  // another wire may join, and segment 2 is centred on the origin for the feed.
  const std::string feed = "GW 1 3 -0.3 0 0 0.3 0 0 0.005\n";
  const std::string tail = "GE\nEX 0 1 2\n";
  // In the last text the gap is 0.00001 m. The shorter segment is the second wire's, about 0.117
  // m, so the tolerance is about 0.000117 m and the ends still count as joined.
  const std::string joined[] = {
      // a V: two wires from one end
      feed + "GW 2 5 0.3 0 0 0.8 0.3 0 0.005\nGW 3 5 0.3 0 0 0.8 -0.3 0 0.005\n",
      // a T on the end of the feed dipole's first segment (x = -0.1)
      feed + "GW 2 4 -0.1 0 0 -0.1 0 0.4 0.005\n",
      // ends within a thousandth of a segment count as one point
      feed + "GW 2 5 0.30001 0 0 0.8 0.3 0 0.005\n",
  };
  for (const std::string& text : joined) EXPECT_EQ(parse_error(text + tail), "(no error)") << text;
}

TEST(WireModelFile, BadInputNamesTheLine) {
  // Its segments are 1.5 / 41, about 0.0366 m long. That length returns in the expected messages,
  // as the limit for the radius and as the offset of a feed placed one segment from the middle.
  const std::string dipole = "GW 1 41 -0.75 0 0 0.75 0 0 0.005\n";
  const std::string tail = "GE\nEX 0 1 21\n";
  // Texts without the tail fail before the feed is looked for, either at a card or in the checks
  // on wires. The copy shifted by 0.0078125 m uses 1/128, which binary holds exactly, so the
  // distance prints without rounding digits. The pair scaled by 0.001 shows that the radius is
  // judged after scaling, with the same message as the wire given in metres.
  const struct {
    std::string text;
    const char* message;
  } cases[] = {
      // cards and fields
      {dipole + "GA 2 5 1 0 90 0.005\n" + tail,
       "m.nec:2: GA: not a card of a wire model (it holds CM, CE, GW, GM, GR, GS, GE, TL, EX and EN; the run "
       "gives the ground, the frequencies and the loads)"},
      {dipole + "GE\nGN 1\n",
       "m.nec:3: GN: not a card of a wire model (it holds CM, CE, GW, GM, GR, GS, GE, TL, EX and EN; the run "
       "gives the ground, the frequencies and the loads)"},
      {"GW1 41 -0.75 0 0 0.75 0 0 0.005\n", "m.nec:1: expected a card (two letters and its fields), got 'GW1'"},
      {"GW 1 41 -0.75 0 0 0.75 0 0 0.005 9\n", "m.nec:1: GW: 10 fields, at most 9"},
      {"GW 1 41 -0.75 0 0 0.75x 0 0 0.005\n", "m.nec:1: GW: x2: expected a number, got '0.75x'"},
      {"GW 1 41 -0.75 0 0 1e39 0 0 0.005\n", "m.nec:1: GW: x2: expected a number, got '1e39'"},
      {"GW 1 4.5 -0.75 0 0 0.75 0 0 0.005\n", "m.nec:1: GW: segments: expected a whole number, got '4.5'"},
      {"GW 1 0 -0.75 0 0 0.75 0 0 0.005\n", "m.nec:1: GW: segments: expected 1 or more, got 0"},
      {"GW -1 41 -0.75 0 0 0.75 0 0 0.005\n", "m.nec:1: GW: tag: expected 0 or more, got -1"},
      {"GW 1 41 -0.75 0 0 0.75 0 0\n", "m.nec:1: GW: radius: expected a positive number of metres, got '0'"},
      {dipole + tail + "GW 2 1 0 -1 0 0.1 -1 0 0.001\n", "m.nec:4: GW: after GE on line 2 (the geometry ends there)"},
      {dipole + "EX 0 1 21\n", "m.nec:2: EX: before GE (the feed and the lines follow the geometry)"},
      {dipole + "GS 0 0 -2\n", "m.nec:2: GS: factor: expected a positive number, got '-2'"},
      {dipole + "GR 1 0\n", "m.nec:2: GR: count: expected 1 or more, got 0"},
      {dipole + "GM 1 -1\n", "m.nec:2: GM: copies: expected 0 or more, got -1"},
      {dipole + "GM 1 1 0 0 0 0 -1 0 7\n", "m.nec:2: GM: first tag: no wire with tag 7"},
      {"GM 1 1 0 0 0 0 -1 0\n", "m.nec:1: GM: no wires to move yet"},
      {dipole + "GM 1 2000 0 0 0 0 -1 0\n", "m.nec:2: GM: 2001 wires, more than the 2000 a model may have"},
      {"GW 1 4999 -0.75 0 0 0.75 0 0 0.0001\nGW 2 2 -1 -1 0 1 -1 0 0.0001\n",
       "m.nec:2: GW: 5001 segments, more than the 5000 a model may have"},
      {"GW 1 41 -0.75 0 0 0.75 0 0 0.005\nGS 0 0 1e38\nGS 0 0 100\n", "m.nec:1: GW: a wire beyond single precision"},
      {"", "m.nec: no wires (GW cards)"},
      {dipole + "GE\n", "m.nec: no feed (an EX card after GE)"},
      // the wires' own checks
      {dipole + "GW 2 3 0.5 -1 0 0.5 -1 0 0.005\n" + tail, "m.nec:2: GW: a wire of zero length"},
      {"GW 1 41 -0.75 0 0 0.75 0 0 0.04\n" + tail, "m.nec:1: GW: the radius 0.04 m is larger than a segment (0.036585364 m)"},
      {"GW 1 41 -750 0 0 750 0 0 40\nGS 0 0 0.001\n" + tail,
       "m.nec:1: GW: the radius 0.04 m is larger than a segment (0.036585364 m)"},
      {dipole + "GW 2 9 0.2 -0.4 0 0.2 0.5 0 0.005\n" + tail, "m.nec:2: GW: this wire crosses the wire of line 1"},
      {dipole + "GW 2 5 0.2 0 0 0.2 0 0.5 0.005\n" + tail,
       "m.nec:2: GW: this wire ends on the wire of line 1 between two of its segments' ends (wires join where "
       "segment ends meet)"},
      {dipole + "GW 2 9 -0.75 -0.008 0 0.75 -0.008 0 0.005\n" + tail,
       "m.nec:2: GW: this wire touches the wire of line 1 (their axes 0.008 m apart, closer than their radii)"},
      {dipole + "GW 2 9 0.75 0 0 0 0 0 0.005\n" + tail, "m.nec:2: GW: this wire runs along the wire of line 1"},
      {dipole + "GW 2 9 -0.75 -1 0 0.75 -1 0 0.005\nGM 0 1 0 0 0 0 0.0078125 0 2\n" + tail,
       "m.nec:3: GM: this wire touches the wire of line 2 (their axes 0.0078125 m apart, closer than their radii)"},
      {"GW 1 41 -0.75 0 0 0.75 0 0 0.005\nGM 1 1 0 0 90\n" + tail, "m.nec:2: GM: this wire crosses the wire of line 1"},
      // the feed and the lines
      {dipole + "GE\nEX 0 2 21\n", "m.nec:3: EX: no wire with tag 2"},
      {dipole + "GE\nEX 0 1 42\n", "m.nec:3: EX: no segment 42 on the wire with tag 1 (41 segments)"},
      {dipole + "GE\nEX 0 1 0\n", "m.nec:3: EX: no segment 0 on the wire with tag 1 (41 segments)"},
      {"GW 1 1 -0.1 0 0 0.1 0 0 0.01\nGE\nEX 0 1 2\n", "m.nec:3: EX: no segment 2 on the wire with tag 1 (1 segment)"},
      {dipole + "GW 1 3 -1 -1 0 1 -1 0 0.005\nGE\nEX 0 1 21\n", "m.nec:4: EX: tag 1 names 2 wires"},
      {dipole + "GE\nEX 1 1 21\n", "m.nec:3: EX: type 1: the feed is a voltage source, type 0"},
      {dipole + tail + "EX 0 1 20\n", "m.nec:4: EX: a second feed (the first on line 3); a model has one"},
      {dipole + "GE\nEX 0 1 20\n", "m.nec:3: EX: the feed segment's centre is at (-0.036585364, 0, 0) m; the model's "
                                   "frame has the feed at the origin"},
      {"GW 1 41 -0.75 0 1 0.75 0 1 0.005\n" + tail,
       "m.nec:3: EX: the feed segment's centre is at (0, 0, 1) m; the model's frame has the feed at the origin"},
      {dipole + "GW 2 41 -0.8 -0.2 0 0.8 -0.2 0 0.005\n" + tail + "TL 1 21 2 42 -100 0\n",
       "m.nec:5: TL: no segment 42 on the wire with tag 2 (41 segments)"},
      {dipole + tail + "TL 1 21 1 21 100\n", "m.nec:4: TL: both ends on segment 21 of tag 1"},
      {dipole + "GW 2 41 -0.8 -0.2 0 0.8 -0.2 0 0.005\n" + tail + "TL 1 21 2 21 0 0\n",
       "m.nec:5: TL: z0: expected a characteristic impedance, not 0"},
      {dipole + "GW 2 41 -0.8 -0.2 0 0.8 -0.2 0 0.005\n" + tail + "TL 1 21 2 21 100 -1\n",
       "m.nec:5: TL: length: expected 0 or more metres, got '-1'"},
      {dipole + "GW 2 41 -0.8 -0.2 0 0.8 -0.2 0 0.005\n" + tail + "TL 1 21 2 21 100 0 0 0.01\n",
       "m.nec:5: TL: admittances at the ends are not read: fields 7 to 10 must be 0"},
  };
  // The whole message is compared, so a change to its wording, its line number or the order of the
  // checks fails here.
  for (const auto& c : cases) EXPECT_EQ(parse_error(c.text), c.message) << c.text;
}

TEST(WireModelFile, TheLinesOfAnArray) {
  // Segment 3 of 5 and segment 4 of 7 are the middles of the two wires. The wires lie 0.05 m
  // apart, far more than the 0.004 m at which their radii would touch.
  const WireModel m = parse_wire_model(
      "GW 1 5 -0.1 0 0 0.1 0 0 0.002\nGW 2 7 -0.15 -0.05 0 0.15 -0.05 0 0.002\n"
      "GE\nEX 0 1 3\nTL 1 3 2 4 -150 0\nTL 2 4 1 3 50 0.25\n",
      "lpda.nec");
  // An ASSERT, so that the test stops here instead of indexing lines that were not read.
  ASSERT_EQ(m.lines.size(), 2u);
  EXPECT_EQ(m.lines[0].from.tag, 1);
  EXPECT_EQ(m.lines[0].from.segment, 3);
  EXPECT_EQ(m.lines[0].to.tag, 2);
  EXPECT_EQ(m.lines[0].to.segment, 4);
  // The sign must survive, since a negative impedance is how a crossed line is written.
  EXPECT_EQ(m.lines[0].z0, -150.0f);
  EXPECT_EQ(m.lines[0].length, 0.0f);
  EXPECT_EQ(m.lines[0].line, 5);
  EXPECT_EQ(m.lines[1].z0, 50.0f);
  // Text and float can agree exactly because 0.25 is a power of two.
  EXPECT_EQ(m.lines[1].length, 0.25f);
}

TEST(WireModelFile, ShippedModelsAndFiles) {
  // A string macro set by the build, naming the folder that holds the example models.
  const std::string examples = SUITE_EXAMPLES;
  const WireModel bicon = moment::read_wire_model(examples + "/biconical.nec");
  EXPECT_EQ(bicon.name, "biconical.nec");
  ASSERT_EQ(bicon.wires.size(), 25u);
  // Starting from 0 works because the structure reaches to both sides of x = 0: the expected span
  // of 1.318 m is twice 0.659 m.
  float low = 0, high = 0;
  int segments = 0;
  for (const moment::Wire& w : bicon.wires) {
    low = std::min({low, w.a.x, w.b.x});
    high = std::max({high, w.a.x, w.b.x});
    segments += w.segments;
    // every rod from its spoke, 0.04 m off the axis, to the cone's rim
    if (w.segments == 11) {
      EXPECT_NEAR(std::hypot(w.a.y, w.a.z), 0.04f, 1e-6) << w.tag;
      EXPECT_NEAR(std::hypot(w.b.y, w.b.z), 0.2726f, 1e-6) << w.tag;
    }
  }
  EXPECT_NEAR(high - low, 1.318f, 1e-6);
  EXPECT_NEAR(low, -0.659f, 1e-6);
  // A total over all wires, so a changed segment count on one rod or spoke is noticed even where
  // the coordinates still match.
  EXPECT_EQ(segments, 145);
  EXPECT_EQ(bicon.feed.tag, 1);
  EXPECT_EQ(bicon.feed.segment, 1);

  const WireModel lpda = moment::read_wire_model(examples + "/log-periodic.nec");
  // Ten elements are joined by nine lines, one fewer than the wires.
  EXPECT_EQ(lpda.wires.size(), 10u);
  EXPECT_EQ(lpda.lines.size(), 9u);
  EXPECT_EQ(lpda.feed.tag, 1);
  EXPECT_EQ(lpda.feed.segment, 3);

  sweep::testing::Folder dir;
  {
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is read back. Segment 22 is centred at 21.5 / 41 of the wire, which is 1.5 *
    // 21.5 / 41 - 0.75 = 0.036585 m from the origin.
    std::ofstream(dir / "bad.nec") << "CM\nGW 1 41 -0.75 0 0 0.75 0 0 0.005\nGE\nEX 0 1 22\n";
  }
  // Each expected message is what follows the path: a card error, a file that does not exist, and
  // a folder in place of a file. The reasons are the system's own error texts as Linux words them.
  for (const auto& [path, message] :
       {std::pair{dir / "bad.nec", ":4: EX: the feed segment's centre is at (0.036585364, 0, 0) m; the model's frame has the feed at the origin"},
        std::pair{dir / "none.nec", ": cannot read: No such file or directory"},
        std::pair{dir.path().string(), ": cannot read: Is a directory"}}) {
    try {
      moment::read_wire_model(path);
      ADD_FAILURE() << path;
    } catch (const sweep::UsageError& e) {
      // Errors carry the path as it was passed in, folders included, unlike the name of a model
      // that was read, which is the file name alone.
      EXPECT_EQ(e.what(), path + message);
    }
  }
}

}  // namespace
