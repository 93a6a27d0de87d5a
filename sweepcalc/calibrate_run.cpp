// The calibration run of sweepcalc: its rows to the CSV, the antennas'
// tables and the plot.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "calibrate_run.h"
#include "csv.h"
#include "output.h"
#include "plot.h"
#include "progress.h"
#include "run.h"
#include "values.h"
#include "wide.h"

namespace sweep {

namespace {

std::string pair_text(std::size_t k) { return std::string(1, kPairs[k][0]) + "-" + kPairs[k][1]; }

// The outputs of the run by the names its messages give them; a table of
// --af-out with its own name.
NamedFiles outputs_of(const CalibrationRun& run) {
  NamedFiles out = {{run.csv == "-" ? "standard output" : "--csv", run.csv}};
  if (run.plot) out.emplace_back("--plot", *run.plot);
  for (const std::string& t : run.files.af_tables()) out.emplace_back("--af-out (" + escaped(t) + ")", t);
  return out;
}

// A row of the run, kept for the plot and the tables.
struct Kept {
  Frequency f;
  std::array<Value, 3> corrected;
  Value expanded;
};

constexpr unsigned kAntennaColours[] = {0x1f4e9c, 0xc0392b, 0x27ae60};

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
    for (const Kept& k : rows) line.curve.add(k.f.MHz, k.corrected[i] ? *k.corrected[i] : NAN);
    fig.series.push_back(std::move(line));
    if (!s.uncertainty) continue;
    Band band;
    band.rgb = 0x7f8c8d;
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

int run_calibration(const CalibrationRun& run) {
  const CalibrationPlan plan = plan_calibration(run.setup, run.frequencies_given, run.files);
  CalibrateSetup s = run.setup;
  s.geometry.common.frequencies = plan.frequencies;
  if (s.correction == CalibrateSetup::Correction::Model) check_geometry(s.geometry);
  check_outputs(outputs_of(run), run.files.inputs());

  const std::size_t n = plan.frequencies.size();
  Output csv(run.csv);
  std::vector<std::unique_ptr<Output>> tables;
  for (const std::string& t : run.files.af_tables()) tables.push_back(std::make_unique<Output>(t));
  std::optional<Output> plot_file;
  if (run.plot) plot_file.emplace(*run.plot);
  const bool rows_on_terminal = csv.is_stdout() && isatty(STDOUT_FILENO) == 1;
  std::optional<Progress> progress(std::in_place, n, !run.quiet && !rows_on_terminal);
  csv.write(csv_record(calibration_header(s)));

  const HalfLengths lengths(s.geometry.common);
  std::vector<Kept> kept;
  kept.reserve(n);
  std::size_t failed = 0, judged = 0;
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
    if (rows.empty())
      throw UsageError("--af-out: no antenna factor of antenna " + std::to_string(a + 1) + " at any frequency to write");
    tables[a]->write(antenna_factor_table(std::move(rows)));
  }
  progress.reset();
  if (plot_file) plot_file->write(render(figure_of(run, std::move(kept)), *plot_format(*run.plot)));
  csv.commit();
  for (const auto& t : tables) t->commit();
  if (plot_file) plot_file->commit();
  if (s.check_pair)
    summary(std::to_string(failed) + " of " + std::to_string(judged) + " frequencies outside \xC2\xB1" +
            edited(s.tolerance, 2) + " dB of the site attenuation pair " + pair_text(*s.check_pair) +
            " should read");
  return failed > 0 ? 1 : 0;
}

}  // namespace sweep
