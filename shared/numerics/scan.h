// The receive-height scan of the site-attenuation mode.
#pragma once

#include <cstdint>
#include <optional>

namespace num {

// Room of the loss table: one insertion loss per scan height.
inline constexpr std::int32_t kMaxHeights = 1000;

// Number of heights from `initial` to `final_height` by `increment`:
// trunc((final - initial) / increment + 1.0001), each step in single
// precision; the margin counts the final height when the quotient falls just
// short of a whole number.  A count of 0 or less is returned as it is (the
// scan then computes no height).  Empty when the scan cannot be run: a zero
// increment, a count that is not a finite 32-bit number, or more than
// max_heights heights (the dialogue's loss table: kMaxHeights).
std::optional<std::int32_t> scan_count(float initial, float final_height, float increment,
                                       std::int32_t max_heights = kMaxHeights);

}  // namespace num
