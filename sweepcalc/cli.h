// The command line of sweepcalc: subcommand, options, and the plan they make.
#pragma once

#include <optional>
#include <string>

#include "calibrate_run.h"
#include "lab.h"
#include "sweep.h"

namespace sweep {

struct Invocation {
  enum class Kind { Nsa, Af, Calibrate } kind = Kind::Nsa;
  NsaSetup nsa;
  AfSetup af;
  CalibrationRun calibrate;  // with the outputs, jobs and frequencies_given copied in
  bool frequencies_given = false;
  std::string csv = "-";
  std::optional<std::string> plot;
  LabFiles lab;  // nsa: the measured data and the tables
  unsigned jobs = 1;
  bool quiet = false;

  // Set when the command line asks only for text (--help, --version):
  // print `text` on standard output and end with status 0.
  std::optional<std::string> text;

  Common& common() {
    return kind == Kind::Nsa ? nsa.common : kind == Kind::Af ? af.common : calibrate.setup.geometry.common;
  }
};

// Throws UsageError for a bad command line.
Invocation parse_command_line(int argc, const char* const* argv);

}  // namespace sweep
