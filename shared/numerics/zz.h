// Mutual impedance between the receive and the source antenna of sitecalc:
// two parallel thin dipoles of unequal half-lengths, offset sideways and
// along their common direction, over a perfectly conducting ground (the
// source's image gives the second term).
#pragma once

#include <complex>

#include "wide.h"

#include "console/frame.h"

namespace num {



struct ZZResult {
  cfloat Zb;  // referred to the feed points (bases)
  cfloat Zl;  // referred to the current loops
};

// k wave number; HR, HS feed-point heights of the receive and the source
// antenna (0: a monopole on the ground plane, no image term); hr, hs their
// half-lengths; lambda is carried for the caller and not used; D horizontal
// distance; p polarization, exactly 1.0 (horizontal) or 0.0 (vertical) --
// any other value gives NaN in both results.
ZZResult ZZ(float k, float HR, float HS, float hr, float hs, float lambda, float D, float p,
          con::Site at = con::Site::current());

namespace fast {
struct SciShare;
}
// The same, with another routine's integrals (`more`) formed in the batch of
// its own where the double form runs (see sci_fast.h).
ZZResult ZZ(float k, float HR, float HS, float hr, float hs, float lambda, float D, float p,
            fast::SciShare& more, con::Site at = con::Site::current());

}  // namespace num
