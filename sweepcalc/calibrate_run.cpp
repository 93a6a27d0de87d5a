// The calibration run of sweepcalc: its rows to the CSV, the antennas'
// tables and the plot.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "calibrate_run.h"
#include "csv.h"
#include "figures.h"
#include "lab_report.h"
#include "output.h"
#include "plot.h"
#include "progress.h"
#include "run.h"
#include "values.h"
#include "wide.h"

namespace sweep {

namespace {

// Splits the two antenna digits of a pair for a message: a kPairs entry "12" reads "1-2".
std::string pair_text(std::size_t k) { return std::string(1, kPairs[k][0]) + "-" + kPairs[k][1]; }

// The outputs of the run by the names its messages give them; a table of
// --af-out with its own name.
NamedFiles outputs_of(const CalibrationRun& run) {
  NamedFiles out = {{run.csv == "-" ? "standard output" : "--csv", run.csv}};
  if (run.plot) out.emplace_back("--plot", *run.plot);
  if (run.report) out.emplace_back("--report", *run.report);
  for (const std::string& t : run.files.af_tables()) out.emplace_back("--af-out (" + escaped(t) + ")", t);
  return out;
}

}  // namespace

// The plan and the checks of geometry and file names come before the first Output is constructed.
// The rows follow, and the commits wait until every output has its full contents.
int run_calibration(const CalibrationRun& run) {
  const CalibrationPlan plan = plan_calibration(run.setup, run.frequencies_given, run.files);
  CalibrateSetup s = run.setup;
  s.geometry.common.frequencies = plan.frequencies;
  // Only antennas[0] is looked at, so the three models must be set together. Each pair is checked
  // with its own two models in a copy of the geometry, which leaves s unchanged.
  if (s.antennas[0]) {
    for (const auto& [i, j] : kPairAntennas) {
      NsaSetup pair = s.geometry;
      pair.tx_antenna = s.antennas[i];
      pair.rx_antenna = s.antennas[j];
      check_geometry(pair);
    }
  } else if (s.correction == CalibrateSetup::Correction::Model) {
    check_geometry(s.geometry);
  }
  check_outputs(outputs_of(run), run.files.inputs());

  const std::size_t n = plan.frequencies.size();
  std::optional<CalibrationReport> report;
  if (run.report) {
    ReportContext c;
    c.program = std::string("sweepcalc ") + SWEEPCALC_VERSION;
    c.command = run.command;
    c.date = report_date();
    c.meta = run.meta;
    c.inputs = run.files.inputs();
    report.emplace(s, std::move(c));
  }
  Output csv(run.csv);
  std::vector<std::unique_ptr<Output>> tables;
  for (const std::string& t : run.files.af_tables()) tables.push_back(std::make_unique<Output>(t));
  std::optional<Output> plot_file, report_file;
  if (run.plot) plot_file.emplace(*run.plot);
  if (run.report) report_file.emplace(*run.report);
  // Rows and the progress line would mix on one screen, so the line is off when the rows go to a
  // terminal.
  const bool rows_on_terminal = csv.is_stdout() && isatty(STDOUT_FILENO) == 1;
  std::optional<Progress> progress(std::in_place, n, !run.quiet && !rows_on_terminal);
  csv.write(csv_record(calibration_header(s)));

  const HalfLengths lengths(s.geometry.common);
  std::vector<CalibrationPoint> kept;
  kept.reserve(n);
  std::size_t failed = 0, judged = 0;
  // The first function computes row i from state it only reads. The second changes the counters,
  // kept and the report without a lock and gives i + 1 as the number done, so it relies on being
  // called for one row at a time and in order.
  run_ordered<CalibrationRow>(
      n, run.jobs, [&](std::size_t i) { return calibration_row(s, lengths, plan.frequencies.at(i), plan.inputs[i]); },
      [&](std::size_t i, CalibrationRow r) {
        csv.write(csv_record(calibration_cells(s, r)));
        // A row without a verdict counts as neither judged nor failed.
        if (r.pass) {
          ++judged;
          if (!*r.pass) ++failed;
        }
        kept.push_back({r.f, r.corrected, r.expanded});
        if (report) report->add(r);
        progress->update(i + 1);
      });

  // tables[a] belongs to antenna a + 1. A frequency where that antenna has no factor is left out
  // of its table only.
  for (std::size_t a = 0; a < tables.size(); ++a) {
    std::vector<std::pair<Frequency, float>> rows;
    for (const CalibrationPoint& k : kept)
      if (k.corrected[a]) rows.emplace_back(k.f, *k.corrected[a]);
    if (rows.empty())
      throw UsageError("--af-out: no antenna factor of antenna " + std::to_string(a + 1) + " at any frequency to write");
    tables[a]->write(antenna_factor_table(std::move(rows)));
  }
  progress.reset();
  // kept is moved away here, so the antenna tables above have to be built first.
  const Figure plot = calibration_figure(run.setup, std::move(kept));
  if (plot_file) plot_file->write(render(plot, *plot_format(*run.plot)));
  if (report_file) report_file->write(report->pdf(plot));
  // An empty antenna table or a failed rendering throws before this point, when no output has been
  // committed yet.
  csv.commit();
  for (const auto& t : tables) t->commit();
  if (plot_file) plot_file->commit();
  if (report_file) report_file->commit();
  for (const FileMetadata& f : plan.metadata)
    for (const Table::Pair& p : f.pairs) summary(escaped(f.file) + ": " + escaped(p.key) + ": " + escaped(p.value));
  if (s.check_pair)
    summary(std::to_string(failed) + " of " + std::to_string(judged) + " frequencies outside \xC2\xB1" +
            edited(s.tolerance, 2) + " dB of the site attenuation pair " + pair_text(*s.check_pair) +
            " should read");
  return failed > 0 ? 1 : 0;
}

}  // namespace sweep
