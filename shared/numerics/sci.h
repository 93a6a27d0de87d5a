// Sine, cosine and entire cosine integrals of a positive argument.
#pragma once

#include "console/frame.h"

namespace num {

// How the power series (small x) and the rational approximation (large x)
// are joined: Direct switches at x = 1; Blended blends linearly on (1, 2].
enum class SciForm { Direct, Blended };

struct SciResult {
  float Si = 0;
  float Ci = 0;
  float Cin = 0;
};

SciResult SCI(float x, SciForm form, con::Site at = con::Site::current());

}  // namespace num
