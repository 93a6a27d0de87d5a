// CSV per RFC 4180: records end in CR LF; a field holding a comma, a double
// quote, CR or LF is quoted, quotes doubled.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "values.h"

namespace sweep {

// One field as it appears in a record.
std::string csv_field(std::string_view value);
// One record: the fields joined by commas, quoted where needed, and CR LF.
std::string csv_record(const std::vector<std::string>& fields);

// A table file: a header row of column names, then one row per record.
// Cells are separated by commas, or by semicolons when the header row holds
// a semicolon outside quotes (as spreadsheets write where the comma is the
// decimal mark; numbers may then use a decimal comma).  LF or CR LF line
// ends; quoted fields; a UTF-8 byte-order mark is skipped; blank lines and
// rows of empty cells are skipped; blanks around a cell are ignored.  Every
// other row has as many cells as the header row.  At most 1,000,000 rows,
// lines of at most 1 MiB.
struct Table {
  struct Row {
    std::vector<std::string> cells;  // trimmed
    std::size_t line = 0;            // 1-based line where the row starts
  };
  std::string name;  // the path as given, for messages
  char separator = ',';
  std::size_t header_line = 0;
  std::vector<std::string> columns;  // the header's names, trimmed
  std::vector<Row> rows;

  // The column named `title`, compared without regard to case; empty when
  // there is none; throws when the header names it twice.
  std::optional<std::size_t> find(std::string_view title) const;
  // The number in a cell (empty: none); throws "<name>:<line>: <column>:
  // expected a number, got '<text>'" for anything else, infinities and
  // numbers beyond single precision included.
  std::optional<double> number(const Row& row, std::size_t column) const;
  // Throws UsageError "<name>:<line>: <what>".
  [[noreturn]] void fail(std::size_t line, const std::string& what) const;
};
// Throws UsageError "<name>:<line>: <what is wrong>", or "<name>: cannot
// read: <reason>".  A table needs a header row and at least one data row.
Table parse_table(std::string_view text, const std::string& name);
Table read_table(const std::string& path);

// A file of measured data: a table with the column "frequency_MHz" and one
// form of reading: "nsa_dB" (a measured NSA), "site_attenuation_dB" (a
// measured site attenuation), or the two receiver readings "v_direct_dBuV"
// and "v_site_dBuV" (or both in dBm: the cables joined, and the largest
// reading over the height scan).  More than one form is ambiguous and
// refused; other columns are ignored.  One row per frequency; an empty
// value cell means no measurement at that frequency (of the two readings,
// both or neither).  Frequencies must be positive and finite and appear once
// (compared in single precision), values finite.
//
// A positions file (several positions of a volume) adds the column
// "position" (a name) and may add "polarization", "distance_m" and
// "source_height_m" (a missing column or an empty cell: the run's value).
// A group is a position at one polarization and source height, at one
// distance; one row per group and frequency, a frequency once per group, so
// that one file holds the whole matrix of a validation.
struct Measured {
  enum class Kind { Nsa, SiteAttenuation, Readings };
  struct Point {
    double MHz = 0;                    // as written
    std::optional<float> value;        // dB, NSA or site attenuation; empty cell: none
    std::optional<float> direct, site; // the readings, for Kind::Readings
    std::size_t line = 0;              // 1-based line of the file
    std::size_t position = 0;          // index into positions
  };
  struct Position {
    std::string name;
    std::optional<bool> vertical;                 // empty: not in the file
    std::optional<float> distance, source_height;  // m; empty: not in the file
    std::size_t line = 0;                          // of its first row
  };
  Kind kind = Kind::Nsa;
  std::string unit;  // of the readings: "dBuV" or "dBm"
  std::vector<Point> points;          // in file order
  std::vector<Position> positions;    // the groups, in order of first appearance; empty for a plain file
  bool measured(const Point& p) const { return kind == Kind::Readings ? p.direct.has_value() : p.value.has_value(); }
};
Measured measured_of(const Table& table, bool positions = false);
Measured read_measured(const std::string& path);
// The same from text already read (`name` for messages); for tests and fuzzing.
Measured parse_measured(std::string_view text, const std::string& name);

}  // namespace sweep
