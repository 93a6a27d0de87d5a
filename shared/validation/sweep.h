// The rows of a sweep: one frequency each, computed by the library routines
// the dialogues use, so that a row typed into a dialogue prints the same.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cmath>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "csv.h"
#include "engine.h"
#include "values.h"

namespace sweep {

// What computes a row's values: the closed form of the dialogues, or the
// moment method (the engine nec2c on wire models of the same dipoles).
enum class Model { ClosedForm, Nec };

// Options of both subcommands.
struct Common {
  Model model = Model::ClosedForm;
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
// The half-length of grid step i: the float that i * 0.1 mm, printed in
// metres to four decimals, reads back as.
float grid_length(std::int64_t i);

// The half-length a frequency uses, or why there is none.
// With the moment method a tuned length is the one whose free-space input
// reactance is zero, the closed form's the first guess; the segments come
// with it.
class HalfLengths {
 public:
  explicit HalfLengths(const Common& c);
  struct Choice {
    std::optional<float> h;
    std::string note;
    std::optional<moment::Segmentation> segments;  // the moment method's
  };
  Choice at(float F) const;

 private:
  Choice moment_at(float F) const;
  const Common& c_;
  Choice below_;  // the length tuned at fixed_below
  struct MomentBelow;
  std::shared_ptr<MomentBelow> moment_below_;
};

// The moment method's resonant half-length at F and its segments, from the
// closed form's length `guess`; the segments follow the length found, so
// the search is repeated while they change.  Throws moment::EngineError.
struct MomentTuning {
  float h = 0;
  moment::Segmentation segments;
};
MomentTuning moment_tuned_half_length(const moment::Engine& e, float F, float radius, float guess);

// The engine every moment-method row runs.
const moment::Engine& engine();
// The kernel a row's segmentation asks for.
moment::Kernel kernel_of(const moment::Segmentation& s);

struct NsaSetup {
  // A position of a volumetric validation: named in a first column.
  std::optional<std::string> position;
  Common common;
  bool vertical = false;
  float distance = 0;       // m
  float source_height = 0;  // m
  HeightScan heights{1.0f, 4.0f, 0.01f, 301};
  float clearance = 0.25f;  // m, vertical only
  float tolerance = 4;      // dB
  bool measured = false;    // the measured columns are present
  Measured::Kind measured_kind = Measured::Kind::Nsa;
  // Readings: their unit ("dBuV", "dBm"), or from network-analyser files
  // (the through and the site file's |S21|).
  std::string reading_unit;
  bool network = false;
  std::string through_parameter = "S21", site_parameter = "S21";  // the parameters the files gave
  // What turns a site attenuation into an NSA: each antenna's factor from a
  // table (else the tuned dipole's), a coupling correction (none, the
  // coupled model's, a table's).
  bool tx_table = false, rx_table = false;
  enum class Coupling { None, Model, Table } coupling = Coupling::None;
  // Judged against a reference site's site attenuation instead of the
  // classical NSA.
  bool reference = false;
  // A lab's antennas from wire model files instead of the tuned dipoles
  // (both or neither), by the moment method.
  std::shared_ptr<const moment::WireModel> tx_antenna, rx_antenna;
};

using Value = std::optional<float>;  // empty: the value cannot be formed

// A row's note: `text` added after "; " (nothing when empty).
void add_note(std::string& note, const std::string& text);
// The value where it is finite.
Value finite(float v);
// a - b evaluated wider and stored, where both are there and it is finite.
Value difference(Value a, Value b);
// A dB value as a row prints it (2 decimals), read back.  Every difference
// or sum a row prints is formed from its terms as printed, so that the
// printed columns add up.
Value printed(Value v);
// difference() of the printed values.
Value printed_difference(Value a, Value b);

// What the lab's files give at one frequency.  Nothing measured: no value
// and no readings.
struct Observation {
  Value value;             // the measured NSA or site attenuation, by the setup's kind
  Value direct, site;      // the two readings, dBuV, dBm or dB
  Value tx_af, rx_af;      // dB/m, from the tables
  Value coupling;          // dB, from the table
  Value reference;         // dB, the reference site's site attenuation
  std::string note;        // why a row of the files has no value, where it has none
  bool measured() const { return value.has_value() || direct.has_value(); }
};

// The classical NSA of two small dipoles over a perfect ground (the
// measurement standards' closed form) at the setup's geometry, over the
// requested receive heights FROM + i*STEP up to TO, TO included: its value and
// the height of the strongest field (of equal maxima the last).
struct Classical {
  Value nsa, height;
};
Classical classical_nsa(const NsaSetup& s, float F);

// The site attenuation of two readings: the direct one (cables joined) minus
// the one over the site, as printed.
Value readings_site_attenuation(Value direct, Value site);
// The NSA a measured site attenuation gives: SA - AF_transmit - AF_receive -
// coupling correction, in dB; empty where any is missing or the result is
// not finite; of the terms as printed.
Value measured_nsa(Value site_attenuation, Value tx_af, Value rx_af, Value correction);

// Whether a difference, as a row prints it (2 decimals), is at most the
// tolerance in magnitude.
bool within(Value difference, float tolerance);

struct NsaRow {
  Frequency f;
  std::optional<moment::Segmentation> segments;  // the moment method's, per dipole
  Value half_length, scan_from, scan_to, scan_step;
  Value site_attenuation, height_at_minimum, antenna_factor, nsa;
  Value tx_model_af, rx_model_af;  // dB/m, the wire models' in free space
  Value classical, classical_height, nsa_minus_classical;
  Value direct, site, measured_site_attenuation, tx_af, rx_af, coupling;
  Value measured, deviation, deviation_from_model;
  Value reference, minus_reference;
  std::optional<bool> pass;
  std::string note;
};

// The row at one frequency, judged on what was measured there, if anything.
// Measured NSA = site attenuation - AF_transmit - AF_receive - coupling
// correction, the site attenuation the direct minus the site reading.
NsaRow nsa_row(const NsaSetup& s, const HalfLengths& lengths, const Frequency& f, const Observation& seen = {});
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
  // A lab's antenna from a wire model file instead of the tuned dipole, and
  // an ideal balun between its feed and the receiver (the impedance ratio,
  // feed to receiver).
  std::shared_ptr<const moment::WireModel> antenna;
  float balun = 1;
};

// A wire model's segments, and whether they need the extended kernel.
moment::Segmentation model_segmentation(const moment::WireModel& m);
// How far a wire model reaches below its feed once placed (its surface,
// radius included), horizontally or turned for vertical polarization.
float reach_below_feed(const moment::WireModel& m, bool vertical);
// How far it reaches ahead of its feed, along boresight.
float reach_ahead_of_feed(const moment::WireModel& m);

struct AfRow {
  Frequency f;
  std::optional<moment::Segmentation> segments;
  Value half_length, R_in, X_in, antenna_factor, R_image, X_image, vswr, mismatch_loss;
  Value height_correction;
  Value free_space_antenna_factor;  // for the plot
  std::string note;
};
AfRow af_row(const AfSetup& s, const HalfLengths& lengths, const Frequency& f);
std::vector<std::string> af_header(const AfSetup& s);
std::vector<std::string> af_cells(const AfSetup& s, const AfRow& r);

// The coupled pair over a receive scan as the site dialogue computes it: the
// source (half-length `hs`, feed height `HS`) driven once, the receive
// antenna (`hr`) at each of `heights`, `D` apart; the smallest insertion loss
// (of equal minima the last) and its height.  `breakdown` says why the
// values are no model values, where an antenna's input resistance with its
// image is not positive as a row prints it; empty otherwise.
struct CoupledScan {
  float site_attenuation = NAN, height_at_minimum = NAN;
  std::string breakdown;
};
CoupledScan coupled_scan(float F, float hs, float hr, float radius, float Z, float HS, float D, bool vertical,
                         std::span<const float> heights);
// The same pair's insertion loss at each height (the closed form's; values
// past its range as they come), the guide of the moment method's search.
std::vector<float> coupled_losses(float F, float hs, float hr, float radius, float Z, float HS, float D, bool vertical,
                                  std::span<const float> heights);
// The coupled pair by the moment method: wire models `tx` and `rx`, the
// smallest insertion loss over `heights` found by a search that the closed
// form's losses of dipoles of half-length `guide_h` guide.  Throws
// moment::EngineError.
CoupledScan moment_coupled_scan(const moment::Engine& e, float F, const moment::WireModel& tx,
                                const moment::WireModel& rx, float guide_h, float radius, float Z, float HS, float D,
                                bool vertical, std::span<const float> heights,
                                moment::Kernel kernel = moment::Kernel::Auto);
// The `count` heights of a scan from `from` by `step`, as the site dialogue
// forms them, into `out`.
void scan_heights(float from, float step, std::int32_t count, std::vector<float>& out);

// Refuse a geometry the model cannot describe (wires that overlap, a wire in
// the ground); the setup's frequencies must be final.  Throw UsageError
// naming the option, with the limit.
void check_geometry(const NsaSetup& s);
void check_geometry(const AfSetup& s);

// The same rules for one geometry given as numbers (the module's elementwise
// functions): sweepcalc's message for the first rule broken, naming its
// option, or empty.  Every length positive, then check_geometry()'s rules
// (without a radius, the classical NSA's small dipoles: positive lengths
// alone).
std::string nsa_geometry_error(bool vertical, float distance, float source_height, float scan_from,
                               std::optional<float> radius, std::optional<float> half_length);
std::string af_geometry_error(bool vertical, std::optional<float> height, float radius, float half_length);
// A row's rule for its half-length: the note where it is not below half a
// wavelength at F MHz, else empty.
std::string half_length_error(float h, float F);

// A value as the dialogues edit it (F format with `decimals`), without the
// leading blanks; "" when it is not a finite number.
std::string edited(Value v, int decimals);

}  // namespace sweep
