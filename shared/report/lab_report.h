// The report of a run as a lab files it: a multi-page A4 PDF that says
// first what was done and its outcome, then the method and its equations,
// the geometry and the command, the inputs (sizes and SHA-256), a summary,
// the plots, every row, and the software's version.  The same run and
// SOURCE_DATE_EPOCH give the same bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "calibrate.h"
#include "lab.h"
#include "plot.h"
#include "sweep.h"

namespace sweep {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// What a report says beside its rows.
struct ReportContext {
  std::string program;  // "sweepcalc 1.0.0"
  std::string command;  // the command line (or the call) as given
  std::int64_t date = 0;  // of the run, seconds since 1970-01-01 UTC
  Pairs meta;           // KEY=VALUE pairs, in their order
  Pairs inputs;         // (option, path) of every input file
};
// Each input's size and SHA-256, as the report lists them; read when a
// report is made, so that they are of the files the run has just read.
// Throws UsageError "<path>: cannot read: <reason>".
struct InputRecord {
  std::string option, path;
  std::uint64_t bytes = 0;
  std::string sha256;
  Pairs preamble;  // the key: value lines above a table's header
};
std::vector<InputRecord> record_inputs(const Pairs& inputs);

// The date of a run: SOURCE_DATE_EPOCH when it is set (a whole number of
// seconds since 1970), else now.  Throws UsageError "SOURCE_DATE_EPOCH:
// expected ..." for any other value.
std::int64_t report_date();
// "2026-12-26 09:45:00 UTC".
std::string date_text(std::int64_t seconds);
// A --meta value "KEY=VALUE" (the key not empty, no control bytes); throws
// UsageError naming `option`.
std::pair<std::string, std::string> parse_meta(std::string_view text, std::string_view option);
// Whether a path names a PDF file (".pdf", any case).
bool report_format(std::string_view path);
// Writes `bytes` to `path` whole or not at all: into a temporary file beside
// it, renamed over it (a new file gets mode 0666 less the umask).  Throws
// std::runtime_error "<path>: cannot create: <reason>" or "cannot write".
void write_whole(const std::string& path, const std::string& bytes);
// A command line as one line a shell reads back: words quoted where needed.
std::string command_text(int argc, const char* const* argv);

// The report of `sweepcalc nsa`: rows added in their order (group `p` of
// `positions`), then pdf().  `positions` must outlive it.
class NsaReport {
 public:
  NsaReport(const std::vector<Position>& positions, ReportContext context);
  ~NsaReport();
  NsaReport(const NsaReport&) = delete;
  NsaReport& operator=(const NsaReport&) = delete;
  void add(std::size_t p, const NsaRow& r);
  // `combined` is the run's plot of several groups (drawn first among the
  // plots), empty for a single one.  Throws UsageError for an input that
  // cannot be read any more, std::runtime_error when cairo fails.
  std::string pdf(std::optional<Figure> combined);

 private:
  struct State;
  std::unique_ptr<State> s_;
};

// The report of `sweepcalc calibrate`.
class CalibrationReport {
 public:
  CalibrationReport(const CalibrateSetup& setup, ReportContext context);
  ~CalibrationReport();
  CalibrationReport(const CalibrationReport&) = delete;
  CalibrationReport& operator=(const CalibrationReport&) = delete;
  void add(const CalibrationRow& r);
  std::string pdf(Figure plot);

 private:
  struct State;
  std::unique_ptr<State> s_;
};

// The report of `sweepcalc af`.
class AfReport {
 public:
  AfReport(const AfSetup& setup, ReportContext context);
  ~AfReport();
  AfReport(const AfReport&) = delete;
  AfReport& operator=(const AfReport&) = delete;
  void add(const AfRow& r);
  std::string pdf(Figure plot);

 private:
  struct State;
  std::unique_ptr<State> s_;
};

}  // namespace sweep
