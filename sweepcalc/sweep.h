// The rows of a sweep: one frequency each, computed by the library routines
// the dialogues use, so that a row typed into a dialogue prints the same.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "csv.h"
#include "values.h"

namespace sweep {

// Options of both subcommands.
struct Common {
  FrequencyList frequencies;
  float radius = 0.005f;             // m, feed and tip
  std::optional<float> half_length;  // m, fixed for every frequency
  float fixed_below = 80;            // MHz
  float impedance = 50;              // ohm: generator, receiver, line
};

// The first resonance: the smallest half-length in [e*radius, lambda/4] on
// the 0.1 mm grid whose free-space input reactance is not negative.  (Below
// e*radius the wire is too thick for its model: the reactance touches 0
// where the wire's characteristic impedance does.)
std::optional<float> tuned_half_length(float F, float radius);
// The grid step (in 0.1 mm) where that search starts.
std::int64_t first_tuning_step(float radius);

// The half-length a frequency uses, or why there is none.
class HalfLengths {
 public:
  explicit HalfLengths(const Common& c);
  struct Choice {
    std::optional<float> h;
    std::string note;
  };
  Choice at(float F) const;

 private:
  const Common& c_;
  Choice below_;  // the length tuned at fixed_below
};

struct NsaSetup {
  Common common;
  bool vertical = false;
  float distance = 0;       // m
  float source_height = 0;  // m
  HeightScan heights{1.0f, 4.0f, 0.01f, 301};
  float clearance = 0.25f;  // m, vertical only
  float tolerance = 4;      // dB
  bool measured = false;    // the measured columns are present
  Measured::Kind measured_kind = Measured::Kind::Nsa;
};

using Value = std::optional<float>;  // empty: the value cannot be formed

struct NsaRow {
  Frequency f;
  Value half_length, scan_from, scan_to, scan_step;
  Value site_attenuation, height_at_minimum, antenna_factor, nsa;
  Value classical, classical_height, nsa_minus_classical;
  Value measured, deviation, deviation_from_model;
  std::optional<bool> pass;
  std::string note;
};

// `measured`: the measured value at this frequency (NSA or site
// attenuation, by the setup's kind), if any.
NsaRow nsa_row(const NsaSetup& s, const HalfLengths& lengths, const Frequency& f, Value measured);
std::vector<std::string> nsa_header(const NsaSetup& s);
std::vector<std::string> nsa_cells(const NsaSetup& s, const NsaRow& r);

struct AfSetup {
  Common common;
  std::optional<float> height;  // m, feed point over the ground; empty: free space
  bool vertical = false;
  bool perfect = true;
  float sigma = 0;  // mS/m
  float eps_r = 1;
  bool monopole = false;
};

struct AfRow {
  Frequency f;
  Value half_length, R_in, X_in, antenna_factor, R_image, X_image, vswr, mismatch_loss;
  Value height_correction;
  Value free_space_antenna_factor;  // for the plot
  std::string note;
};
AfRow af_row(const AfSetup& s, const HalfLengths& lengths, const Frequency& f);
std::vector<std::string> af_header(const AfSetup& s);
std::vector<std::string> af_cells(const AfSetup& s, const AfRow& r);

// Refuse a geometry the model cannot describe (wires that overlap, a wire in
// the ground); the setup's frequencies must be final.  Throw UsageError
// naming the option, with the limit.
void check_geometry(const NsaSetup& s);
void check_geometry(const AfSetup& s);

// A value as the dialogues edit it (F format with `decimals`), without the
// leading blanks; "" when it is not a finite number.
std::string edited(Value v, int decimals);

}  // namespace sweep
