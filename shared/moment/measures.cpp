/*
 * Turns wire models into structures, has solve run them as one deck, and reads impedances, antenna
 * factors and losses from the solutions. The solutions are taken to be in the order of the
 * structures, and the feed currents in the order of the models, so the order of building matters.
 * Only the search for the resonant length runs the engine repeatedly, by way of the reactances of
 * trial dipoles. The arithmetic on currents is in long double and the results are floats.
 */
#include "measures.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>
#include <utility>

namespace moment {
namespace {

using L = long double;

float dB20(L v) { return static_cast<float>(20 * std::log10(v)); }

}  // namespace

FreeSpace free_space(const Engine& e, const WireModel& model, float F, float load, Kernel kernel) {
  Structure driven;
  driven.models = {model};
  driven.kernel = kernel;
  // Copied before the wave and the load are set, so both share the model and kernel while the
  // driven one gives the antenna's own impedance.
  Structure received = driven;
  received.drive = Structure::Drive::PlaneWave;
  received.load = load;
  const Structure both[] = {driven, received};
  const std::vector<Solution> s = solve(e, both, F);
  FreeSpace out;
  out.Z_in = s[0].source_impedance;
  const L I = std::abs(std::complex<L>(s[1].feed_currents[0]));
  out.AF_dB = dB20(1 / (I * load));
  if (!std::isfinite(out.AF_dB)) throw EngineError("the plane wave gave no current at the feed");
  return out;
}

cfloat input_impedance_over(const Engine& e, const WireModel& model, float F, const Ground& g, float height,
                            bool vertical, Kernel kernel) {
  Structure s;
  s.models = {placed(model, 0, height, vertical, false, 0)};
  s.kernel = kernel;
  s.ground = g;
  const Structure one[] = {s};
  return solve(e, one, F)[0].source_impedance;
}

std::vector<float> dipole_reactances(const Engine& e, std::span<const float> half_lengths, float radius,
                                     const Segmentation& segments, float F) {
  std::vector<Structure> decks;
  for (const float h : half_lengths) {
    Structure s;
    s.models = {dipole(h, radius, segments.segments)};
    // The kernel comes from the segmentation and not from each length, so that the reactances lie
    // on one curve a root search can follow.
    s.kernel = segments.extended ? Kernel::Extended : Kernel::Thin;
    decks.push_back(s);
  }
  std::vector<float> out;
  for (const Solution& s : solve(e, decks, F)) out.push_back(s.source_impedance.imag());
  return out;
}

float resonant_half_length(const Engine& e, float F, float radius, const Segmentation& segments, float guess,
                           float tolerance) {
  // The reactance rises through zero at the first resonance: a bracket
  // [lo, hi] with X(lo) < 0 < X(hi), narrowed by the secant (Illinois) steps.
  float lo = NAN, hi = NAN, X_lo = NAN, X_hi = NAN;
  {
    // First near the guess; where that holds no sign change, longer (the
    // closed form tunes thick wires short) or shorter lengths.
    std::vector<std::pair<float, float>> seen;  // (h, X), by h
    // One run for each list, and a later list only if no bracket was found. The results add up, so
    // a sign change between 1.16 and 1.2 or between 0.92 and 0.96 is found too.
    const std::vector<std::vector<float>> decks = {
        {0.96f, 1, 1.04f, 1.08f, 1.12f, 1.16f}, {1.2f, 1.25f, 1.3f, 1.35f, 1.4f, 1.45f}, {0.8f, 0.84f, 0.88f, 0.92f}};
    for (const std::vector<float>& factors : decks) {
      std::vector<float> tries;
      for (const float f : factors) tries.push_back(guess * f);
      const std::vector<float> X = dipole_reactances(e, tries, radius, segments, F);
      for (std::size_t i = 0; i < X.size(); ++i) {
        if (std::fabs(X[i]) <= tolerance) return tries[i];
        seen.emplace_back(tries[i], X[i]);
      }
      // The last list holds shorter lengths than the first, so only sorting makes neighbours here
      // neighbours in length.
      std::sort(seen.begin(), seen.end());
      for (std::size_t i = 1; i < seen.size(); ++i)
        if (seen[i - 1].second < 0 && seen[i].second > 0) {
          std::tie(lo, X_lo) = seen[i - 1];
          std::tie(hi, X_hi) = seen[i];
          break;
        }
      if (!std::isnan(lo)) break;
    }
  }
  if (std::isnan(lo) || std::isnan(hi))
    throw EngineError("no resonance between 0.8 and 1.45 times the half-length " + std::to_string(guess) + " m");
  // -1 after a round that kept hi, 1 after one that kept lo.
  int kept = 0;  // the side kept twice in a row: halve its reactance
  for (int round = 0; round < 40; ++round) {
    // Where the straight line through both ends crosses zero: -10 ohm at 0.24 m and 30 ohm at 0.25
    // m give 0.2425 m.
    const float h = static_cast<float>(lo - static_cast<L>(X_lo) * (static_cast<L>(hi) - lo) / (static_cast<L>(X_hi) - X_lo));
    // Once rounding puts the step on an end, or it is not a number, no further progress is
    // possible and the error below is thrown.
    if (!(h > lo && h < hi)) break;
    const float X = dipole_reactances(e, std::span<const float>(&h, 1), radius, segments, F)[0];
    if (std::fabs(X) <= tolerance) return h;
    if (X < 0) {
      lo = h;
      X_lo = X;
      // Keeps one end from standing still while the other creeps. With -5 and 30 the step is 1/7
      // of the bracket, with 15 it is 1/4. From then on X_hi is a weight, not a measured
      // reactance.
      if (kept == -1) X_hi /= 2;
      kept = -1;
    } else {
      hi = h;
      X_hi = X;
      if (kept == 1) X_lo /= 2;
      kept = 1;
    }
  }
  throw EngineError("the resonant half-length does not settle to " + std::to_string(tolerance) + " ohm");
}

std::vector<float> insertion_losses(const Engine& e, const WireModel& tx, const WireModel& rx, float F, float Z,
                                    float HS, float D, bool vertical, std::span<const float> heights, Kernel kernel) {
  std::vector<Structure> decks;
  const WireModel source = placed(tx, 0, HS, vertical, false, 0);
  int top = 0;
  // The receiver's tags are shifted by the source's highest, so that no tag occurs twice in a
  // structure.
  for (const Wire& w : source.wires) top = std::max(top, w.tag);
  for (const float HR : heights) {
    Structure s;
    s.models = {source, placed(rx, D, HR, vertical, true, top)};
    s.ground.kind = Ground::Kind::Perfect;
    s.load = Z;
    s.kernel = kernel;
    decks.push_back(s);
  }
  std::vector<float> out;
  // EMF 1 V behind Z: P_available = 1 / (8 Z); P_load = |I|^2 Z / 2.
  for (const Solution& s : solve(e, decks, F)) {
    const L I = std::abs(std::complex<L>(s.feed_currents[1]));
    out.push_back(static_cast<float>(-20 * std::log10(2 * static_cast<L>(Z) * I)));
  }
  return out;
}

}  // namespace moment
