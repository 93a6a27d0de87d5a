/*
 * Turns the site attenuations of three antenna pairs into one antenna factor per antenna and lays
 * the result out as a table. plan_calibration comes first: it reads the files, settles the
 * frequencies and fills one CalibrationInput for each, so bad input throws before any row is
 * computed. calibration_row then works on one frequency at a time, and calibration_header and
 * calibration_cells write the columns, which must agree for the same setup. Values that cannot be
 * formed travel as empty Values to the end of the row, mostly with a note.
 */
#include "calibrate.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>

#include "csv.h"
#include "values.h"
#include "wide.h"

namespace sweep {

namespace {

using num::f32;
using num::wide;

// A pair's site attenuations by the frequency as a row prints it.
struct PairPoint {
  double MHz = 0;  // as written
  float A = 0;     // dB
  std::size_t line = 0;
  bool through = true;  // network files: the through file has this frequency
  std::string unusable;  // network files: why this frequency has no reading
};
// `order` and the keys of `at` hold the same frequencies: the map serves the lookup between files,
// the vector keeps the sequence of the rows, which an unordered map would lose.
struct Pair {
  std::string option, name, through_name;
  std::vector<Table::Pair> metadata;  // the file's preamble
  std::vector<float> order;  // printed frequencies with a value, in the file's order
  std::unordered_map<float, PairPoint> at;

