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
#include "csv.h"
#include "output.h"
#include "plot.h"
#include "progress.h"
#include "run.h"
#include "values.h"
#include "sweep.h"

namespace {

using namespace sweep;

void say(const std::string& line) {
  const std::string text = "sweepcalc: " + line + "\n";
  [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
}

std::string metres_short(float m) {
  std::string t = metres_text(m);
  while (t.size() > 1 && t.back() == '0') t.pop_back();
  if (!t.empty() && t.back() == '.') t.pop_back();
  return t;
}

std::string lengths_text(const Common& c, bool monopole = false) {
  const std::string length = monopole ? "length" : "half-length";
  std::string t = c.half_length ? length + " " + metres_short(*c.half_length) + " m"
                                : "tuned " + length + " (fixed below " + frequency_text(c.fixed_below) + " MHz)";
  return t + ", radius " + frequency_text(static_cast<double>(c.radius) * 1000) + " mm, " + frequency_text(c.impedance) +
         " ohm";
}

// Curves of a plot are drawn in frequency order.
Curve sorted(const Curve& c) {
  std::vector<Curve::Point> p = c.points();
  std::stable_sort(p.begin(), p.end(), [](const Curve::Point& a, const Curve::Point& b) { return a.x < b.x; });
  Curve out(p.size() + 1);
  for (const auto& q : p) out.add(q.x, q.y);
  return out;
}

Figure finish(Figure f) {
  for (Series& s : f.series) s.curve = sorted(s.curve);
  if (f.band) {
    f.band->lower = sorted(f.band->lower);
    f.band->upper = sorted(f.band->upper);
  }
  return f;
}

double y(Value v) { return v ? *v : NAN; }

// The outputs of a run by the names its messages give them.
NamedFiles outputs_of(const Invocation& inv) {
  NamedFiles out = {{inv.csv == "-" ? "standard output" : "--csv", inv.csv}};
  if (inv.plot) out.emplace_back("--plot", *inv.plot);
  return out;
}

// Colours of the positions' curves.
constexpr unsigned kPalette[] = {0x1f4e9c, 0xc0392b, 0x27ae60, 0x8e44ad, 0xd35400, 0x16a085, 0x7f8c8d, 0x2c3e50};

int run_nsa(Invocation& inv) {
  const std::vector<Position> positions = plan_positions(inv.nsa, inv.frequencies_given, inv.lab);
  check_outputs(outputs_of(inv), inv.lab.inputs());
  const NsaSetup& s = positions.front().setup;
  const bool several = s.position.has_value();

  // Rows in order: position by position, each in its frequencies' order.
  std::vector<std::size_t> first_row{0};
  for (const Position& p : positions) first_row.push_back(first_row.back() + p.frequencies.size());
  const std::size_t n = first_row.back();
  const auto locate = [&](std::size_t i) {
    const std::size_t p = static_cast<std::size_t>(std::upper_bound(first_row.begin(), first_row.end(), i) - first_row.begin()) - 1;
    return std::pair{p, i - first_row[p]};
  };

  Output csv(inv.csv);
  std::optional<Output> plot_file;
  if (inv.plot) plot_file.emplace(*inv.plot);
  const bool rows_on_terminal = csv.is_stdout() && isatty(STDOUT_FILENO) == 1;
  std::optional<Progress> progress(std::in_place, n, !inv.quiet && !rows_on_terminal, several ? "rows" : "frequencies");
  csv.write(csv_record(nsa_header(s)));

  const HalfLengths lengths(s.common);
  Figure fig;
  const std::string band = "\xC2\xB1" + edited(s.tolerance, 2) + " dB";
  std::vector<std::size_t> failed(positions.size(), 0), judged(positions.size(), 0);
  std::optional<float> lowest_start, highest_start;  // of the receive scans
  if (several) {
    // Each position's deviation from the classical NSA against the band.
    fig.y_title = "Measured minus classical NSA (dB)";
    for (std::size_t p = 0; p < positions.size(); ++p) {
      Series line;
      line.label = positions[p].label;
      line.rgb = kPalette[p % std::size(kPalette)];
      line.style = p < std::size(kPalette) ? Series::Style::Solid : Series::Style::Dashed;
      fig.series.push_back(std::move(line));
    }
    Series alerts;
    alerts.style = Series::Style::Alerts;
    alerts.rgb = 0xe67e22;
    fig.series.push_back(std::move(alerts));
  } else {
    fig.y_title = "NSA (dB)";
    fig.series.resize(s.measured ? 4 : 2);
    fig.series[0].label = "classical NSA";
    fig.series[0].rgb = 0x1f4e9c;
    fig.series[1].label = "model NSA (coupled dipoles)";
    fig.series[1].style = Series::Style::Dashed;
    fig.series[1].rgb = 0xc0392b;
    if (s.measured) {
      fig.series[2].style = Series::Style::Markers;
      fig.series[2].rgb = 0x000000;
      fig.series[3].style = Series::Style::Alerts;
      fig.series[3].rgb = 0xe67e22;
    }
  }
  fig.band.emplace();
  fig.band->label = several ? "tolerance " + band : "classical \xC2\xB1 " + edited(s.tolerance, 2) + " dB";
  fig.band->rgb = 0x1f4e9c;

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
        const double x = r.f.MHz;
        const bool fails = r.pass && !*r.pass;
        if (several) {
          fig.series[p].curve.add(x, y(r.deviation));
          if (fails && r.deviation) fig.series.back().curve.add(x, *r.deviation);
          fig.band->lower.add(x, -s.tolerance);
          fig.band->upper.add(x, s.tolerance);
        } else {
          fig.series[0].curve.add(x, y(r.classical));
          fig.series[1].curve.add(x, y(r.nsa));
          if (s.measured && r.measured) fig.series[fails ? 3 : 2].curve.add(x, *r.measured);
          fig.band->lower.add(x, r.classical ? *r.classical - s.tolerance : NAN);
          fig.band->upper.add(x, r.classical ? *r.classical + s.tolerance : NAN);
        }
        if (r.pass) {
          ++judged[p];
          if (!*r.pass) ++failed[p];
        }
        if (r.scan_from) {
          lowest_start = std::min(lowest_start.value_or(*r.scan_from), *r.scan_from);
          highest_start = std::max(highest_start.value_or(*r.scan_from), *r.scan_from);
        }
        progress->update(i + 1);
      });

