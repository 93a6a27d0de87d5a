/*
 * Turns the command line's option texts into the typed setup of a run and refuses combinations
 * that make no sense, each with a UsageError that names the option. read_options takes one of
 * three branches by the kind of run: a site validation, a calibration (through read_calibrate) or
 * an antenna factor. An empty text means that the option was not given, and the setup then keeps
 * its default. All three share parse_common for the model, sweep and dipole, and wire_model for
 * antennas read from a file. Both write the same Common, so the order in which they and the engine
 * checks run decides which model is left standing.
 */
#include "options.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "csv.h"
#include "model_file.h"
#include "touchstone.h"

namespace sweep {
namespace {

// Parses in double, with parse_positive doing the refusing, and narrows the result to the float
// the setups hold.
float positive(const std::string& text, const char* option, const char* unit) {
  return static_cast<float>(parse_positive(text, option, unit));
}

// The moment method needs its engine before anything runs.
void require_engine(const char* option) {
  // A missing engine becomes a UsageError with the option that asked for it in front, so it is
  // reported like a wrong option. Other exceptions pass through unchanged.
  try {
    moment::check_engine(engine());
  } catch (const moment::EngineMissing& e) {
    throw UsageError(std::string(option) + ": " + e.what());
  }
}

// Leaves c.model alone when no model is named, and also for closed-form. read_calibrate depends on
// this: its wire models have already set Nec by the time it calls here.
void parse_common(const OptionTexts& t, Common& c) {
  if (!t.model.empty()) {
    if (same_name(t.model, "nec")) c.model = Model::Nec;
    else if (!same_name(t.model, "closed-form"))
      throw UsageError("--model: expected closed-form or nec, got " + sweep::quoted(t.model));
  }
  // Without --frequencies the word "table" is parsed in its place, so the default takes the same
  // path as a given list.
  c.frequencies = FrequencyList::parse(t.frequencies.empty() ? "table" : t.frequencies);
  // The radius has to be stored before the half-length is handled, because the check there
  // compares the two. If --radius was not given, the default radius is what the half-length is
  // compared with.
  if (!t.radius.empty()) c.radius = positive(t.radius, "--radius", "metres");
  if (!t.half_length.empty()) {
    const double h = parse_positive(t.half_length, "--half-length", "metres");
    // metres_value can bring a small positive length down to 0, which parse_positive cannot
    // foresee, hence the second test on the converted value.
    c.half_length = metres_value(h);
    if (!(*c.half_length > 0))
      throw UsageError("--half-length: expected at least 0.0001 m, got " + sweep::quoted(t.half_length));
    if (!(c.radius < *c.half_length))
      throw UsageError("--radius: the radius must be below the half-length (" + metres_text(*c.half_length) + " m)");
  }
  if (!t.fixed_below.empty()) c.fixed_below = positive(t.fixed_below, "--fixed-below", "MHz");
  if (!t.impedance.empty()) c.impedance = positive(t.impedance, "--impedance", "ohms");
}

// A wire model stands for the tuned dipole: the options that describe the
// dipole have nothing to describe, and the closed form cannot take it.
std::shared_ptr<const moment::WireModel> wire_model(const OptionTexts& t, const std::string& path, const char* option,
                                                    Common& c, RunSetup& inv) {
  // The refusals come before any file is opened, so a clash between options is reported ahead of a
  // fault in the model file.
  if (same_name(t.model, "closed-form"))
    throw UsageError(std::string(option) + ": a wire model needs the moment method; drop --model closed-form");
  for (const auto& [text, name] : {std::pair{&t.radius, "--radius"}, std::pair{&t.half_length, "--half-length"},
                                   std::pair{&t.fixed_below, "--fixed-below"}})
    if (!text->empty())
      throw UsageError(std::string(name) + ": describes the tuned dipole; the wire model of " + option + " has its own");
  // Naming a wire model is enough to choose the moment method; --model nec need not be given as
  // well.
  c.model = Model::Nec;
  // The file is read before the engine is looked for, so a faulty model file is reported even
  // where no engine is installed.
  auto m = std::make_shared<const moment::WireModel>(moment::read_wire_model(path));
  require_engine(option);
  // One entry is added per call. Callers that share one model between antennas call this once, and
  // the file is then listed once, under the first option.
  inv.models.emplace_back(option, path);
  return m;
}

bool vertical_of(const std::string& text) {
  // The empty optional means that the text is no polarization; callers therefore test for an empty
  // text first where the option may be left out.
  if (const std::optional<bool> vertical = vertical_polarization(text)) return *vertical;
  throw UsageError("--polarization: expected horizontal, vertical, h or v, got " + sweep::quoted(text));
}

unsigned jobs_of(const std::string& text) {
  if (text.empty()) {
    // The standard lets hardware_concurrency return 0 when the number is not known, and the run
    // still needs one thread.
    const unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? n : 1;
  }
  const double n = parse_positive(text, "--jobs", "threads");
  // Tested while the number is still a double: 2.5 is refused instead of being cut to 2, and a
  // huge value is refused before the conversion to unsigned, which would be undefined for it.
  if (n != std::floor(n) || n > 1024)
    throw UsageError("--jobs: expected a whole number of threads from 1 to 1024, got " + sweep::quoted(text));
  return static_cast<unsigned>(n);
}

void require(const std::string& text, const char* option, const std::string& sub) {
  // An option given with an empty value is treated like one left out, as both arrive as an empty
  // text.
  if (text.empty()) throw UsageError(std::string(option) + " is required (see sweepcalc " + sub + " --help)");
}

// One reading form as a pair's option names it: a CSV file (a site
// attenuation or the two readings), or THROUGH,SITE, two network-analyser
// files split at the comma after the first one's .s1p or .s2p, so that a
// comma elsewhere in a path stays part of it.
LabFiles reading_files(std::string_view option, const std::string& value) {
  // One message for a missing through, a missing site and a lone file alike.
  const auto not_a_pair = [&] {
    return UsageError(std::string(option) + ": expected THROUGH,SITE, the through and the site network-analyser files "
                      "separated by a comma, got " + sweep::quoted(value));
  };
  LabFiles files;
  // Tries each comma in turn and takes the first whose left side ends like a network-analyser
  // file. For "a,b/t.s2p,site.s2p" the left side "a" does not qualify, "a,b/t.s2p" does, and the
  // site is "site.s2p". Whatever follows that comma is the site's path, further commas included.
  for (std::size_t comma = value.find(','); comma != std::string::npos; comma = value.find(',', comma + 1)) {
    if (touchstone_ports(std::string_view(value).substr(0, comma)) != 0) {
      files.through = value.substr(0, comma);
      files.site = value.substr(comma + 1);
      if (files.site->empty()) throw not_a_pair();
      return files;
    }
  }
  // No comma split the value, yet it ends like a network-analyser file: either a lone file such as
  // "t.s2p", or ",t.s2p" with nothing before the comma.
  if (touchstone_ports(value) != 0) throw not_a_pair();
  files.measured = value;
  return files;
}

// The parameter network-analyser files are read at, and the run's impedance
// their reference must be; refuses --s-parameter without such files.
void network_options(const OptionTexts& t, float impedance, std::vector<LabFiles*> files) {
  bool network = false;
  for (LabFiles* f : files) {
    if (!f) continue;
    // Set for every group of files, and before the early return below, since the impedance is
    // checked against the network files whether or not --s-parameter is given.
    f->impedance = impedance;
    // Looking at `through` is enough, because a through file without a site file has been refused
    // by then.
    network = network || f->through.has_value();
  }
  if (t.s_parameter.empty()) return;
  // The text is parsed before asking whether there are network files, so a malformed parameter is
  // the error reported when both are wrong.
  const std::optional<SParameter> p = s_parameter(t.s_parameter);
  if (!p) throw UsageError("--s-parameter: expected two port numbers such as 21 or 31, got " + sweep::quoted(t.s_parameter));
  if (!network) throw UsageError("--s-parameter: only with network-analyser files (THROUGH and SITE)");
  // A second loop, because whether any group has network files is known only after the first has
  // seen them all.
  for (LabFiles* f : files)
    if (f) f->s_parameter = p;
}

void read_calibrate(const OptionTexts& t, RunSetup& inv) {
  using Correction = CalibrateSetup::Correction;
  auto& run = inv.calibration;
  CalibrateSetup& s = run.setup;
  NsaSetup& g = s.geometry;
  // The three pairs are required, and index k means the same pair in the texts, in kPairs and in
  // the files.
  for (std::size_t k = 0; k < 3; ++k) {
    const std::string option = std::string("--pair") + kPairs[k];
    require(t.pairs[k], option.c_str(), "calibrate");
    run.files.pairs[k] = reading_files(option, t.pairs[k]);
  }
  // Both "model" and "nec" select Correction::Model; this flag remembers that the moment method
  // was asked for, until parse_common has run.
  bool moment_method = false;
  if (!t.correction.empty() && !same_name(t.correction, "none")) {
    if (same_name(t.correction, "model") || same_name(t.correction, "nec")) {
      s.correction = Correction::Model;
      moment_method = same_name(t.correction, "nec");
    } else {
      // Splits at commas, starting from one empty name and opening another at each comma, so empty
      // parts are kept and can be refused: "a,,c" gives three names with an empty middle one, and
      // "a,b," three with an empty last one.
      std::vector<std::string> files{""};
      for (const char c : t.correction) {
        if (c == ',') files.emplace_back();
        else files.back() += c;
      }
      if (files.size() != 3 || std::any_of(files.begin(), files.end(), [](const std::string& f) { return f.empty(); }))
        throw UsageError("--correction: expected 'none', 'model', 'nec' or three tables separated by commas, one per antenna, got " +
                         sweep::quoted(t.correction));
      s.correction = Correction::Tables;
      // The count was checked to be three above, which this copy needs to stay within the array.
      // The order given is the order of the antennas.
      std::copy(files.begin(), files.end(), run.files.corrections.begin());
    }
  }
  // The dipoles' options shape only the model.
  if (s.correction != Correction::Model) {
    for (const auto& [text, option] : {std::pair{&t.radius, "--radius"}, std::pair{&t.half_length, "--half-length"},
                                       std::pair{&t.fixed_below, "--fixed-below"}, std::pair{&t.clearance, "--clearance"}})
      if (!text->empty())
        throw UsageError(std::string(option) + ": only with --correction model or nec (it describes the model's dipoles)");
  }
  // Handled before parse_common, so wire_model is the first to see a clash with --model
  // closed-form or with the dipole's options.
  if (!t.antennas.empty()) {
    if (!moment_method) throw UsageError("--antennas: the wire models need --correction nec");
    std::vector<std::string> files{""};
    for (const char c : t.antennas) {
      if (c == ',') files.emplace_back();
      else files.back() += c;
    }
    if (files.size() != 3 || std::any_of(files.begin(), files.end(), [](const std::string& f) { return f.empty(); }))
      throw UsageError("--antennas: expected three wire model files separated by commas, one per antenna, got " +
                       sweep::quoted(t.antennas));
    for (std::size_t k = 0; k < 3; ++k) {
      // Searches the names before k for the same one; the end of that range means none was found.
      // For "x,y,x" the third search stops at index 0, so the third antenna shares the first one's
      // model and the file is read once.
      const auto same = std::find(files.begin(), files.begin() + static_cast<std::ptrdiff_t>(k), files[k]);
      s.antennas[k] = same != files.begin() + static_cast<std::ptrdiff_t>(k)
                          ? s.antennas[static_cast<std::size_t>(same - files.begin())]
                          : wire_model(t, files[k], "--antennas", g.common, inv);
      run.files.antennas[k] = files[k];
    }
  }
  parse_common(t, g.common);
  // Follows parse_common, so "nec" in --correction decides the model whatever was left there.
  if (moment_method) {
    g.common.model = Model::Nec;
    require_engine("--correction");
  }
  // Without --polarization the calibration is horizontal; the text is tested first because
  // vertical_of throws on what it cannot read.
  g.vertical = !t.polarization.empty() && vertical_of(t.polarization);
  // A calibration has a default geometry, 10 m apart with the source at 2 m, where a site
  // validation requires both options.
  g.distance = t.distance.empty() ? 10.0f : positive(t.distance, "--distance", "metres");
  g.source_height = t.source_height.empty() ? 2.0f : positive(t.source_height, "--source-height", "metres");
  if (!t.receive_heights.empty()) g.heights = parse_heights(t.receive_heights, "--receive-heights");
  if (!t.clearance.empty()) {
    if (!g.vertical)
      throw UsageError("--clearance: only for vertical polarization (a horizontal scan keeps the heights given)");
    // parse_number and not positive(), since a clearance of 0 is allowed. The negated comparison
    // also refuses a NaN.
    const double c = parse_number(t.clearance, "--clearance", "a number of metres not below 0");
    if (!(c >= 0)) throw UsageError("--clearance: expected a number of metres not below 0, got " + sweep::quoted(t.clearance));
    g.clearance = static_cast<float>(c);
  }
  if (!t.uncertainty.empty()) s.uncertainty = positive(t.uncertainty, "--uncertainty", "dB");
  // True when exactly one of the two is given; the check measurement means nothing without its
  // pair, nor the pair without a measurement.
  if (t.check.empty() != t.check_pair.empty())
    throw UsageError(t.check.empty() ? "--check-pair: only with --check, the measurement of that pair"
                                     : "--check: needs --check-pair, the pair it measured (12, 13 or 23)");
  if (!t.check.empty()) {
    run.files.check = reading_files("--check", t.check);
    const auto* it = std::find(kPairs.begin(), kPairs.end(), t.check_pair);
    if (it == kPairs.end()) throw UsageError("--check-pair: expected 12, 13 or 23, got " + sweep::quoted(t.check_pair));
    // Stored as an index into kPairs, so it follows the same order as the three pairs' files.
    s.check_pair = static_cast<std::size_t>(it - kPairs.begin());
  }
  if (!t.tolerance.empty()) {
    if (t.check.empty()) throw UsageError("--tolerance: only with --check (the tolerance of the check)");
    s.tolerance = positive(t.tolerance, "--tolerance", "dB");
  }
  if (!t.af_out.empty()) {
    // The value is put in front of three file names, so the single "-" cannot stand for an output
    // here.
    if (t.af_out == "-") throw UsageError("--af-out: expected the prefix of three file names, got '-'");
    run.files.af_out = t.af_out;
  }
  // Comes last because it needs the impedance from parse_common and the check's files. A null
  // pointer stands for a check that was not given and is skipped.
  network_options(t, g.common.impedance,
                  {&run.files.pairs[0], &run.files.pairs[1], &run.files.pairs[2],
                   run.files.check ? &*run.files.check : nullptr});
}

}  // namespace

void read_options(const OptionTexts& t, RunSetup& inv) {
  LabFiles& lab = inv.lab;
  // Works on a copy: the words "dipole", "model" and "nec" are resolved in inv.lab below, while
  // the texts stay as given.
  lab = t.lab;
  inv.jobs = jobs_of(t.jobs);
  if (inv.kind == RunSetup::Kind::Nsa) {
    NsaSetup& s = inv.nsa;
    // With a positions file the geometry options become optional and go to LabFiles, from where
    // plan_positions fills the empty cells. Otherwise they are required and go straight to the
    // setup further down.
    if (lab.positions) {
      // The positions file gives each row's geometry; the command line's
      // values fill in what it leaves out.
      if (!t.polarization.empty()) lab.vertical = vertical_of(t.polarization);
      if (!t.distance.empty()) lab.distance = positive(t.distance, "--distance", "metres");
      if (!t.source_height.empty()) lab.source_height = positive(t.source_height, "--source-height", "metres");
      if (lab.measured || lab.through || lab.site)
        throw UsageError(std::string("--positions: the readings are in the positions file; drop ") +
                         (lab.measured ? "--measured" : lab.through ? "--through" : "--site"));
    } else {
      require(t.polarization, "--polarization", "nsa");
      require(t.distance, "--distance", "nsa");
      require(t.source_height, "--source-height", "nsa");
    }
    // From here on `through` and `site` are both set or both empty, and later code tests only
    // `through`.
    if (lab.through.has_value() != lab.site.has_value())
      throw UsageError(lab.through ? "--through: needs --site, the reading over the site"
                                   : "--site: needs --through, the reading with the cables joined");
    if (lab.through && lab.measured) throw UsageError("--through: the readings are in --measured; drop one of them");
    // Tables, a coupling correction and a reference act on measured data, so the loop below
    // refuses each of them when this is false.
    const bool readings = lab.measured || lab.through || lab.positions;
    for (const auto& [given, option] : {std::pair{lab.tx_af.has_value(), "--tx-af"}, std::pair{lab.rx_af.has_value(), "--rx-af"},
                                        std::pair{!t.coupling.empty(), "--coupling"},
                                        std::pair{lab.reference.has_value(), "--reference"}})
      if (given && !readings)
        throw UsageError(std::string(option) + ": only with measured data (--measured, --through and --site, or --positions)");
    // One antenna's table alone would leave the other to the model without
    // a word: the other is given too, as a table or as "dipole".
    if (lab.tx_af.has_value() != lab.rx_af.has_value())
      throw UsageError(lab.tx_af ? "--tx-af: needs --rx-af too, the receive antenna's table (or 'dipole', the tuned dipole's "
                                   "factor)"
                                 : "--rx-af: needs --tx-af too, the transmit antenna's table (or 'dipole', the tuned "
                                   "dipole's factor)");
    // Must come after the check that both antennas are given, since "dipole" counts as given
    // there. Once reset, an empty table means the tuned dipole's factor; "dipole" for both is the
    // same as leaving both options out.
    for (std::optional<std::string>* table : {&lab.tx_af, &lab.rx_af})
      if (*table && same_name(**table, "dipole")) table->reset();
    if (!t.coupling.empty()) {
      if (same_name(t.coupling, "model") || same_name(t.coupling, "nec")) {
        lab.coupling_model = true;
      } else {
        // Any other text is taken as the path of a correction table, so a misspelt word is
        // reported as a file when the table is read.
        lab.coupling = t.coupling;
      }
    }
    parse_common(t, s.common);
    // After parse_common, so that the moment method replaces the default model; an explicit
    // closed-form is refused instead of being overridden.
    if (same_name(t.coupling, "nec")) {
      if (same_name(t.model, "closed-form"))
        throw UsageError("--coupling: nec is the moment method's correction; drop --model closed-form");
      s.common.model = Model::Nec;
      require_engine("--coupling");
    }
    if (t.tx_antenna.empty() != t.rx_antenna.empty())
      throw UsageError(t.tx_antenna.empty() ? "--rx-antenna: needs --tx-antenna too (the same file for a pair of one kind)"
                                            : "--tx-antenna: needs --rx-antenna too (the same file for a pair of one kind)");
    if (!t.tx_antenna.empty()) {
      s.tx_antenna = wire_model(t, t.tx_antenna, "--tx-antenna", s.common, inv);
      // The same text for both options shares one model and reads the file once. The texts are
      // compared, not the files, so two spellings of one path are read separately.
      s.rx_antenna = t.rx_antenna == t.tx_antenna ? s.tx_antenna
                                                  : wire_model(t, t.rx_antenna, "--rx-antenna", s.common, inv);
    }
    // The options that chose the moment method above have already asked for the engine under their
    // own names, so a missing engine is blamed on --model only when --model chose it.
    if (s.common.model == Model::Nec) require_engine("--model");
    s.vertical = !t.polarization.empty() && vertical_of(t.polarization);
    if (!lab.positions) {
      s.distance = positive(t.distance, "--distance", "metres");
      s.source_height = positive(t.source_height, "--source-height", "metres");
    }
    if (!t.receive_heights.empty()) s.heights = parse_heights(t.receive_heights, "--receive-heights");
    // With a positions file and no --polarization the groups may be vertical, which is not known
    // yet, so the clearance is let through. With --polarization horizontal it is refused even
    // then.
    if (!t.clearance.empty() && !s.vertical && !(lab.positions && t.polarization.empty()))
      throw UsageError("--clearance: only for vertical polarization (a horizontal scan keeps the heights given)");
    if (!t.clearance.empty()) {
      const double c = parse_number(t.clearance, "--clearance", "a number of metres not below 0");
      if (!(c >= 0)) throw UsageError("--clearance: expected a number of metres not below 0, got " + sweep::quoted(t.clearance));
      s.clearance = static_cast<float>(c);
    }
    if (!t.tolerance.empty()) s.tolerance = positive(t.tolerance, "--tolerance", "dB");
    s.measured = readings;
    // Called after parse_common, whose impedance the network files are to be compared with.
    network_options(t, s.common.impedance, {&lab});
  } else if (inv.kind == RunSetup::Kind::Calibrate) {
    read_calibrate(t, inv);
  } else {
    AfSetup& s = inv.af;
    parse_common(t, s.common);
    // A height is what places the antenna over ground: the polarization and ground options below
    // are refused while it is empty, so it must be read first.
    if (!t.height.empty()) s.height = positive(t.height, "--height", "metres");
    if (!t.polarization.empty()) {
      s.vertical = vertical_of(t.polarization);
      if (!s.height) throw UsageError("--polarization: only over ground (with --height)");
    }
    if (!t.ground.empty()) {
      if (!s.height) throw UsageError("--ground: only over ground (with --height)");
      if (!same_name(t.ground, "perfect")) {
        // Splits at the first comma: "5,13" is a conductivity of 5 mS/m and a relative
        // permittivity of 13.
        const std::size_t comma = t.ground.find(',');
        if (comma == std::string::npos)
          throw UsageError("--ground: expected 'perfect' or SIGMA,EPSR, got " + sweep::quoted(t.ground));
        const double sigma = parse_number(t.ground.substr(0, comma), "--ground", "a conductivity in mS/m");
        const double eps = parse_number(t.ground.substr(comma + 1), "--ground", "a relative permittivity");
        // A conductivity of 0 is the antenna routine's free space, not a ground.
        if (!(static_cast<float>(sigma) > 0) || !std::isfinite(static_cast<float>(sigma)) || !(eps >= 1) ||
            !std::isfinite(static_cast<float>(eps)))
          throw UsageError("--ground: expected a conductivity above 0 and a relative permittivity of 1 or more, got " +
                           sweep::quoted(t.ground));
        // Cleared once both numbers have passed; "perfect" and a missing --ground leave the
        // setup's default.
        s.perfect = false;
        s.sigma = static_cast<float>(sigma);
        s.eps_r = static_cast<float>(eps);
      }
    }
    s.monopole = t.monopole;
    if (!t.antenna.empty()) {
      // Tested before the file is read, so the clash is reported even if the model file is faulty.
      if (s.monopole) throw UsageError("--monopole: the wire model of --antenna is the antenna; drop one of them");
      s.antenna = wire_model(t, t.antenna, "--antenna", s.common, inv);
    }
    if (!t.balun.empty()) {
      if (!s.antenna) throw UsageError("--balun: only with --antenna (the tuned dipole has its 1:1 balun)");
      const double n = parse_number(t.balun, "--balun", "a positive impedance ratio");
      // The ratio is judged as the float that is stored, so one that becomes 0 or infinite in
      // float is refused although it was positive as a double.
      if (!(static_cast<float>(n) > 0) || !std::isfinite(static_cast<float>(n)))
        throw UsageError("--balun: expected a positive impedance ratio, got " + sweep::quoted(t.balun));
      s.balun = static_cast<float>(n);
    }
    if (s.monopole && s.height) throw UsageError("--monopole: a monopole stands on its ground plane; drop --height");
    // A wire model also sets Nec, but together with --monopole it was refused above, so --model
    // nec is what leads here.
    if (s.monopole && s.common.model == Model::Nec)
      throw UsageError("--monopole: the moment-method model takes dipoles only; drop --model nec");
    if (s.common.model == Model::Nec) require_engine("--model");
  }
}

}  // namespace sweep
