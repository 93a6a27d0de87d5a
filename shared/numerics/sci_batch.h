// SCI of many arguments at once (the double kernels four at a time).
#pragma once

#include <cstddef>

#include "sci.h"

namespace num {

// out[i] = SCI(x[i], form, at) for i = 0..n-1: the same floats, and the same
// reports in the same order.
void SCI(const float* x, std::size_t n, SciForm form, SciResult* out, con::Site at = con::Site::current());

}  // namespace num