  // Compares floats exactly, so F must come from make_frequency, as the keys do. The pointer leads
  // into the map and is null for a frequency the file does not give.
  const PairPoint* find(float F) const {
    const auto it = at.find(F);
    return it == at.end() ? nullptr : &it->second;
  }
  // The point at a frequency the run uses.
  float use(const PairPoint& p, float F) const {
    // The check waits until here so that a network file may have gaps at frequencies the run never
    // asks for.
    if (!p.through) throw UsageError(through_name + ": no reading at " + MHz_text(F) + " (readings are not interpolated)");
    if (!p.unusable.empty()) throw UsageError(p.unusable);
    return p.A;
  }
};

// Reads one pair, or the check, into site attenuations keyed by frequency. A finite value of 0 dB
// or more is required of each point kept; points of a network file that cannot be used are kept
// too, with the reason, for Pair::use to refuse.
Pair read_pair(const std::string& option, const LabFiles& files, const NsaSetup& geometry) {
  const Readings r = read_readings(files);
  check_geometry_columns(r.geometry, geometry);
  if (r.m.kind == Measured::Kind::Nsa)
    throw UsageError(option + ": " + r.name + " holds an NSA (nsa_dB); a pair is read as its site attenuation "
                     "(site_attenuation_dB) or its two readings");
  Pair pair;
  pair.option = option;
  pair.name = r.name;
  pair.metadata = r.m.metadata;
  pair.through_name = r.through_name;
  for (const Measured::Point& q : r.m.points) {
    PairPoint p;
    p.MHz = q.MHz;
    p.line = q.line;
    // The key is the frequency after make_frequency, not the number in the file, so that files
    // writing the same frequency differently still meet.
    const float F = make_frequency(q.MHz).MHz;
    const std::string where = r.name + ":" + std::to_string(q.line) + ": ";
    Value A;
    if (r.network) {
      const auto t = r.through.find(F);
      p.through = t != r.through.end();
      // The reasons are filed by a point's index in r.m.points, which the pointer difference
      // recovers; q must therefore stay a reference into that vector. An unusable point gets 0 dB
      // merely to pass the checks below, and Pair::use throws before that 0 could be read.
      const auto why = r.unusable.find(static_cast<std::size_t>(&q - r.m.points.data()));
      if (why != r.unusable.end()) p.unusable = why->second;
      // Refused only where the run uses it.
      if (!p.through || !p.unusable.empty()) A = 0.0f;
      else A = readings_site_attenuation(t->second, q.site);
    } else if (r.m.kind == Measured::Kind::Readings) {
      // A row without a direct reading is left out altogether, so its frequency counts as absent
      // from this pair.
      if (!q.direct) continue;
      A = readings_site_attenuation(q.direct, q.site);
    } else {
      if (!q.value) continue;
      A = q.value;
    }
    const std::string readings = r.m.kind == Measured::Kind::Readings ? " (the direct minus the site reading)" : "";
    if (!A) throw UsageError(where + "the site attenuation at " + MHz_text(F) + " is not a finite number" + readings);
    if (*A < 0)
      throw UsageError(where + "the site attenuation at " + MHz_text(F) + " is " + float_text(*A) +
                       " dB" + (readings.empty() ? "" : " (a site reading above the direct one)") +
                       ": expected 0 dB or more");
    p.A = *A;
    // emplace leaves an existing entry alone, so `it` still names the earlier line for the
    // message. For example, 100.0001 and 100.0002 both print as 100 and would be indistinguishable
    // in the output.
    const auto [it, fresh] = pair.at.emplace(F, p);
    if (!fresh)
      throw UsageError(where + "frequency " + frequency_text(q.MHz) + " MHz prints as the frequency on line " +
                       std::to_string(it->second.line) + " (rows print 6 significant digits)");
    pair.order.push_back(F);
  }
  if (pair.order.empty()) throw UsageError(r.name + ": no site attenuation at any frequency (" + option + ")");
  return pair;
}

}  // namespace

// Adding the two pairs that share an antenna and subtracting the third cancels the other two
// factors. With factors 10, 12 and 15 and a classical NSA of 20, the pairs read 42, 45 and 47, and
// (42 + 45 - 47 - 20) / 2 gives back 10. The sums run in the wide type and are rounded to float
// once, at the end.
std::array<Value, 3> antenna_factors(const std::array<float, 3>& A, float classical) {
  const wide A12 = A[0], A13 = A[1], A23 = A[2], N = classical;
  return {finite(f32((A12 + A13 - A23 - N) / 2)), finite(f32((A12 + A23 - A13 - N) / 2)),
          finite(f32((A13 + A23 - A12 - N) / 2))};
}

Value predicted_site_attenuation(float AF_i, float AF_j, float classical) {
  return finite(f32(static_cast<wide>(AF_i) + AF_j + classical));
}

// Each factor takes all three readings with weight plus or minus one half, so the variances add to
// 3u²/4; 0.2 dB per reading gives about 0.173 dB. The classical NSA is counted as exact.
float factor_uncertainty(float u) { return f32(std::sqrt(static_cast<wide>(3)) / 2 * u); }

float expanded_uncertainty(float combined) { return f32(2 * static_cast<wide>(combined)); }

// The steps depend on each other: the classical NSA gives the factors, the factors the corrected
// ones and the check's prediction. An empty classical NSA therefore leaves all of these empty
// instead of throwing.
CalibrationRow calibration_row(const CalibrateSetup& s, const HalfLengths& lengths, const Frequency& f,
                               const CalibrationInput& in) {
  using Correction = CalibrateSetup::Correction;
  CalibrationRow r;
  r.f = f;
  for (std::size_t k = 0; k < 3; ++k) r.A[k] = in.A[k];
  Value half_difference;  // of the model NSA and the classical one
  std::array<Value, 3> shares;  // of the wire models' pair corrections
  if (s.correction == Correction::Model && s.antennas[0]) {
    // Each pair's correction c_ij; the factors the pairs give carry
    // (c_ij + c_ik - c_jk) / 2 of them, antenna i's share.
    for (std::size_t k = 0; k < 3; ++k) {
      // A copy, because the antennas change from pair to pair while the rest of the geometry
      // stays.
      NsaSetup g = s.geometry;
      g.tx_antenna = s.antennas[kPairAntennas[k].first];
      g.rx_antenna = s.antennas[kPairAntennas[k].second];
      const NsaRow n = nsa_row(g, lengths, f);
      r.classical = n.classical;
      // Rounded as the row prints it before the shares are formed, so that they follow from the
      // printed pair corrections.
      r.pair_correction[k] = printed(n.nsa_minus_classical);
      if (!n.note.empty()) add_note(r.note, std::string("pair ") + kPairs[k] + ": " + n.note);
    }
    const auto& c = r.pair_correction;
    // Each share needs all three pair corrections, so one missing leaves all three shares empty.
    // Corrections of 0.4, 0.6 and 0.2 dB give shares of 0.4, 0 and 0.2 dB, which add up to the
    // pairs' values again.
    if (c[0] && c[1] && c[2]) {
      const wide c12 = *c[0], c13 = *c[1], c23 = *c[2];
      shares = {f32((c12 + c13 - c23) / 2), f32((c12 + c23 - c13) / 2), f32((c13 + c23 - c12) / 2)};
    } else {
      add_note(r.note, "no correction: the model NSA cannot be formed here");
    }
  } else if (s.correction == Correction::Model) {
    const NsaRow n = nsa_row(s.geometry, lengths, f);
    r.classical = n.classical;
    r.half_length = n.half_length;
    r.model = n.nsa;
    r.note = n.note;
    // With three alike dipoles the pair corrections are equal, and (c + c - c) / 2 is c / 2 for
    // each antenna: a difference of 0.6 dB corrects each factor by 0.3 dB.
    if (n.nsa_minus_classical) half_difference = f32(static_cast<wide>(*n.nsa_minus_classical) / 2);
    else add_note(r.note, "no correction: the model NSA cannot be formed here");
  } else {
    r.classical = classical_nsa(s.geometry, f.MHz).nsa;
    if (!r.classical) add_note(r.note, "the classical NSA cannot be formed (the field is out of range)");
  }
  if (r.classical) r.factor = antenna_factors(in.A, *r.classical);
  for (std::size_t i = 0; i < 3; ++i) {
    // The wire models are asked for before the kind of correction, so s.antennas may be set only
    // together with Correction::Model; otherwise the empty shares would be taken in place of a
    // table's value.
    r.correction[i] = s.correction == Correction::None    ? Value(0.0f)
                      : s.antennas[0]                     ? shares[i]
                      : s.correction == Correction::Model ? half_difference
                                                          : Value(in.correction[i]);
    r.corrected[i] = printed_difference(r.factor[i], r.correction[i]);
  }
  // The first factor stands for all three here: each is formed from the same four numbers, so a
  // NaN among them empties them all.
  if (s.uncertainty && r.factor[0]) {
    r.standard = factor_uncertainty(*s.uncertainty);
    r.expanded = expanded_uncertainty(*r.standard);
  }
  if (s.check_pair) {
    r.check = in.check;
    const auto [i, j] = kPairAntennas[*s.check_pair];
    if (!in.check) add_note(r.note, "not measured by the check at this frequency");
    // Uses the factors before correction, since the check pair is read on this site and not in
    // free space. A factor exists only where the classical NSA does, which makes dereferencing
    // that one valid too.
    if (r.factor[i] && r.factor[j])
      r.predicted = predicted_site_attenuation(*printed(r.factor[i]), *printed(r.factor[j]), *printed(r.classical));
    r.check_deviation = printed_difference(r.check, r.predicted);
    // Without a deviation `pass` stays empty, which prints as a blank verdict and not as a
    // failure.
    if (r.check_deviation) r.pass = within(r.check_deviation, s.tolerance);
  }
  return r;
}

// The conditions and their order must match calibration_cells column for column. With no
// correction, uncertainty or check there are 23 columns; the wire models add 6, the dipole model
// 3, the uncertainty 3 and the check 6.
std::vector<std::string> calibration_header(const CalibrateSetup& s) {
  using Correction = CalibrateSetup::Correction;
  std::vector<std::string> h = {"frequency_MHz", "polarization", "distance_m", "source_height_m", "impedance_ohm",
                                "scan_from_m", "scan_to_m", "scan_step_m"};
  if (s.antennas[0]) h.insert(h.end(), {"antenna_1", "antenna_2", "antenna_3"});
  else if (s.correction == Correction::Model) h.insert(h.end(), {"radius_m", "half_length_m"});
  for (const char* p : kPairs) h.push_back(std::string("site_attenuation_") + p + "_dB");
  h.push_back("classical_nsa_dB");
  if (s.antennas[0])
    for (const char* p : kPairs) h.push_back(std::string("pair_correction_") + p + "_dB");
  else if (s.correction == Correction::Model)
    h.push_back("model_nsa_dB");
  for (const char* n : {"1", "2", "3"}) h.push_back(std::string("antenna_factor_") + n + "_dB_per_m");
  h.push_back("correction");
  for (const char* n : {"1", "2", "3"}) h.push_back(std::string("correction_") + n + "_dB");
  for (const char* n : {"1", "2", "3"}) h.push_back(std::string("corrected_antenna_factor_") + n + "_dB_per_m");
  if (s.uncertainty) h.insert(h.end(), {"reading_uncertainty_dB", "standard_uncertainty_dB", "expanded_uncertainty_dB"});
  if (s.check_pair)
    h.insert(h.end(), {"check_pair", "check_site_attenuation_dB", "predicted_site_attenuation_dB", "check_deviation_dB",
                       "tolerance_dB", "verdict"});
  h.push_back("note");
  return h;
}

// Follows calibration_header step by step; a column added in one place has to be added at the same
// place in the other. An empty Value still takes its cell, so the columns never shift.
std::vector<std::string> calibration_cells(const CalibrateSetup& s, const CalibrationRow& r) {
  using Correction = CalibrateSetup::Correction;
  const NsaSetup& g = s.geometry;
  std::vector<std::string> c = {r.f.text,
                                g.vertical ? "vertical" : "horizontal",
                                float_text(g.distance),
                                float_text(g.source_height),
                                float_text(g.common.impedance),
                                metres_text(g.heights.from),
                                metres_text(g.heights.to),
                                metres_text(g.heights.step)};
  if (s.antennas[0])
    for (const auto& m : s.antennas) c.push_back(m->name);
  else if (s.correction == Correction::Model)
    c.insert(c.end(), {float_text(g.common.radius), edited(r.half_length, g.common.model == Model::Nec ? 6 : 4)});
  for (const Value& a : r.A) c.push_back(edited(a, 2));
  c.push_back(edited(r.classical, 2));
  if (s.antennas[0])
    for (const Value& v : r.pair_correction) c.push_back(edited(v, 2));
  else if (s.correction == Correction::Model)
    c.push_back(edited(r.model, 2));
  for (const Value& v : r.factor) c.push_back(edited(v, 2));
  // Names the source of the correction: "nec" or "model" for a modelled one, depending on the
  // model chosen, and "table" for the files.
  c.push_back(s.correction == Correction::None ? "none" : s.correction == Correction::Model
                                                   ? (g.common.model == Model::Nec ? "nec" : "model")
                                                   : "table");
  for (const Value& v : r.correction) c.push_back(edited(v, 2));
  for (const Value& v : r.corrected) c.push_back(edited(v, 2));
  if (s.uncertainty) c.insert(c.end(), {float_text(*s.uncertainty), edited(r.standard, 2), edited(r.expanded, 2)});
  if (s.check_pair)
    c.insert(c.end(), {kPairs[*s.check_pair], edited(r.check, 2), edited(r.predicted, 2), edited(r.check_deviation, 2),
                       float_text(s.tolerance), r.pass ? (*r.pass ? "pass" : "fail") : ""});
  c.push_back(r.note);
  return c;
}

std::vector<std::pair<std::string, std::string>> CalibrationFiles::inputs() const {
  std::vector<std::pair<std::string, std::string>> out;
  const auto add = [&](const std::string& option, const LabFiles& f) {
    // The inner options are relabelled with the pair they belong to, so --through of the first
    // pair is listed as "--pair12 (through)"; other inner options show as the pair's option alone.
    for (const auto& [o, path] : f.inputs()) out.emplace_back(option + (o == "--through" ? " (through)" : o == "--site" ? " (site)" : ""), path);
  };
  for (std::size_t k = 0; k < 3; ++k) add(std::string("--pair") + kPairs[k], pairs[k]);
  if (check) add("--check", *check);
  for (const std::string& c : corrections)
    if (!c.empty()) out.emplace_back("--correction", c);
  for (const std::string& a : antennas)
    if (!a.empty()) out.emplace_back("--antennas", a);
  return out;
}

std::vector<std::string> CalibrationFiles::af_tables() const {
  if (!af_out) return {};
  return {*af_out + "1.csv", *af_out + "2.csv", *af_out + "3.csv"};
}

// Settles the frequencies first, since the loop that fills the inputs relies on each of them being
// present in all three pairs.
CalibrationPlan plan_calibration(const CalibrateSetup& s, bool frequencies_given, const CalibrationFiles& files) {
  std::vector<Pair> pairs;
  for (std::size_t k = 0; k < 3; ++k) pairs.push_back(read_pair(std::string("--pair") + kPairs[k], files.pairs[k], s.geometry));

  CalibrationPlan plan;
  if (frequencies_given) {
    plan.frequencies = s.geometry.common.frequencies;
    for (const Pair& p : pairs)
      for (std::size_t i = 0; i < plan.frequencies.size(); ++i)
        if (!p.find(plan.frequencies.at(i).MHz))
          throw UsageError(p.name + ": no site attenuation at " + MHz_text(plan.frequencies.at(i).MHz) +
                           ", one of --frequencies (" + p.option + "; readings are not interpolated)");
  } else {
    // Starts from the first pair's list and strikes out what the others lack, which keeps its
    // order. If the pairs hold 30, 50, 100, then 50, 100, 200, then 100, 50, the run is 50, 100.
    std::vector<float> common = pairs[0].order;
    for (std::size_t k = 1; k < 3; ++k) {
      std::erase_if(common, [&](float F) { return !pairs[k].find(F); });
      // Tested after each pair, so that the message names the one that left nothing in common.
      if (common.empty())
        throw UsageError(pairs[k].option + ": " + pairs[k].name + " has no frequency in common with " +
                         (k == 1 ? "--pair12" : "--pair12 and --pair13"));
    }
    std::vector<double> MHz;
    MHz.reserve(common.size());
    // Takes the double as --pair12's file wrote it, not the float key. The lookup cannot fail, as
    // `common` began as that pair's own list.
    for (const float F : common) MHz.push_back(pairs[0].find(F)->MHz);
    plan.frequencies = FrequencyList::of(std::move(MHz));
  }

  std::optional<Pair> check;
  if (files.check) check = read_pair("--check", *files.check, s.geometry);
  for (const Pair& p : pairs)
    if (!p.metadata.empty()) plan.metadata.push_back({p.name, p.metadata});
  if (check && !check->metadata.empty()) plan.metadata.push_back({check->name, check->metadata});
  std::array<std::optional<DecibelTable>, 3> tables;
  if (s.correction == CalibrateSetup::Correction::Tables) {
    for (std::size_t i = 0; i < 3; ++i) {
      std::vector<Table::Pair> pairs_of;
      tables[i] = read_decibel_table(files.corrections[i], "correction_dB", nullptr, &pairs_of);
      if (!pairs_of.empty()) plan.metadata.push_back({files.corrections[i], std::move(pairs_of)});
    }
  }

  std::size_t checked = 0;
  plan.inputs.resize(plan.frequencies.size());
  for (std::size_t n = 0; n < plan.frequencies.size(); ++n) {
    const float F = plan.frequencies.at(n).MHz;
    CalibrationInput& in = plan.inputs[n];
    // Both ways of choosing the frequencies made sure that find succeeds here. Points marked
    // unusable throw at this step, and only for frequencies of the run.
    for (std::size_t k = 0; k < 3; ++k) in.A[k] = pairs[k].use(*pairs[k].find(F), F);
    if (check) {
      // The check may lack some of the frequencies; those rows keep an empty check and get a note.
      // Matching none of them is an error, which `checked` detects after the loop.
      if (const PairPoint* p = check->find(F)) {
        in.check = check->use(*p, F);
        ++checked;
      }
    }
    for (std::size_t i = 0; i < 3; ++i) {
      // Without a table the correction keeps its initial 0.
      if (!tables[i]) continue;
      in.correction[i] = table_value(*tables[i], F, files.corrections[i], "correction");
    }
  }
  if (check && checked == 0) throw UsageError(check->name + ": no site attenuation at any frequency of the run (--check)");
  return plan;
}

// Sorts its own copy, so the caller's rows keep their order, and rows of equal frequency stay in
// the order given. Values are written with two decimals: 9.666 becomes 9.67.
std::string antenna_factor_table(std::vector<std::pair<Frequency, float>> rows) {
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first.MHz < b.first.MHz; });
  std::string out = csv_record({"frequency_MHz", "antenna_factor_dB_per_m"});
  for (const auto& [f, v] : rows) out += csv_record({f.text, edited(v, 2)});
  return out;
}

}  // namespace sweep
