/*
 * Works out the antenna factors of three antennas from the site attenuations of their three pairs,
 * with an optional correction to free space, uncertainty and check. run_calibration first has
 * plan_calibration read the input files and settle the frequencies, then calibration_row computes
 * each frequency and calibration_cells turns it into CSV text. Frequencies are matched across
 * files by the float of their six-digit printed text, never interpolated between pair readings. A
 * value that cannot be formed stays an empty Value, and what depends on it stays empty too.
 * Outputs are opened after the input checks and committed last.
 */
#include "calibrate.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <unistd.h>
#include <unordered_map>

#include "csv.h"
#include "output.h"
#include "plot.h"
#include "progress.h"
#include "run.h"
#include "values.h"
#include "wide.h"

namespace sweep {

namespace {

using num::f32;
using num::wide;

// Rounds to float before testing, because a finite wide value can still overflow to infinity as a
// float. Infinity and NaN both become an empty Value.
Value finite(wide v) {
  const float f = f32(v);
  return std::isfinite(f) ? Value(f) : std::nullopt;
}

void add_note(std::string& note, const std::string& text) {
  // Returning early on empty text keeps a stray separator out of the note.
  if (text.empty()) return;
  if (!note.empty()) note += "; ";
  note += text;
}

// Six significant digits survive the trip through a float, so a lookup key turns back into the
// text its row prints.
std::string MHz_text(float f) { return frequency_text(f) + " MHz"; }

// A pair's site attenuations by the frequency as a row prints it.
struct PairPoint {
  double MHz = 0;  // as written
  float A = 0;     // dB
  std::size_t line = 0;
  bool through = true;  // network files: the through file has this frequency
};
// The readings of one pair, or of the check, reduced to site attenuations. The vector and the map
// hold the same frequencies: the map finds one quickly, the vector keeps the order of the file,
// which the map loses.
struct Pair {
  std::string option, name, through_name;
  std::vector<float> order;  // printed frequencies with a value, in the file's order
  // Looking up floats by exact equality works because the keys come from make_frequency, as do the
  // frequencies looked up.
  std::unordered_map<float, PairPoint> at;

