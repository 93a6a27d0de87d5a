// The plots of an antenna-factor table and of a calibration, and the order a
// plot draws its curves in.
#pragma once

#include <array>
#include <vector>

#include "calibrate.h"
#include "plot.h"
#include "sweep.h"

namespace sweep {

// The figure with every curve in frequency order (a list of frequencies may
// come in any order).
Figure in_frequency_order(Figure f);

// The antenna factor over the ground and, beside it, in free space; built
// row by row.
class AfFigure {
 public:
  explicit AfFigure(const AfSetup& s);
  void add(const AfRow& r);
  Figure figure() { return in_frequency_order(std::move(fig_)); }

 private:
  bool over_ground_;
  Figure fig_;
};

// A calibration row as its plot keeps it.
struct CalibrationPoint {
  Frequency f;
  std::array<Value, 3> corrected;
  Value expanded;
};
// The three antennas' factors, with their expanded uncertainty as bands.
Figure calibration_figure(const CalibrateSetup& s, std::vector<CalibrationPoint> rows);

}  // namespace sweep
