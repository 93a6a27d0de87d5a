/*
 * Counts the heights of a scan by rounding each step to single precision, and refuses scans that
 * cannot be run.
 */
#include "scan.h"

#include <cmath>

#include "console/checked.h"
#include "wide.h"

namespace num {

std::optional<std::int32_t> scan_count(float initial, float final_height, float increment,
                                       std::int32_t max_heights) {
  if (increment == 0) return std::nullopt;
  using num::f32;
  using num::wide;
  const float span = f32(static_cast<wide>(final_height) - initial);
  const float steps = f32(static_cast<wide>(span) / increment);
  const float count = f32(static_cast<wide>(steps) + 1.0001f);
  // Compared before the conversion: beyond the 32-bit range it is undefined.
  if (!std::isfinite(count) || count >= static_cast<float>(max_heights) + 1 || count < -2147483648.0f)
    return std::nullopt;
  // Truncation is toward zero: from 4 to 1 by 0.5 gives -6 + 1.0001 = -4.9999, returned as -4.
  return static_cast<std::int32_t>(con::aint(count));
}

}  // namespace num
