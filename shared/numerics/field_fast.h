// The distance step's forms.
#pragma once

#include "field.h"

namespace field::fast {

// The extended step alone, both rows: the path that reports, and the oracle.
Rows distance_step_extended(const Constants& c, cfloat C, float hf, float zp, float d);

}  // namespace field::fast
