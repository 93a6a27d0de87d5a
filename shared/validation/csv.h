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
// Cells are separated by commas, or by the separator the header row holds
// outside quotes: a semicolon (as spreadsheets write where the comma is the
// decimal mark; numbers may then use a decimal comma), else a tab, else runs
// of blanks (a name's unit in brackets may follow it after a blank).  LF,
// CR LF or CR line ends; quoted fields; a UTF-8 byte-order mark is skipped,
// UTF-16 with its mark is read as its text.  Lines whose first character
// (blanks aside) is '#' or '!' are comments; blank lines and rows of empty
// cells are skipped; blanks around a cell are ignored.  Before the header
// row, "key: value" or "key;value" lines are a preamble, kept as metadata.
// A row directly under the header whose cells are units (MHz, dB/m, ...)
// gives the units of the columns that name none.  Every other row has as
// many cells as the header row.  At most 1,000,000 rows, lines of at most
// 1 MiB.
//
// Column names carry their unit as "name_unit", "name (unit)", "name
// [unit]" or "name/unit", in any case: frequency (also freq, f) in Hz, kHz,
// MHz or GHz, read in MHz by a shift of the decimal point; antenna_factor
// (AF) in dB/m (dB_per_m, dB(1/m)); nsa, site_attenuation and correction in
// dB; v_direct and v_site in dBuV (dBµV) or dBm; distance and source_height
// in m.
struct Table {
  struct Row {
    std::vector<std::string> cells;  // trimmed
    std::size_t line = 0;            // 1-based line where the row starts
  };
  struct Pair {
    std::string key, value;
    std::size_t line = 0;
  };
  std::string name;  // the path as given, for messages
  char separator = ',';  // ',', ';', '\t' or ' ' (runs of blanks)
  std::size_t header_line = 0;
  std::vector<std::string> columns;  // the header's names, trimmed (with the units row's units)
  std::vector<Row> rows;
  std::vector<Pair> metadata;  // the preamble's pairs, in file order
  std::vector<int> shifts;     // per column: the decimal exponent from its frequency unit to MHz
  char decimal = '.';          // the numbers' decimal mark, as first written
  std::size_t decimal_line = 0;

  // The column that names `title` ("frequency_MHz", "nsa_dB", ...): the same
  // quantity in any of its spellings (a frequency in any unit), compared
  // without regard to case; empty when there is none.  Throws when the
  // header names it twice, or names its quantity in a unit that does not fit
  // or in none.
  std::optional<std::size_t> find(std::string_view title) const;
  // The number in a cell (empty: none), a frequency in MHz; throws
  // "<name>:<line>: <column>: expected a number, got '<text>'" for anything
  // else, infinities and numbers beyond single precision included, and for a
  // decimal mark other than the file's.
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
// reading over the height scan; the direct one above the site one).  More than one form is ambiguous and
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
  std::vector<Table::Pair> metadata;  // the file's preamble
  std::vector<Point> points;          // in file order
  std::vector<Position> positions;    // the groups, in order of first appearance; empty for a plain file
  bool measured(const Point& p) const { return kind == Kind::Readings ? p.direct.has_value() : p.value.has_value(); }
};
Measured measured_of(const Table& table, bool positions = false);
Measured read_measured(const std::string& path);
// The same from text already read (`name` for messages); for tests and fuzzing.
Measured parse_measured(std::string_view text, const std::string& name);

}  // namespace sweep
