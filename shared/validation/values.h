// Parsing of the command line's values: numbers, frequency lists, height
// scans.  Every value a row uses is the single-precision value of the text the
// row prints, so parsing also fixes that text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace sweep {

// Bad usage or input (exit status 2).  what() is the whole message after
// "sweepcalc: ", e.g. "--distance: expected a positive number of metres, got 'ten'".
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The value of a finite decimal number ("10", "0.5", ".5", "1e-3", "+2"; no
// hex, no inf/nan, no trailing text, no blanks); empty when `text` is not one
// or its value is beyond the range of a double.
std::optional<double> decimal_value(std::string_view text);
// The value of the decimal `text` times 10^shift: the shift goes into the
// text's exponent, so that the value is the double nearest to what is
// written, not a product of two roundings (a frequency in Hz read in MHz).
std::optional<double> decimal_shifted(std::string_view text, int shift);
// Whether two names are equal without regard to ASCII case.
bool same_name(std::string_view a, std::string_view b);
// Whether a polarization's name ("horizontal", "vertical", "h", "v", any
// case) is the vertical one; empty for any other text.
std::optional<bool> vertical_polarization(std::string_view name);

// `text` with control bytes as \xNN, so that a message stays one line.
std::string escaped(std::string_view text);
// escaped(`text`) in single quotes for a message, cut after 60 bytes.
std::string quoted(std::string_view text);

// A decimal_value(), or throws UsageError
// "<option>: expected <what>, got '<text>'".
double parse_number(std::string_view text, std::string_view option, std::string_view what);
// The same, and the number must be > 0 ("a positive number of metres").
double parse_positive(std::string_view text, std::string_view option, std::string_view unit);

// A frequency as a row prints it: at most 6 significant digits, fixed
// notation, no trailing zeros ("30", "30.5", "0.0001", "1234570"), and the
// float of that text.
struct Frequency {
  std::string text;
  float MHz = 0;
};
std::string frequency_text(double MHz);
// A frequency as a message names it: "30 MHz".
std::string MHz_text(double MHz);
Frequency make_frequency(double MHz);

// A stored quantity as a row prints it: the shortest text that reads back as
// the same float ("50", "0.005", "1e-06").
std::string float_text(float v);

// Lengths and heights as a row prints them: 4 decimals ("1.0000", "0.2375").
std::string metres_text(double m);
// The float of metres_text(m).
float metres_value(double m);

inline constexpr std::size_t kMaxFrequencies = 1'000'000;
inline constexpr std::int32_t kMaxHeights = 100'000;

// The frequencies of a sweep, formed on demand so that memory does not grow
// with their number.
class FrequencyList {
 public:
  // "FROM:TO:STEP" (FROM + i*STEP while not beyond TO; TO itself is included
  // when reached within rounding), "30,50,100", or "table" (the 24
  // frequencies of the NSA tables, 30 ... 1000 MHz; any case).  Positive
  // values, FROM not above TO, positive STEP no finer than the printed
  // frequencies can tell apart, at most kMaxFrequencies, no frequency twice
  // (as printed).  Throws UsageError naming "--frequencies".
  static FrequencyList parse(std::string_view text);
  // Frequencies given as values (the measured file's), in that order.
  static FrequencyList of(std::vector<double> MHz);

  std::size_t size() const;
  Frequency at(std::size_t i) const;
  // The lowest of the frequencies (the list is not empty).
  Frequency lowest() const;

 private:
  double from_ = 0;
  double step_ = 0;
  std::size_t count_ = 0;
  std::vector<double> list_;  // used when not a range
};

// A receive-height scan "FROM:TO:STEP" in metres; each value is taken as
// metres_value(), i.e. to 0.1 mm.  FROM > 0, FROM <= TO, STEP >= 0.0001 after
// rounding (each value at least 0.0001).  Throws UsageError naming `option`.
// The number of heights is the dialogue's (num::scan_count) and at most
// kMaxHeights.
struct HeightScan {
  float from = 0;
  float to = 0;
  float step = 0;
  std::int32_t count = 0;
};
HeightScan parse_heights(std::string_view text, std::string_view option);

}  // namespace sweep
