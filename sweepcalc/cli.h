// The command line of sweepcalc: subcommand, options, and the plan they make.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "calibrate_run.h"
#include "lab.h"
#include "options.h"
#include "sweep.h"

namespace sweep {

// The setup a command line asks for, with what only the program does with
// it: its outputs, the progress line, the text of --help and --version.
struct Invocation : RunSetup {
  CalibrationRun calibrate;  // with the outputs, jobs and frequencies_given copied in
  bool frequencies_given = false;
  std::string csv = "-";
  std::optional<std::string> plot;
  bool quiet = false;
  // The report: its file, its metadata, the command line it records.
  std::optional<std::string> report;
  std::vector<std::string> meta;
  std::vector<std::pair<std::string, std::string>> meta_pairs;
  // The wire model files, which the report lists with the other inputs.
  std::vector<std::pair<std::string, std::string>> model_files;
  std::string command;

  // Set when the command line asks only for text (--help, --version):
  // print `text` on standard output and end with status 0.
  std::optional<std::string> text;

  RunSetup& setup() { return *this; }
  Common& common() {
    return kind == Kind::Nsa ? nsa.common : kind == Kind::Af ? af.common : calibrate.setup.geometry.common;
  }
};

// Throws UsageError for a bad command line.
Invocation parse_command_line(int argc, const char* const* argv);

}  // namespace sweep
