#include "cli.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

#include "csv.h"
#include "plot.h"

namespace sweep {
namespace {

struct Texts {
  std::string frequencies, radius, half_length, fixed_below, impedance, jobs;
  std::string polarization, distance, source_height, receive_heights, clearance, tolerance;
  std::string height, ground;
  std::string coupling;
  std::string pairs[3], correction, uncertainty, check, check_pair, af_out;
};

void common_options(CLI::App& app, Texts& t, Invocation& inv, bool& frequencies_given) {
  app.add_option("--frequencies", t.frequencies,
                 "MHz: FROM:TO:STEP, a list 30,50,100, or 'table' (the 24 frequencies of the NSA tables, "
                 "30 to 1000 MHz)")
      ->type_name("LIST")
      ->each([&](const std::string&) { frequencies_given = true; });
  app.add_option("--radius", t.radius, "element radius at feed and tip, m (default 0.005)")->type_name("M");
  app.add_option("--half-length", t.half_length, "a fixed half-length for every frequency, m (default: tuned)")
      ->type_name("M");
  app.add_option("--fixed-below", t.fixed_below,
                 "below this frequency use the half-length tuned at it, MHz (default 80)")
      ->type_name("MHZ");
  app.add_option("--impedance", t.impedance, "generator, receiver and line impedance, ohm (default 50)")
      ->type_name("OHM");
  app.add_option("--csv", inv.csv, "write the table to FILE ('-': standard output, the default)")->type_name("FILE");
  app.add_option("--plot", inv.plot, "draw a plot into FILE (.png or .svg)")->type_name("FILE");
  app.add_option("--jobs", t.jobs, "worker threads (default: all cores)")->type_name("N");
  app.add_flag("--quiet", inv.quiet, "no progress line");
}

float positive(const std::string& text, const char* option, const char* unit) {
  return static_cast<float>(parse_positive(text, option, unit));
}

void parse_common(const Texts& t, Common& c) {
  c.frequencies = FrequencyList::parse(t.frequencies.empty() ? "table" : t.frequencies);
  if (!t.radius.empty()) c.radius = positive(t.radius, "--radius", "metres");
  if (!t.half_length.empty()) {
    const double h = parse_positive(t.half_length, "--half-length", "metres");
    c.half_length = metres_value(h);
    if (!(*c.half_length > 0))
      throw UsageError("--half-length: expected at least 0.0001 m, got " + sweep::quoted(t.half_length));
    if (!(c.radius < *c.half_length))
      throw UsageError("--radius: the radius must be below the half-length (" + metres_text(*c.half_length) + " m)");
  }
  if (!t.fixed_below.empty()) c.fixed_below = positive(t.fixed_below, "--fixed-below", "MHz");
  if (!t.impedance.empty()) c.impedance = positive(t.impedance, "--impedance", "ohms");
}

bool vertical_of(const std::string& text) {
  if (same_name(text, "horizontal") || same_name(text, "h")) return false;
  if (same_name(text, "vertical") || same_name(text, "v")) return true;
  throw UsageError("--polarization: expected horizontal, vertical, h or v, got " + sweep::quoted(text));
}

unsigned jobs_of(const std::string& text) {
  if (text.empty()) {
    const unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? n : 1;
  }
  const double n = parse_positive(text, "--jobs", "threads");
  if (n != std::floor(n) || n > 1024)
    throw UsageError("--jobs: expected a whole number of threads from 1 to 1024, got " + sweep::quoted(text));
  return static_cast<unsigned>(n);
}


// Options whose value names a file.
bool names_a_file(std::string_view option) {
  for (const char* o : {"--csv", "--plot", "--measured", "--positions", "--through", "--site", "--tx-af", "--rx-af",
                        "--coupling", "--reference", "--pair12", "--pair13", "--pair23", "--correction", "--check",
                        "--af-out"})
    if (option == o) return true;
  return false;
}

// Edits (insertions, deletions, substitutions, swaps of neighbours) that
// turn `a` into `b`.
std::size_t edit_distance(std::string_view a, std::string_view b) {
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[a.size()][b.size()];
}

struct Known {
  std::string name;  // "--distance"
  bool takes_value;
};

std::vector<Known> known_options(const CLI::App& app) {
  std::vector<Known> out;
  for (const CLI::Option* o : app.get_options()) {
    for (const std::string& n : o->get_lnames()) out.push_back({"--" + n, o->get_expected_min() > 0});
  }
  return out;
}

// The command line of a subcommand checked before the library parses it, so
// that every mistake gets a message of this program's: an unknown option
// (with the nearest known one), a value that is an option, an option given
// twice, a value for a flag, a stray argument.
void check_arguments(int argc, const char* const* argv, const CLI::App& sub, const std::vector<const CLI::App*>& others) {
  const std::vector<Known> known = known_options(sub);
  const std::string help = " (see sweepcalc " + sub.get_name() + " --help)";
  std::vector<std::string> seen;
  for (int i = 2; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "-h" || arg == "--version") continue;
    if (arg.size() < 3 || arg.substr(0, 2) != "--")
      throw UsageError("unexpected argument " + quoted(arg) + help);
    const std::size_t equals = arg.find('=');
    const std::string name(arg.substr(0, equals));
    const auto it = std::find_if(known.begin(), known.end(), [&](const Known& k) { return k.name == name; });
    if (it == known.end()) {
      std::string what = "unknown option " + escaped(name);
      for (const CLI::App* other : others) {
        const std::vector<Known> elsewhere = known_options(*other);
        if (std::any_of(elsewhere.begin(), elsewhere.end(), [&](const Known& k) { return k.name == name; }))
          throw UsageError(what + " (an option of sweepcalc " + other->get_name() + ", not of " + sub.get_name() + ")");
      }
      const Known* nearest = nullptr;
      std::size_t best = 0;
      for (const Known& k : known) {
        const std::size_t d = edit_distance(name, k.name);
        if (!nearest || d < best) nearest = &k, best = d;
      }
      if (nearest && best <= std::max<std::size_t>(2, (name.size() - 2) / 4))
        throw UsageError(what + "; did you mean " + nearest->name + "?");
      throw UsageError(what + help);
    }
    if (name == "--help" || name == "--version") continue;
    if (!it->takes_value) {
      if (equals != std::string_view::npos) throw UsageError(name + ": takes no value, got " + quoted(arg.substr(equals + 1)));
      continue;
    }
    if (std::find(seen.begin(), seen.end(), name) != seen.end()) throw UsageError(name + ": given more than once");
    seen.push_back(name);
    std::string_view value;
    if (equals != std::string_view::npos) {
      value = arg.substr(equals + 1);
    } else {
      if (i + 1 >= argc) throw UsageError(name + ": expected a value");
      value = argv[++i];
    }
    if (value.substr(0, 2) == "--") {
      if (names_a_file(name))
        throw UsageError(name + ": expected a file name, got the option " + quoted(value) + " (./" + escaped(value) +
                         " names a file of that name)");
      throw UsageError(name + ": expected a value, got the option " + quoted(value));
    }
  }
}

void require(const std::string& text, const char* option, const std::string& sub) {
  if (text.empty()) throw UsageError(std::string(option) + " is required (see sweepcalc " + sub + " --help)");
}

bool ends_with_network_file(std::string_view name) {
  if (name.size() < 4) return false;
  const std::string_view end = name.substr(name.size() - 4);
  return same_name(end, ".s1p") || same_name(end, ".s2p");
}

// One reading form as a pair's option names it: a CSV file (a site
// attenuation or the two readings), or THROUGH,SITE, two network-analyser
// files split at the comma after the first one's .s1p or .s2p, so that a
// comma elsewhere in a path stays part of it.
LabFiles reading_files(std::string_view option, const std::string& value) {
  LabFiles files;
  for (std::size_t comma = value.find(','); comma != std::string::npos; comma = value.find(',', comma + 1)) {
    if (ends_with_network_file(std::string_view(value).substr(0, comma))) {
      files.through = value.substr(0, comma);
      files.site = value.substr(comma + 1);
      if (files.site->empty())
        throw UsageError(std::string(option) + ": expected THROUGH,SITE, two network-analyser files, got " + sweep::quoted(value));
      return files;
    }
  }
  if (ends_with_network_file(value))
    throw UsageError(std::string(option) + ": expected THROUGH,SITE, the through and the site network-analyser files "
                     "separated by a comma, got " + sweep::quoted(value));
  files.measured = value;
  return files;
}

void parse_calibrate(const Texts& t, Invocation& inv) {
  using Correction = CalibrateSetup::Correction;
  CalibrationRun& run = inv.calibrate;
  CalibrateSetup& s = run.setup;
  NsaSetup& g = s.geometry;
  for (std::size_t k = 0; k < 3; ++k) {
    const std::string option = std::string("--pair") + kPairs[k];
    require(t.pairs[k], option.c_str(), "calibrate");
    run.files.pairs[k] = reading_files(option, t.pairs[k]);
  }
  if (!t.correction.empty() && !same_name(t.correction, "none")) {
    if (same_name(t.correction, "model")) {
      s.correction = Correction::Model;
    } else {
      std::vector<std::string> files{""};
      for (const char c : t.correction) {
        if (c == ',') files.emplace_back();
        else files.back() += c;
      }
      if (files.size() != 3 || std::any_of(files.begin(), files.end(), [](const std::string& f) { return f.empty(); }))
        throw UsageError("--correction: expected 'none', 'model' or three tables separated by commas, one per antenna, got " +
                         sweep::quoted(t.correction));
      s.correction = Correction::Tables;
      std::copy(files.begin(), files.end(), run.files.corrections.begin());
    }
  }
  // The dipoles' options shape only the model.
  if (s.correction != Correction::Model) {
    for (const auto& [text, option] : {std::pair{&t.radius, "--radius"}, std::pair{&t.half_length, "--half-length"},
                                       std::pair{&t.fixed_below, "--fixed-below"}, std::pair{&t.clearance, "--clearance"}})
      if (!text->empty())
        throw UsageError(std::string(option) + ": only with --correction model (it describes the model's dipoles)");
  }
  parse_common(t, g.common);
  g.vertical = !t.polarization.empty() && vertical_of(t.polarization);
  g.distance = t.distance.empty() ? 10.0f : positive(t.distance, "--distance", "metres");
  g.source_height = t.source_height.empty() ? 2.0f : positive(t.source_height, "--source-height", "metres");
  if (!t.receive_heights.empty()) g.heights = parse_heights(t.receive_heights, "--receive-heights");
  if (!t.clearance.empty()) {
    if (!g.vertical)
      throw UsageError("--clearance: only for vertical polarization (a horizontal scan keeps the heights given)");
    const double c = parse_number(t.clearance, "--clearance", "a number of metres not below 0");
    if (!(c >= 0)) throw UsageError("--clearance: expected a number of metres not below 0, got " + sweep::quoted(t.clearance));
    g.clearance = static_cast<float>(c);
  }
  if (!t.uncertainty.empty()) s.uncertainty = positive(t.uncertainty, "--uncertainty", "dB");
  if (t.check.empty() != t.check_pair.empty())
    throw UsageError(t.check.empty() ? "--check-pair: only with --check, the measurement of that pair"
                                     : "--check: needs --check-pair, the pair it measured (12, 13 or 23)");
  if (!t.check.empty()) {
    run.files.check = reading_files("--check", t.check);
    const auto* it = std::find(kPairs.begin(), kPairs.end(), t.check_pair);
    if (it == kPairs.end()) throw UsageError("--check-pair: expected 12, 13 or 23, got " + sweep::quoted(t.check_pair));
    s.check_pair = static_cast<std::size_t>(it - kPairs.begin());
  }
  if (!t.tolerance.empty()) {
    if (t.check.empty()) throw UsageError("--tolerance: only with --check (the tolerance of the check)");
    s.tolerance = positive(t.tolerance, "--tolerance", "dB");
  }
  if (!t.af_out.empty()) {
    if (t.af_out == "-") throw UsageError("--af-out: expected the prefix of three file names, got '-'");
    run.files.af_out = t.af_out;
  }
  run.frequencies_given = inv.frequencies_given;
  run.csv = inv.csv;
  run.plot = inv.plot;
  run.jobs = inv.jobs;
  run.quiet = inv.quiet;
}
}  // namespace

