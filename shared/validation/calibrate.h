// Antenna calibration by the standard site method: three antennas measured
// in pairs (1-2, 1-3, 2-3) on a validated site.  Each pair's site
// attenuation is the sum of its two antenna factors and the classical NSA of
// the geometry, A_ij = AF_i + AF_j + NSA, so the three readings give the
// three factors.
#pragma once

#include <array>
#include <memory>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lab.h"
#include "sweep.h"

namespace sweep {

// The pairs in the order of their options and of a row's readings.
inline constexpr std::array<const char*, 3> kPairs = {"12", "13", "23"};
// The antennas of each pair, 0-based.
inline constexpr std::array<std::pair<std::size_t, std::size_t>, 3> kPairAntennas = {{{0, 1}, {0, 2}, {1, 2}}};

// AF_1 = (A_12 + A_13 - A_23 - NSA) / 2, AF_2 = (A_12 + A_23 - A_13 - NSA) / 2,
// AF_3 = (A_13 + A_23 - A_12 - NSA) / 2; `A` in the order of kPairs.  Empty
// where a value is not finite.
std::array<Value, 3> antenna_factors(const std::array<float, 3>& A, float classical);
// The site attenuation a pair should read: AF_i + AF_j + NSA.
Value predicted_site_attenuation(float AF_i, float AF_j, float classical);
// A factor's combined standard uncertainty from the pairs' readings, each of
// standard uncertainty `u` and independent: sqrt(3)/2 u.
float factor_uncertainty(float u);
// The expanded uncertainty of a combined standard one, k = 2.
float expanded_uncertainty(float combined);

struct CalibrateSetup {
  // Polarization, distance, source height, receive scan, the dipoles of the
  // model, the frequencies.
  NsaSetup geometry;
  // What turns a factor of this geometry into a free-space one: nothing, the
  // coupled model's correction for tuned dipoles, or a table per antenna.
  enum class Correction { None, Model, Tables } correction = Correction::None;
  // With Correction::Model by the moment method: each antenna's wire model
  // (all three or none), the pairs' corrections then of these models.
  std::array<std::shared_ptr<const moment::WireModel>, 3> antennas;
  std::optional<float> uncertainty;       // dB, standard, of one pair's reading
  std::optional<std::size_t> check_pair;  // index into kPairs
  float tolerance = 1;                    // dB, of the check
};

// What the files give at one frequency of the run.
struct CalibrationInput {
  std::array<float, 3> A{};           // dB, the pairs' site attenuations
  std::array<float, 3> correction{};  // dB, from the tables
  Value check;                        // dB, the check's site attenuation
};

struct CalibrationRow {
  Frequency f;
  std::array<Value, 3> A;
  Value classical, half_length, model;
  std::array<Value, 3> pair_correction;  // dB, each pair's model NSA minus classical (with wire models)
  std::array<Value, 3> factor, correction, corrected;
  Value standard, expanded;
  Value check, predicted, check_deviation;
  std::optional<bool> pass;
  std::string note;
};

// The row at one frequency.  The corrected factor is the factor minus the
// correction; the model's correction is, for each antenna, half the model
// NSA minus the classical NSA of two of the run's dipoles.
CalibrationRow calibration_row(const CalibrateSetup& s, const HalfLengths& lengths, const Frequency& f,
                               const CalibrationInput& in);
std::vector<std::string> calibration_header(const CalibrateSetup& s);
std::vector<std::string> calibration_cells(const CalibrateSetup& s, const CalibrationRow& r);

// The files as the command line names them.
struct CalibrationFiles {
  std::array<LabFiles, 3> pairs;
  std::array<std::string, 3> corrections;  // with Correction::Tables
  std::array<std::string, 3> antennas;     // the wire model files, with CalibrateSetup::antennas
  std::optional<LabFiles> check;
  std::optional<std::string> af_out;  // prefix of PREFIX1.csv ... PREFIX3.csv
  // Every input file, with its option.
  std::vector<std::pair<std::string, std::string>> inputs() const;
  // The antenna-factor tables written, PREFIX1.csv ... PREFIX3.csv.
  std::vector<std::string> af_tables() const;
};

// The run's frequencies and what the files give at each: without
// `frequencies_given` those the three pairs have in common, in --pair12's
// order; with it, the setup's, each in all three pairs.  Throws UsageError,
// before anything is written.
struct CalibrationPlan {
  FrequencyList frequencies;
  std::vector<CalibrationInput> inputs;
  std::vector<FileMetadata> metadata;  // the tables' preamble pairs, file by file
};
CalibrationPlan plan_calibration(const CalibrateSetup& s, bool frequencies_given, const CalibrationFiles& files);

// An antenna's table as --tx-af and --rx-af read it back: frequency_MHz and
// antenna_factor_dB_per_m, frequencies increasing, rows without a value
// left out.
std::string antenna_factor_table(std::vector<std::pair<Frequency, float>> rows);

}  // namespace sweep