  // Null means the file has no value at this frequency. Whether that is an error is left to the
  // caller: a listed frequency missing from a pair is refused, one missing from the check is not.
  const PairPoint* find(float F) const {
    const auto it = at.find(F);
    return it == at.end() ? nullptr : &it->second;
  }
  // The point at a frequency the run uses.
  float use(const PairPoint& p, float F) const {
    if (!p.through) throw UsageError(through_name + ": no reading at " + MHz_text(F) + " (readings are not interpolated)");
    return p.A;
  }
};

// Brings three kinds of input to one form: network files with a through reading, direct and site
// readings, and site attenuations given as such. What it stores is finite, not negative and unique
// by printed frequency; anything else throws with the file and line.
Pair read_pair(const std::string& option, const LabFiles& files) {
  const Readings r = read_readings(files);
  // A normalized site attenuation already has the antenna factors taken out, so they cannot be
  // derived from it.
  if (r.m.kind == Measured::Kind::Nsa)
    throw UsageError(option + ": " + r.name + " holds an NSA (nsa_dB); a pair is read as its site attenuation "
                     "(site_attenuation_dB) or its two readings");
  Pair pair;
  pair.option = option;
  pair.name = r.name;
  pair.through_name = r.through_name;
  for (const Measured::Point& q : r.m.points) {
    PairPoint p;
    p.MHz = q.MHz;
    p.line = q.line;
    // The rounded frequency is the key, while p.MHz keeps the number as written. 30 and 30.0000001
    // share the key 30.
    const float F = make_frequency(q.MHz).MHz;
    const std::string where = r.name + ":" + std::to_string(q.line) + ": ";
    Value A;
    if (r.network) {
      const auto t = r.through.find(F);
      p.through = t != r.through.end();
      // The zero passes both checks below, so a gap in the through file stops the run only if that
      // frequency is used.
      if (!p.through) A = 0.0f;  // refused only where the run uses it
      else A = readings_site_attenuation(t->second, q.site);
    } else if (r.m.kind == Measured::Kind::Readings) {
      // A point without a direct reading is left out, not counted as 0 dB, so the frequency is
      // simply absent from this pair. The same holds below for a point without a value.
      if (!q.direct) continue;
      A = readings_site_attenuation(q.direct, q.site);
    } else {
      if (!q.value) continue;
      A = q.value;
    }
    // Also serves as a flag: when it is not empty, the message for a negative result explains that
    // the site reading is above the direct one.
    const std::string readings = r.m.kind == Measured::Kind::Readings ? " (the direct minus the site reading)" : "";
    if (!A) throw UsageError(where + "the site attenuation at " + MHz_text(F) + " is not a finite number" + readings);
    if (*A < 0)
      throw UsageError(where + "the site attenuation at " + MHz_text(F) + " is " + float_text(*A) +
                       " dB" + (readings.empty() ? "" : " (a site reading above the direct one)") +
                       ": expected 0 dB or more");
    p.A = *A;
    // On a repeated key emplace leaves the first entry in place, so the message can name the line
    // that came first.
    const auto [it, fresh] = pair.at.emplace(F, p);
    if (!fresh)
      throw UsageError(where + "frequency " + frequency_text(q.MHz) + " MHz prints as the frequency on line " +
                       std::to_string(it->second.line) + " (rows print 6 significant digits)");
    pair.order.push_back(F);
  }
  if (pair.order.empty()) throw UsageError(r.name + ": no site attenuation at any frequency (" + option + ")");
  return pair;
}

// Puts a dash between the two antenna digits, so that 12 reads 1-2.
std::string pair_text(std::size_t k) {
  return std::string(1, kPairs[k][0]) + "-" + kPairs[k][1];
}

}  // namespace

// Each site attenuation is the sum of two antenna factors and the classical NSA N, given in the
// order 12, 13, 23. Adding the two pairs an antenna shares and subtracting the third leaves twice
// its factor plus N. With 30, 32 and 34 dB and N = 10, the factors are 9, 11 and 13.
std::array<Value, 3> antenna_factors(const std::array<float, 3>& A, float classical) {
  const wide A12 = A[0], A13 = A[1], A23 = A[2], N = classical;
  return {finite((A12 + A13 - A23 - N) / 2), finite((A12 + A23 - A13 - N) / 2), finite((A13 + A23 - A12 - N) / 2)};
}

// The same relation the other way round: factors 9 and 11 with a classical NSA of 10 give 30 dB.
Value predicted_site_attenuation(float AF_i, float AF_j, float classical) {
  return finite(static_cast<wide>(AF_i) + AF_j + classical);
}

// A factor is half the sum or difference of three readings. With the same independent uncertainty
// u in each, that gives sqrt(3) / 2 times u, so 1 dB per reading becomes about 0.87 dB.
float factor_uncertainty(float u) { return f32(std::sqrt(static_cast<wide>(3)) / 2 * u); }

// Coverage factor 2, matching the "k = 2" in the plot's label.
float expanded_uncertainty(float combined) { return f32(2 * static_cast<wide>(combined)); }

// Computes one frequency from its inputs alone and changes nothing but its own row, so rows do not
// depend on the order they are worked out in. A quantity that cannot be formed leaves its fields
// empty, with a reason in the note where one is added here.
CalibrationRow calibration_row(const CalibrateSetup& s, const HalfLengths& lengths, const Frequency& f,
                               const CalibrationInput& in) {
  using Correction = CalibrateSetup::Correction;
  CalibrationRow r;
  r.f = f;
  for (std::size_t k = 0; k < 3; ++k) r.A[k] = in.A[k];
  Value half_difference;  // of the model NSA and the classical one
  if (s.correction == Correction::Model) {
    const NsaRow n = nsa_row(s.geometry, lengths, f);
    r.classical = n.classical;
    r.half_length = n.half_length;
    r.model = n.nsa;
    r.note = n.note;
    // The difference belongs to a pair, so each of its two antennas takes half: 0.6 dB between
    // model and classical NSA means 0.3 dB off every factor.
    if (n.nsa_minus_classical) half_difference = f32(static_cast<wide>(*n.nsa_minus_classical) / 2);
    else add_note(r.note, "no correction: the model NSA cannot be formed here");
  } else {
    r.classical = classical_nsa(s.geometry, f.MHz).nsa;
    if (!r.classical) add_note(r.note, "the classical NSA cannot be formed (the field is out of range)");
  }
  // Without a classical NSA the three factors stay empty, and with them the corrected values, the
  // uncertainty and the prediction.
  if (r.classical) r.factor = antenna_factors(in.A, *r.classical);
  for (std::size_t i = 0; i < 3; ++i) {
    // No correction counts as 0 dB, so the corrected factor equals the plain one. A model
    // correction that could not be formed is empty instead: the plain factor is still printed, the
    // corrected one is not.
    r.correction[i] = s.correction == Correction::None    ? Value(0.0f)
                      : s.correction == Correction::Model ? half_difference
                                                          : Value(in.correction[i]);
    if (r.factor[i] && r.correction[i])
      r.corrected[i] = finite(static_cast<wide>(*r.factor[i]) - static_cast<wide>(*r.correction[i]));
  }
  // The uncertainty depends only on that of the readings, so one value serves all three antennas.
  if (s.uncertainty && r.factor[0]) {
    r.standard = factor_uncertainty(*s.uncertainty);
    r.expanded = expanded_uncertainty(*r.standard);
  }
  if (s.check_pair) {
    r.check = in.check;
    const auto [i, j] = kPairAntennas[*s.check_pair];
    if (!in.check) add_note(r.note, "not measured by the check at this frequency");
    // Uses the uncorrected factors, because these together with the classical NSA give back the
    // measured pairs; corrected ones would shift the sum by two corrections. A factor exists only
    // if the classical NSA does, so reading it here is covered by the condition.
    if (r.factor[i] && r.factor[j]) r.predicted = predicted_site_attenuation(*r.factor[i], *r.factor[j], *r.classical);
    if (r.check && r.predicted) {
      r.check_deviation = finite(static_cast<wide>(*r.check) - static_cast<wide>(*r.predicted));
      // The verdict has three states: pass, fail, and empty when there was nothing to compare.
      // Empty ones are not counted as judged.
      if (r.check_deviation) r.pass = within(r.check_deviation, s.tolerance);
    }
  }
  return r;
}

// Must add its columns under the same conditions and in the same order as calibration_cells. A
// column changed in one function alone would put later values under the wrong names.
std::vector<std::string> calibration_header(const CalibrateSetup& s) {
  using Correction = CalibrateSetup::Correction;
  std::vector<std::string> h = {"frequency_MHz", "polarization", "distance_m", "source_height_m", "impedance_ohm",
                                "scan_from_m", "scan_to_m", "scan_step_m"};
  if (s.correction == Correction::Model) h.insert(h.end(), {"radius_m", "half_length_m"});
  for (const char* p : kPairs) h.push_back(std::string("site_attenuation_") + p + "_dB");
  h.push_back("classical_nsa_dB");
  if (s.correction == Correction::Model) h.push_back("model_nsa_dB");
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

// The counterpart of calibration_header, cell for cell. Settings repeat in each row, so a row can
// be read without the command that made it.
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
  if (s.correction == Correction::Model) c.insert(c.end(), {float_text(g.common.radius), edited(r.half_length, 4)});
  for (const Value& a : r.A) c.push_back(edited(a, 2));
  c.push_back(edited(r.classical, 2));
  if (s.correction == Correction::Model) c.push_back(edited(r.model, 2));
  for (const Value& v : r.factor) c.push_back(edited(v, 2));
  c.push_back(s.correction == Correction::None ? "none" : s.correction == Correction::Model ? "model" : "table");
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
  // Marks the through and site files of a pair, so that a message about a clash tells which of its
  // files is meant.
  const auto add = [&](const std::string& option, const LabFiles& f) {
    for (const auto& [o, path] : f.inputs()) out.emplace_back(option + (o == "--through" ? " (through)" : o == "--site" ? " (site)" : ""), path);
  };
  for (std::size_t k = 0; k < 3; ++k) add(std::string("--pair") + kPairs[k], pairs[k]);
  if (check) add("--check", *check);
  for (const std::string& c : corrections)
    if (!c.empty()) out.emplace_back("--correction", c);
  return out;
}

std::vector<std::string> CalibrationFiles::af_tables() const {
  // The option is a prefix: "af" gives af1.csv, af2.csv and af3.csv. The order matters, as
  // run_calibration takes the position in this list as the antenna.
  if (!af_out) return {};
  return {*af_out + "1.csv", *af_out + "2.csv", *af_out + "3.csv"};
}

// Settles which frequencies are run and collects the measured inputs for each. Problems in the
// files throw here, before run_calibration opens an output.
CalibrationPlan plan_calibration(const CalibrateSetup& s, bool frequencies_given, const CalibrationFiles& files) {
  std::vector<Pair> pairs;
  for (std::size_t k = 0; k < 3; ++k) pairs.push_back(read_pair(std::string("--pair") + kPairs[k], files.pairs[k]));

  CalibrationPlan plan;
  // A list given by the user is binding: each frequency in it must be in all three pairs. Without
  // a list the run takes the frequencies the pairs have in common.
  if (frequencies_given) {
    plan.frequencies = s.geometry.common.frequencies;
    for (const Pair& p : pairs)
      for (std::size_t i = 0; i < plan.frequencies.size(); ++i)
        if (!p.find(plan.frequencies.at(i).MHz))
          throw UsageError(p.name + ": no site attenuation at " + MHz_text(plan.frequencies.at(i).MHz) +
                           ", one of --frequencies (" + p.option + "; readings are not interpolated)");
  } else {
    // Starts from the first pair and strikes out what the others lack, so the order of the first
    // file is kept. 30, 40, 50 against 40, 50, 60 leaves 40, 50.
    std::vector<float> common = pairs[0].order;
    for (std::size_t k = 1; k < 3; ++k) {
      std::erase_if(common, [&](float F) { return !pairs[k].find(F); });
      // Tested after each pair, so the message can name the file that left nothing in common.
      if (common.empty())
        throw UsageError(pairs[k].option + ": " + pairs[k].name + " has no frequency in common with " +
                         (k == 1 ? "--pair12" : "--pair12 and --pair13"));
    }
    std::vector<double> MHz;
    MHz.reserve(common.size());
    // Goes back to the numbers as written in the first file, rather than widening the rounded
    // float keys.
    for (const float F : common) MHz.push_back(pairs[0].find(F)->MHz);
    plan.frequencies = FrequencyList::of(std::move(MHz));
  }

  std::optional<Pair> check;
  if (files.check) check = read_pair("--check", *files.check);
  std::array<std::optional<DecibelTable>, 3> tables;
  if (s.correction == CalibrateSetup::Correction::Tables)
    for (std::size_t i = 0; i < 3; ++i) tables[i] = read_decibel_table(files.corrections[i], "correction_dB");

  std::size_t checked = 0;
  // Entry n belongs to frequency n of the plan; calibration_row is later handed both by the same
  // index.
  plan.inputs.resize(plan.frequencies.size());
  for (std::size_t n = 0; n < plan.frequencies.size(); ++n) {
    const float F = plan.frequencies.at(n).MHz;
    CalibrationInput& in = plan.inputs[n];
    // Neither branch above lets through a frequency that a pair lacks, so find cannot return null
    // here. use can still throw for a missing through reading.
    for (std::size_t k = 0; k < 3; ++k) in.A[k] = pairs[k].use(*pairs[k].find(F), F);
    if (check) {
      // A frequency the check did not measure stays in the run; its row just gets no verdict.
      if (const PairPoint* p = check->find(F)) {
        in.check = check->use(*p, F);
        ++checked;
      }
    }
    for (std::size_t i = 0; i < 3; ++i) {
      if (!tables[i]) continue;
      // An empty result means the frequency lies outside the table, and the run is refused rather
      // than going on without a correction.
      const Value v = tables[i]->at(F);
      if (!v)
        throw UsageError(files.corrections[i] + ": no correction at " + MHz_text(F) + ", outside the table (" +
                         MHz_text(tables[i]->first()) + " to " + MHz_text(tables[i]->last()) + ")");
      in.correction[i] = *v;
    }
  }
  // With no shared frequency nothing would be judged, and the run would return 0 as if the check
  // had passed.
  if (check && checked == 0) throw UsageError(check->name + ": no site attenuation at any frequency of the run (--check)");
  return plan;
}

// Sorts its own copy by frequency, since the run may follow the order of a list or a measurement
// file.
std::string antenna_factor_table(std::vector<std::pair<Frequency, float>> rows) {
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first.MHz < b.first.MHz; });
  std::string out = csv_record({"frequency_MHz", "antenna_factor_dB_per_m"});
  for (const auto& [f, v] : rows) out += csv_record({f.text, edited(v, 2)});
  return out;
}

