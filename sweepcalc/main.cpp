// sweepcalc: the suite's numerics over frequency.  `nsa` validates a test
// site (normalized site attenuation of two tuned dipoles against the
// classical NSA, optionally against measured data); `af` tabulates the
// antenna factor, impedance and match of a tuned dipole or monopole;
// `calibrate` finds three antennas' factors from their pairs' readings.  Rows
// stream out as CSV in frequency order; a plot is drawn at the end.
#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <unistd.h>
#include <unordered_map>
#include <vector>

#include "calibrate_run.h"
#include "cli.h"
#include "lab.h"
#include "lab_report.h"
#include "figures.h"
#include "nsa_figure.h"
#include "csv.h"
#include "output.h"
#include "plot.h"
#include "progress.h"
#include "run.h"
#include "values.h"
#include "sweep.h"

namespace {

using namespace sweep;

// The whole line goes out in one write(2), bypassing stdio. The result is dropped on purpose, so a
// closed standard error does not change the exit status.
void say(const std::string& line) {
  const std::string text = "sweepcalc: " + line + "\n";
  [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
}

// The outputs of a run by the names its messages give them.
NamedFiles outputs_of(const Invocation& inv) {
  // Order matters to check_outputs, which compares each output with the earlier ones and names the
  // later one in its message: a plot sent to the CSV's path is reported as --plot being the same
  // file as --csv.
  NamedFiles out = {{inv.csv == "-" ? "standard output" : "--csv", inv.csv}};
  if (inv.plot) out.emplace_back("--plot", *inv.plot);
  if (inv.report) out.emplace_back("--report", *inv.report);
  return out;
}

// What the report records of the run besides its rows.
ReportContext report_context(const Invocation& inv, NamedFiles inputs) {
  ReportContext c;
  c.program = std::string("sweepcalc ") + SWEEPCALC_VERSION;
  c.command = inv.command;
  c.date = report_date();
  c.meta = inv.meta_pairs;
  c.inputs = std::move(inputs);
  // Model files follow whatever inputs the caller passed; run_af passes none, so there they stand
  // alone.
  c.inputs.insert(c.inputs.end(), inv.model_files.begin(), inv.model_files.end());
  return c;
}

// Returns 1 when at least one judged row failed and 0 otherwise; usage and output errors leave as
// exceptions for main to turn into statuses.
int run_nsa(Invocation& inv) {
  std::vector<FileMetadata> preambles;
  const std::vector<Position> positions = plan_positions(inv.nsa, inv.frequencies_given, inv.lab, &preambles);
  NamedFiles inputs = inv.lab.inputs();
  inputs.insert(inputs.end(), inv.models.begin(), inv.models.end());
  // Must come before the first Output below, which already creates a temporary file or opens a
  // device.
  check_outputs(outputs_of(inv), inputs);
  // The header, tolerance, reference and whether there is measured data are read from the first
  // position alone, so the positions must agree on them and there must be at least one.
  const NsaSetup& s = positions.front().setup;
  const bool several = s.position.has_value();

  // Rows in order: position by position, each in its frequencies' order.
  std::vector<std::size_t> first_row{0};
  // Running totals: positions with 3 and 2 frequencies give {0, 3, 5}, so n is 5 and entry p is
  // the first row of position p.
  for (const Position& p : positions) first_row.push_back(first_row.back() + p.frequencies.size());
  const std::size_t n = first_row.back();
  const auto locate = [&](std::size_t i) {
    // The last position starting at or before row i. With {0, 3, 5}, row 3 finds the 5 at index 2,
    // hence position 1, frequency 0. A position without frequencies repeats its start and is
    // stepped over. i must be below n.
    const std::size_t p = static_cast<std::size_t>(std::upper_bound(first_row.begin(), first_row.end(), i) - first_row.begin()) - 1;
    return std::pair{p, i - first_row[p]};
  };

  std::optional<NsaReport> report;
  if (inv.report) report.emplace(positions, report_context(inv, inv.lab.inputs()));
  // The outputs are opened before any row is computed, so an unwritable folder ends the run at
  // once and not after a long calculation.
  Output csv(inv.csv);
  std::optional<Output> plot_file, report_file;
  if (inv.plot) plot_file.emplace(*inv.plot);
  if (inv.report) report_file.emplace(*inv.report);
  const bool rows_on_terminal = csv.is_stdout() && isatty(STDOUT_FILENO) == 1;
  // Optional so that it can be ended early by reset(). It is kept quiet when the rows themselves
  // go to a terminal, where the two would mix.
  std::optional<Progress> progress(std::in_place, n, !inv.quiet && !rows_on_terminal, several ? "rows" : "frequencies");
  csv.write(csv_record(nsa_header(s)));

  const HalfLengths lengths(s.common);
  NsaFigure fig(positions);
  // The two bytes are the plus-minus sign in UTF-8.
  const std::string band = "\xC2\xB1" + edited(s.tolerance, 2) + " dB";
  std::vector<std::size_t> failed(positions.size(), 0), judged(positions.size(), 0);
  // The first callback only computes and returns a row; files, figure, report and counts are
  // touched in the second alone. Keep that split when adding work, since inv.jobs governs how the
  // rows are computed.
  run_ordered<NsaRow>(
      n, inv.jobs,
      [&](std::size_t i) {
        const auto [p, j] = locate(i);
        const Position& pos = positions[p];
        return nsa_row(pos.setup, lengths, pos.frequencies.at(j), pos.at(j));
      },
      [&](std::size_t i, NsaRow r) {
        const std::size_t p = locate(i).first;
        csv.write(csv_record(nsa_cells(positions[p].setup, r)));
        fig.add(p, r);
        if (report) report->add(p, r);
        // An empty pass means the row was not judged: it is still written and plotted but enters
        // neither count.
        if (r.pass) {
          ++judged[p];
          if (!*r.pass) ++failed[p];
        }
        // The row's index plus one equals the number of rows done only because rows arrive in
        // index order.
        progress->update(i + 1);
      });

  std::size_t all_failed = 0, all_judged = 0, positions_failed = 0;
  for (std::size_t p = 0; p < positions.size(); ++p) {
    all_failed += failed[p];
    all_judged += judged[p];
    positions_failed += failed[p] > 0;
  }
  bool matrix = false;
  // One position whose label differs from its own setup's position is enough to call them all
  // groups. The test for a value comes first because the position may be empty.
  for (const Position& p : positions) matrix = matrix || (p.setup.position && p.label != *p.setup.position);
  const std::string groups = matrix ? "groups" : "positions";
  const std::string judged_on = s.reference ? " of the reference site's site attenuation" : "";

  progress.reset();  // the line is cleared before anything else is said
  const Figure plot = in_frequency_order(fig.figure(all_failed, all_judged));
  if (plot_file) plot_file->write(render(plot, *plot_format(*inv.plot)));
  if (report_file) report_file->write(report->pdf(several ? std::optional<Figure>(plot) : std::nullopt));
  // Commits start only once the plot and report have been rendered and written, so a failure there
  // leaves existing regular files untouched. They are separate renames, though: if a later one
  // fails, the earlier files are already in place.
  csv.commit();
  if (plot_file) plot_file->commit();
  if (report_file) report_file->commit();
  // What the tables' preambles say of the antennas and the measurement.
  for (const FileMetadata& f : preambles)
    for (const Table::Pair& p : f.pairs) summary(escaped(f.file) + ": " + escaped(p.key) + ": " + escaped(p.value));
  if (s.measured) {
    if (several) {
      for (std::size_t p = 0; p < positions.size(); ++p)
        summary(positions[p].label + ": " + std::to_string(failed[p]) + " of " + std::to_string(judged[p]) +
                " frequencies outside " + band + judged_on);
      summary("all " + groups + ": " + std::to_string(all_failed) + " of " + std::to_string(all_judged) +
              " rows outside " + band + judged_on + ", " + std::to_string(positions_failed) + " of " +
              std::to_string(positions.size()) + " " + groups + " failed");
    } else {
      summary(std::to_string(all_failed) + " of " + std::to_string(all_judged) + " frequencies outside " + band + judged_on);
    }
  }
  // Reached after the commits, so a failed site still leaves its complete files.
  return all_failed > 0 ? 1 : 0;
}

// Same course as run_nsa with a single frequency list: row i is frequency i, and nothing is
// judged, so a finished run returns 0.
int run_af(Invocation& inv) {
  const AfSetup& s = inv.af;
  const Common& common = s.common;
  check_geometry(s);
  check_outputs(outputs_of(inv), inv.models);
  const std::size_t n = common.frequencies.size();
  std::optional<AfReport> report;
  if (inv.report) report.emplace(s, report_context(inv, {}));
  Output csv(inv.csv);
  std::optional<Output> plot_file, report_file;
  if (inv.plot) plot_file.emplace(*inv.plot);
  if (inv.report) report_file.emplace(*inv.report);
  const bool rows_on_terminal = csv.is_stdout() && isatty(STDOUT_FILENO) == 1;
  std::optional<Progress> progress(std::in_place, n, !inv.quiet && !rows_on_terminal);
  csv.write(csv_record(af_header(s)));

  const HalfLengths lengths(common);
  AfFigure fig(s);
  run_ordered<AfRow>(
      n, inv.jobs, [&](std::size_t i) { return af_row(s, lengths, common.frequencies.at(i)); },
      [&](std::size_t i, AfRow r) {
        csv.write(csv_record(af_cells(s, r)));
        fig.add(r);
        if (report) report->add(r);
        progress->update(i + 1);
      });

  progress.reset();
  const Figure plot = fig.figure();
  if (plot_file) plot_file->write(render(plot, *plot_format(*inv.plot)));
  if (report_file) report_file->write(report->pdf(plot));
  csv.commit();
  if (plot_file) plot_file->commit();
  if (report_file) report_file->commit();
  return 0;
}

}  // namespace

// Exit statuses: 1 for failed NSA rows, 2 for usage errors, 3 for output errors or lack of memory.
// A run's locals, its uncommitted Outputs and progress among them, are destroyed before a handler
// here speaks.
int main(int argc, char** argv) {
  install_output_signals();  // a closed pipe is a write error, also for --help
  try {
    Invocation inv = parse_command_line(argc, argv);
    if (inv.text) {
      // fputs may only fill stdio's buffer, so the flush is checked too; otherwise a full disk or
      // closed pipe would pass as success.
      if (std::fputs(inv.text->c_str(), stdout) >= 0 && std::fflush(stdout) == 0) return 0;
      say(std::string("standard output: cannot write: ") + std::strerror(errno));
      return 3;
    }
    if (inv.kind == Invocation::Kind::Calibrate) return run_calibration(inv.calibrate);
    return inv.kind == Invocation::Kind::Nsa ? run_nsa(inv) : run_af(inv);
  } catch (const UsageError& e) {
    say(e.what());
    return 2;
  } catch (const OutputError& e) {
    say(e.what());
    return 3;
  } catch (const std::bad_alloc&) {
    say("out of memory");
    return 3;
  }
}
