// The pattern file TAPE50 and the elevation-angle stepping of the gain
// tables (the file's header count and the tables must agree row for row).
#pragma once

#include <cstdint>

#include "console/console.h"

namespace lobe {

// The running elevation angle of a gain table: d1 per step below 10.1
// degrees, d1 + d2 per step above, up to 90.  In the E-plane table an angle
// of exactly 90 becomes 89.99.
class AngleSteps {
 public:
  AngleSteps(float d1, float d2, bool e_plane) : d1_(d1), d2_(d2), e_plane_(e_plane) {}
  // Advances to the next row's angle; false when the table has ended.
  bool next();
  float theta() const { return theta_; }

 private:
  float d1_, d2_;
  bool e_plane_;
  float theta_ = 0;
};

// Rows per table for increments d1, d2, by the same stepping; stops counting
// at `limit` + 1 (the stepping may never end for some increments).
std::int32_t row_count(float d1, float d2, std::int32_t limit);

inline constexpr std::int32_t kMaxRows = 99999;  // what the "(I5)" count can hold

// FILE: a1 > 0 writes the four header records (a1 = d1, a2 = d2, a3 = h,
// a4 = p, a5 = sigma); a1 < 0 writes one gain record (a6 = theta, a7 = G);
// a1 = 0 writes nothing.
void FILE(float a1, float a2, float a3, float a4, float a5, float a6, float a7, con::File& tape,
          con::Site at = con::Site::current());

}  // namespace lobe
