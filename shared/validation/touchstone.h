// Network-analyser files (version 1, one and two ports): the transmission
// reading |S21| in dB per frequency, or |S11| for a one-port file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace sweep {

// The file: comments from '!' to the end of a line; before the first data
// line, one option line "# <unit> <parameter> <format> R <ohms>" (fields in
// any order, any case, each optional: GHz, S, MA, R 50); unit Hz, kHz, MHz or
// GHz; parameter S; format RI, MA or DB; any positive reference resistance.
// A data record is the frequency and two values per parameter (S11; or S11,
// S21, S12, S22), separated by blanks; a two-port record may wrap over
// several lines.  LF, CR LF or CR line ends; a UTF-8 byte-order mark is
// skipped; lines of at most 1 MiB.  Frequencies positive and finite and
// increasing (compared in single precision), at most 1,000,000 of them; the
// magnitude read is not zero.
struct Touchstone {
  struct Point {
    double MHz = 0;        // as written, in MHz
    float reading_dB = 0;  // 20 log10 |S21| (|S11| for one port)
    std::size_t line = 0;  // 1-based line where the record starts
  };
  int ports = 0;
  std::vector<Point> points;  // in file order
};

// Text already read (`name` for messages, `ports` 1 or 2); for tests and
// fuzzing.  Throws UsageError "<name>:<line>: <what is wrong>", or
// "<name>: no data lines"; std::invalid_argument for another port count.
Touchstone parse_touchstone(std::string_view text, const std::string& name, int ports);
// The file at `path`, its port count from the name's ending (.s1p or .s2p, any
// case).  Throws UsageError as parse_touchstone() with the path as given,
// "<path>: cannot read: <reason>", or "<path>: expected a file name ending in
// .s1p or .s2p (the number of ports)".
Touchstone read_touchstone(const std::string& path);
// The port count a file name's ending gives (.s1p: 1, .s2p: 2, any case), 0
// for any other name.
int touchstone_ports(std::string_view path);

}  // namespace sweep
