#include "scan.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(ScanCount, CountsAndRefusals) {
  constexpr float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float initial, final_height, increment;
    std::optional<std::int32_t> count;
  };
  const Case cases[] = {
      {1.0f, 4.0f, 0.5f, 7},
      {1.0f, 4.0f, 0.3f, 11},   // the quotient falls just short of 10
      {4.0f, 1.0f, -0.5f, 7},   // downward scan
      {2.0f, 2.0f, 0.1f, 1},    // a single height
      {4.0f, 1.0f, 0.5f, -4},   // negative: no height, kept as it is
      {1.0f, 1000.0f, 1.0f, 1000},
      {1.0f, 1001.0f, 1.0f, std::nullopt},  // one height too many
      {0.0f, 999.99988f, 1.0f, std::nullopt},  // the count comes out as 1001 exactly
      {0.0f, 999.99976f, 1.0f, 1000},
      {1.0f, 4.0f, 0.0f, std::nullopt},     // zero increment
      {1.0f, 4.0f, -0.0f, std::nullopt},
      {-3.0e38f, 3.0e38f, 1.0f, std::nullopt},  // span not finite
      {1.0f, 4.0f, 1.0e-40f, std::nullopt},     // quotient not finite
      {0.0f, -1.0e30f, 1.0f, std::nullopt},     // below the 32-bit range
      {1.0f, 4.0f, inf, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(num::scan_count(c.initial, c.final_height, c.increment), c.count)
        << c.initial << " " << c.final_height << " " << c.increment;
  }
}

}  // namespace
