/*
 * Checks a list of dB points once, at construction, and then answers lookups between them. The
 * constructor copies frequencies and values into two vectors that share an index, and refuses a
 * list that does not strictly increase. The lookup relies on that order for its binary search and
 * for a divisor that is not zero.
 */
#include "interpolation.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "values.h"

namespace sweep {

namespace {

// The shortest text that reads back as `value`.
std::string shortest(double value) {
  // The shortest form of a double takes at most 24 characters.
  char text[32];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
  return std::string(text, ec == std::errc() ? end : text);
}

}  // namespace

DecibelTable::DecibelTable(const std::vector<Point>& points, const std::string& name) {
  if (points.empty()) throw UsageError(name + ": no points");
  const auto fail = [&name](const Point& p, const std::string& what) {
    throw UsageError(name + ":" + std::to_string(p.line) + ": " + what);
  };
  MHz_.reserve(points.size());
  dB_.reserve(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    const Point& p = points[i];
    // Order and repeats are judged after rounding: 100 and 100.000001 become one float.
    const auto f = static_cast<float>(p.MHz);
    if (!(f > 0) || !std::isfinite(f))
      fail(p, "expected a positive frequency, got " + shortest(p.MHz) + " MHz");
    if (i > 0) {
      const Point& before = points[i - 1];
      if (f == MHz_.back())
        fail(p, "frequency " + shortest(p.MHz) + " MHz again (first on line " + std::to_string(before.line) + ")");
      if (f < MHz_.back())
        fail(p, "frequency " + shortest(p.MHz) + " MHz is below the one before (" + shortest(before.MHz) +
                    " MHz on line " + std::to_string(before.line) + ")");
    }
    if (!std::isfinite(p.dB)) fail(p, "expected a finite value in dB, got " + shortest(p.dB));
    MHz_.push_back(f);
    dB_.push_back(p.dB);
  }
}

std::optional<float> DecibelTable::at(float MHz) const {
  // Written so that NaN is outside too.
  if (!(MHz >= MHz_.front() && MHz <= MHz_.back())) return std::nullopt;
  const std::size_t hi = static_cast<std::size_t>(std::lower_bound(MHz_.begin(), MHz_.end(), MHz) - MHz_.begin());
  if (MHz_[hi] == MHz) return dB_[hi];
  // hi is at least 1, because the first frequency itself has already returned above.
  const std::size_t lo = hi - 1;
  // For 200 MHz between 100 and 400, t is log 2 / log 4 = 0.5, so 10 and 20 dB give 15.
  const long double t = (std::log(static_cast<long double>(MHz)) - std::log(static_cast<long double>(MHz_[lo]))) /
                        (std::log(static_cast<long double>(MHz_[hi])) - std::log(static_cast<long double>(MHz_[lo])));
  const long double v = dB_[lo] + t * (static_cast<long double>(dB_[hi]) - dB_[lo]);
  return static_cast<float>(v);
}

}  // namespace sweep