namespace {

void summary(const std::string& line) {
  const std::string text = line + "\n";
  // The result of the write is deliberately unused: failing to print the summary does not change
  // the exit status.
  [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
}

// Refuses, before anything is written, an output that would replace an
// input or another output.
void check_outputs(const CalibrationRun& run) {
  std::vector<std::pair<std::string, std::string>> outputs = {{run.csv == "-" ? "standard output" : "--csv", run.csv}};
  if (run.plot) outputs.emplace_back("--plot", *run.plot);
  for (const std::string& t : run.files.af_tables()) outputs.emplace_back("--af-out", t);
  const auto inputs = run.files.inputs();
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    const auto& [option, path] = outputs[i];
    const std::string what = option == "--af-out" ? option + " (" + escaped(path) + ")" : option;
    for (const auto& [input, in] : inputs)
      if (same_file(path, in)) throw UsageError(what + ": the same file as " + input + " (" + escaped(in) + ")");
    // Each output is compared with those before it, so a clash is reported once and names the
    // earlier one. Equal path text counts as a clash even without same_file.
    for (std::size_t j = 0; j < i; ++j)
      if (outputs[j].second == path || same_file(outputs[j].second, path))
        throw UsageError(what + ": the same file as " + outputs[j].first +
                         (outputs[j].first == "--af-out" ? " (" + escaped(outputs[j].second) + ")" : ""));
  }
}

// A row of the run, kept for the plot and the tables.
struct Kept {
  Frequency f;
  std::array<Value, 3> corrected;
  Value expanded;
};

constexpr unsigned kAntennaColours[] = {0x1f4e9c, 0xc0392b, 0x27ae60};

// Draws one curve per antenna from the corrected factors, with a band around each when an
// uncertainty is given. The rows are taken by value because they are sorted here.
Figure figure_of(const CalibrationRun& run, std::vector<Kept> rows) {
  using Correction = CalibrateSetup::Correction;
  const CalibrateSetup& s = run.setup;
  const NsaSetup& g = s.geometry;
  std::stable_sort(rows.begin(), rows.end(), [](const Kept& a, const Kept& b) { return a.f.MHz < b.f.MHz; });
  Figure fig;
  std::string correction = "no correction to free space";
  if (s.correction == Correction::Tables) correction = "corrected to free space by tables";
  if (s.correction == Correction::Model) {
    const Common& c = g.common;
    correction = "corrected to free space by the model of tuned dipoles (" +
                 (c.half_length ? "half-length " + metres_text(*c.half_length) + " m"
                                : "tuned, fixed below " + frequency_text(c.fixed_below) + " MHz") +
                 ", radius " + frequency_text(static_cast<double>(c.radius) * 1000) + " mm)";
  }
  fig.title = std::string("Antenna factors by three antennas in pairs, ") + (g.vertical ? "vertical" : "horizontal") +
              ", R = " + float_text(g.distance) + " m, source " + float_text(g.source_height) + " m, receive " +
              float_text(g.heights.from) + "-" + float_text(g.heights.to) + " m; " + correction;
  fig.y_title = "Antenna factor (dB/m)";
  for (std::size_t i = 0; i < 3; ++i) {
    Series line;
    line.label = "antenna " + std::to_string(i + 1);
    line.rgb = kAntennaColours[i];
    // NAN holds the place of a missing value, so the curve and both edges of the band keep one
    // point per row.
    for (const Kept& k : rows) line.curve.add(k.f.MHz, k.corrected[i] ? *k.corrected[i] : NAN);
    fig.series.push_back(std::move(line));
    if (!s.uncertainty) continue;
    Band band;
    band.rgb = 0x7f8c8d;
    // The band is equally wide for the three antennas, so only the first carries the label.
    if (i == 0)
      band.label = "expanded uncertainty \xC2\xB1" + edited(expanded_uncertainty(factor_uncertainty(*s.uncertainty)), 2) +
                   " dB (k = 2)";
    for (const Kept& k : rows) {
      const bool both = k.corrected[i] && k.expanded;
      band.lower.add(k.f.MHz, both ? static_cast<double>(*k.corrected[i]) - *k.expanded : NAN);
      band.upper.add(k.f.MHz, both ? static_cast<double>(*k.corrected[i]) + *k.expanded : NAN);
    }
    fig.more_bands.push_back(std::move(band));
  }
  return fig;
}

}  // namespace

