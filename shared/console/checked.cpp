#include "console/checked.h"

#include <cmath>
#include <limits>

namespace con {
namespace {

constexpr wide kNaN = std::numeric_limits<wide>::quiet_NaN();
// Beyond this magnitude the argument reduction of the trigonometric functions
// was no longer trusted; the computed value is still returned.
constexpr wide kTrigLimit = 823549.6875L;

bool finite(wide x) { return std::isfinite(x); }

wide trig(wide (*f)(wide), wide x, const char* name, int code, Site at) {
  if (!finite(x)) {
    arithmetic_error(name, code, at);
    return kNaN;
  }
  if (std::fabs(x) >= kTrigLimit) arithmetic_error(name, code, at);
  return f(x);
}

}  // namespace

wide ln(wide x, Site at) {
  if (!(x > 0) || !finite(x)) {
    arithmetic_error("LOG", 1012, at);
    return kNaN;
  }
  return std::log(x);
}

wide log10(wide x, Site at) {
  if (!(x > 0) || !finite(x)) {
    arithmetic_error("LOG10", 1010, at);
    return kNaN;
  }
  return std::log10(x);
}

wide sqrt(wide x, Site at) {
  if (x < 0 || !finite(x)) {
    arithmetic_error("SQRT", 1024, at);
    return kNaN;
  }
  return std::sqrt(x);
}

wide sin(wide x, Site at) { return trig([](wide v) { return std::sin(v); }, x, "SIN", 1190, at); }
wide cos(wide x, Site at) { return trig([](wide v) { return std::cos(v); }, x, "COS", 1196, at); }
wide tan(wide x, Site at) { return trig([](wide v) { return std::tan(v); }, x, "TAN", 1026, at); }

wide pow(wide b, wide e, Site at) {
  const bool bad = !finite(b) || !finite(e) || (b < 0 && std::trunc(e) != e) || (b == 0 && e < 0);
  if (bad) {
    arithmetic_error("POW", 1228, at);
    return kNaN;
  }
  return std::pow(b, e);
}

wide ipow(wide b, int n, Site at) {
  if (!finite(b) || (b == 0 && n < 0)) {
    arithmetic_error("IPOW", 1226, at);
    return kNaN;
  }
  // Repeated multiplication, as an integer power is evaluated.
  wide r = 1;
  wide base = b;
  unsigned m = n < 0 ? 0u - static_cast<unsigned>(n) : static_cast<unsigned>(n);
  while (m != 0) {
    if (m & 1u) r *= base;
    base *= base;
    m >>= 1;
  }
  return n < 0 ? 1 / r : r;
}

wide aint(wide x, Site at) {
  if (!finite(x)) {
    arithmetic_error("AINT", 1102, at);
    return kNaN;
  }
  return std::trunc(x);
}

wide cabs(cwide z, Site at) {
  if (!finite(z.real()) || !finite(z.imag())) {
    arithmetic_error("CABS", 1124, at);
    return kNaN;
  }
  return std::sqrt(z.real() * z.real() + z.imag() * z.imag());
}

cwide cexp(cwide z, Site at) {
  if (!finite(z.real()) || !finite(z.imag())) {
    arithmetic_error("CEXP", 1188, at);
    return {kNaN, kNaN};
  }
  const wide m = std::exp(z.real());
  return {m * std::cos(z.imag()), m * std::sin(z.imag())};
}

cwide csqrt(cwide z, Site at) {
  if (!finite(z.real()) || !finite(z.imag())) {
    arithmetic_error("CSQRT", 1186, at);
    return {kNaN, kNaN};
  }
  // Principal root, formed without cancellation.
  const wide a = z.real();
  const wide b = z.imag();
  if (a == 0 && b == 0) return {0, b};
  const wide t = std::sqrt((std::fabs(a) + std::hypot(a, b)) / 2);
  if (a >= 0) return {t, b / (2 * t)};
  return {std::fabs(b) / (2 * t), std::copysign(t, b)};
}

}  // namespace con
