/*
 * Computes the rows of two tables: the normalized site attenuation (NSA) of an antenna pair over a
 * scan of receive heights, and the antenna factor of one antenna. nsa_row and af_row each take a
 * setup, a frequency and the HalfLengths shared by the run, and fill a row of optional values,
 * where an empty value prints as an empty cell and the reason goes into the row's note. nsa_header
 * with nsa_cells, and af_header with af_cells, lay out the same columns from the same setup, so
 * each pair has to change together. Differences and verdicts are formed from values as printed, so
 * a reader can recompute them from the row. The check_geometry functions throw UsageError for
 * setups whose antennas touch each other or the ground. Scratch buffers and the target of
 * arithmetic errors are per thread, and a once_flag guards the one length that is tuned on demand.
 */
#include "sweep.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <mutex>

#include "antenna.h"
#include "height_search.h"
#include "measures.h"
#include "constants.h"
#include "fast_math.h"
#include "console/checked.h"
#include "console/edit.h"
#include "imped.h"
#include "scan.h"
#include "site.h"

namespace sweep {
namespace {

using num::f32;
using num::wide;

// A domain error inside the numerics becomes part of the row's note, never
// a report on the screen.  Per thread, as the rows are.
thread_local std::string* t_errors = nullptr;

// Appends the failing function's name and code to the string that the thread's innermost Capture
// has set, and does nothing where no Capture is alive. The first entry brings the heading and
// later ones a comma: "arithmetic error in f (error 1), g (error 2)".
void on_arithmetic(const char* name, int code) {
  if (!t_errors) return;
  const std::string text = std::string(name) + " (error " + std::to_string(code) + ")";
  // A scan can meet the same error at every height, so a name and code already in the text is not
  // added again.
  if (t_errors->find(text) != std::string::npos) return;
  *t_errors += t_errors->empty() ? "arithmetic error in " : ", ";
  *t_errors += text;
}

// Redirects arithmetic errors into a string for as long as the object lives. Captures nest: the
// one in tuned_half_length hides the row's string while the search probes lengths, so errors of
// mere trial lengths never reach the note, and its destructor gives the row's string back.
class Capture {
 public:
  // The initialisers save the old target and handler before the body replaces the target. The
  // string is held by address, so it must outlive the Capture.
  explicit Capture(std::string& errors) : previous_(t_errors), handler_(con::set_arithmetic_handler(on_arithmetic)) {
    t_errors = &errors;
  }
  ~Capture() {
    t_errors = previous_;
    con::set_arithmetic_handler(handler_);
  }
  // A copy would restore the saved target and handler a second time, perhaps after another Capture
  // has begun.
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;

