#include "cli.h"

#include <CLI/CLI.hpp>
#include <cmath>
#include <thread>

#include "plot.h"

namespace sweep {
namespace {

struct Texts {
  std::string frequencies, radius, half_length, fixed_below, impedance, jobs;
  std::string polarization, distance, source_height, receive_heights, clearance, tolerance;
  std::string height, ground;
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
  if (text == "horizontal" || text == "h") return false;
  if (text == "vertical" || text == "v") return true;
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

}  // namespace

Invocation parse_command_line(int argc, const char* const* argv) {
  Invocation inv;
  Texts t;
  bool frequencies_given = false;
  CLI::App app{"Site validation (normalized site attenuation) and antenna-factor tables of thin-wire dipoles "
               "over frequency, as CSV and plots.",
               "sweepcalc"};
  app.set_version_flag("--version", std::string("sweepcalc ") + SWEEPCALC_VERSION);
  app.require_subcommand(1);
  app.footer("Exit status: 0 success, 1 a frequency failed the tolerance, 2 bad usage or input, "
             "3 output that could not be written, 130 interrupted.");

  CLI::App* nsa = app.add_subcommand(
      "nsa", "normalized site attenuation of two tuned dipoles over a perfect ground against the classical NSA");
  common_options(*nsa, t, inv, frequencies_given);
  nsa->add_option("--polarization", t.polarization, "horizontal or vertical (h, v)")->type_name("POL")->required();
  nsa->add_option("--distance", t.distance, "horizontal distance between the antennas, m")->type_name("M")->required();
  nsa->add_option("--source-height", t.source_height, "feed-point height of the source, m")->type_name("M")->required();
  nsa->add_option("--receive-heights", t.receive_heights, "receive scan FROM:TO:STEP, m (default 1:4:0.01)")
      ->type_name("SCAN");
  nsa->add_option("--clearance", t.clearance,
                  "vertical: the lowest tip of either antenna stays this far above the ground, m (default 0.25)")
      ->type_name("M");
  nsa->add_option("--measured", inv.measured, "CSV of measured NSA (nsa_dB) or site attenuation (site_attenuation_dB)")
      ->type_name("FILE");
  nsa->add_option("--tolerance", t.tolerance, "acceptance band around the classical NSA, dB (default 4)")
      ->type_name("DB");

  CLI::App* af = app.add_subcommand("af", "antenna factor, input impedance and match of a tuned dipole or monopole");
  common_options(*af, t, inv, frequencies_given);
  af->add_option("--height", t.height, "feed-point height over the ground, m (default: free space)")->type_name("M");
  af->add_option("--polarization", t.polarization, "horizontal or vertical (h, v), over ground (default horizontal)")
      ->type_name("POL");
  af->add_option("--ground", t.ground, "'perfect' or SIGMA,EPSR (mS/m, relative permittivity); default perfect")
      ->type_name("GROUND");
  af->add_flag("--monopole", inv.af.monopole, "a monopole (half of a dipole) instead of a dipole");

  if (argc > 1) {
    const std::string first = argv[1];
    if (!first.empty() && first[0] != '-' && first != "nsa" && first != "af")
      throw UsageError("unknown subcommand " + sweep::quoted(first) + ": expected nsa or af (see sweepcalc --help)");
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    const CLI::App* shown = nsa->parsed() ? nsa : af->parsed() ? af : &app;
    inv.text = shown->help();
    return inv;
  } catch (const CLI::CallForAllHelp&) {
    inv.text = app.help();
    return inv;
  } catch (const CLI::CallForVersion&) {
    inv.text = std::string("sweepcalc ") + SWEEPCALC_VERSION + "\n";
    return inv;
  } catch (const CLI::ParseError& e) {
    // The library's message may echo the arguments: one line, control bytes escaped.
    std::string raw = e.what();
    while (!raw.empty() && (raw.back() == '\n' || raw.back() == ' ')) raw.pop_back();
    throw UsageError(sweep::escaped(raw) + " (see sweepcalc --help)");
  }

  inv.frequencies_given = frequencies_given;
  inv.kind = nsa->parsed() ? Invocation::Kind::Nsa : Invocation::Kind::Af;
  inv.jobs = jobs_of(t.jobs);
  if (inv.plot && !plot_format(*inv.plot))
    throw UsageError("--plot: expected a file name ending in .png or .svg, got " + sweep::quoted(*inv.plot));
  if (inv.csv.empty()) throw UsageError("--csv: expected a file name or '-'");
  if (inv.plot && *inv.plot == "-") throw UsageError("--plot: expected a file name, got '-'");
  if (inv.plot && *inv.plot == inv.csv) throw UsageError("--plot: the same file as --csv");

  if (inv.kind == Invocation::Kind::Nsa) {
    NsaSetup& s = inv.nsa;
    parse_common(t, s.common);
    s.vertical = vertical_of(t.polarization);
    s.distance = positive(t.distance, "--distance", "metres");
    s.source_height = positive(t.source_height, "--source-height", "metres");
    if (!t.receive_heights.empty()) s.heights = parse_heights(t.receive_heights, "--receive-heights");
    if (!t.clearance.empty()) {
      const double c = parse_number(t.clearance, "--clearance", "a number of metres not below 0");
      if (!(c >= 0)) throw UsageError("--clearance: expected a number of metres not below 0, got " + sweep::quoted(t.clearance));
      s.clearance = static_cast<float>(c);
    }
    if (!t.tolerance.empty()) s.tolerance = positive(t.tolerance, "--tolerance", "dB");
    s.measured = inv.measured.has_value();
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
      if (t.ground != "perfect") {
        const std::size_t comma = t.ground.find(',');
        if (comma == std::string::npos)
          throw UsageError("--ground: expected 'perfect' or SIGMA,EPSR, got " + sweep::quoted(t.ground));
        const double sigma = parse_number(t.ground.substr(0, comma), "--ground", "a conductivity in mS/m");
        const double eps = parse_number(t.ground.substr(comma + 1), "--ground", "a relative permittivity");
        if (!(sigma >= 0) || !(eps >= 1))
          throw UsageError("--ground: expected a conductivity of 0 or more and a relative permittivity of 1 or more, got " +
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
