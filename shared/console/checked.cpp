#include "console/checked.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace con {
namespace {

constexpr wide kNaN = std::numeric_limits<wide>::quiet_NaN();
// Beyond this magnitude the argument reduction of the trigonometric functions
// was no longer trusted; the computed value is still returned.
constexpr wide kTrigLimit = 823549.6875L;

bool finite(wide x) { return std::isfinite(x); }

#if defined(__x86_64__) || defined(__i386__)
// The library's sinl/cosl spend most of their time in a general argument
// reduction.  For the arguments the programs use, x - n*pi/2 is formed here
// exactly enough (pi/2 in three pieces, the first two with 48 bits so that
// n*piece is exact for n < 2^16) and the x87 unit evaluates the reduced
// argument, where its own reduction is not involved.
constexpr wide kTwoOverPi = 0.636619772367581343075535053490057448L;
constexpr wide kPio2a = 0xc.90fdaa22168p-3L;
constexpr wide kPio2b = 0xc.234c4c6628bp-51L;
constexpr wide kPio2c = 0x8.0dc1cd129024e09p-99L;
constexpr wide kQuarterPi = 0.785398163397448309615660845819875721L;
constexpr wide kFastLimit = 65536.0L;  // n stays below 2^16
constexpr wide kRound = 0x1.8p63L;     // adding it rounds to an integer

inline void x87_sincos(wide x, wide& s, wide& c) { asm("fsincos" : "=t"(c), "=u"(s) : "0"(x)); }

// Both functions of a finite x with |x| < kFastLimit.
SinCos fast_sincos(wide x) {
  SinCos r;
  if (std::fabs(x) <= kQuarterPi) {
    x87_sincos(x, r.sin, r.cos);
    return r;
  }
  const wide q = x * kTwoOverPi + kRound;
  const wide n = q - kRound;
  std::uint64_t bits;
  std::memcpy(&bits, &q, sizeof bits);  // the significand's low bits hold n
  // hi + lo = x - n*pi/2: the first step is exact, the second a two-sum.
  const wide r1 = x - n * kPio2a;
  const wide t = n * kPio2b;
  const wide hi = r1 - t;
  const wide bb = hi - r1;
  const wide lo = ((r1 - (hi - bb)) + (-t - bb)) - n * kPio2c;
  wide s, c;
  x87_sincos(hi, s, c);
  const wide sr = s + lo * c;
  const wide cr = c - lo * s;
  switch (bits & 3u) {
    case 0: r = {sr, cr}; break;
    case 1: r = {cr, -sr}; break;
    case 2: r = {-sr, -cr}; break;
    default: r = {-cr, sr}; break;
  }
  return r;
}
inline bool fast_range(wide x) { return std::fabs(x) < kFastLimit; }
#else
[[maybe_unused]] SinCos fast_sincos(wide x) { return {std::sin(x), std::cos(x)}; }
inline bool fast_range(wide) { return false; }
#endif

// Outside the fast range (and for every report) the library functions.
wide trig(wide (*f)(wide), wide x, const char* name, int code, Site at) {
  if (!finite(x)) {
    arithmetic_error(name, code, at);
    return kNaN;
  }
  if (std::fabs(x) >= kTrigLimit) arithmetic_error(name, code, at);
  return f(x);
}

}  // namespace

// y * log2(x) on the x87 unit, for a positive finite x: the library's
// extended logarithms give the same results, at about half the cost.
#if defined(__x86_64__) || defined(__i386__)
inline wide log_x87(wide x, bool decimal) {
  wide r;
  if (decimal) {
    asm("fldlg2\n\tfxch\n\tfyl2x" : "=t"(r) : "0"(x) : "st(1)");
  } else {
    asm("fldln2\n\tfxch\n\tfyl2x" : "=t"(r) : "0"(x) : "st(1)");
  }
  return r;
}
#else
inline wide log_x87(wide x, bool decimal) { return decimal ? std::log10(x) : std::log(x); }
#endif

wide ln(wide x, Site at) {
  if (!(x > 0) || !finite(x)) {
    arithmetic_error("LOG", 1012, at);
    return kNaN;
  }
  return log_x87(x, false);
}

wide log10(wide x, Site at) {
  if (!(x > 0) || !finite(x)) {
    arithmetic_error("LOG10", 1010, at);
    return kNaN;
  }
  return log_x87(x, true);
}

wide sqrt(wide x, Site at) {
  if (x < 0 || !finite(x)) {
    arithmetic_error("SQRT", 1024, at);
    return kNaN;
  }
  return std::sqrt(x);
}

wide sin(wide x, Site at) {
  if (fast_range(x)) return fast_sincos(x).sin;
  return trig([](wide v) { return std::sin(v); }, x, "SIN", 1190, at);
}
wide cos(wide x, Site at) {
  if (fast_range(x)) return fast_sincos(x).cos;
  return trig([](wide v) { return std::cos(v); }, x, "COS", 1196, at);
}
SinCos sincos(wide x, Site at) {
  if (fast_range(x)) return fast_sincos(x);
  const wide c = cos(x, at);
  return {sin(x, at), c};
}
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
  // exp(j*phase) is the common case: exp(0) is exactly 1.
  const wide m = z.real() == 0 ? 1 : std::exp(z.real());
  if (fast_range(z.imag())) {
    const SinCos t = fast_sincos(z.imag());
    return {m * t.cos, m * t.sin};
  }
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
