// The options of a run read into its setup: what a command line or a
// script's keywords ask for, with the program's messages for what cannot be
// used.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "calibrate.h"
#include "lab.h"
#include "sweep.h"

namespace sweep {

// The options as text, by their command-line names; empty: not given.
struct OptionTexts {
  std::string model;  // nsa, af: "closed-form" or "nec"
  std::string frequencies, radius, half_length, fixed_below, impedance, jobs;
  std::string polarization, distance, source_height, receive_heights, clearance, tolerance;
  std::string height, ground;  // af
  std::string coupling;        // nsa: a table or "model"
  std::string s_parameter;     // nsa, calibrate: which S_ij of network-analyser files
  LabFiles lab;                // nsa: the measured data and the tables
  bool monopole = false;       // af
  std::string antenna, balun;  // af: a wire model file, an ideal balun's impedance ratio
  std::string tx_antenna, rx_antenna;  // nsa: wire model files
  std::string antennas;                // calibrate: three wire model files
  std::string pairs[3], correction, uncertainty, check, check_pair, af_out;  // calibrate
};

// One subcommand's setup.
struct RunSetup {
  enum class Kind { Nsa, Af, Calibrate } kind = Kind::Nsa;
  NsaSetup nsa;
  AfSetup af;
  struct {
    CalibrateSetup setup;
    CalibrationFiles files;
  } calibration;
  LabFiles lab;  // nsa
  unsigned jobs = 1;
  // The wire model files read, by option (inputs no output may replace).
  std::vector<std::pair<std::string, std::string>> models;
};

// Reads the texts for `out.kind` into `out`.  Throws UsageError naming the
// option ("--distance: expected a positive number of metres, got 'ten'").
void read_options(const OptionTexts& t, RunSetup& out);

}  // namespace sweep
