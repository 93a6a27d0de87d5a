// The calibration run of sweepcalc.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "calibrate.h"

namespace sweep {

// The whole run: rows to `csv`, the tables, the plot; the exit status (1: a
// row outside the check's tolerance).  Throws UsageError and OutputError.
struct CalibrationRun {
  CalibrateSetup setup;
  CalibrationFiles files;
  bool frequencies_given = false;
  std::string csv = "-";
  std::optional<std::string> plot;
  unsigned jobs = 1;
  bool quiet = false;
  std::optional<std::string> report;
  std::vector<std::pair<std::string, std::string>> meta;
  std::string command;
};
int run_calibration(const CalibrationRun& run);

}  // namespace sweep
