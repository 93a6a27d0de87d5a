// sweepcalc: the suite's numerics over frequency.  `nsa` validates a test
// site (normalized site attenuation of two tuned dipoles against the
// classical NSA, optionally against measured data); `af` tabulates the
// antenna factor, impedance and match of a tuned dipole or monopole.  Rows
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

#include "cli.h"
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

// The measured values at the sweep's frequencies.
struct Matched {
  std::vector<Value> by_row;  // empty when there is no measured file
};

Matched match_measured(const Measured& m, const FrequencyList& sweep, const std::string& path) {
  std::unordered_map<float, std::size_t> index;  // float of the frequency -> point
  index.reserve(m.points.size());
  for (std::size_t i = 0; i < m.points.size(); ++i) index.emplace(static_cast<float>(m.points[i].MHz), i);
  std::vector<bool> used(m.points.size(), false);
  Matched out;
  out.by_row.resize(sweep.size());
  for (std::size_t r = 0; r < sweep.size(); ++r) {
    const auto it = index.find(sweep.at(r).MHz);
    if (it == index.end()) continue;
    used[it->second] = true;
    if (m.points[it->second].value) out.by_row[r] = *m.points[it->second].value;
  }
  for (std::size_t i = 0; i < m.points.size(); ++i) {
    if (!used[i])
      throw UsageError(path + ":" + std::to_string(m.points[i].line) + ": frequency " +
                       frequency_text(m.points[i].MHz) + " MHz is not one of the sweep's frequencies");
  }
  // A file without a single value would judge nothing and pass.
  if (std::none_of(out.by_row.begin(), out.by_row.end(), [](const Value& v) { return v.has_value(); }))
    throw UsageError(path + ": no measured value at any frequency of the sweep");
  return out;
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

int run(Invocation& inv) {
  const bool nsa = inv.kind == Invocation::Kind::Nsa;
  Common& common = inv.common();

  Matched matched;
  if (inv.measured) {
    const Measured m = read_measured(*inv.measured);
    inv.nsa.measured_kind = m.kind;
    if (!inv.frequencies_given) {
      std::vector<double> f;
      f.reserve(m.points.size());
      for (const auto& p : m.points) f.push_back(p.MHz);
      common.frequencies = FrequencyList::of(std::move(f));
    }
    matched = match_measured(m, common.frequencies, *inv.measured);
  }
  if (nsa)
    check_geometry(inv.nsa);
  else
    check_geometry(inv.af);

  // An output never replaces an input, nor another output.
  if (inv.measured) {
    if (same_file(inv.csv, *inv.measured))
      throw UsageError((inv.csv == "-" ? std::string("standard output") : "--csv") + ": the same file as --measured (" +
                       escaped(*inv.measured) + ")");
    if (inv.plot && same_file(*inv.plot, *inv.measured))
      throw UsageError("--plot: the same file as --measured (" + escaped(*inv.measured) + ")");
  }
  if (inv.plot && same_file(*inv.plot, inv.csv)) throw UsageError("--plot: the same file as --csv");

  const std::size_t n = common.frequencies.size();
  Output csv(inv.csv);
  std::optional<Output> plot_file;
  if (inv.plot) plot_file.emplace(*inv.plot);

  const HalfLengths lengths(common);
  Figure fig;
  std::size_t failed = 0, judged = 0;
  // Rows on the terminal would break into the progress line: then none.
  const bool rows_on_terminal = csv.is_stdout() && isatty(STDOUT_FILENO) == 1;
  std::optional<Progress> progress(std::in_place, n, !inv.quiet && !rows_on_terminal);
  csv.write(csv_record(nsa ? nsa_header(inv.nsa) : af_header(inv.af)));

  if (nsa) {
    const NsaSetup& s = inv.nsa;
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
    fig.band.emplace();
    fig.band->label = "classical \xC2\xB1 " + edited(s.tolerance, 2) + " dB";
    fig.band->rgb = 0x1f4e9c;
    std::optional<float> lowest_start, highest_start;  // of the receive scans
    run_ordered<NsaRow>(
        n, inv.jobs,
        [&](std::size_t i) {
          return nsa_row(s, lengths, common.frequencies.at(i), matched.by_row.empty() ? Value() : matched.by_row[i]);
        },
        [&](std::size_t i, NsaRow r) {
          csv.write(csv_record(nsa_cells(s, r)));
          const double x = r.f.MHz;
          fig.series[0].curve.add(x, y(r.classical));
          fig.series[1].curve.add(x, y(r.nsa));
          if (s.measured && r.measured) fig.series[r.pass && !*r.pass ? 3 : 2].curve.add(x, *r.measured);
          fig.band->lower.add(x, r.classical ? *r.classical - s.tolerance : NAN);
          fig.band->upper.add(x, r.classical ? *r.classical + s.tolerance : NAN);
          if (r.pass) {
            ++judged;
            if (!*r.pass) ++failed;
          }
          if (r.scan_from) {
            lowest_start = std::min(lowest_start.value_or(*r.scan_from), *r.scan_from);
            highest_start = std::max(highest_start.value_or(*r.scan_from), *r.scan_from);
          }
          progress->update(i + 1);
        });
    // The scan as the rows ran it: vertically it starts where the tips keep
    // the clearance.
    std::string receive = "receive " + metres_short(s.heights.from) + "-" + metres_short(s.heights.to) + " m";
    if (s.vertical && lowest_start && (*lowest_start != s.heights.from || *highest_start != *lowest_start)) {
      const std::string from = *highest_start == *lowest_start
                                   ? metres_short(*lowest_start)
                                   : metres_short(*lowest_start) + "-" + metres_short(*highest_start);
      receive = "receive to " + metres_short(s.heights.to) + " m, starting at " + from + " m (tips " +
                metres_short(s.clearance) + " m above the ground)";
    }
    fig.title = std::string("NSA, ") + (s.vertical ? "vertical" : "horizontal") + ", R = " + metres_short(s.distance) +
                " m, source " + metres_short(s.source_height) + " m, " + receive + "; " + lengths_text(common);
    if (s.measured) {
      const std::string band = "\xC2\xB1" + edited(s.tolerance, 2) + " dB";
      fig.series[2].label = "measured, within " + band + " (" + std::to_string(judged - failed) + ")";
      fig.series[3].label = "measured, outside " + band + " (" + std::to_string(failed) + ")";
    }
  } else {
    const AfSetup& s = inv.af;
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
  }

  progress.reset();  // the line is cleared before anything else is said
  if (plot_file) plot_file->write(render(finish(std::move(fig)), *plot_format(*inv.plot)));
  csv.commit();
  if (plot_file) plot_file->commit();
  if (inv.measured) {
    // The summary is the run's result, not a message of the program's: no name before it.
    const std::string line = std::to_string(failed) + " of " + std::to_string(judged) + " frequencies outside \xC2\xB1" +
                             edited(inv.nsa.tolerance, 2) + " dB\n";
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
  }
  return failed > 0 ? 1 : 0;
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
    return run(inv);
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
