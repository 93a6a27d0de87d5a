#include "interpolation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "lab.h"
#include "test_folder.h"
#include "values.h"

namespace {

using sweep::DecibelTable;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// log10 2 rounded to float; the exact value is 6e-10 from a rounding
// boundary, far more than the error of a long double evaluation.
const float kLog2 = static_cast<float>(0.301029995663981195213738894724493027L);

float below(float f) { return std::nextafter(f, 0.0f); }
float above(float f) { return std::nextafter(f, kInf); }

TEST(DecibelTable, AtItsPointsTheValuesThemselves) {
  // Values no interpolation would land on exactly.
  const DecibelTable t({{30, 10.1f, 2}, {100.7, -12.3f, 3}, {300, 15.7f, 4}}, "af.csv");
  EXPECT_EQ(t.size(), 3u);
  EXPECT_EQ(t.at(30), 10.1f);
  EXPECT_EQ(t.at(100.7f), -12.3f);
  EXPECT_EQ(t.at(300), 15.7f);
  // Values so far apart that the line through them would lose the smaller.
  const DecibelTable wide({{10, 1e30f, 1}, {100, 1e-20f, 2}}, "af.csv");
  EXPECT_EQ(wide.at(100), 1e-20f);
}

TEST(DecibelTable, BetweenPointsLinearInLogFrequency) {
  const struct {
    std::vector<DecibelTable::Point> points;
    float MHz;
    float dB;
  } cases[] = {
      // Midway in log f: the mean, in the first and in a later interval.
      {{{100, 10, 1}, {400, 20, 2}}, 200, 15},
      {{{30, 1, 1}, {50, 7, 2}, {200, -3, 3}}, 100, 2},
      // 0 dB at 1 MHz to 1 dB at 10 MHz is log10 f, and falling from 1 dB it
      // is 1 - log10 f: log10 2 at 2 MHz and at 5 MHz.
      {{{1, 0, 1}, {10, 1, 2}}, 2, kLog2},
      {{{1, 1, 1}, {10, 0, 2}}, 5, kLog2},
  };
  for (const auto& c : cases) {
    const DecibelTable t(c.points, "af.csv");
    EXPECT_EQ(t.at(c.MHz), c.dB) << c.MHz;
  }
}

TEST(DecibelTable, NoValueOutsideTheTable) {
  const DecibelTable t({{30, 1, 2}, {1000, 5, 3}}, "af.csv");
  EXPECT_EQ(t.at(30), 1.0f);
  EXPECT_EQ(t.at(1000), 5.0f);
  for (const float f : {below(30), above(1000), 1.0f, 1e6f, 0.0f, -30.0f, kInf, kNaN})
    EXPECT_EQ(t.at(f), std::nullopt) << f;
  EXPECT_NE(t.at(above(30)), std::nullopt);
  EXPECT_NE(t.at(below(1000)), std::nullopt);

  const DecibelTable one({{50, -2.5f, 7}}, "af.csv");
  EXPECT_EQ(one.at(50), -2.5f);
  EXPECT_EQ(one.at(below(50)), std::nullopt);
  EXPECT_EQ(one.at(above(50)), std::nullopt);
}

TEST(DecibelTable, RefusesTablesItCannotRead) {
  const struct {
    std::vector<DecibelTable::Point> points;
    const char* message;
  } cases[] = {
      {{}, "af.csv: no points"},
      {{{30, 1, 2}, {20, 2, 5}}, "af.csv:5: frequency 20 MHz is below the one before (30 MHz on line 2)"},
      {{{30, 1, 2}, {30, 2, 3}}, "af.csv:3: frequency 30 MHz again (first on line 2)"},
      // One float apart in double only: rows could not tell them apart.
      {{{10, 1, 2}, {100, 1, 3}, {100.000001, 2, 4}}, "af.csv:4: frequency 100.000001 MHz again (first on line 3)"},
      {{{0, 1, 2}}, "af.csv:2: expected a positive frequency, got 0 MHz"},
      {{{30, 1, 2}, {-40, 1, 3}}, "af.csv:3: expected a positive frequency, got -40 MHz"},
      {{{1e300, 1, 2}}, "af.csv:2: expected a positive frequency, got 1e+300 MHz"},
      {{{kNaN, 1, 2}}, "af.csv:2: expected a positive frequency, got nan MHz"},
      {{{30, 1, 2}, {40, kInf, 3}}, "af.csv:3: expected a finite value in dB, got inf"},
      {{{30, kNaN, 2}}, "af.csv:2: expected a finite value in dB, got nan"},
  };
  for (const auto& c : cases) {
    try {
      const DecibelTable t(c.points, "af.csv");
      ADD_FAILURE() << c.message;
    } catch (const sweep::UsageError& e) {
      EXPECT_EQ(e.what(), std::string(c.message));
    }
  }
}

}  // namespace

namespace {

// A vendor's table as a file: any order of frequencies, read sorted.
TEST(DecibelTable, ReadFromAVendorsFile) {
  sweep::testing::Folder dir;
  const std::string ascending = dir / "up.csv", vendor = dir / "vendor.csv", twice = dir / "twice.csv";
  sweep::testing::write_file(ascending, "frequency_MHz,antenna_factor_dB_per_m\n30,10\n100,12.5\n300,17\n");
  sweep::testing::write_file(vendor,
                             "Antenna: LPDA\nCalibrated: 2024-05-01\nFrequency;AF\nGHz;dB/m\n0,3;17\n0,1;12,5\n0,03;10\n");
  sweep::testing::write_file(twice, "frequency_MHz,antenna_factor_dB_per_m\n100,1\n30,2\n100,3\n");
  const DecibelTable up = sweep::read_decibel_table(ascending, "antenna_factor_dB_per_m");
  const DecibelTable down = sweep::read_decibel_table(vendor, "antenna_factor_dB_per_m");
  ASSERT_EQ(down.size(), 3u);
  EXPECT_EQ(down.first(), 30.0f);
  EXPECT_EQ(down.last(), 300.0f);
  for (const float f : {30.0f, 50.0f, 100.0f, 200.0f, 300.0f}) EXPECT_EQ(down.at(f), up.at(f)) << f;
  try {
    sweep::read_decibel_table(twice, "antenna_factor_dB_per_m");
    ADD_FAILURE();
  } catch (const sweep::UsageError& e) {
    EXPECT_EQ(e.what(), twice + ":4: frequency 100 MHz again (first on line 2)");
  }
}

}  // namespace
