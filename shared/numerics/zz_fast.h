// ZZ in double with a proof per stored float (see fast_math.h); the
// extended path in zz.cpp decides where this one cannot.
#pragma once

#include "zz.h"

namespace num::fast {

// True and `out` set where every stored float is proved; nothing is reported.
bool zz(float k, float HR, float HS, float hr, float hs, float D, float p, ZZResult& out);

// ZZ by the extended format alone (in zz.cpp): the path that reports, and the
// oracle of the one above.
ZZResult zz_extended(float k, float HR, float HS, float hr, float hs, float D, float p,
                     con::Site at = con::Site::current());

}  // namespace num::fast
