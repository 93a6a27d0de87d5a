/*
 * Turns the argument vector into an Invocation, or throws UsageError with a message that names the
 * mistake. The options of all three subcommands are declared first and bound to shared text
 * fields. The arguments then go through a check of their own before CLI11 parses them, so the
 * library's error texts do not reach the user. After the parse, the output names and metadata are
 * checked, read_options turns the texts into the setup, and a calibration gets its own copy of the
 * run settings. A request for help or the version returns early with only the text filled in.
 */
#include "cli.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

#include "csv.h"
#include "lab_report.h"
#include "plot.h"

namespace sweep {
namespace {

// Called once for each subcommand with the same t and inv, so the shared options land in the same
// fields whichever subcommand is used. Numbers stay as text here and are converted later by
// read_options.
void common_options(CLI::App& app, OptionTexts& t, Invocation& inv, bool& frequencies_given) {
  // The each() callback runs during the parse, after this function has returned. It sets the
  // caller's bool, which must therefore outlive the parse, and it records that the option was
  // given whatever its value.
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
  app.add_option("--report", inv.report,
                 "write a report of the run to FILE.pdf: outcome, method, inputs and their SHA-256, plots, every row")
      ->type_name("FILE");
  // expected(1) makes each --meta take a single value; a vector option would otherwise go on
  // taking the arguments after it. TakeAll then gathers the values of repeated options in
  // inv.meta.
  app.add_option("--meta", inv.meta, "a line of the report's metadata, e.g. lab=..., operator=... (repeatable)")
      ->type_name("KEY=VALUE")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  app.add_option("--jobs", t.jobs, "worker threads (default: all cores)")->type_name("N");
  app.add_flag("--quiet", inv.quiet, "no progress line");
}


// Options whose value names a file.
bool names_a_file(std::string_view option) {
  // The answer only picks the wording of a message in check_arguments. A value that starts with
  // two dashes is refused for an option outside this list too, but without the hint about writing
  // ./ before the name. Some options here, such as --coupling, also accept fixed words.
  for (const char* o : {"--csv", "--plot", "--measured", "--positions", "--through", "--site", "--tx-af", "--rx-af",
                        "--coupling", "--reference", "--pair12", "--pair13", "--pair23", "--correction", "--check",
                        "--af-out", "--report", "--antenna", "--tx-antenna", "--rx-antenna", "--antennas"})
    if (option == o) return true;
  return false;
}

// Edits (insertions, deletions, substitutions, swaps of neighbours) that
// turn `a` into `b`.
std::size_t edit_distance(std::string_view a, std::string_view b) {
  // d[i][j] is the least number of edits that turns the first i characters of a into the first j
  // of b, so the last cell is the answer. The extra row and column stand for the empty prefix.
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  // Turning i characters into nothing takes i deletions, and building j characters from nothing
  // takes j insertions.
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      // The three candidates are a deletion, an insertion and a substitution, the last of which is
      // free when the characters are equal.
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      // Two neighbours in swapped order cost one edit instead of two substitutions: "--jbos" is at
      // distance 1 from "--jobs". The tests on i and j keep the indices from going below zero.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[a.size()][b.size()];
}

// One long option as check_arguments compares it, with its leading dashes.
struct Known {
  std::string name;  // "--distance"
  bool takes_value;
};

// Built from the options registered with the library, so a newly added option is known to the
// check without a second list. An option with several long names gives one entry for each, and
// short names are not included. A flag expects no values, which makes takes_value false.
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
  // argv[0] is the program and argv[1] the subcommand, which the caller has already recognised.
  for (int i = 2; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // These two are left for the caller and the library to answer.
    if (arg == "-h" || arg == "--version") continue;
    // Refuses bare words, other options with a single dash, and "--" by itself, which has only two
    // characters. Values of options do not come here, because the end of the loop steps over them.
    if (arg.size() < 3 || arg.substr(0, 2) != "--")
      throw UsageError("unexpected argument " + quoted(arg) + help);
    // Without an equals sign, find gives npos and substr returns the whole argument. With one,
    // "--csv=out.csv" gives the name "--csv" and later the value "out.csv".
    const std::size_t equals = arg.find('=');
    const std::string name(arg.substr(0, equals));
    const auto it = std::find_if(known.begin(), known.end(), [&](const Known& k) { return k.name == name; });
    if (it == known.end()) {
      std::string what = "unknown option " + escaped(name);
      // An exact match in another subcommand comes before a guess at the spelling: --ground after
      // nsa is reported as an option of af, not as a misspelling of some nsa option.
      for (const CLI::App* other : others) {
        const std::vector<Known> elsewhere = known_options(*other);
        if (std::any_of(elsewhere.begin(), elsewhere.end(), [&](const Known& k) { return k.name == name; }))
          throw UsageError(what + " (an option of sweepcalc " + other->get_name() + ", not of " + sub.get_name() + ")");
      }
      const Known* nearest = nullptr;
      std::size_t best = 0;
      for (const Known& k : known) {
        const std::size_t d = edit_distance(name, k.name);
        // The strict comparison keeps the option registered first when several are equally near.
        // nearest points into known, which must not change while it is in use.
        if (!nearest || d < best) nearest = &k, best = d;
      }
      // A suggestion needs at most 2 edits, or a quarter of the letters after the dashes for long
      // names: 12 letters allow 3. The subtraction cannot wrap, since the name still has its two
      // leading dashes.
      if (nearest && best <= std::max<std::size_t>(2, (name.size() - 2) / 4))
        throw UsageError(what + "; did you mean " + nearest->name + "?");
      throw UsageError(what + help);
    }
    if (name == "--help" || name == "--version") continue;
    // Flags leave the loop body here, before the test for duplicates, so a flag may be repeated.
    if (!it->takes_value) {
      if (equals != std::string_view::npos) throw UsageError(name + ": takes no value, got " + quoted(arg.substr(equals + 1)));
      continue;
    }
    // --meta is the one option with a value that may be repeated, a line of metadata each time.
    if (name != "--meta" && std::find(seen.begin(), seen.end(), name) != seen.end())
      throw UsageError(name + ": given more than once");
    seen.push_back(name);
    std::string_view value;
    if (equals != std::string_view::npos) {
      value = arg.substr(equals + 1);
    } else {
      if (i + 1 >= argc) throw UsageError(name + ": expected a value");
      // Advancing i consumes the value, so the next turn of the loop starts at the argument after
      // it.
      value = argv[++i];
    }
    // A leading double dash most likely means that the value was forgotten and the next option was
    // taken for it. A single dash passes, so "-" for standard output and negative numbers get
    // through. The test also applies to a value written after an equals sign.
    if (value.substr(0, 2) == "--") {
      if (names_a_file(name))
        throw UsageError(name + ": expected a file name, got the option " + quoted(value) + " (./" + escaped(value) +
                         " names a file of that name)");
      throw UsageError(name + ": expected a value, got the option " + quoted(value));
    }
  }
}

}  // namespace

