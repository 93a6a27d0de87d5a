#include "tape50.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::vector<float> angles(float d1, float d2, bool e_plane) {
  lobe::AngleSteps steps(d1, d2, e_plane);
  std::vector<float> out;
  while (steps.next() && out.size() < 1000) out.push_back(steps.theta());
  return out;
}

TEST(AngleSteps, RowsOfTheDocumentedIncrements) {
  EXPECT_EQ(angles(2, 10, false), (std::vector<float>{2, 4, 6, 8, 10, 22, 34, 46, 58, 70, 82}));
  EXPECT_EQ(angles(12, 20, false), (std::vector<float>{32, 64}));
  const auto h = angles(5, 5, false);
  const auto e = angles(5, 5, true);
  ASSERT_EQ(h.size(), 10u);
  ASSERT_EQ(e.size(), 10u);
  EXPECT_EQ(h.back(), 90.0f);
  EXPECT_EQ(e.back(), 89.99f);  // no E-plane row at exactly 90
  EXPECT_EQ(h[1], 10.0f);
  const auto r = angles(1.5f, 4, false);
  ASSERT_EQ(r.size(), 20u);
  EXPECT_EQ(r[5], 9.0f);
  EXPECT_EQ(r[6], 14.5f);
  EXPECT_EQ(r.back(), 86.0f);
}

TEST(RowCount, MatchesTheStepping) {
  const struct {
    float d1, d2;
    std::int32_t n;
  } cases[] = {{1, 1, 50}, {2.6f, 1, 25}, {0.1f, 0.3f, 300}, {2, 10, 11}, {1.5f, 4, 20}, {12, 20, 2}, {5, 5, 10}};
  for (const auto& c : cases) {
    EXPECT_EQ(lobe::row_count(c.d1, c.d2, lobe::kMaxRows), c.n) << c.d1 << " " << c.d2;
    EXPECT_EQ(static_cast<std::size_t>(c.n), angles(c.d1, c.d2, false).size());
  }
}

TEST(RowCount, StopsAtTheLimitWhenTheAngleNeverPasses90) {
  // 15 - 5 = 10 is below 10.1 again: the angle cycles forever.
  EXPECT_EQ(lobe::row_count(5, -5, 1000), 1001);
  // Too fine for the count field.
  EXPECT_GT(lobe::row_count(0.0001f, 0, lobe::kMaxRows), lobe::kMaxRows);
}

// What FILE records where the value as written would mislead the reader: a
// polarization that edits as 0.000 (the reader would expect one block of the
// two written) and gains that are not finite numbers.
TEST(File, SubstitutesWhatTheReaderCannotTakeBack) {
  const std::string path = ::testing::TempDir() + "tape50_file_test";
  {
    con::File tape(path);
    lobe::FILE(45, 45, 0.25f, 0.0004f, 1.0e30f, 0, 0, tape);
    lobe::FILE(-1, -1, -1, -1, -1, 90, std::nanf(""), tape);
    lobe::FILE(-1, -1, -1, -1, -1, 89.99f, -INFINITY, tape);
    lobe::FILE(-1, -1, -1, -1, -1, 90, INFINITY, tape);
    lobe::FILE(0, 1, 2, 3, 4, 5, 6, tape);  // writes nothing
    lobe::FILE(45, 45, 0.25f, 0.0005f, 0, 0, 0, tape);
    tape.close();
  }
  std::ifstream in(path, std::ios::binary);
  const std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(got,
            "    1\r\n     0.250\r\n     1.000\r\n0.100E+31\r\n"
            "    90.000  -999.999\r\n    89.990  -999.999\r\n    90.000   999.999\r\n"
            "    1\r\n     0.250\r\n     0.001\r\n0.000E+00\r\n");
  std::remove(path.c_str());
}

}  // namespace
