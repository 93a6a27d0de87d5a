// Elementary functions that check their argument.  Outside the domain they
// write the arithmetic error report (with the routine chain) and return the
// stated value; the run goes on.
#pragma once

#include <complex>

#include "console/frame.h"

namespace con {

using wide = long double;
using cwide = std::complex<long double>;

wide ln(wide x, Site at = Site::current());         // 1012: x <= 0 or not finite -> NaN
wide log10(wide x, Site at = Site::current());      // 1010
wide sqrt(wide x, Site at = Site::current());       // 1024: x < 0 or not finite -> NaN
wide sin(wide x, Site at = Site::current());        // 1190: |x| >= 823549.6875 or not finite
wide cos(wide x, Site at = Site::current());        // 1196
wide tan(wide x, Site at = Site::current());        // 1026

// Sine and cosine of one argument, as con::sin and con::cos give them; the
// reports, if any, are those of cos(x) followed by sin(x).
struct SinCos {
  wide sin;
  wide cos;
};
SinCos sincos(wide x, Site at = Site::current());
wide pow(wide b, wide e, Site at = Site::current());   // 1228
wide ipow(wide b, int n, Site at = Site::current());   // 1226
wide aint(wide x, Site at = Site::current());       // 1102: truncation toward zero
wide cabs(cwide z, Site at = Site::current());      // 1124
cwide cexp(cwide z, Site at = Site::current());     // 1188
cwide csqrt(cwide z, Site at = Site::current());    // 1186: principal root

// Writes the arithmetic error report for function `name` with `code`, or
// hands it to this thread's handler when one is set.
void arithmetic_error(const char* name, int code, Site at);

// A program that is not a dialogue (the sweep) takes the reports of its own
// thread instead of the screen; nullptr restores the screen.  Returns the
// previous handler.
using ArithmeticHandler = void (*)(const char* name, int code);
ArithmeticHandler set_arithmetic_handler(ArithmeticHandler handler);

}  // namespace con