  std::size_t all_failed = 0, all_judged = 0, positions_failed = 0;
  for (std::size_t p = 0; p < positions.size(); ++p) {
    all_failed += failed[p];
    all_judged += judged[p];
    positions_failed += failed[p] > 0;
  }
  bool any_vertical = false, any_horizontal = false, matrix = false;
  for (const Position& p : positions) {
    (p.setup.vertical ? any_vertical : any_horizontal) = true;
    matrix = matrix || (p.setup.position && p.label != *p.setup.position);
  }
  // The scan as the rows ran it: vertically it starts where the tips keep
  // the clearance.
  std::string receive = "receive " + metres_short(s.heights.from) + "-" + metres_short(s.heights.to) + " m";
  if (any_vertical && lowest_start && (*lowest_start != s.heights.from || *highest_start != *lowest_start)) {
    const std::string from = *highest_start == *lowest_start
                                 ? metres_short(*lowest_start)
                                 : metres_short(*lowest_start) + "-" + metres_short(*highest_start);
    receive = "receive to " + metres_short(s.heights.to) + " m, starting at " + from + " m (tips " +
              metres_short(s.clearance) + " m above the ground)";
  }
  const std::string polarization = any_vertical && any_horizontal ? "horizontal and vertical"
                                   : any_vertical                 ? "vertical"
                                                                  : "horizontal";
  const std::string groups = matrix ? "groups" : "positions";
  if (several) {
    fig.title = "NSA deviation at " + std::to_string(positions.size()) + " " +
                (matrix ? "groups of position, polarization and source height" : "positions") + ", " + polarization +
                ", " + receive + "; " + lengths_text(s.common);
    fig.series.back().label = "outside " + band + " (" + std::to_string(all_failed) + ")";
  } else {
    fig.title = "NSA, " + polarization + ", R = " + metres_short(s.distance) + " m, source " +
                metres_short(s.source_height) + " m, " + receive + "; " + lengths_text(s.common);
    if (s.measured) {
      fig.series[2].label = "measured, within " + band + " (" + std::to_string(all_judged - all_failed) + ")";
      fig.series[3].label = "measured, outside " + band + " (" + std::to_string(all_failed) + ")";
    }
  }
  if (s.reference) fig.title += "; judged against the reference site";

  progress.reset();  // the line is cleared before anything else is said
  if (plot_file) plot_file->write(render(finish(std::move(fig)), *plot_format(*inv.plot)));
  csv.commit();
  if (plot_file) plot_file->commit();
  if (s.measured) {
    const std::string judged_on = s.reference ? " of the reference site's site attenuation" : "";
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
  return all_failed > 0 ? 1 : 0;
}

int run_af(Invocation& inv) {
  const AfSetup& s = inv.af;
  const Common& common = s.common;
  check_geometry(s);
  check_outputs(outputs_of(inv), {});
  const std::size_t n = common.frequencies.size();
  Output csv(inv.csv);
  std::optional<Output> plot_file;
  if (inv.plot) plot_file.emplace(*inv.plot);
  const bool rows_on_terminal = csv.is_stdout() && isatty(STDOUT_FILENO) == 1;
  std::optional<Progress> progress(std::in_place, n, !inv.quiet && !rows_on_terminal);
  csv.write(csv_record(af_header(s)));

  const HalfLengths lengths(common);
  Figure fig;
  std::string where = "free space";
  if (s.height) {
    where = metres_short(*s.height) + " m over " +
            (s.perfect ? std::string("perfect ground")
                       : "ground of " + frequency_text(s.sigma) + " mS/m, eps_r " + frequency_text(s.eps_r)) +
            (s.vertical ? ", vertical" : ", horizontal");
  }
  if (s.monopole) where = "on a ground plane";
  fig.title = std::string("Antenna factor, ") + (s.monopole ? "monopole " : "dipole, ") + where + "; " +
              lengths_text(common, s.monopole);
  fig.y_title = "Antenna factor (dB/m)";
  fig.series.resize(s.height ? 2 : 1);
  fig.series[0].label = s.height ? "over ground" : (s.monopole ? "monopole" : "free space");
  fig.series[0].rgb = 0xc0392b;
  if (s.height) {
    fig.series[1].label = "free space";
    fig.series[1].style = Series::Style::Dashed;
    fig.series[1].rgb = 0x1f4e9c;
  }
  run_ordered<AfRow>(
      n, inv.jobs, [&](std::size_t i) { return af_row(s, lengths, common.frequencies.at(i)); },
      [&](std::size_t i, AfRow r) {
        csv.write(csv_record(af_cells(s, r)));
        fig.series[0].curve.add(r.f.MHz, y(r.antenna_factor));
        if (s.height) fig.series[1].curve.add(r.f.MHz, y(r.free_space_antenna_factor));
        progress->update(i + 1);
      });

  progress.reset();
  if (plot_file) plot_file->write(render(finish(std::move(fig)), *plot_format(*inv.plot)));
  csv.commit();
  if (plot_file) plot_file->commit();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  install_output_signals();  // a closed pipe is a write error, also for --help
  try {
    Invocation inv = parse_command_line(argc, argv);
    if (inv.text) {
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
