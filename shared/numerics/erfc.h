// Complementary error function of a complex argument, single precision,
// for the surface-wave attenuation function.
#pragma once

#include <complex>

#include "console/frame.h"

namespace field {

using cfloat = std::complex<float>;

// erfc(z).  For Re(z) < 0 it returns 2 - erfc(-z).
cfloat ERFC(cfloat z, con::Site at = con::Site::current());

// exp(z^2) * erfc(z): power series (through DOWN) for |z| <= 3.5, asymptotic
// series beyond.  Meant for Re(z) >= 0.
cfloat UP(cfloat z, con::Site at = con::Site::current());

// exp(z^2) * erf(z) by its power series.  Meant for |z| <= 3.5.
cfloat DOWN(cfloat z, con::Site at = con::Site::current());

}  // namespace field
