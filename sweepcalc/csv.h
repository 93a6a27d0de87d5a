// CSV per RFC 4180: records end in CR LF; a field holding a comma, a double
// quote, CR or LF is quoted, quotes doubled.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sweep {

// One field as it appears in a record.
std::string csv_field(std::string_view value);
// One record: the fields joined by commas, quoted where needed, and CR LF.
std::string csv_record(const std::vector<std::string>& fields);

// A measured-NSA file: a header row holding "frequency_MHz" and either
// "nsa_dB" or "site_attenuation_dB" (when it holds both, nsa_dB is taken;
// other columns ignored; LF or CR LF line ends; quoted fields; a UTF-8
// byte-order mark is skipped; blank lines and rows of empty cells are
// skipped; blanks around a cell are ignored).  One row per frequency; an
// empty value cell means no measurement at that frequency.  Frequencies must
// be positive and finite and appear once (compared in single precision),
// values finite.  At most 1,000,000 rows, lines of at most 1 MiB.
struct Measured {
  enum class Kind { Nsa, SiteAttenuation };
  struct Point {
    double MHz = 0;               // as written
    std::optional<float> value;   // dB; empty cell: none
    std::size_t line = 0;         // 1-based line of the file
  };
  Kind kind = Kind::Nsa;
  std::vector<Point> points;      // in file order
};
// Throws UsageError "<name>:<line>: <what is wrong>" (name is the path as
// given), or "<name>: cannot read: <reason>".
Measured read_measured(const std::string& path);
// The same from text already read (`name` for messages); for tests and fuzzing.
Measured parse_measured(std::string_view text, const std::string& name);

}  // namespace sweep
