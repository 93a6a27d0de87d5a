// The plot of a site validation, built row by row as the rows come out.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "lab.h"
#include "plot.h"
#include "sweep.h"

namespace sweep {

// A length for a title: "3", "1.5", "0.875" (metres, no trailing zeros).
std::string metres_short(float m);
// The antennas of a run for a title: the half-length (tuned or fixed), the
// radius and the impedance.
std::string lengths_text(const Common& c, bool monopole = false);

// What a run's plot shows is what its verdict judges: the NSA against the
// classical band; at several positions each position's deviation from the
// classical NSA; against a reference site measured minus the reference
// site's site attenuation.  Against the tolerance band in every case, the
// failing points as diamonds.
class NsaFigure {
 public:
  explicit NsaFigure(const std::vector<Position>& positions);
  // The row at position `p`, in any order.
  void add(std::size_t p, const NsaRow& r);
  // The figure with its title and legend; `failed` and `judged` count the
  // verdicts of all positions.
  Figure figure(std::size_t failed, std::size_t judged);

 private:
  const std::vector<Position>& positions_;
  const NsaSetup& s_;
  bool several_, reference_;
  std::string band_;
  Figure fig_;
  std::optional<float> lowest_start_, highest_start_;  // of the receive scans
};

}  // namespace sweep
