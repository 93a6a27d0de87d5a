// The two methods behind SCI, on their own (for the tests of the blend).
// They are parts of SCI, not routines: their elementary functions report at
// `at`, the position in SCI that uses them.
#pragma once

#include "sci.h"

namespace num::sci_parts {

// Power series, valid for small x.
SciResult series(float x, con::Site at = con::Site::current());
// Rational approximation of the auxiliary functions, valid for x > 1.
SciResult rational(float x, con::Site at = con::Site::current());
// SCI by the extended format alone: the path that writes the reports, and
// the oracle of the double form.
SciResult extended(float x, SciForm form, con::Site at = con::Site::current());

}  // namespace num::sci_parts
