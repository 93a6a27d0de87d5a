// What a lab records, turned into what each row of a site validation
// judges: measured files (an NSA, a site attenuation, receiver readings),
// network-analyser files, antenna-factor and correction tables, a reference
// site's site attenuation, and several positions of a volume.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "interpolation.h"
#include "sweep.h"
#include "touchstone.h"

namespace sweep {

// The geometry a file's columns give (polarization, distance_m,
// source_height_m; a positions file's define its groups instead): each
// distinct value with the first line it is on.  Empty cells say nothing.
struct GeometryColumns {
  struct Value {
    std::string text;  // as written ("vertical" for a polarization)
    float value;       // 1 for vertical
    std::size_t line;
  };
  std::string file, what;  // for messages: "the reference", "the measurement"
  std::vector<Value> polarization, distance, source_height;
};
// Throws UsageError "<file>:<line>: polarization: expected horizontal or
// vertical, ..." (or a number's message) for a cell that is none.
GeometryColumns geometry_columns(const Table& t, std::string what, bool positions = false);
// Throws UsageError "<file>:<line>: <column>: <what> is at 10 m, the run at
// 3 m" (or is vertical, ...) for the first line that contradicts the run.
void check_geometry_columns(const GeometryColumns& g, const NsaSetup& s);

// A table of dB values over frequency: "frequency_MHz" and `column`
// ("antenna_factor_dB_per_m", "correction_dB"), read with the measured
// files' rules; every row has its value, frequencies increase.  Throws
// UsageError naming the file and line.
// `metadata`, where given, gets the table's preamble pairs.
DecibelTable read_decibel_table(const std::string& path, std::string_view column, GeometryColumns* geometry = nullptr,
                                std::vector<Table::Pair>* metadata = nullptr);
// The table's value at a measured frequency; throws UsageError "<path>: no
// <what> at <F> MHz, outside the table (...)" beyond its ends (no
// extrapolation).
float table_value(const DecibelTable& table, float MHz, const std::string& path, const std::string& what);

// The files of a validation, as the command line names them.
struct LabFiles {
  std::optional<std::string> measured, positions, through, site;
  std::optional<std::string> tx_af, rx_af, coupling, reference;
  bool coupling_model = false;
  // With a positions file: the command line's geometry for the rows that
  // leave it out (empty: not given).
  std::optional<bool> vertical;
  std::optional<float> distance, source_height;
  // Network-analyser files: the parameter read (none: S21, S11 of a one-port
  // file) and the run's impedance, which their reference must be.
  std::optional<SParameter> s_parameter;
  float impedance = 50;
  // Every input file named, with its option, for the check that no output
  // replaces one.
  std::vector<std::pair<std::string, std::string>> inputs() const;
};

// The measured data of a run as one form: a measured or positions file, or
// the two network-analyser files as readings (the through file's |S21| the
// direct reading, the site file's the site reading).  Throws UsageError
// naming the file and line.  A network frequency whose magnitude is 0 in
// either file has no readings and `unusable` says why.
struct Readings {
  Measured m;
  std::string name;  // the file, for messages
  bool network = false;
  std::unordered_map<float, Value> through;  // printed frequency -> dB
  std::string through_name;
  std::string through_parameter, site_parameter;  // "S21", "S11", ...
  GeometryColumns geometry;  // of a measured file
  std::unordered_map<std::size_t, std::string> unusable;  // index into m.points -> why
};
Readings read_readings(const LabFiles& files);

// The rows of one position: its geometry and frequencies, and what was seen
// at the rows where something was measured (kept by row, so that memory
// grows with the measured file, not with the sweep).
struct Position {
  NsaSetup setup;
  // The group's name in summaries and legends: the position's, with the
  // polarization and source height where another group of that name
  // differs in them ("center, vertical, source 1.5 m").
  std::string label;
  FrequencyList frequencies;
  std::unordered_map<std::size_t, Observation> seen;
  Observation at(std::size_t row) const {
    const auto it = seen.find(row);
    return it == seen.end() ? Observation{} : it->second;
  }
};

// The positions of a run (one without a positions file; with one, a group
// per position, polarization and source height), every file read
// and matched to the frequencies: `base` holds the command line's geometry
// and frequencies (used where `frequencies_given`, else each position's
// measured ones).  Throws UsageError for any file or geometry that cannot be
// used, before anything is written.
// `metadata`, where given, gets the preamble pairs of every table read, file
// by file (the files that have any), for the run's summary and report.
struct FileMetadata {
  std::string file;
  std::vector<Table::Pair> pairs;
};
std::vector<Position> plan_positions(const NsaSetup& base, bool frequencies_given, const LabFiles& files,
                                     std::vector<FileMetadata>* metadata = nullptr);

}  // namespace sweep
