/*
 * Checks the dipole builder, the site placement and the card writers, mostly through whole card
 * strings, so field order, number format and the closing newline count as much as the geometry.
 */
#include "wire_model.h"

#include <gtest/gtest.h>

namespace moment {
namespace {

TEST(WireModel, DipoleIsFedAtItsCentreSegment) {
  const WireModel d = dipole(0.75f, 0.005f, 21);
  ASSERT_EQ(d.wires.size(), 1u);
  EXPECT_EQ(d.feed.tag, 1);
  // 21 / 2 + 1 = 11 in integer division, with ten segments on either side.
  EXPECT_EQ(d.feed.segment, 11);
  EXPECT_EQ(geometry_cards(d), "GW 1 21 -0.75 0 0 0.75 0 0 0.005\n");
}

TEST(WireModel, PlacedOnASite) {
  const WireModel d = dipole(0.5f, 0.001f, 5);
  struct Case {
    float y, height;
    bool vertical, back;
    int offset;
    const char* cards;
  } cases[] = {
      {0, 1, false, false, 0, "GW 1 5 -0.5 0 1 0.5 0 1 0.001\n"},
      // the partner faces -y: its ends swap sides, its boresight turns back
      {3, 2.5f, false, true, 1, "GW 2 5 0.5 3 2.5 -0.5 3 2.5 0.001\n"},
      // vertical: the element's +x end goes up
      {0, 1.5f, true, false, 0, "GW 1 5 0 0 1 0 0 2 0.001\n"},
      {10, 2, true, true, 4, "GW 5 5 0 10 1.5 0 10 2.5 0.001\n"},
  };
  // Facing back does not move the ends of a vertical wire, which lie on the z axis: the last case
  // still runs from 2 - 0.5 to 2 + 0.5.
  for (const Case& c : cases) {
    const WireModel p = placed(d, c.y, c.height, c.vertical, c.back, c.offset);
    EXPECT_EQ(geometry_cards(p), c.cards) << c.y << " " << c.vertical << " " << c.back;
    EXPECT_EQ(p.feed.tag, 1 + c.offset);
    EXPECT_EQ(p.feed.segment, 3);
  }
}

TEST(WireModel, FeederLinesFollowTheTags) {
  WireModel m;
  m.wires = {{1, 3, {-0.1f, 0, 0}, {0.1f, 0, 0}, 0.002f, 0},
             {2, 3, {-0.12f, 0.05f, 0}, {0.12f, 0.05f, 0}, 0.002f, 0},
             {0, 1, {0, 0.05f, 0}, {0, 0.1f, 0}, 0.002f, 0}};
  m.feed = {1, 2};
  m.lines = {{{1, 2}, {2, 2}, -50, 0, 0}, {{2, 2}, {1, 2}, 75.5f, 0.25f, 0}};
  const WireModel p = placed(m, 3, 1, false, false, 10);
  // Both lines touch the feed, but the default admittance of 0 adds no shunt, so each ends in four
  // zeros.
  EXPECT_EQ(line_cards(p), "TL 11 2 12 2 -50 0 0 0 0 0\nTL 12 2 11 2 75.5 0.25 0 0 0 0\n");
  // an untagged wire stays untagged
  EXPECT_EQ(p.wires[2].tag, 0);
  EXPECT_EQ(p.wires[1].tag, 12);
  EXPECT_EQ(line_cards(dipole(1, 0.001f, 3)), "");
}

}  // namespace
}  // namespace moment
