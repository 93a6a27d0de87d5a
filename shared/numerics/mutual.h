// Mutual impedance of two identical parallel dipoles (half-length h),
// side by side 2H apart (p != 0) or collinear with centres 2H apart (p == 0).
#pragma once

#include "console/frame.h"
#include "sci.h"
#include "wide.h"

namespace num {

// Loop: referred to the current maxima.  Feed: divided by sin^2(k*h).
enum class MutualRef { Loop, Feed };

cfloat MUTUAL(float k, float H, float h, float p, MutualRef ref, SciForm sci,
              con::Site at = con::Site::current());

}  // namespace num
