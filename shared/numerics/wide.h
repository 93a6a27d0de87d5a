// Arithmetic conventions of the numeric routines.
//
// Every named quantity is stored in single precision; every formula is
// evaluated in the x87 extended format (`wide`) and rounded once, where its
// result is stored.  The printed digits depend on keeping to that.
#pragma once

#include <complex>

namespace num {

using wide = long double;
using cwide = std::complex<wide>;
using cfloat = std::complex<float>;

inline float f32(wide x) { return static_cast<float>(x); }
inline cfloat c32(cwide z) { return {static_cast<float>(z.real()), static_cast<float>(z.imag())}; }
inline cwide cw(cfloat z) { return {z.real(), z.imag()}; }

// Complex division by the textbook formula.  The squared magnitude of the
// divisor may exceed the single-precision range (perfect ground); in the
// extended format it does not.  std::complex's scaled division is not used so
// that results follow the formulas exactly.
inline cwide cdiv(cwide a, cwide b) {
  const wide den = b.real() * b.real() + b.imag() * b.imag();
  return {(a.real() * b.real() + a.imag() * b.imag()) / den,
          (a.imag() * b.real() - a.real() * b.imag()) / den};
}

// Product without the library's NaN/infinity recovery: plain formula.
inline cwide cmul(cwide a, cwide b) {
  return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}

}  // namespace num
