// Network-analyser files (versions 1 and 2, any number of ports): the
// transmission reading |S_ij| in dB per frequency (|S21| by default, |S11|
// for a one-port file), and where asked for the whole S matrices.
#pragma once

#include <complex>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sweep {

// The file: comments from '!' to the end of a line; before the first data
// line, one option line "# <unit> <parameter> <format> R <ohms>" (fields in
// any order, any case, each optional: GHz, S, MA, R 50); unit Hz, kHz, MHz or
// GHz; parameter S; format RI, MA or DB; any positive reference resistance.
// A data record is the frequency and two values per parameter, separated by
// blanks: S11; S11, S21, S12, S22 for two ports; row by row for more.  A
// record may go on over several lines, each holding whole pairs; a line with
// a frequency starts the next record.  A version 2 file starts with
// "[Version] 2.0" and gives its keywords ([Number of Ports], [Two-Port Data
// Order], [Number of Frequencies], [Reference], [Matrix Format], [Network
// Data], [Noise Data], [End]).  A two-port file's noise parameters (version
// 1: the rows after the S data whose frequency drops back) are ignored.
// LF, CR LF or CR line ends; a UTF-8 byte-order mark is skipped; lines of at
// most 1 MiB.  A record at 0 Hz (the analyser's DC point) is skipped; the
// other frequencies positive and finite and increasing (compared in single
// precision), at most 1,000,000 of them.
struct Touchstone {
  struct Point {
    double MHz = 0;                  // as written, in MHz
    std::optional<float> reading_dB; // 20 log10 |S_ij|; empty where the magnitude is 0
    std::size_t line = 0;            // 1-based line where the record starts
  };
  int ports = 0;
  int version = 1;
  std::string parameter;              // the one read: "S21", "S11", ...
  std::vector<double> reference_ohm;  // one per port
  std::vector<Point> points;          // in file order
  // With `matrices` asked for: per point, S_ij at [(i-1)*ports + (j-1)].
  std::vector<std::complex<double>> S;
};

// Which parameter a run reads: S_<to><from>; none: S21 (S11 of a one-port
// file, which holds no other).
struct SParameter {
  int to = 2, from = 1;
};
// "21", "31", "12" ... (ports 1 to 9 each); empty when `text` is not one.
std::optional<SParameter> s_parameter(std::string_view text);

// The port count of a version 2 file named .ts: its [Number of Ports].
inline constexpr int kPortsFromFile = -1;

// Text already read (`name` for messages; `ports` 1 to 99 or kPortsFromFile);
// for tests and fuzzing.  Throws UsageError "<name>:<line>: <what is wrong>",
// or "<name>: no data lines"; std::invalid_argument for another port count.
Touchstone parse_touchstone(std::string_view text, const std::string& name, int ports,
                            std::optional<SParameter> parameter = std::nullopt, bool matrices = false);
// The file at `path`, its port count from the name's ending (.s1p, .s2p,
// .s4p ..., any case) or, for .ts, from the file.  Throws UsageError as
// parse_touchstone() with the path as given, "<path>: cannot read: <reason>",
// or "<path>: expected a file name ending in .s1p, .s2p ... (the number of
// ports) or .ts".
Touchstone read_touchstone(const std::string& path, std::optional<SParameter> parameter = std::nullopt,
                           bool matrices = false);
// The port count a file name's ending gives (.s1p: 1, .s2p: 2, ... .s99p,
// any case), kPortsFromFile for .ts, 0 for any other name.
int touchstone_ports(std::string_view path);

}  // namespace sweep