// Checks everything it can before opening an output, then computes, writes and commits. Returns 1
// if a judged frequency missed the tolerance, otherwise 0; frequencies without a verdict do not
// count against the run.
int run_calibration(const CalibrationRun& run) {
  const CalibrationPlan plan = plan_calibration(run.setup, run.frequencies_given, run.files);
  CalibrateSetup s = run.setup;
  // The planned frequencies replace those of the setup, which may have had none. The steps below
  // that use the geometry, HalfLengths among them, need the final list.
  s.geometry.common.frequencies = plan.frequencies;
  if (s.correction == CalibrateSetup::Correction::Model) check_geometry(s.geometry);
  check_outputs(run);

  const std::size_t n = plan.frequencies.size();
  Output csv(run.csv);
  std::vector<std::unique_ptr<Output>> tables;
  for (const std::string& t : run.files.af_tables()) tables.push_back(std::make_unique<Output>(t));
  std::optional<Output> plot_file;
  if (run.plot) plot_file.emplace(*run.plot);
  // Progress is switched off when the rows themselves go to the terminal, where the two would mix.
  const bool rows_on_terminal = csv.is_stdout() && isatty(STDOUT_FILENO) == 1;
  std::optional<Progress> progress(std::in_place, n, !run.quiet && !rows_on_terminal);
  csv.write(csv_record(calibration_header(s)));

  const HalfLengths lengths(s.geometry.common);
  std::vector<Kept> kept;
  kept.reserve(n);
  std::size_t failed = 0, judged = 0;
  // The first callback only computes a row from inputs that no longer change. The CSV, the
  // counters and the kept rows are touched in the second alone, and its count of i + 1 rows done
  // relies on delivery in order.
  run_ordered<CalibrationRow>(
      n, run.jobs, [&](std::size_t i) { return calibration_row(s, lengths, plan.frequencies.at(i), plan.inputs[i]); },
      [&](std::size_t i, CalibrationRow r) {
        csv.write(csv_record(calibration_cells(s, r)));
        if (r.pass) {
          ++judged;
          if (!*r.pass) ++failed;
        }
        kept.push_back({r.f, r.corrected, r.expanded});
        progress->update(i + 1);
      });

  for (std::size_t a = 0; a < tables.size(); ++a) {
    std::vector<std::pair<Frequency, float>> rows;
    for (const Kept& k : kept)
      if (k.corrected[a]) rows.emplace_back(k.f, *k.corrected[a]);
    // A table with nothing but its header is refused. No output has been committed at this point.
    if (rows.empty())
      throw UsageError("--af-out: no antenna factor of antenna " + std::to_string(a + 1) + " at any frequency to write");
    tables[a]->write(antenna_factor_table(std::move(rows)));
  }
  progress.reset();
  // Moves the kept rows away, so it has to follow the tables, which read them too.
  if (plot_file) plot_file->write(render(figure_of(run, std::move(kept)), *plot_format(*run.plot)));
  // The commits wait until the rows, tables and plot have all been written, so an exception before
  // this leaves none of the outputs committed.
  csv.commit();
  for (const auto& t : tables) t->commit();
  if (plot_file) plot_file->commit();
  // Counts against the judged frequencies, not all of the run: with 10 frequencies of which the
  // check measured 8, it reads "of 8" if each of those got a verdict.
  if (s.check_pair)
    summary(std::to_string(failed) + " of " + std::to_string(judged) + " frequencies outside \xC2\xB1" +
            edited(s.tolerance, 2) + " dB of the site attenuation pair " + pair_text(*s.check_pair) +
            " should read");
  return failed > 0 ? 1 : 0;
}

}  // namespace sweep
