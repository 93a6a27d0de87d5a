// ERFC, UP and DOWN in double with a proof per stored float (see
// shared/proved/fast_math.h); the extended paths in erfc.cpp decide where these
// cannot.  Each returns true and sets `out` only where every stored float,
// and every decision of a series' end, is proved; nothing is reported.
#pragma once

#include "erfc.h"

namespace field::fast {

bool erfc(cfloat z, cfloat& out);
bool up(cfloat z, cfloat& out);
bool down(cfloat z, cfloat& out);

// The extended format alone: the paths that report, and the oracles.
cfloat erfc_extended(cfloat z, con::Site at = con::Site::current());
cfloat up_extended(cfloat z, con::Site at = con::Site::current());
cfloat down_extended(cfloat z, con::Site at = con::Site::current());

}  // namespace field::fast
