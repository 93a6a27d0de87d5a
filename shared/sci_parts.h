// The two methods behind SCI, on their own (for the tests of the blend).
#pragma once

#include "sci.h"

namespace num::sci_parts {

// Power series, valid for small x.  Ci goes through the checked logarithm.
SciResult series(float x);
// Rational approximation of the auxiliary functions, valid for x > 1.
SciResult rational(float x);

}  // namespace num::sci_parts