 private:
  std::string* previous_;
  con::ArithmeticHandler handler_;
};


// The free-space antenna of the antenna program: a dipole (or a monopole)
// with the radius at feed and tip, on a line of the given impedance.
num::Antenna free_space(float F, float h, float radius, float Z, bool monopole) {
  num::Antenna a;
  a.F = F;
  a.h = h;
  a.a_f = radius;
  a.a_t = radius;
  a.D = monopole ? 0.0f : 1.0f;
  a.p = monopole ? 0.0f : 1.0f;
  a.eps_r = 1.0f;
  a.Z_t = Z;
  return a;
}

// Chains the three steps of the closed form: the wave for the antenna's own ground conductivity,
// the input impedance on that wave, then the factor from both.
float antenna_factor_dB(const num::Antenna& a) {
  const num::Wave w = num::wave(a.F, a.sigma);
  return num::antenna_factor(a, w, num::input_impedance(a, w)).AF_dB;
}

// Judged on the resistance as a row prints it (4 decimals): a printed
// 0.0000 is no positive resistance either.
bool passive(float R) { return !(std::strtof(edited(R, 4).c_str(), nullptr) <= 0); }

// The height is named where the resistance belongs to one position of a scan; without it the text
// reads, for example, "no model values: the input resistance is -3.2000 ohm, not positive (...)".
std::string model_breakdown(const std::string& resistance, float R, std::optional<float> height) {
  std::string t = "no model values: " + resistance + " is " + edited(R, 4) + " ohm";
  if (height) t += " at " + metres_text(*height) + " m";
  return t + ", not positive (the closed-form model does not hold here)";
}

// The measured NSA of a row and its verdict.
void judge(const NsaSetup& s, const Observation& seen, NsaRow& r) {
  using Kind = Measured::Kind;
  // A value measured as an NSA is taken as it stands: antenna factors and coupling corrections do
  // not enter it.
  if (s.measured_kind == Kind::Nsa) {
    r.measured = seen.value;
  } else {
    if (s.measured_kind == Kind::Readings) {
      r.direct = seen.direct;
      r.site = seen.site;
      r.measured_site_attenuation = readings_site_attenuation(seen.direct, seen.site);
    } else {
      r.measured_site_attenuation = seen.value;
    }
    // A table of measured factors goes before a wire model's factor, and that before the factor
    // computed for the tuned dipole.
    r.tx_af = s.tx_table ? seen.tx_af : s.tx_antenna ? r.tx_model_af : r.antenna_factor;
    r.rx_af = s.rx_table ? seen.rx_af : s.rx_antenna ? r.rx_model_af : r.antenna_factor;
    // Without coupling the correction has to be 0 and not empty, since measured_nsa returns
    // nothing as soon as one of its terms is missing.
    Value correction = 0.0f;
    if (s.coupling == NsaSetup::Coupling::Model) correction = r.nsa_minus_classical;
    if (s.coupling == NsaSetup::Coupling::Table) correction = seen.coupling;
    if (s.coupling != NsaSetup::Coupling::None) r.coupling = correction;
    // The correction is missing where the model or the classical NSA is; measured_nsa then gives
    // an empty value, and this note says why.
    if (s.coupling == NsaSetup::Coupling::Model && !correction)
      add_note(r.note, "no coupling correction: the model NSA cannot be formed here");
    r.measured = measured_nsa(r.measured_site_attenuation, r.tx_af, r.rx_af, correction);
  }
  r.deviation = printed_difference(r.measured, r.classical);
  r.deviation_from_model = printed_difference(r.measured, r.nsa);
  // With a reference the verdict rests on the site attenuation against it. Where the reference has
  // no value at this frequency the verdict stays empty; it does not fall back to the deviation
  // from the classical NSA.
  if (s.reference) {
    r.reference = seen.reference;
    r.minus_reference = printed_difference(r.measured_site_attenuation, r.reference);
    if (r.minus_reference) r.pass = within(r.minus_reference, s.tolerance);
  } else if (r.deviation) {
    r.pass = within(r.deviation, s.tolerance);
  }
}

// The closed-form model is meant for tuned dipoles from 30 MHz to 1000 MHz;
// above, a row is still computed where it can be, and says so.
std::string range_note(float F, Model model) {
  // Exactly 1000 MHz still counts as inside the range. The empty text otherwise returned is
  // dropped by add_note.
  return F > 1000 && model != Model::Nec ? "above 1000 MHz: the model is meant for 30 MHz to 1000 MHz" : "";
}

std::string too_long_note(float h, float lambda) {
  return "half-length " + metres_text(h) + " m is not below half a wavelength (" + metres_text(lambda / 2) + " m)";
}

}  // namespace

// Ignoring empty text lets callers pass range_note, a scan's breakdown or the captured errors
// without testing them first. Reasons are joined by "; " in the order they were added.
void add_note(std::string& note, const std::string& text) {
  if (text.empty()) return;
  if (!note.empty()) note += "; ";
  note += text;
}

// Infinities and NaN become an empty value here, so later steps need to test just for presence.
Value finite(float v) { return std::isfinite(v) ? Value(v) : std::nullopt; }

// The subtraction is done in the wider type and rounded to float once. An empty operand, or a
// result too large for a float, gives an empty value.
Value difference(Value a, Value b) {
  if (!a || !b) return std::nullopt;
  return finite(num::f32(static_cast<num::wide>(*a) - *b));
}

// The heights of a scan as the site dialogue forms them: one step below the
// first height, then one single-precision addition per height.
void scan_heights(float from, float step, std::int32_t count, std::vector<float>& out) {
  out.clear();
  // Each height carries the rounding of the additions before it, so height i is not exactly from +
  // i * step. Computing it by multiplication would change the heights, and with them the printed
  // results. A count of 0 leaves the list empty.
  float HR = num::f32(static_cast<num::wide>(from) - step);
  for (std::int32_t i = 0; i < count; ++i) {
    HR = num::f32(static_cast<num::wide>(HR) + step);
    out.push_back(HR);
  }
}

namespace {

// The field of the classical NSA at receive height h2, in long double: its
// value in dB (the scan keeps the largest).
long double classical_dB(const NsaSetup& s, long double beta, long double h2) {
  using L = long double;
  // d1 is the direct path and d2 the path by way of the ground's mirror image. With distance 3 and
  // both heights 2, d1 = 3 and d2 = 5; horizontally the factor after root then lies between (5 -
  // 3)/15, where c = 1, and (5 + 3)/15, where c = -1.
  const L R = s.distance, h1 = s.source_height;
  const L root = std::sqrt(49.2L);
  const L d1 = std::sqrt(R * R + (h1 - h2) * (h1 - h2));
  const L d2 = std::sqrt(R * R + (h1 + h2) * (h1 + h2));
  const L c = std::cos(beta * (d2 - d1));
  L E;
  if (s.vertical) {
    const L d13 = d1 * d1 * d1, d23 = d2 * d2 * d2;
    E = root * R * R * std::sqrt(d13 * d13 + d23 * d23 + 2 * d13 * d23 * c) / (d13 * d23);
  } else {
    E = root * std::sqrt(d1 * d1 + d2 * d2 - 2 * d1 * d2 * c) / (d1 * d2);
  }
  return 20 * std::log10(E);
}

// The height of the strongest field found in double: each height's squared
// field (up to a constant factor) with a bound on its error; the height is
// the long double scan's where no other comes within the bounds of it, else
// empty.  (The squared field orders the heights as the dB values do.)
std::optional<long long> strongest_in_double(const NsaSetup& s, double beta, long long from, long long step,
                                             long long last) {
  // 2^-53 is the largest relative error of one rounded double operation; the bounds below are
  // counted in multiples of it.
  constexpr double eps = 0x1p-53;
  const double R = s.distance, h1 = s.source_height;
  // Kept per thread so that their memory is reused from row to row.
  thread_local std::vector<double> d1s, d2s, cosines;
  const auto count = static_cast<std::size_t>(last + 1);
  d1s.resize(count);
  d2s.resize(count);
  // The cosines are written back in whole blocks of kLanes, so the last block can run past count.
  // With blocks of 4 and a count of 10, it writes entries 8 to 11.
  cosines.resize(count + num::fast::kLanes);
  for (std::size_t i = 0; i < count; ++i) {
    // The height is formed from whole tenths of a millimetre, the same grid that the long double
    // scan in classical_nsa walks, so an index means the same height in both.
    const double h2 = static_cast<double>(from + static_cast<long long>(i) * step) / 10000;
    const double a = h1 - h2, b = h1 + h2;
    d1s[i] = std::sqrt(R * R + a * a);
    d2s[i] = std::sqrt(R * R + b * b);
    const double phase = beta * (d2s[i] - d1s[i]);
    // Written as a negated comparison so that a NaN phase also ends the attempt. The caller then
    // scans in long double.
    if (!(std::fabs(phase) <= 0x1p16)) return std::nullopt;  // beyond the fast cosine's range
    // The array holds phases at first; the block loop below replaces them in place by their
    // cosines.
    cosines[i] = phase;
  }
  // The cosines several at a time, each within 2^-50 of the true value.
  for (std::size_t i = 0; i < count; i += num::fast::kLanes) {
    num::fast::dv x{}, sine, cosine;
    // Lanes past the last height get a harmless phase of 0; their results land in the padding and
    // are not read.
    for (int k = 0; k < num::fast::kLanes; ++k) x[k] = i + k < count ? cosines[i + k] : 0.0;
    num::fast::sincos(x, sine, cosine);
    for (int k = 0; k < num::fast::kLanes; ++k) cosines[i + k] = cosine[k];
  }
  // Each height stands for the interval from Q - bound to Q + bound. The loop keeps the best
  // interval and the highest upper end among all the rest.
  double best = -1, best_bound = 0, runner = -1;  // runner: the largest Q + bound of the others
  long long at = -1;
  for (std::size_t i = 0; i < count; ++i) {
    const double d1 = d1s[i], d2 = d2s[i], c = cosines[i];
    // The phase's error (the distances to 8 eps, beta to 4 eps) and the
    // cosine's 2^-50.
    const double dc = 16 * eps * beta * (d1 + d2) + 8 * eps * beta * std::fabs(d2 - d1) + 16 * eps;
    double Q, bound;
    if (s.vertical) {
      const double p1 = d1 * d1 * d1, p2 = d2 * d2 * d2;
      // The constant factors of classical_dB, the root and the distance, are left out because they
      // are equal at every height. The bound is taken from the sum of the magnitudes and not from
      // N: where the two paths nearly cancel, N is small but its absolute error is not.
      const double N = p1 * p1 + p2 * p2 + 2 * p1 * p2 * c, D = p1 * p1 * p2 * p2;
      Q = N / D;
      bound = (128 * eps * (p1 * p1 + p2 * p2 + 2 * p1 * p2) + 2 * p1 * p2 * dc) / D + 256 * eps * Q;
    } else {
      const double N = d1 * d1 + d2 * d2 - 2 * d1 * d2 * c, D = d1 * d1 * d2 * d2;
      Q = N / D;
      bound = (64 * eps * (d1 * d1 + d2 * d2 + 2 * d1 * d2) + 2 * d1 * d2 * dc) / D + 128 * eps * Q;
    }
    // The sixth powers can overflow or vanish at extreme geometries; no ranking is attempted then.
    if (!std::isfinite(Q) || !std::isfinite(bound)) return std::nullopt;
    if (Q >= best) {  // of equal maxima the last, as the scan takes it
      // The height that loses first place stays a rival, so its upper end has to enter runner
      // before best is overwritten.
      if (at >= 0) runner = std::max(runner, best + best_bound);
      best = Q;
      best_bound = bound;
      at = static_cast<long long>(i);
    } else {
      runner = std::max(runner, Q + bound);
    }
  }
  // The choice is certain just when the winner's lower end lies above every other upper end. Two
  // equal maxima fail this, which sends the caller to the long double scan and its rule for ties.
  if (at < 0 || !(runner < best - best_bound)) return std::nullopt;
  return at;
}

}  // namespace

// Needs only the geometry, the impedance and the frequency, no antenna model, so a row can have
// this value even where the model fails.
Classical classical_nsa(const NsaSetup& s, float F) {
  using L = long double;
  // The scan's values are whole tenths of a millimetre: counted exactly.
  const auto tenths = [](float m) { return std::llround(static_cast<L>(m) * 10000); };
  // Rounding to integers removes the float's error: a step of 0.1f becomes exactly 1000 and not
  // 1000.0000149.
  const long long from = tenths(s.heights.from), step = tenths(s.heights.step);
  // Index of the last height, the first being 0. From 1 m to 4 m by 0.1 m gives (40000 - 10000) /
  // 1000 = 30, so 31 heights; a remainder smaller than a step is dropped. A step that rounds to 0
  // gives -1, and the result stays empty.
  const long long last = step > 0 ? (tenths(s.heights.to) - from) / step : -1;
  const L lambda = static_cast<L>(num::kLightMHzMetres) / F;
  const L beta = 2 * 3.141592653589793238462643383279502884L / lambda;
  Classical c;
  if (last < 0) return c;
  L best = -INFINITY, at = 0;
  // The strongest height in double where that is certain (a few
  // microseconds), its value in long double; else every height in long double.
  if (const std::optional<long long> k = strongest_in_double(s, static_cast<double>(beta), from, step, last)) {
    // The double scan supplies just the position; the field is computed again in long double, so
    // the value equals what the full scan would give at that height.
    at = static_cast<L>(from + *k * step) / 10000;
    best = classical_dB(s, beta, at);
  } else {
    for (long long i = 0; i <= last; ++i) {
      const L h2 = static_cast<L>(from + i * step) / 10000;
      const L dB = classical_dB(s, beta, h2);
      // The negated comparison lets a later height of equal strength win, in agreement with Q >=
      // best in strongest_in_double.
      if (!(dB < best)) {
        best = dB;
        at = h2;
      }
    }
  }
  // For 50 ohm the first term is 20 log10(279.1) = 48.92 dB; at 100 MHz the second takes off 40
  // dB, which leaves 8.92 dB less the strongest field in dB.
  const L nsa = 20 * std::log10(279.1L * s.common.impedance / 50) - 20 * std::log10(static_cast<L>(F)) - best;
  c.nsa = finite(f32(nsa));
  // The height is given just together with a value, so that no row shows a height for a missing
  // NSA.
  if (c.nsa) c.height = static_cast<float>(at);
  return c;
}

// Writes the value with two decimals and reads the text back: 1.2345 becomes the float nearest
// 1.23.
Value printed(Value v) {
  if (!v) return std::nullopt;
  return finite(std::strtof(edited(v, 2).c_str(), nullptr));
}

// If the two cells read 10.01 and 5.00, the result is 5.01, whatever further digits the values
// had.
Value printed_difference(Value a, Value b) { return difference(printed(a), printed(b)); }

// The reading with the cables joined directly less the one over the site: 80.00 and 55.00 give
// 25.00 dB.
Value readings_site_attenuation(Value direct, Value site) { return printed_difference(direct, site); }

Value measured_nsa(Value site_attenuation, Value tx_af, Value rx_af, Value correction) {
  // Each term is cut to its printed form before the subtraction, so the row adds up: 30.00 - 10.00
  // - 10.50 - 0.50 = 9.00. One missing term leaves the result empty.
  site_attenuation = printed(site_attenuation);
  tx_af = printed(tx_af);
  rx_af = printed(rx_af);
  correction = printed(correction);
  if (!site_attenuation || !tx_af || !rx_af || !correction) return std::nullopt;
  return finite(f32(static_cast<wide>(*site_attenuation) - static_cast<wide>(*tx_af) - static_cast<wide>(*rx_af) -
                    static_cast<wide>(*correction)));
}

// Judged on a difference as the row prints it, so that the row reads
// consistently.
bool within(Value difference, float tolerance) {
  // The difference must hold a value: an empty one prints as empty text, which reads back as 0.
  // judge tests for that before it calls. The limit itself passes, on either side of zero: with a
  // tolerance of 4, both 4.00 and -4.00 do.
  return std::fabs(std::strtof(edited(difference, 2).c_str(), nullptr)) <= tolerance;
}

// Returns a count of 0.1 mm steps, rounded up so that the search never begins below e times the
// radius. A radius of 0.001 m gives 27.18, hence step 28, or 2.8 mm.
std::int64_t first_tuning_step(float radius) {
  // The wire's average characteristic impedance 120*(ln(2h/a) - 1) passes
  // through 0 at h = (e/2)*a, where the reactance spikes through 0 without
  // any resonance; the search starts at twice that, h = e*a.
  const long double start = std::ceil(2.718281828459045235360287471352662498L * radius * 10000);
  // The cap keeps the conversion to an integer defined for a huge radius; a start below 1, or NaN,
  // becomes step 1, since a length of 0 is no candidate.
  return start >= 1 ? static_cast<std::int64_t>(std::fmin(start, 1e15L)) : 1;
}

float grid_length(std::int64_t i) {
  // Below 2^24 both i and 10^4 are floats, so the double quotient rounded to
  // float is the float nearest i/10^4 (double rounding is innocuous for a
  // quotient of floats in a format of 2*24+2 bits or more): the float the
  // printed text "i/10^4" reads back as, without printing it.
  if (i > 0 && i < (std::int64_t{1} << 24)) return static_cast<float>(static_cast<double>(i) / 10000.0);
  // Indices from 2^24 on, which are lengths of 1677.7216 m and more, and those of 0 or less go
  // through metres_value.
  return metres_value(static_cast<double>(i) / 10000.0);
}

// Finds the shortest half-length on the 0.1 mm grid at which the closed form's free-space
// reactance is no longer negative. The range runs from first_tuning_step to a quarter wavelength;
// an empty result means that no sign change was found there.
std::optional<float> tuned_half_length(float F, float radius) {
  const num::Wave w = num::wave(F, 0);
  // Grid points i * 0.1 mm with i * 0.1 mm <= lambda/4, exactly.
  const wide top = static_cast<wide>(w.lambda) * 2500;
  // Both tests are negated so that NaN fails them. The upper limit also keeps the conversion to an
  // integer in range.
  if (!(top >= 1) || !(top < 1e15L)) return std::nullopt;
  const auto last = static_cast<std::int64_t>(top);
  const std::int64_t first = first_tuning_step(radius);
  // Happens with a wire so thick that e times its radius exceeds a quarter wavelength.
  if (first > last) return std::nullopt;
  std::string ignored;
  const Capture quiet(ignored);
  const auto resonant = [&](std::int64_t i) {
    const float h = grid_length(i);
    const num::cfloat Z = num::free_space_impedance(w.k, h, w.lambda, radius, radius, num::SciForm::Direct);
    // A dipole shorter than resonance is capacitive, with negative reactance. The search relies on
    // this sign changing once between the two ends of the bracket.
    return Z.imag() >= 0;
  };
  // A reactance that is not negative from the start of the search has no
  // resonance inside it: its first lies below e times the radius, where the
  // model does not hold (above the model's range, for a thick wire).
  if (resonant(first)) return std::nullopt;
  // A coarse pass brackets the first sign change; halving then finds the
  // first grid point inside the bracket.
  const std::int64_t stride = (last - first) / 100 > 1 ? (last - first) / 100 : 1;
  // From here on below is a grid point already found to have negative reactance, which the halving
  // depends on.
  std::int64_t below = first;
  for (std::int64_t i = first + stride;; i += stride) {
    // The last stride is shortened so that the quarter wavelength itself is probed as well.
    if (i > last) i = last;
    if (resonant(i)) {
      std::int64_t above = i;
      // Keeps the reactance negative at below and not negative at above until they are neighbours;
      // above is then the resonant grid point.
      while (above - below > 1) {
        const std::int64_t mid = below + (above - below) / 2;
        (resonant(mid) ? above : below) = mid;
      }
      return grid_length(above);
    }
    // This test has to follow the probe of last. Without it, i would be set back to last on each
    // pass and the loop would not end.
    if (i == last) return std::nullopt;
    below = i;
  }
}

// The moment-method length used below the fixed frequency, worked out by whichever row asks first.
// It is held through a shared_ptr because a once_flag cannot be copied, so copies of HalfLengths
// share one result.
struct HalfLengths::MomentBelow {
  std::once_flag once;
  Choice choice;
};

HalfLengths::HalfLengths(const Common& c) : c_(c) {
  // With a length given there is nothing to tune. moment_below_ stays null then, which moment_at
  // allows for by returning before it would use it.
  if (c.half_length) return;
  below_.h = tuned_half_length(c.fixed_below, c.radius);
  if (!below_.h)
    below_.note = "no resonance between e times the radius and a quarter wavelength at " + frequency_text(c.fixed_below) + " MHz";
  // Just the holder is made here; the engine runs when the first row below the fixed frequency
  // needs it.
  if (c.model == Model::Nec) moment_below_ = std::make_shared<MomentBelow>();
}

// Decides the half-length for a frequency: the moment method's own route, a length given by the
// user, the length fixed for low frequencies, or one tuned here. With fixed_below at 80 MHz, rows
// at 30 MHz and 60 MHz share the length tuned at 80 MHz.
HalfLengths::Choice HalfLengths::at(float F) const {
  if (c_.model == Model::Nec) return moment_at(F);
  if (c_.half_length) return {c_.half_length, {}, {}};
  if (F < c_.fixed_below) return below_;
  Choice ch;
  ch.h = tuned_half_length(F, c_.radius);
  // No frequency is named, because the row shows its own; the note made in the constructor names
  // one, since it speaks of fixed_below.
  if (!ch.h) ch.note = "no resonance between e times the radius and a quarter wavelength";
  return ch;
}

moment::Kernel kernel_of(const moment::Segmentation& s) {
  return s.extended ? moment::Kernel::Extended : moment::Kernel::Thin;
}

// Built at the first call. The language guarantees that threads arriving together wait for a
// single construction, after which they share it as a const object.
const moment::Engine& engine() {
  static const moment::Engine e;
  return e;
}

// The resonant length depends on the number of segments, and the proper segmentation on the
// length, so the two are refined in turn, starting from the closed form's guess. It stops when the
// segmentation repeats, or after four rounds. An EngineError passes through to the caller.
MomentTuning moment_tuned_half_length(const moment::Engine& e, float F, float radius, float guess) {
  MomentTuning t;
  t.h = guess;
  t.segments = moment::dipole_segmentation(guess, radius, F);
  for (int round = 0; round < 4; ++round) {
    t.h = moment::resonant_half_length(e, F, radius, t.segments, t.h);
    const moment::Segmentation next = moment::dipole_segmentation(t.h, radius, F);
    if (next.segments == t.segments.segments && next.extended == t.segments.extended) break;
    // Leaving before the assignment keeps length and segments a matching pair even when the rounds
    // run out.
    if (round == 3) break;  // keep the count the length was found with
    t.segments = next;
  }
  return t;
}

HalfLengths::Choice HalfLengths::moment_at(float F) const {
  // A guess without a length is passed on with its note. An engine failure clears the length and
  // replaces the note, so rows treat both cases alike: no length, and a reason.
  const auto tuned = [&](float at, const Choice& guess) {
    Choice ch = guess;
    if (!guess.h) return ch;
    try {
      const MomentTuning t = moment_tuned_half_length(engine(), at, c_.radius, *guess.h);
      ch.h = t.h;
      ch.segments = t.segments;
    } catch (const moment::EngineError& e) {
      ch.h.reset();
      ch.note = std::string("moment method: ") + e.what();
    }
    return ch;
  };
  // A given length is kept for every frequency, but its segmentation is worked out anew for each.
  if (c_.half_length) return {c_.half_length, {}, moment::dipole_segmentation(*c_.half_length, c_.radius, F)};
  if (F < c_.fixed_below) {
    // Rows on several threads may arrive here at once; one tunes and the others wait for it. Since
    // the lambda turns an EngineError into a note, call_once completes even then, and the failure
    // is not computed again for each row.
    std::call_once(moment_below_->once, [&] { moment_below_->choice = tuned(c_.fixed_below, below_); });
    return moment_below_->choice;
  }
  Choice guess;
  guess.h = tuned_half_length(F, c_.radius);
  if (!guess.h) guess.note = "no resonance between e times the radius and a quarter wavelength";
  return tuned(F, guess);
}

// Runs the closed form over all heights and returns the least loss with its height. The source is
// solved once because its height does not change; the receive antenna is solved at each height
// with the source's current.
CoupledScan coupled_scan(float F, float hs, float hr, float radius, float Z, float HS, float D, bool vertical,
                         std::span<const float> heights) {
  thread_local std::vector<float> losses;
  CoupledScan out;
  if (heights.empty()) return out;
  const num::Wave w = num::wave(F, 0);
  const float p = vertical ? 0.0f : 1.0f;
  const num::SourceStep src = num::source_step(HS, w.k, hs, w.lambda, radius, radius, Z, p);
  // A passive antenna takes power: where the closed form gives an input
  // resistance that is not positive, it has left its range.
  if (!passive(src.Zs.real()))
    out.breakdown = model_breakdown("the source's input resistance with its image", src.Zs.real(), HS);
  losses.clear();
  // Takes what does not depend on the receive height, so that it is prepared once for the whole
  // scan.
  const num::ImpedScan receive(w.k, hr, w.lambda, radius, radius);
  for (const float HR : heights) {
    const num::ReceiveStep rx = num::receive_step(receive, w.k, HR, HS, hr, hs, w.lambda, D, p, Z, src.I0);
    // Just the first breakdown is kept, and the scan goes on. nsa_row leaves the site attenuation
    // empty when the text is not empty.
    if (out.breakdown.empty() && !passive(rx.Zr.real()))
      out.breakdown = model_breakdown("the receive antenna's input resistance with its image", rx.Zr.real(), HR);
    losses.push_back(rx.IL);
  }
  const num::SiteAttenuation sa = num::site_attenuation(losses);
  out.site_attenuation = sa.S;
  // One loss was pushed for each height, so the index of the minimum serves both lists.
  out.height_at_minimum = heights[sa.index];
  return out;
}

// The same losses as in coupled_scan, but all of them returned and without a test of the input
// resistance. They serve as a guide for moment_coupled_scan, so arithmetic errors are discarded
// too.
std::vector<float> coupled_losses(float F, float hs, float hr, float radius, float Z, float HS, float D, bool vertical,
                                  std::span<const float> heights) {
  std::vector<float> losses;
  if (heights.empty()) return losses;
  std::string ignored;
  const Capture quiet(ignored);
  const num::Wave w = num::wave(F, 0);
  const float p = vertical ? 0.0f : 1.0f;
  const num::SourceStep src = num::source_step(HS, w.k, hs, w.lambda, radius, radius, Z, p);
  for (const float HR : heights)
    losses.push_back(num::receive_step(w.k, HR, HS, hr, hs, w.lambda, D, p, radius, radius, Z, src.I0).IL);
  return losses;
}

CoupledScan moment_coupled_scan(const moment::Engine& e, float F, const moment::WireModel& tx,
                                const moment::WireModel& rx, float guide_h, float radius, float Z, float HS, float D,
                                bool vertical, std::span<const float> heights, moment::Kernel kernel) {
  CoupledScan out;
  if (heights.empty()) return out;
  // The closed form's curve costs little next to the engine. It shows grid_minimum where to look,
  // and the engine is run for just the heights asked for; the loss returned is the engine's.
  const std::vector<float> guide = coupled_losses(F, guide_h, guide_h, radius, Z, HS, D, vertical, heights);
  const moment::GridMinimum m = moment::grid_minimum(guide, [&](const std::vector<std::size_t>& at) {
    // Turns the requested indices into heights in the same order, so that the losses returned line
    // up with the request.
    std::vector<float> hs;
    for (const std::size_t i : at) hs.push_back(heights[i]);
    return moment::insertion_losses(e, tx, rx, F, Z, HS, D, vertical, hs, kernel);
  });
  out.site_attenuation = m.loss;
  out.height_at_minimum = heights[m.index];
  return out;
}

namespace {

// The coupled pair of wire models: each one's free-space factor, the pair's
// site attenuation over the scan (searched, guided by the closed form's
// tuned dipoles), the model NSA.  Vertically the scan starts where the
// receive antenna keeps the clearance, as for the dipoles.
void model_pair_values(const NsaSetup& s, float F, NsaRow& r) {
  thread_local std::vector<float> heights;
  // Both models must be set. nsa_row tests tx_antenna alone before it comes here.
  const moment::WireModel &tx = *s.tx_antenna, &rx = *s.rx_antenna;
  const moment::WireModel both[] = {tx, rx};
  // The cell shows the segments of the two antennas together, and the choice of kernel is judged
  // on the pair and not on each model.
  r.segments = moment::Segmentation{model_segmentation(tx).segments + model_segmentation(rx).segments,
                                    moment::needs_extended_kernel(both)};
  const float Z = s.common.impedance, HS = s.source_height, D = s.distance;
  try {
    r.tx_model_af = finite(moment::free_space(engine(), tx, F, Z).AF_dB);
    // When both ends use the same model object, its factor is computed once.
    r.rx_model_af = s.rx_antenna == s.tx_antenna ? r.tx_model_af : finite(moment::free_space(engine(), rx, F, Z).AF_dB);
  } catch (const moment::EngineError& e) {
    add_note(r.note, std::string("moment method: ") + e.what());
    return;
  }
  std::optional<float> from = s.heights.from;
  if (s.vertical) {
    const wide below_tx = reach_below_feed(tx, true), below_rx = reach_below_feed(rx, true);
    from.reset();
    // With the source at 2 m, a reach of 0.9 m below the feed and a clearance of 0.25 m, the
    // lowest point is at 1.1 m and passes. On failure the free-space factors already stored stay
    // in the row.
    if (static_cast<wide>(HS) - below_tx < s.clearance) {
      add_note(r.note, "the source's lowest point (" + metres_text(static_cast<double>(HS - below_tx)) +
                           " m) is below the clearance of " + metres_text(s.clearance) + " m");
      return;
    }
    scan_heights(s.heights.from, s.heights.step, s.heights.count, heights);
    // The test uses the height as metres_value gives it, and the scan restarts from that same
    // number, so the printed start is one that keeps the clearance.
    for (const float H : heights)
      if (static_cast<wide>(metres_value(H)) - below_rx >= s.clearance) {
        from = metres_value(H);
        break;
      }
    if (!from) {
      add_note(r.note, "no receive height keeps the clearance");
      return;
    }
  }
  r.scan_from = *from;
  // The number of heights is counted again from the new start, which can lie above the first
  // height requested.
  const std::int32_t n = num::scan_count(*from, s.heights.to, s.heights.step, kMaxHeights).value_or(0);
  scan_heights(*from, s.heights.step, n, heights);
  // The guide only finds the lobes of the height scan, which the geometry
  // sets more than the antennas do.
  const float guide_h = tuned_half_length(std::max(F, s.common.fixed_below), s.common.radius)
                            .value_or(f32(static_cast<wide>(num::wave(F, 0).lambda) / 4));
  CoupledScan scan;
  try {
    scan = moment_coupled_scan(engine(), F, tx, rx, guide_h, s.common.radius, Z, HS, D, s.vertical, heights);
  } catch (const moment::EngineError& e) {
    add_note(r.note, std::string("moment method: ") + e.what());
    return;
  }
  r.site_attenuation = finite(scan.site_attenuation);
  if (r.site_attenuation) r.height_at_minimum = scan.height_at_minimum;
  // The model NSA is the site attenuation less both factors, each as printed: 30.00 - 8.00 - 9.00
  // = 13.00.
  if (r.site_attenuation && r.tx_model_af && r.rx_model_af)
    r.nsa = finite(f32(static_cast<wide>(*printed(r.site_attenuation)) - *printed(r.tx_model_af) -
                       *printed(r.rx_model_af)));
}

}  // namespace

// Fills one row in a fixed order: classical NSA, model values, their difference, then the measured
// data, which may use all of these. A failure on the way adds a note and leaves cells empty, so
// the row is still returned with what could be found.
NsaRow nsa_row(const NsaSetup& s, const HalfLengths& lengths, const Frequency& f, const Observation& seen) {
  thread_local std::vector<float> heights;
  NsaRow r;
  r.f = f;
  r.scan_to = s.heights.to;
  r.scan_step = s.heights.step;
  const float F = f.MHz;
  // Declared outside the block because the Capture inside writes to it and it is read once more at
  // the end, after the Capture has gone.
  std::string errors;
  {
    const Capture capture(errors);
    const Classical c = classical_nsa(s, F);
    r.classical = c.nsa;
    r.classical_height = c.height;

    if (s.tx_antenna) {
      model_pair_values(s, F, r);
    } else {
      const HalfLengths::Choice ch = lengths.at(F);
      const num::Wave w = num::wave(F, 0);
      const float Z = s.common.impedance, a = s.common.radius, HS = s.source_height, D = s.distance;
      if (!ch.h) {
        add_note(r.note, ch.note);
      } else if (r.half_length = *ch.h; !(static_cast<wide>(*ch.h) < static_cast<wide>(w.lambda) / 2)) {
        // The length was stored in the row before this test, so it is still printed beside the
        // note.
        add_note(r.note, too_long_note(*ch.h, w.lambda));
      } else {
        const float h = *ch.h;
        const bool moment_method = s.common.model == Model::Nec;
        moment::WireModel wires;
        if (moment_method) {
          r.segments = ch.segments;
          // In a moment-method run a Choice that has a length also has its segments, so reading
          // them here needs no test of its own.
          wires = moment::dipole(h, a, ch.segments->segments);
          try {
            r.antenna_factor = finite(moment::free_space(engine(), wires, F, Z, kernel_of(*ch.segments)).AF_dB);
          } catch (const moment::EngineError& e) {
            // The factor stays empty after this, and the scan below is then skipped, which avoids
            // a second failing run of the engine.
            add_note(r.note, std::string("moment method: ") + e.what());
          }
        } else {
          r.antenna_factor = finite(antenna_factor_dB(free_space(F, h, a, Z, false)));
        }
        // Vertically, the lower tips must keep the clearance: the scan starts
        // at the first requested height that does.
        std::optional<float> from = s.heights.from;
        // A dipole of half-length 0.9 m with a clearance of 0.25 m needs its feed at 1.15 m or
        // higher; a scan from 1 m by 0.1 m therefore starts at 1.2 m.
        const auto clear = [&](float H) { return static_cast<wide>(H) - h >= s.clearance; };
        if (s.vertical) {
          from.reset();
          if (!clear(HS)) {
            add_note(r.note, "the source's lower tip (feed height minus half-length, " +
                                 metres_text(static_cast<double>(HS) - h) + " m) is below the clearance of " +
                                 metres_text(s.clearance) + " m");
          } else {
            // Judged on the height as the row prints it, where the scan restarts.
            scan_heights(s.heights.from, s.heights.step, s.heights.count, heights);
            for (const float H : heights) {
              if (clear(metres_value(H))) {
                from = metres_value(H);
                break;
              }
            }
            if (!from) add_note(r.note, "no receive height keeps the clearance");
          }
        }
        if (from) {
          r.scan_from = *from;
          const std::int32_t n = num::scan_count(*from, s.heights.to, s.heights.step, kMaxHeights).value_or(0);
          scan_heights(*from, s.heights.step, n, heights);
          CoupledScan scan;
          if (!moment_method) {
            // Transmit and receive dipoles are alike, hence the same half-length twice.
            scan = coupled_scan(F, h, h, a, Z, HS, D, s.vertical, heights);
          } else if (r.antenna_factor) {
            try {
              scan = moment_coupled_scan(engine(), F, wires, wires, h, a, Z, HS, D, s.vertical, heights,
                                         kernel_of(*ch.segments));
            } catch (const moment::EngineError& e) {
              add_note(r.note, std::string("moment method: ") + e.what());
            }
          }
          add_note(r.note, scan.breakdown);
          // One height out of the model's range discards the whole scan, since the least loss
          // could be one of the values that do not hold.
          if (scan.breakdown.empty()) {
            r.site_attenuation = finite(scan.site_attenuation);
            if (r.site_attenuation) r.height_at_minimum = scan.height_at_minimum;
          }
          // The factor counts twice because both ends are the same dipole: 30.00 - 2 * 9.50 =
          // 11.00. The printed values are used so that the row adds up.
          if (r.site_attenuation && r.antenna_factor)
            r.nsa = finite(f32(static_cast<wide>(*printed(r.site_attenuation)) - 2 * static_cast<wide>(*printed(r.antenna_factor))));
        }
      }
    }
  }
  // Must come before judge, which takes this difference as the coupling correction when the model
  // supplies it.
  r.nsa_minus_classical = printed_difference(r.nsa, r.classical);
  if (s.measured && !seen.measured())
    add_note(r.note, seen.note.empty() ? "not measured at this frequency" : seen.note);
  if (seen.measured()) judge(s, seen, r);
  // A general reason, given just where a dipole row has a length but neither a note nor a captured
  // error that explains the gap.
  if (!r.site_attenuation && r.note.empty() && errors.empty() && r.half_length)
    add_note(r.note, "the site attenuation cannot be formed");
  if (!r.classical) add_note(r.note, "the classical NSA cannot be formed (the field is out of range)");
  add_note(r.note, range_note(F, s.common.model));
  add_note(r.note, errors);
  return r;
}

namespace {

// A moment-method row names its model and the segments of each dipole.
constexpr std::array<const char*, 3> kMomentColumns = {"model", "segments", "kernel"};

// Gives three cells, to match kMomentColumns, even when there is no segmentation; otherwise the
// later cells of the row would shift.
std::vector<std::string> moment_cells(const std::optional<moment::Segmentation>& s) {
  if (!s) return {"nec2c", "", ""};
  return {"nec2c", std::to_string(s->segments), s->extended ? "extended" : "thin-wire"};
}

// A measured site attenuation has a column of its own where it is formed
// from readings or turned into an NSA by more than the tuned dipoles.
bool site_attenuation_shown(const NsaSetup& s) {
  using Kind = Measured::Kind;
  return s.measured_kind == Kind::Readings ||
         (s.measured_kind == Kind::SiteAttenuation &&
          (s.tx_table || s.rx_table || s.coupling != NsaSetup::Coupling::None || s.reference));
}

}  // namespace

std::vector<std::string> nsa_header(const NsaSetup& s) {
  std::vector<std::string> h = {"frequency_MHz", "polarization", "distance_m", "source_height_m", "radius_m",
                                "impedance_ohm", "half_length_m", "scan_from_m", "scan_to_m", "scan_step_m",
                                "site_attenuation_dB", "height_at_minimum_m", "antenna_factor_dB_per_m",
                                "nsa_dB", "classical_nsa_dB", "classical_height_m", "nsa_minus_classical_dB"};
  // For wire models the columns are edited by index, from the right end leftwards, so that each
  // index still counts in the original list. The result reads tx_antenna, rx_antenna,
  // impedance_ohm at 4 to 6 and the moment columns from 7. nsa_cells repeats the same steps in the
  // same order.
  if (s.tx_antenna) {
    h[12] = "rx_model_antenna_factor_dB_per_m";
    h.insert(h.begin() + 12, "tx_model_antenna_factor_dB_per_m");
    h.erase(h.begin() + 6);  // no half-length
    h[4] = "rx_antenna";
    h.insert(h.begin() + 4, "tx_antenna");
    h.insert(h.begin() + 7, kMomentColumns.begin(), kMomentColumns.end());
  } else if (s.common.model == Model::Nec) {
    h.insert(h.begin() + 6, kMomentColumns.begin(), kMomentColumns.end());
  }
  // Inserted after the edits by index above, because it moves every column by one.
  if (s.position) h.insert(h.begin(), "position");
  if (s.measured) {
    if (s.measured_kind == Measured::Kind::Readings) {
      if (s.network) {
        // The names say which parameter was read: a one-port file's is S11.
        const auto column = [](const char* file, std::string parameter) {
          // Only the letter S is lowered: "S21" read for the through measurement gives the column
          // through_s21_dB.
          for (char& c : parameter) c = static_cast<char>(c == 'S' ? 's' : c);
          return file + parameter + "_dB";
        };
        h.insert(h.end(), {column("through_", s.through_parameter), column("site_", s.site_parameter)});
      } else {
        h.insert(h.end(), {"v_direct_" + s.reading_unit, "v_site_" + s.reading_unit});
      }
    }
    if (site_attenuation_shown(s)) h.push_back("measured_site_attenuation_dB");
    if (s.tx_table || s.rx_table) h.insert(h.end(), {"tx_antenna_factor_dB_per_m", "rx_antenna_factor_dB_per_m"});
    if (s.coupling != NsaSetup::Coupling::None) h.push_back("coupling_correction_dB");
    h.insert(h.end(), {"measured_nsa_dB", "deviation_dB", "deviation_from_model_dB"});
    if (s.reference) h.insert(h.end(), {"reference_site_attenuation_dB", "site_attenuation_minus_reference_dB"});
    h.insert(h.end(), {"tolerance_dB", "verdict"});
  }
  h.push_back("note");
  return h;
}

// Formats a row in the order of nsa_header. Each condition here has its twin there, and a change
// to one needs the same change in the other.
std::vector<std::string> nsa_cells(const NsaSetup& s, const NsaRow& r) {
  std::vector<std::string> c = {r.f.text,
                                s.vertical ? "vertical" : "horizontal",
                                float_text(s.distance),
                                float_text(s.source_height),
                                float_text(s.common.radius),
                                float_text(s.common.impedance),
                                edited(r.half_length, 4),
                                edited(r.scan_from, 4),
                                edited(r.scan_to, 4),
                                edited(r.scan_step, 4),
                                edited(r.site_attenuation, 2),
                                edited(r.height_at_minimum, 4),
                                edited(r.antenna_factor, 2),
                                edited(r.nsa, 2),
                                edited(r.classical, 2),
                                edited(r.classical_height, 4),
                                edited(r.nsa_minus_classical, 2)};
  if (s.tx_antenna) {
    c[12] = edited(r.rx_model_af, 2);
    c.insert(c.begin() + 12, edited(r.tx_model_af, 2));
    c.erase(c.begin() + 6);
    c[4] = s.rx_antenna->name;
    c.insert(c.begin() + 4, s.tx_antenna->name);
    const std::vector<std::string> m = moment_cells(r.segments);
    c.insert(c.begin() + 7, m.begin(), m.end());
  } else if (s.common.model == Model::Nec) {
    // The moment method's length is shown to a micrometre, where the closed form's grid needs just
    // 0.1 mm.
    c[6] = edited(r.half_length, 6);
    const std::vector<std::string> m = moment_cells(r.segments);
    c.insert(c.begin() + 6, m.begin(), m.end());
  }
  if (s.position) c.insert(c.begin(), *s.position);
  if (s.measured) {
    if (s.measured_kind == Measured::Kind::Readings) c.insert(c.end(), {edited(r.direct, 2), edited(r.site, 2)});
    if (site_attenuation_shown(s)) c.push_back(edited(r.measured_site_attenuation, 2));
    if (s.tx_table || s.rx_table) c.insert(c.end(), {edited(r.tx_af, 2), edited(r.rx_af, 2)});
    if (s.coupling != NsaSetup::Coupling::None) c.push_back(edited(r.coupling, 2));
    c.insert(c.end(), {edited(r.measured, 2), edited(r.deviation, 2), edited(r.deviation_from_model, 2)});
    if (s.reference) c.insert(c.end(), {edited(r.reference, 2), edited(r.minus_reference, 2)});
    // The verdict has three states: pass, fail, and empty where there was nothing to judge.
    c.insert(c.end(), {float_text(s.tolerance), r.pass ? (*r.pass ? "pass" : "fail") : ""});
  }
  c.push_back(r.note);
  return c;
}

namespace {

// The match of a row's line, in both models.
void add_match(AfRow& r, const num::LineMatch& m) {
  if (m.defined) {
    r.vswr = finite(m.VSWR);
    r.mismatch_loss = finite(num::mismatch_loss(m));
  } else {
    add_note(r.note, "VSWR and mismatch loss undefined: the reflection on the line has a magnitude of 1 or more");
  }
}

// The moment method's row: the free-space values from the engine, at a
// height its input impedance over the ground; the effective length stays
// the free-space one, as in the closed form, so the factor at the height is
// the free-space factor times |Z + Z_in| / |Z + Z_free|.
// An ideal balun of impedance ratio N puts N Z at the feed and passes the
// power: the receiver's voltage is the feed's over sqrt(N).
void moment_af_values(const AfSetup& s, const moment::WireModel& wires, float N, float F, moment::Kernel kernel,
                      AfRow& r) {
  // A 50 ohm receiver behind a balun of ratio 4 loads the feed with 200 ohm, and the voltage step
  // adds 10 log10(4) = 6.02 dB to the factor.
  const float Z = f32(static_cast<wide>(s.common.impedance) * N);
  const wide balun_dB = 10 * std::log10(static_cast<wide>(N));
  try {
    const moment::FreeSpace fs = moment::free_space(engine(), wires, F, Z, kernel);
    num::InputImpedance z;
    z.Z_in = fs.Z_in;
    r.free_space_antenna_factor = finite(N == 1 ? fs.AF_dB : f32(static_cast<wide>(fs.AF_dB) + balun_dB));
    r.antenna_factor = r.free_space_antenna_factor;
    if (s.height) {
      moment::Ground g;
      g.kind = s.perfect ? moment::Ground::Kind::Perfect : moment::Ground::Kind::Lossy;
      g.sigma = s.sigma;
      g.eps_r = s.eps_r;
      // Replaces the free-space impedance in z, so the input resistance, the reactance and the
      // match below are those at the height.
      z.Z_in = moment::input_impedance_over(engine(), wires, F, g, *s.height, s.vertical, kernel);
      const num::cwide load(Z, 0);
      // With a load of 50 ohm, 73 ohm in free space and 100 ohm over the ground, the ratio is 150
      // / 123 = 1.22, which raises the factor by 1.72 dB.
      const wide ratio = std::abs(load + num::cw(z.Z_in)) / std::abs(load + num::cw(fs.Z_in));
      r.antenna_factor = finite(f32(static_cast<wide>(fs.AF_dB) + balun_dB + 20 * std::log10(ratio)));
      // What the ground adds to the free-space impedance, shown as the image's resistance and
      // reactance.
      const num::cfloat image = num::c32(num::cw(z.Z_in) - num::cw(fs.Z_in));
      r.R_image = finite(image.real());
      r.X_image = finite(image.imag());
      r.height_correction = difference(r.antenna_factor, r.free_space_antenna_factor);
    }
    r.R_in = finite(z.Z_in.real());
    r.X_in = finite(z.Z_in.imag());
    num::Antenna a;
    a.Z_t = Z;  // the match at the feed against N Z is the receiver's against Z
    add_match(r, num::line_match(a, z));
  } catch (const moment::EngineError& e) {
    // The engine may fail over the ground after the free-space values were stored. The row is
    // rebuilt from its frequency, segments and length, so that no half of a result remains;
    // anything else set before the call would be lost here.
    AfRow empty;
    empty.f = r.f;
    empty.segments = r.segments;
    empty.half_length = r.half_length;
    r = empty;
    add_note(r.note, std::string("moment method: ") + e.what());
  }
}

}  // namespace

moment::Segmentation model_segmentation(const moment::WireModel& m) {
  moment::Segmentation out;
  for (const moment::Wire& w : m.wires) out.segments += w.segments;
  out.extended = moment::needs_extended_kernel(std::span<const moment::WireModel>(&m, 1));
  return out;
}

// Starts from 0, so a model lying wholly behind its feed has no reach ahead. The wire's radius is
// added at each end point.
float reach_ahead_of_feed(const moment::WireModel& m) {
  wide reach = 0;
  for (const moment::Wire& w : m.wires)
    for (const moment::Point& p : {w.a, w.b}) reach = std::max(reach, static_cast<wide>(p.y) + w.radius);
  return f32(reach);
}

// The downward direction in the model's own coordinates depends on the polarization. An end 0.2 m
// below the feed on a wire of radius 0.005 m gives 0.205 m; a model with nothing below its feed
// gives 0.
float reach_below_feed(const moment::WireModel& m, bool vertical) {
  wide reach = 0;
  for (const moment::Wire& w : m.wires)
    for (const moment::Point& p : {w.a, w.b}) reach = std::max(reach, -static_cast<wide>(vertical ? p.x : p.z) + w.radius);
  return f32(reach);
}

// Takes one of three ways: a wire model, a dipole by the moment method, or the closed form. The
// first needs no tuned length, so lengths is not consulted for it.
AfRow af_row(const AfSetup& s, const HalfLengths& lengths, const Frequency& f) {
  AfRow r;
  r.f = f;
  const float F = f.MHz;
  std::string errors;
  if (s.antenna) {
    const Capture capture(errors);
    r.segments = model_segmentation(*s.antenna);
    moment_af_values(s, *s.antenna, s.balun, F, moment::Kernel::Auto, r);
    add_note(r.note, errors);
    return r;
  }
  {
    const Capture capture(errors);
    const HalfLengths::Choice ch = lengths.at(F);
    const float lambda = num::wave(F, 0).lambda;
    if (!ch.h) {
      add_note(r.note, ch.note);
    } else if (r.half_length = *ch.h; !(static_cast<wide>(*ch.h) < static_cast<wide>(lambda) / 2)) {
      add_note(r.note, too_long_note(*ch.h, lambda));
    } else if (s.height && s.vertical && !(*s.height > *ch.h)) {
      // Over the ground, a vertical dipole whose feed is not above its half-length would touch or
      // enter it. The length differs from row to row, so this is tested here as well as in
      // check_geometry.
      add_note(r.note, "a vertical dipole needs its feed point above its half-length");
    } else if (s.common.model == Model::Nec) {
      r.segments = ch.segments;
      // The balun ratio is 1 here: the option applies to wire models.
      moment_af_values(s, moment::dipole(*ch.h, s.common.radius, ch.segments->segments), 1, F, kernel_of(*ch.segments),
                       r);
    } else {
      const float h = *ch.h;
      num::Antenna a = free_space(F, h, s.common.radius, s.common.impedance, s.monopole);
      if (s.height) {
        a.G = 1;
        a.H = *s.height;
        a.p = s.vertical ? 0.0f : 1.0f;
        a.P = s.perfect ? 1.0f : 0.0f;
        // A perfect ground replaces the conductivity and permittivity of the setup by fixed
        // values, so what the setup holds for them has no effect.
        a.sigma = s.perfect ? num::kPerfectSigma : s.sigma;
        a.eps_r = s.perfect ? 1.0f : s.eps_r;
      }
      const num::Wave w = num::wave(F, a.sigma);
      const num::InputImpedance z = num::input_impedance(a, w);
      // Nothing computed from such a resistance is stored. The early return has to add the range
      // note and the errors itself, as the end of the function does for other rows.
      if (!passive(z.Z_in.real())) {
        add_note(r.note, model_breakdown(s.height ? "the input resistance with its image" : "the input resistance", z.Z_in.real(), std::nullopt));
        add_note(r.note, range_note(F, s.common.model));
        add_note(r.note, errors);
        return r;
      }
      r.R_in = finite(z.Z_in.real());
      r.X_in = finite(z.Z_in.imag());
      r.antenna_factor = finite(num::antenna_factor(a, w, z).AF_dB);
      if (a.sigma > 0) {
        const num::cfloat image = num::c32(num::cw(z.Z_in) - num::cw(z.Z_d));
        r.R_image = finite(image.real());
        r.X_image = finite(image.imag());
      }
      add_match(r, num::line_match(a, z));
      if (s.height) {
        // The comparison value is computed for a free-space dipole of the same length, radius and
        // impedance, whatever the setup's monopole flag says.
        r.free_space_antenna_factor = finite(antenna_factor_dB(free_space(F, h, s.common.radius, s.common.impedance, false)));
        r.height_correction = difference(r.antenna_factor, r.free_space_antenna_factor);
      } else {
        // In free space the two factors are one and the same, and no height correction is set.
        r.free_space_antenna_factor = r.antenna_factor;
      }
    }
  }
  add_note(r.note, range_note(F, s.common.model));
  add_note(r.note, errors);
  return r;
}

// Columns that a run's setup leaves without any value are left out: a
// free-space antenna has no image and no height correction.
std::vector<std::string> af_header(const AfSetup& s) {
  // The conditions here are those of af_cells, in the same order.
  std::vector<std::string> h = {"frequency_MHz", "antenna"};
  if (s.height) {
    h.insert(h.end(), {"height_m", "polarization", "ground"});
    if (!s.perfect) h.insert(h.end(), {"conductivity_mS_per_m", "relative_permittivity"});
  }
  if (s.antenna) {
    h.insert(h.end(), {"impedance_ohm", "balun_ratio"});
    h.insert(h.end(), kMomentColumns.begin(), kMomentColumns.end());
  } else {
    h.insert(h.end(), {"radius_m", "impedance_ohm"});
    if (s.common.model == Model::Nec) h.insert(h.end(), kMomentColumns.begin(), kMomentColumns.end());
    h.push_back("half_length_m");
  }
  h.insert(h.end(), {"input_resistance_ohm", "input_reactance_ohm", "antenna_factor_dB_per_m"});
  if (s.height) h.insert(h.end(), {"image_resistance_ohm", "image_reactance_ohm"});
  h.insert(h.end(), {"vswr", "mismatch_loss_dB"});
  if (s.height) h.push_back("height_correction_dB");
  h.push_back("note");
  return h;
}

std::vector<std::string> af_cells(const AfSetup& s, const AfRow& r) {
  std::vector<std::string> c = {r.f.text, s.antenna ? s.antenna->name : s.monopole ? "monopole" : "dipole"};
  if (s.height) {
    c.insert(c.end(), {float_text(*s.height), s.vertical ? "vertical" : "horizontal", s.perfect ? "perfect" : "lossy"});
    if (!s.perfect) c.insert(c.end(), {float_text(s.sigma), float_text(s.eps_r)});
  }
  const bool moment_method = s.common.model == Model::Nec;
  if (s.antenna) {
    c.insert(c.end(), {float_text(s.common.impedance), float_text(s.balun)});
  } else {
    c.insert(c.end(), {float_text(s.common.radius), float_text(s.common.impedance)});
  }
  // af_header adds these columns for any wire model, so a setup with one must also have Nec as its
  // model, or its rows would fall three cells short.
  if (moment_method) {
    const std::vector<std::string> m = moment_cells(r.segments);
    c.insert(c.end(), m.begin(), m.end());
  }
  if (!s.antenna) c.push_back(edited(r.half_length, moment_method ? 6 : 4));
  c.insert(c.end(), {edited(r.R_in, 4), edited(r.X_in, 4), edited(r.antenna_factor, 2)});
  if (s.height) c.insert(c.end(), {edited(r.R_image, 4), edited(r.X_image, 4)});
  c.insert(c.end(), {edited(r.vswr, 4), edited(r.mismatch_loss, 4)});
  if (s.height) c.push_back(edited(r.height_correction, 2));
  c.push_back(r.note);
  return c;
}

// Makes the text of a cell, and also the rounding that printed, passive and within rely on. Empty,
// infinite and NaN values give empty text; the blanks that pad the number on the left are cut off.
std::string edited(Value v, int decimals) {
  if (!v || !std::isfinite(*v)) return {};
  std::string out;
  con::edit::put_F(out, *v, 48, decimals);
  const std::size_t first = out.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : out.substr(first);
}

namespace {

// The longest half-length the run uses: the tuned lengths shorten with
// frequency, so it is the one at the lowest frequency.
std::optional<float> longest_half_length(const Common& c) {
  if (c.half_length) return c.half_length;
  const float F = c.frequencies.lowest().MHz;
  // Follows the rule of HalfLengths::at, so a run that starts below fixed_below is checked with
  // the length tuned there. The closed form is used even for moment-method runs. Without a
  // resonance the result is empty and the check on the tips is left out.
  return tuned_half_length(F < c.fixed_below ? c.fixed_below : F, c.radius);
}

std::string tip_limit(const Common& c, float h) {
  return c.half_length ? "its half-length, " + metres_text(h) + " m"
                       : "its half-length at " + frequency_text(c.frequencies.lowest().MHz) + " MHz, " + metres_text(h) + " m";
}

}  // namespace

// Checks a whole run before any row is computed and throws at the first rule broken. The
// comparisons are negated so that NaN is refused too.
void check_geometry(const NsaSetup& s) {
  if (s.tx_antenna) {
    const moment::WireModel &tx = *s.tx_antenna, &rx = *s.rx_antenna;
    // The antennas face each other, so their reaches add up: 0.5 m and 0.7 m need a distance of
    // more than 1.2 m.
    const float ahead = f32(static_cast<wide>(reach_ahead_of_feed(tx)) + reach_ahead_of_feed(rx));
    if (!(s.distance > ahead))
      throw UsageError("--distance: the antennas overlap: expected more than " + metres_text(ahead) + " m (how far " +
                       tx.name + " and " + rx.name + " reach ahead of their feeds), got " + float_text(s.distance));
    const float below_tx = reach_below_feed(tx, s.vertical), below_rx = reach_below_feed(rx, s.vertical);
    if (!(s.source_height > below_tx))
      throw UsageError("--source-height: the antenna reaches into the ground: expected more than " +
                       metres_text(below_tx) + " m (how far " + tx.name + " reaches below its feed), got " +
                       float_text(s.source_height));
    // Left out for vertical antennas, because their scan starts at the first height that keeps the
    // clearance.
    if (!s.vertical && !(s.heights.from > below_rx))
      throw UsageError("--receive-heights: the antenna reaches into the ground: expected heights above " +
                       metres_text(below_rx) + " m (how far " + rx.name + " reaches below its feed), got " +
                       metres_text(s.heights.from));
    return;
  }
  const float a = s.common.radius;
  if (!(s.distance > 2 * static_cast<double>(a)))
    throw UsageError("--distance: the wires overlap: expected more than twice the radius (" +
                     float_text(2 * a) + " m), got " + float_text(s.distance));
  // Horizontally just the radius matters. Vertically the source's lower tip is checked against the
  // longest half-length of the run, while the receive heights are left to the clearance rule in
  // nsa_row.
  if (!s.vertical) {
    if (!(s.source_height > a))
      throw UsageError("--source-height: the wire is in the ground: expected more than the radius (" + float_text(a) +
                       " m), got " + float_text(s.source_height));
    if (!(s.heights.from > a))
      throw UsageError("--receive-heights: the wire is in the ground: expected heights above the radius (" +
                       float_text(a) + " m), got " + metres_text(s.heights.from));
  } else if (const std::optional<float> h = longest_half_length(s.common); h && !(s.source_height > *h)) {
    throw UsageError("--source-height: the source's lower tip is in the ground: expected more than " +
                     tip_limit(s.common, *h) + ", got " + float_text(s.source_height));
  }
}

void check_geometry(const AfSetup& s) {
  // An antenna in free space has nothing to collide with.
  if (!s.height) return;
  if (s.antenna) {
    const float reach = reach_below_feed(*s.antenna, s.vertical);
    if (!(*s.height > reach))
      throw UsageError("--height: the antenna reaches into the ground: expected more than " + metres_text(reach) +
                       " m (how far " + s.antenna->name + " reaches below its feed), got " + float_text(*s.height));
    return;
  }
  if (!s.vertical) {
    if (!(*s.height > s.common.radius))
      throw UsageError("--height: the wire is in the ground: expected more than the radius (" +
                       float_text(s.common.radius) + " m), got " + float_text(*s.height));
  } else if (const std::optional<float> h = longest_half_length(s.common); h && !(*s.height > *h)) {
    throw UsageError("--height: the lower tip is in the ground: expected more than " + tip_limit(s.common, *h) +
                     ", got " + float_text(*s.height));
  }
}

namespace {

// The message of a rule broken, or empty.
template <class Check>
std::string broken(Check check) {
  // Turns the exception of a check into its message, for callers that want text. Exceptions other
  // than UsageError pass through.
  try {
    check();
  } catch (const UsageError& e) {
    return e.what();
  }
  return {};
}

// Sends the number through the parser of the command line, so that the rule and the wording of its
// message are the same; the parsed value is not needed.
void positive_length(float v, const char* option) { parse_positive(float_text(v), option, "metres"); }

}  // namespace

std::string nsa_geometry_error(bool vertical, float distance, float source_height, float scan_from,
                               std::optional<float> radius, std::optional<float> half_length) {
  // The rules are tried in order and the first one broken supplies the message. Without a radius
  // just the signs of the lengths are checked.
  return broken([&] {
    positive_length(distance, "--distance");
    positive_length(source_height, "--source-height");
    positive_length(scan_from, "--receive-heights");
    if (half_length) positive_length(*half_length, "--half-length");
    if (!radius) return;
    NsaSetup s;
    s.vertical = vertical;
    s.distance = distance;
    s.source_height = source_height;
    s.heights.from = scan_from;
    s.common.radius = *radius;
    s.common.half_length = half_length;
    // check_geometry asks for the lowest frequency when the source is vertical and no half-length
    // is given, so the list must not be empty.
    s.common.frequencies = FrequencyList::of({30});
    check_geometry(s);
  });
}

std::string af_geometry_error(bool vertical, std::optional<float> height, float radius, float half_length) {
  return broken([&] {
    positive_length(half_length, "--half-length");
    if (!height) return;
    positive_length(*height, "--height");
    AfSetup s;
    s.height = height;
    s.vertical = vertical;
    s.common.radius = radius;
    s.common.half_length = half_length;
    // The half-length is given here, so check_geometry does not tune one and this frequency has no
    // influence on the result.
    s.common.frequencies = FrequencyList::of({30});
    check_geometry(s);
  });
}

// The same limit as in nsa_row and af_row: at a wavelength of 10 m a half-length has to stay below
// 5 m, and exactly 5 m is refused.
std::string half_length_error(float h, float F) {
  const float lambda = num::wave(F, 0).lambda;
  return static_cast<wide>(h) < static_cast<wide>(lambda) / 2 ? std::string() : too_long_note(h, lambda);
}

}  // namespace sweep