Invocation parse_command_line(int argc, const char* const* argv) {
  Invocation inv;
  Texts t;
  bool frequencies_given = false;
  CLI::App app{"Site validation (normalized site attenuation) and antenna-factor tables of thin-wire dipoles "
               "over frequency, as CSV and plots.",
               "sweepcalc"};
  app.set_version_flag("--version", std::string("sweepcalc ") + SWEEPCALC_VERSION);
  app.footer("Exit status: 0 success, 1 (nsa, calibrate) a frequency failed the tolerance, 2 bad usage or input, "
             "3 output that could not be written, 130 interrupted (129 hung up, 143 terminated).");

  CLI::App* nsa = app.add_subcommand(
      "nsa", "normalized site attenuation of two tuned dipoles over a perfect ground against the classical NSA");
  common_options(*nsa, t, inv, frequencies_given);
  nsa->add_option("--polarization", t.polarization, "horizontal or vertical (h, v)")->type_name("POL");
  nsa->add_option("--distance", t.distance, "horizontal distance between the antennas, m")->type_name("M");
  nsa->add_option("--source-height", t.source_height, "feed-point height of the source, m")->type_name("M");
  nsa->add_option("--receive-heights", t.receive_heights, "receive scan FROM:TO:STEP, m (default 1:4:0.01)")
      ->type_name("SCAN");
  nsa->add_option("--clearance", t.clearance,
                  "vertical: the lowest tip of either antenna stays this far above the ground, m (default 0.25)")
      ->type_name("M");
  LabFiles& lab = inv.lab;
  nsa->add_option("--measured", lab.measured,
                  "CSV of a measured NSA (nsa_dB), site attenuation (site_attenuation_dB), or readings "
                  "(v_direct_dBuV and v_site_dBuV, or in dBm)")
      ->type_name("FILE");
  nsa->add_option("--through", lab.through, "network-analyser file (.s1p/.s2p) with the cables joined: the direct reading")
      ->type_name("FILE");
  nsa->add_option("--site", lab.site, "network-analyser file of the site (largest reading over the scan)")->type_name("FILE");
  nsa->add_option("--positions", lab.positions,
                  "CSV of several positions: position, distance_m, source_height_m, frequency_MHz and a reading form")
      ->type_name("FILE");
  nsa->add_option("--tx-af", lab.tx_af, "antenna-factor table of the transmit antenna (default: the tuned dipole's)")
      ->type_name("FILE");
  nsa->add_option("--rx-af", lab.rx_af, "antenna-factor table of the receive antenna (default: the tuned dipole's)")
      ->type_name("FILE");
  nsa->add_option("--coupling", t.coupling, "coupling correction: a table (frequency_MHz, correction_dB) or 'model' (default none)")
      ->type_name("FILE");
  nsa->add_option("--reference", lab.reference,
                  "site attenuation of the same pair on a reference site: judged on measured minus reference")
      ->type_name("FILE");
  nsa->add_option("--tolerance", t.tolerance, "acceptance band around the classical NSA, dB (default 4)")
      ->type_name("DB");
  nsa->footer("Exit status: 0 success, 1 a frequency failed the tolerance, 2 bad usage or input, "
              "3 output that could not be written, 130 interrupted (129 hung up, 143 terminated).");

  CLI::App* af = app.add_subcommand("af", "antenna factor, input impedance and match of a tuned dipole or monopole");
  common_options(*af, t, inv, frequencies_given);
  af->add_option("--height", t.height, "feed-point height over the ground, m (default: free space)")->type_name("M");
  af->add_option("--polarization", t.polarization, "horizontal or vertical (h, v), over ground (default horizontal)")
      ->type_name("POL");
  af->add_option("--ground", t.ground, "'perfect' or SIGMA,EPSR (mS/m, relative permittivity); default perfect")
      ->type_name("GROUND");
  af->add_flag("--monopole", inv.af.monopole, "a monopole (half of a dipole) instead of a dipole");
  af->footer("Exit status: 0 success, 2 bad usage or input, 3 output that could not be written, "
             "130 interrupted (129 hung up, 143 terminated).");

  CLI::App* cal = app.add_subcommand(
      "calibrate", "antenna factors of three antennas from the site attenuations of their three pairs");
  common_options(*cal, t, inv, frequencies_given);
  for (std::size_t k = 0; k < 3; ++k)
    cal->add_option(std::string("--pair") + kPairs[k], t.pairs[k],
                    std::string("the site attenuation of antennas ") + kPairs[k][0] + " and " + kPairs[k][1] +
                        ": a CSV (site_attenuation_dB, or v_direct_dBuV and v_site_dBuV), or THROUGH,SITE "
                        "network-analyser files")
        ->type_name("READING");
  cal->add_option("--polarization", t.polarization, "horizontal or vertical (h, v; default horizontal)")->type_name("POL");
  cal->add_option("--distance", t.distance, "horizontal distance between the antennas, m (default 10)")->type_name("M");
  cal->add_option("--source-height", t.source_height, "feed-point height of the transmit antenna, m (default 2)")
      ->type_name("M");
  cal->add_option("--receive-heights", t.receive_heights, "receive scan FROM:TO:STEP, m (default 1:4:0.01)")
      ->type_name("SCAN");
  cal->add_option("--clearance", t.clearance,
                  "vertical, with --correction model: the lowest tip of either dipole stays this far above the "
                  "ground, m (default 0.25)")
      ->type_name("M");
  cal->add_option("--correction", t.correction,
                  "to free space: 'none' (the default), 'model' (tuned dipoles), or three tables "
                  "(frequency_MHz, correction_dB) separated by commas, one per antenna")
      ->type_name("FILES");
  cal->add_option("--uncertainty", t.uncertainty, "standard uncertainty of one pair's reading, dB")->type_name("DB");
  cal->add_option("--check", t.check, "a fourth measurement of one pair, in any form of --pair12")->type_name("READING");
  cal->add_option("--check-pair", t.check_pair, "the pair --check measured: 12, 13 or 23")->type_name("IJ");
  cal->add_option("--tolerance", t.tolerance, "of the check: measured minus predicted, dB (default 1)")->type_name("DB");
  cal->add_option("--af-out", t.af_out, "also write each antenna's table to PREFIX1.csv, PREFIX2.csv, PREFIX3.csv")
      ->type_name("PREFIX");
  cal->footer("Exit status: 0 success, 1 a frequency failed the tolerance of --check, 2 bad usage or input, "
              "3 output that could not be written, 130 interrupted (129 hung up, 143 terminated).");

  const std::string first = argc > 1 ? argv[1] : "";
  if (first == "--help" || first == "-h") {
    inv.text = app.help();
    return inv;
  }
  if (first == "--version") {
    inv.text = std::string("sweepcalc ") + SWEEPCALC_VERSION + "\n";
    return inv;
  }
  if (first.empty()) throw UsageError("a subcommand is required: nsa, af or calibrate (see sweepcalc --help)");
  if (first != "nsa" && first != "af" && first != "calibrate") {
    if (first[0] == '-')
      throw UsageError("expected the subcommand nsa, af or calibrate before the option " + sweep::quoted(first) +
                       " (see sweepcalc --help)");
    throw UsageError("unknown subcommand " + sweep::quoted(first) + ": expected nsa, af or calibrate (see sweepcalc --help)");
  }
  CLI::App* sub = first == "nsa" ? nsa : first == "af" ? af : cal;
  std::vector<const CLI::App*> others;
  for (const CLI::App* a : {nsa, af, cal})
    if (a != sub) others.push_back(a);
  check_arguments(argc, argv, *sub, others);
  for (int i = 2; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--version" && std::string_view(argv[i - 1]).substr(0, 2) != "--") {
      inv.text = std::string("sweepcalc ") + SWEEPCALC_VERSION + "\n";
      return inv;
    }
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    inv.text = sub->help("sweepcalc");
    return inv;
  } catch (const CLI::ParseError&) {
    // Every mistake the checks above let through is one they should name.
    throw UsageError("cannot read the command line (see sweepcalc " + first + " --help)");
  }

  inv.frequencies_given = frequencies_given;
  inv.kind = nsa->parsed() ? Invocation::Kind::Nsa : af->parsed() ? Invocation::Kind::Af : Invocation::Kind::Calibrate;
  inv.jobs = jobs_of(t.jobs);
  if (inv.plot && !plot_format(*inv.plot))
    throw UsageError("--plot: expected a file name ending in .png or .svg, got " + sweep::quoted(*inv.plot));
  if (inv.csv.empty()) throw UsageError("--csv: expected a file name or '-'");
  if (inv.plot && *inv.plot == "-") throw UsageError("--plot: expected a file name, got '-'");
  if (inv.plot && *inv.plot == inv.csv) throw UsageError("--plot: the same file as --csv");

  if (inv.kind == Invocation::Kind::Nsa) {
    NsaSetup& s = inv.nsa;
    require(t.polarization, "--polarization", "nsa");
    if (lab.positions) {
      // Each position has its own distance and source height.
      for (const auto& [text, option] : {std::pair{&t.distance, "--distance"}, std::pair{&t.source_height, "--source-height"}})
        if (!text->empty())
          throw UsageError(std::string(option) + ": the positions file gives each position's; drop " + option);
      if (lab.measured || lab.through || lab.site)
        throw UsageError(std::string("--positions: the readings are in the positions file; drop ") +
                         (lab.measured ? "--measured" : lab.through ? "--through" : "--site"));
    } else {
      require(t.distance, "--distance", "nsa");
      require(t.source_height, "--source-height", "nsa");
    }
    if (lab.through.has_value() != lab.site.has_value())
      throw UsageError(lab.through ? "--through: needs --site, the reading over the site"
                                   : "--site: needs --through, the reading with the cables joined");
    if (lab.through && lab.measured) throw UsageError("--through: the readings are in --measured; drop one of them");
    const bool readings = lab.measured || lab.through || lab.positions;
    for (const auto& [given, option] : {std::pair{lab.tx_af.has_value(), "--tx-af"}, std::pair{lab.rx_af.has_value(), "--rx-af"},
                                        std::pair{!t.coupling.empty(), "--coupling"},
                                        std::pair{lab.reference.has_value(), "--reference"}})
      if (given && !readings)
        throw UsageError(std::string(option) + ": only with measured data (--measured, --through and --site, or --positions)");
    if (!t.coupling.empty()) {
      if (same_name(t.coupling, "model")) {
        lab.coupling_model = true;
      } else {
        lab.coupling = t.coupling;
      }
    }
    parse_common(t, s.common);
    s.vertical = vertical_of(t.polarization);
    if (!lab.positions) {
      s.distance = positive(t.distance, "--distance", "metres");
      s.source_height = positive(t.source_height, "--source-height", "metres");
    }
    if (!t.receive_heights.empty()) s.heights = parse_heights(t.receive_heights, "--receive-heights");
    if (!t.clearance.empty() && !s.vertical)
      throw UsageError("--clearance: only for vertical polarization (a horizontal scan keeps the heights given)");
    if (!t.clearance.empty()) {
      const double c = parse_number(t.clearance, "--clearance", "a number of metres not below 0");
      if (!(c >= 0)) throw UsageError("--clearance: expected a number of metres not below 0, got " + sweep::quoted(t.clearance));
      s.clearance = static_cast<float>(c);
    }
    if (!t.tolerance.empty()) s.tolerance = positive(t.tolerance, "--tolerance", "dB");
    s.measured = readings;
  } else if (inv.kind == Invocation::Kind::Calibrate) {
    parse_calibrate(t, inv);
  } else {
    AfSetup& s = inv.af;
    parse_common(t, s.common);
    if (!t.height.empty()) s.height = positive(t.height, "--height", "metres");
    if (!t.polarization.empty()) {
      s.vertical = vertical_of(t.polarization);
      if (!s.height) throw UsageError("--polarization: only over ground (with --height)");
    }
    if (!t.ground.empty()) {
      if (!s.height) throw UsageError("--ground: only over ground (with --height)");
      if (!same_name(t.ground, "perfect")) {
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
        s.perfect = false;
        s.sigma = static_cast<float>(sigma);
        s.eps_r = static_cast<float>(eps);
      }
    }
    if (s.monopole && s.height) throw UsageError("--monopole: a monopole stands on its ground plane; drop --height");
  }
  return inv;
}

}  // namespace sweep