// The options keep references to inv, t and frequencies_given, so these are declared before the
// app and have to stay in place until the parse is over.
Invocation parse_command_line(int argc, const char* const* argv) {
  Invocation inv;
  OptionTexts t;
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
  nsa->add_option("--model", t.model, "closed-form (the default) or nec (the moment method, run by nec2c)")
      ->type_name("MODEL");
  nsa->add_option("--polarization", t.polarization, "horizontal or vertical (h, v)")->type_name("POL");
  nsa->add_option("--distance", t.distance, "horizontal distance between the antennas, m")->type_name("M");
  nsa->add_option("--source-height", t.source_height, "feed-point height of the source, m")->type_name("M");
  nsa->add_option("--receive-heights", t.receive_heights, "receive scan FROM:TO:STEP, m (default 1:4:0.01)")
      ->type_name("SCAN");
  nsa->add_option("--clearance", t.clearance,
                  "vertical: the lowest tip of either antenna stays this far above the ground, m (default 0.25)")
      ->type_name("M");
  // The options that name laboratory files store into this part of t directly, while those that
  // need interpreting, such as --coupling, stay among the other texts.
  LabFiles& lab = t.lab;
  nsa->add_option("--measured", lab.measured,
                  "CSV of a measured NSA (nsa_dB), site attenuation (site_attenuation_dB), or readings "
                  "(v_direct_dBuV and v_site_dBuV, or in dBm)")
      ->type_name("FILE");
  nsa->add_option("--through", lab.through, "network-analyser file (.s1p/.s2p) with the cables joined: the direct reading")
      ->type_name("FILE");
  nsa->add_option("--site", lab.site, "network-analyser file of the site (largest reading over the scan)")->type_name("FILE");
  nsa->add_option("--s-parameter", t.s_parameter,
                  "the parameter of --through and --site read as the reading, IJ for S_IJ (default 21; a one-port "
                  "file gives S11)")
      ->type_name("IJ");
  nsa->add_option("--positions", lab.positions,
                  "CSV of several positions (or the whole matrix): position, [polarization, distance_m, source_height_m,] "
                  "frequency_MHz and a reading form")
      ->type_name("FILE");
  nsa->add_option("--tx-af", lab.tx_af,
                  "antenna-factor table of the transmit antenna, or 'dipole' for the tuned dipole's factor (with "
                  "--rx-af; neither: both the tuned dipole's)")
      ->type_name("FILE");
  nsa->add_option("--rx-af", lab.rx_af,
                  "antenna-factor table of the receive antenna, or 'dipole' for the tuned dipole's factor (with --tx-af)")
      ->type_name("FILE");
  nsa->add_option("--coupling", t.coupling, "coupling correction: a table (frequency_MHz, correction_dB), 'model' (the run's model) or 'nec' (the moment method's; default none)")
      ->type_name("FILE");
  nsa->add_option("--reference", lab.reference,
                  "site attenuation of the same pair on a reference site: judged on measured minus reference")
      ->type_name("FILE");
  nsa->add_option("--tx-antenna", t.tx_antenna,
                  "a wire model file of the transmit antenna instead of the tuned dipole (with --rx-antenna; the "
                  "moment method, run by nec2c)")
      ->type_name("FILE");
  nsa->add_option("--rx-antenna", t.rx_antenna, "a wire model file of the receive antenna (with --tx-antenna)")
      ->type_name("FILE");
  nsa->add_option("--tolerance", t.tolerance, "acceptance band around the classical NSA, dB (default 4)")
      ->type_name("DB");
  nsa->footer("Exit status: 0 success, 1 a frequency failed the tolerance, 2 bad usage or input, "
              "3 output that could not be written, 130 interrupted (129 hung up, 143 terminated).");

  CLI::App* af = app.add_subcommand("af", "antenna factor, input impedance and match of a tuned dipole or monopole");
  common_options(*af, t, inv, frequencies_given);
  af->add_option("--model", t.model, "closed-form (the default) or nec (the moment method, run by nec2c)")
      ->type_name("MODEL");
  af->add_option("--height", t.height, "feed-point height over the ground, m (default: free space)")->type_name("M");
  af->add_option("--polarization", t.polarization, "horizontal or vertical (h, v), over ground (default horizontal)")
      ->type_name("POL");
  af->add_option("--ground", t.ground, "'perfect' or SIGMA,EPSR (mS/m, relative permittivity); default perfect")
      ->type_name("GROUND");
  af->add_flag("--monopole", t.monopole, "a monopole (half of a dipole) instead of a dipole");
  af->add_option("--antenna", t.antenna,
                 "a wire model file of the antenna instead of the tuned dipole (the moment method, run by nec2c)")
      ->type_name("FILE");
  af->add_option("--balun", t.balun, "with --antenna: an ideal balun of this impedance ratio, feed to receiver (4 for 4:1)")
      ->type_name("RATIO");
  af->footer("Exit status: 0 success, 2 bad usage or input, 3 output that could not be written, "
             "130 interrupted (129 hung up, 143 terminated).");

  CLI::App* cal = app.add_subcommand(
      "calibrate", "antenna factors of three antennas from the site attenuations of their three pairs");
  common_options(*cal, t, inv, frequencies_given);
  // The option names and the places in t.pairs come from the same index of kPairs, which keeps
  // each reading with its pair. An entry "12" gives the option --pair12 and the help text
  // "antennas 1 and 2".
  for (std::size_t k = 0; k < 3; ++k)
    cal->add_option(std::string("--pair") + kPairs[k], t.pairs[k],
                    std::string("the site attenuation of antennas ") + kPairs[k][0] + " and " + kPairs[k][1] +
                        ": a CSV (site_attenuation_dB, or v_direct_dBuV and v_site_dBuV), or THROUGH,SITE "
                        "network-analyser files")
        ->type_name("READING");
  cal->add_option("--s-parameter", t.s_parameter,
                  "the parameter of THROUGH,SITE files read as the reading, IJ for S_IJ (default 21; a one-port "
                  "file gives S11)")
      ->type_name("IJ");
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
                  "to free space: 'none' (the default), 'model' (tuned dipoles), 'nec' (the same by the moment "
                  "method, run by nec2c), or three tables "
                  "(frequency_MHz, correction_dB) separated by commas, one per antenna")
      ->type_name("FILES");
  cal->add_option("--antennas", t.antennas,
                  "with --correction nec: three wire model files separated by commas, one per antenna (the "
                  "pairs' corrections of these antennas)")
      ->type_name("FILES");
  cal->add_option("--uncertainty", t.uncertainty, "standard uncertainty of one pair's reading, dB")->type_name("DB");
  cal->add_option("--check", t.check, "a fourth measurement of one pair, in any form of --pair12")->type_name("READING");
  cal->add_option("--check-pair", t.check_pair, "the pair --check measured: 12, 13 or 23")->type_name("IJ");
  cal->add_option("--tolerance", t.tolerance, "of the check: measured minus predicted, dB (default 1)")->type_name("DB");
  cal->add_option("--af-out", t.af_out, "also write each antenna's table to PREFIX1.csv, PREFIX2.csv, PREFIX3.csv")
      ->type_name("PREFIX");
  cal->footer("Exit status: 0 success, 1 a frequency failed the tolerance of --check, 2 bad usage or input, "
              "3 output that could not be written, 130 interrupted (129 hung up, 143 terminated).");

  // A missing argument and an empty one both give an empty string and the same message below. That
  // test also guarantees that first[0] is a real character when it is examined.
  const std::string first = argc > 1 ? argv[1] : "";
  // Help and version of the whole program are answered before a subcommand is required.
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
  // first is one of the three names by now, so the last branch can only mean calibrate.
  CLI::App* sub = first == "nsa" ? nsa : first == "af" ? af : cal;
  // The subcommands not chosen, in which check_arguments looks up an option it does not know.
  std::vector<const CLI::App*> others;
  for (const CLI::App* a : {nsa, af, cal})
    if (a != sub) others.push_back(a);
  // This has to run before app.parse, whose own errors are replaced by one general message.
  check_arguments(argc, argv, *sub, others);
  for (int i = 2; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--version" && std::string_view(argv[i - 1]).substr(0, 2) != "--") {
      inv.text = std::string("sweepcalc ") + SWEEPCALC_VERSION + "\n";
      return inv;
    }
  }
  // CLI11 reports a help request by throwing, and CallForHelp derives from ParseError. Its handler
  // must stay first, or a request for help would end as a usage error.
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    // Only the chosen subcommand's help is given, with the program's name in front.
    inv.text = sub->help("sweepcalc");
    return inv;
  } catch (const CLI::ParseError&) {
    // Every mistake the checks above let through is one they should name.
    throw UsageError("cannot read the command line (see sweepcalc " + first + " --help)");
  }

  inv.frequencies_given = frequencies_given;
  // Exactly one subcommand name was accepted above, so calibrate remains when neither of the
  // others was parsed.
  inv.kind = nsa->parsed() ? Invocation::Kind::Nsa : af->parsed() ? Invocation::Kind::Af : Invocation::Kind::Calibrate;
  if (inv.plot && !plot_format(*inv.plot))
    throw UsageError("--plot: expected a file name ending in .png or .svg, got " + sweep::quoted(*inv.plot));
  if (inv.csv.empty()) throw UsageError("--csv: expected a file name or '-'");
  if (inv.plot && *inv.plot == "-") throw UsageError("--plot: expected a file name, got '-'");
  if (inv.report && !report_format(*inv.report))
    throw UsageError("--report: expected a file name ending in .pdf, got " + sweep::quoted(*inv.report));
  std::vector<std::pair<std::string, std::string>> meta;
  // Each --meta text is parsed before the test for --report, so a malformed line is reported even
  // when the report is missing too.
  for (const std::string& m : inv.meta) meta.push_back(parse_meta(m, "--meta"));
  if (!meta.empty() && !inv.report) throw UsageError("--meta: only with --report (a line of the report's metadata)");
  inv.command = command_text(argc, argv);
  inv.meta_pairs = meta;
  // Pairs each text with its option name, so that the report can say where a model file came from.
  // Options that were not given leave their text empty and are skipped.
  for (const auto& [text, option] : {std::pair{&t.tx_antenna, "--tx-antenna"}, std::pair{&t.rx_antenna, "--rx-antenna"},
                                     std::pair{&t.antenna, "--antenna"}})
    if (!text->empty()) inv.model_files.emplace_back(option, *text);

  // Fills the RunSetup base of inv from the texts. It comes after kind is set, because kind is in
  // that base, and before the copy below, which takes over the calibration setup, the files and
  // the number of jobs.
  read_options(t, inv.setup());
  // run_calibration receives only this struct, so everything it needs is copied from inv. These
  // are copies: a later change to inv.csv or inv.plot would not reach the run.
  if (inv.kind == Invocation::Kind::Calibrate) {
    CalibrationRun& run = inv.calibrate;
    run.setup = inv.calibration.setup;
    run.files = inv.calibration.files;
    run.frequencies_given = inv.frequencies_given;
    run.csv = inv.csv;
    run.plot = inv.plot;
    run.jobs = inv.jobs;
    run.quiet = inv.quiet;
    run.report = inv.report;
    run.meta = meta;
    run.command = inv.command;
  }
  return inv;
}

}  // namespace sweep
