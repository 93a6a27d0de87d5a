// The moment-method engine: decks of wire structures written for nec2c, run
// as child processes (each in a folder and a process group of its own, with a
// time limit), and their output read by its section titles, with the units
// and counts of every table checked.  A value that cannot be read is an
// error, never a guess.
#pragma once

#include <complex>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "wire_model.h"

namespace moment {

using cfloat = std::complex<float>;

// A run that gave no values: the engine failed, ran out of time, or printed
// what cannot be read.  what() is one line, for a row's note.
class EngineError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The engine is not installed: what() is the one line a program prints.
class EngineMissing : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Engine {
  std::string program = "nec2c";  // looked up on PATH unless it holds a '/'
  double time_limit_s = 60;       // per run
};

// Throws EngineMissing ("the moment-method model needs the Debian package
// nec2c (nec2c: not found)") when the program cannot be run.
void check_engine(const Engine& e);

struct Ground {
  enum class Kind { None, Perfect, Lossy } kind = Kind::None;
  float sigma = 0;  // mS/m
  float eps_r = 1;
};

// The segments of a tuned dipole: odd (fed at the centre), at most a tenth
// of a wavelength long, and at least 8 radii long where that leaves 21 or
// more (up to 41); otherwise the extended thin-wire kernel, whose segments
// may be down to 2 radii long (at least 7).  `refined`: about twice as many
// (2n + 1), for checking that the count does not matter.
struct Segmentation {
  int segments = 0;
  bool extended = false;
};
Segmentation dipole_segmentation(float half_length, float radius, float F, bool refined = false);
// Whether a structure needs the extended kernel: a segment shorter than 8
// of its radii.
bool needs_extended_kernel(std::span<const WireModel> models);

// The thin-wire kernel, the extended one, or the one the segments need
// (needs_extended_kernel).  A search over lengths keeps one kernel, so that
// its values change smoothly.
enum class Kernel { Auto, Thin, Extended };

// One structure of a deck: the models (placed), the ground under them, and
// what drives them.  Voltage: a 1 V source at the first model's feed, behind
// `load` (the generator's impedance).  Plane wave: 1 V/m arriving along -y
// (from boresight of a model in its own frame), its field along x.  Every
// model's feed carries the series resistance `load` (0: none).
struct Structure {
  std::vector<WireModel> models;
  Ground ground;
  enum class Drive { Voltage, PlaneWave } drive = Drive::Voltage;
  float load = 0;  // ohm
  Kernel kernel = Kernel::Auto;
};

// A model fed on one of its lines (fed_on_line) takes the load across its
// feed's terminals, in parallel with the lines, as a receiver sits there;
// driven, its generator's impedance is in series with the source.
//
// Per structure: the current at each model's feed (A, peak; for a model fed
// on a line, the current in its load), and with a voltage drive the
// impedance the source sees (the load included).
struct Solution {
  std::vector<cfloat> feed_currents;
  cfloat source_impedance{};
};

// The deck of `structures` at F MHz, as written for the engine.
std::string deck(std::span<const Structure> structures, float F);
// Runs them as one deck (one process).  Throws EngineError.
std::vector<Solution> solve(const Engine& e, std::span<const Structure> structures, float F);

// What one execution of a deck printed: the source rows of "ANTENNA INPUT
// PARAMETERS" and the rows of "CURRENTS AND LOCATION" that were printed.
struct SourceRow {
  int tag = 0, segment = 0;
  std::complex<double> voltage, current, impedance;
};
struct CurrentRow {
  int segment = 0, tag = 0;  // the segment's number in the whole structure
  std::complex<double> current;
};
struct Execution {
  double frequency_MHz = 0;
  std::vector<SourceRow> sources;
  std::vector<CurrentRow> currents;
  // "STRUCTURE EXCITATION DATA AT NETWORK CONNECTION POINTS": the voltage
  // and current at each segment a line ends on (the segment's number in the
  // whole structure).
  std::vector<SourceRow> ports;
};
// Reads every execution of an output, in order.  Throws EngineError naming
// the section and the line that cannot be read.
std::vector<Execution> read_output(std::string_view text);

// Async-signal-safe: ends every run in progress (its whole process group)
// and removes the files of every run, for an interrupt handler that ends the
// process next.
void end_runs_now() noexcept;

}  // namespace moment
