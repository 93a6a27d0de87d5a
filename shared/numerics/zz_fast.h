// ZZ in double with a proof per stored float (see fast_math.h); the
// extended path in zz.cpp decides where this one cannot.
#pragma once

#include "sci_fast.h"
#include "zz.h"

namespace num::fast {

// True and `out` set where every stored float is proved; nothing is reported.
// `more`'s arguments join the batch of the integrals where it runs and every
// one is inside the kernel's range (see sci_fast.h).
bool zz(float k, float HR, float HS, float hr, float hs, float D, float p, ZZResult& out,
        SciShare* more = nullptr);

// ZZ by the extended format alone (in zz.cpp): the path that reports, and the
// oracle of the one above.
// One pass's R and X before they are stored, with the bounds the double form
// proves (|R - extended R| <= eR), and the pass's d, e and K (the floats both
// forms share); for the tests.  The number of passes formed, 0 where a float
// before the terms is not decided.
struct ZZTerm {
  float d, e, K;
  double R, eR, X, eX;
  double x[18], ex[18];  // the integrals' arguments before they are stored, and their bounds
};
int zz_terms(float k, float HR, float HS, float hr, float hs, float D, float p, ZZTerm out[2]);

// Whether the group sums of a pass are exact in both forms: the exponents of
// the nonzero floats among the first 20 of S and of C lie within 26 of each
// other (a subnormal's counted as the smallest normal one's); for the tests.
bool zz_group_sums_exact(const float* S, const float* C);

// The extended path's R, X and arguments of one pass, before they are stored
// (in zz.cpp).
struct ZZTermWide {
  long double R, X;
  long double x[18];
};
ZZTermWide zz_term_extended(float k, float hr, float hs, float d, float e, float K);

ZZResult zz_extended(float k, float HR, float HS, float hr, float hs, float D, float p,
                     con::Site at = con::Site::current());

}  // namespace num::fast
