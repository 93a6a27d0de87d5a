/*
 * Turns option text into numbers, frequency lists and height scans, throwing UsageError when the
 * text does not qualify. Number text goes through decimal_value for its grammar, then parse_number
 * and parse_positive for the message and the sign. The frequency and height parsers then print the
 * double and read a float back from that print, so range, duplicate and zero checks see the
 * rounded value. A frequency range keeps just its start, step and count, and FrequencyList::at
 * works out an element when asked.
 */
#include "values.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <unordered_map>

#include "scan.h"

namespace sweep {

namespace {

// The frequencies of the standards' NSA tables.
constexpr double kTable[] = {30,  35,  40,  45,  50,  60,  70,  80,  90,  100, 120, 140,
                             160, 180, 200, 250, 300, 400, 500, 600, 700, 800, 900, 1000};

// A range "FROM:TO:STEP" reaches TO when the quotient falls short of a whole
// number by rounding alone; the margin is in units of STEP.
constexpr double kReachTolerance = 1e-9;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Returns at least one part: an empty text gives one empty part, and "30," gives "30" and an empty
// one. The parts are views into the caller's text, which must outlive them.
std::vector<std::string_view> split(std::string_view text, char sep) {
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t at = text.find(sep);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

std::string what_positive(std::string_view unit) { return "a positive number of " + std::string(unit); }

// Callers rely on this not returning: parse_number dereferences its optional straight after the
// call.
[[noreturn]] void expected(std::string_view option, std::string_view what, std::string_view text) {
  throw UsageError(std::string(option) + ": expected " + std::string(what) + ", got " + quoted(text));
}

// A float that is a usable quantity: not rounded to zero, not beyond the range.
bool positive_float(float v) { return v > 0 && std::isfinite(v); }

}  // namespace

// The hand-written scan decides what is accepted and from_chars only converts. Without the scan,
// from_chars would also take "inf" and "nan".
std::optional<double> decimal_value(std::string_view text) {
  // sign? (digits [. digits?] | . digits) ([eE] sign? digits)?
  std::size_t i = 0;
  const std::size_t n = text.size();
  if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
  // Index just past the sign. A minus is skipped as well as a plus, and is put back on the result
  // at the end.
  const std::size_t mantissa = i;
  std::size_t digits = 0;
  while (i < n && is_digit(text[i])) ++i, ++digits;
  if (i < n && text[i] == '.') {
    ++i;
    while (i < n && is_digit(text[i])) ++i, ++digits;
  }
  // Rejects "", "+", "." and "-e5". It also guarantees that text[0] exists for the sign test in
  // the last line.
  if (digits == 0) return std::nullopt;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t exponent_digits = 0;
    while (i < n && is_digit(text[i])) ++i, ++exponent_digits;
    if (exponent_digits == 0) return std::nullopt;
  }
  if (i != n) return std::nullopt;
  // from_chars takes no '+' and ignores the locale.
  double value = 0;
  const char* first = text.data() + mantissa;
  const auto [end, ec] = std::from_chars(first, text.data() + n, value);
  if (ec != std::errc() || end != text.data() + n || !std::isfinite(value)) return std::nullopt;
  return text[0] == '-' ? -value : value;
}

// With a shift of -6, "30000000" is read as "30000000e-6" and "3e7" as "3e1", both giving 30.
std::optional<double> decimal_shifted(std::string_view text, int shift) {
  if (shift == 0) return decimal_value(text);
  const std::size_t e = text.find_first_of("eE");
  long long exponent = 0;
  if (e != std::string_view::npos) {
    std::string_view digits = text.substr(e + 1);
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), exponent);
    // The bound on the exponent keeps exponent + shift far inside long long. An exponent with no
    // digits fails here too.
    if (ec != std::errc() || end != digits.data() + digits.size() || exponent > 100000 || exponent < -100000)
      return std::nullopt;
  }
  // The part before the exponent has not been checked so far; decimal_value does that on the
  // rebuilt text.
  return decimal_value(std::string(text.substr(0, e)) + "e" + std::to_string(exponent + shift));
}

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Horizontal is a present value of false, so a caller must test for presence before reading the
// bool.
std::optional<bool> vertical_polarization(std::string_view name) {
  if (same_name(name, "horizontal") || same_name(name, "h")) return false;
  if (same_name(name, "vertical") || same_name(name, "v")) return true;
  return std::nullopt;
}

std::string escaped(std::string_view text) {
  std::string out;
  for (const char ch : text) {
    // Where char is signed, bytes from 0x80 up would compare below 0x20 and be escaped; the cast
    // lets UTF-8 text through unchanged.
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    } else {
      out += ch;
    }
  }
  return out;
}

std::string quoted(std::string_view text) {
  constexpr std::size_t kShown = 60;
  // The cut comes before the escaping, so the limit counts input bytes; 60 control bytes show as
  // 240 characters.
  const std::string shown = escaped(text.substr(0, kShown)) + (text.size() > kShown ? "..." : "");
  return "'" + shown + "'";
}

double parse_number(std::string_view text, std::string_view option, std::string_view what) {
  const std::optional<double> value = decimal_value(text);
  if (!value) expected(option, what, text);
  return *value;
}

double parse_positive(std::string_view text, std::string_view option, std::string_view unit) {
  const std::string what = what_positive(unit);
  const double value = parse_number(text, option, what);
  if (!(value > 0)) expected(option, what, text);
  return value;
}

// The value must be finite, since the layout is worked out from the 'e' in the printed form.
std::string frequency_text(double MHz) {
  // Six significant digits as "d.ddddde[+-]x", then written out in fixed
  // notation without trailing zeros.
  char sci[40];
  // Letting printf round first settles any carry: 999999.7 becomes 1.00000e+06, with the exponent
  // already raised.
  std::snprintf(sci, sizeof sci, "%.5e", MHz);
  std::string text(sci);
  const std::size_t e = text.find('e');
  const bool negative = text[0] == '-';
  std::string digits;
  for (std::size_t i = negative ? 1 : 0; i < e; ++i)
    if (text[i] != '.') digits += text[i];
  const int exponent = std::atoi(text.c_str() + e + 1);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  if (digits == "0") return "0";
  std::string out = negative ? "-" : "";
  const int int_digits = exponent + 1;  // digits before the point
  if (int_digits <= 0) {
    // 0.0001 has digits "1" and exponent -4, so int_digits is -3 and three zeros go after the
    // point.
    out += "0." + std::string(static_cast<std::size_t>(-int_digits), '0') + digits;
  } else if (static_cast<std::size_t>(int_digits) >= digits.size()) {
    // 1234567 has digits "123457" and int_digits 7, so one zero is added: "1234570".
    out += digits + std::string(static_cast<std::size_t>(int_digits) - digits.size(), '0');
  } else {
    const auto split_at = static_cast<std::size_t>(int_digits);
    // 30.5 has digits "305" and int_digits 2, so it splits into "30" and "5".
    out += digits.substr(0, split_at) + "." + digits.substr(split_at);
  }
  return out;
}

std::string MHz_text(double MHz) { return frequency_text(MHz) + " MHz"; }

// The float is read from the text, not narrowed from the double, so 30.00001 gives "30" and
// exactly 30. A value outside float's range comes out as 0 or infinity, which FrequencyList::parse
// checks for.
Frequency make_frequency(double MHz) {
  Frequency f;
  f.text = frequency_text(MHz);
  f.MHz = std::strtof(f.text.c_str(), nullptr);
  return f;
}

std::string metres_text(double m) {
  char text[400];  // %.4f of the largest double: 309 digits and the decimals
  std::snprintf(text, sizeof text, "%.4f", m);
  return text;
}

std::string float_text(float v) {
  char text[64];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, v);
  // to_chars writes no terminating null, so the string is built from the two pointers.
  return ec == std::errc() ? std::string(text, end) : std::string();
}

float metres_value(double m) { return std::strtof(metres_text(m).c_str(), nullptr); }

// The forms are tried in order: "table", then a range if there is a colon anywhere, then a comma
// list.
FrequencyList FrequencyList::parse(std::string_view text) {
  constexpr std::string_view option = "--frequencies";
  const std::string what = what_positive("MHz");
  FrequencyList list;
  if (same_name(text, "table")) {
    list.list_.assign(std::begin(kTable), std::end(kTable));
    return list;
  }
  // A value whose single-precision frequency would be 0 or infinite is no
  // frequency either.
  auto frequency = [&](std::string_view value) {
    const double MHz = parse_positive(value, option, "MHz");
    // 1e-50 and 1e39 are positive doubles but become 0 and infinity as floats, so they are refused
    // here.
    if (!positive_float(make_frequency(MHz).MHz)) expected(option, what, value);
    // Hands back the unrounded double; rounding is left to at(), so a range is computed from the
    // values as written.
    return MHz;
  };
  if (text.find(':') != std::string_view::npos) {
    const std::vector<std::string_view> parts = split(text, ':');
    if (parts.size() != 3) expected(option, "FROM:TO:STEP in MHz", text);
    const double from = frequency(parts[0]);
    const double to = frequency(parts[1]);
    const double step = parse_positive(parts[2], option, "MHz");
    if (from > to)
      throw UsageError(std::string(option) + ": FROM " + std::string(parts[0]) + " is above TO " +
                       std::string(parts[1]));
    // For 0.1:0.3:0.1 the quotient is just under 2 and would floor to 1, losing 0.3; the tolerance
    // lifts it to 2.
    const double steps = std::floor((to - from) / step + kReachTolerance);
    // Strict because the count is steps + 1. It must precede the cast below, as a tiny STEP can
    // give a quotient too large for an integer.
    if (!(steps < static_cast<double>(kMaxFrequencies)))
      throw UsageError(std::string(option) + ": " + quoted(text) + " gives more than " +
                       std::to_string(kMaxFrequencies) + " frequencies");
    list.from_ = from;
    list.step_ = step;
    list.count_ = static_cast<std::size_t>(steps) + 1;
    // A step below the last printed digit would print a frequency twice.  A
    // step of at least that digit at TO keeps every pair apart; a finer one
    // is checked pair by pair.
    if (step < std::pow(10.0, std::floor(std::log10(to)) - 5)) {
      Frequency before = list.at(0);
      for (std::size_t i = 1; i < list.count_; ++i) {
        Frequency f = list.at(i);
        // Comparing neighbours is enough because the values rise with i. In 100:100.001:0.0001 the
        // threshold is 0.001, and the second value, 100.0001, also prints as "100".
        if (f.MHz == before.MHz)
          throw UsageError(std::string(option) + ": STEP " + std::string(parts[2]) +
                           " MHz is finer than the frequencies are printed (" + before.text + " MHz twice)");
        before = std::move(f);
      }
    }
    return list;
  }
  const std::vector<std::string_view> items = split(text, ',');
  if (items.size() > kMaxFrequencies)
    throw UsageError(std::string(option) + ": more than " + std::to_string(kMaxFrequencies) +
                     " frequencies");
  for (std::string_view item : items) {
    // An empty item among others is a gap, as in "30,,50"; a lone empty item means the whole text
    // was empty and gets the message listing the forms.
    if (item.empty() && items.size() > 1)
      throw UsageError(std::string(option) + ": empty item in the list " + quoted(text));
    if (item.empty()) expected(option, "FROM:TO:STEP, a list such as 30,50,100, or 'table'", text);
    list.list_.push_back(frequency(item));
  }
  std::unordered_map<float, std::size_t> seen;  // as the rows print them
  for (std::size_t i = 0; i < list.list_.size(); ++i) {
    // On a repeat, emplace leaves the first entry in place, so at->second is the index of the
    // earlier item. "30,30.00001" is refused this way, and the message quotes both spellings. This
    // needs items and list_ to share their indexes.
    const auto [at, fresh] = seen.emplace(make_frequency(list.list_[i]).MHz, i);
    if (!fresh)
      throw UsageError(std::string(option) + ": " + std::string(items[i]) + " MHz is in the list twice" +
                       (items[i] == items[at->second] ? std::string() : " (as " + std::string(items[at->second]) + ")"));
  }
  return list;
}

// Takes the values unchecked. An empty vector gives size 0, and lowest() then throws
// std::out_of_range.
FrequencyList FrequencyList::of(std::vector<double> MHz) {
  FrequencyList list;
  list.list_ = std::move(MHz);
  return list;
}

// A range rises from FROM, so its first element is the lowest; a list may be in any order and is
// searched.
Frequency FrequencyList::lowest() const {
  if (list_.empty()) return at(0);
  return make_frequency(*std::min_element(list_.begin(), list_.end()));
}

// An empty list_ marks the range form, here and in at() and lowest(); code that fills list_
// switches the object to the list form.
std::size_t FrequencyList::size() const { return list_.empty() ? count_ : list_.size(); }

Frequency FrequencyList::at(std::size_t i) const {
  if (i >= size()) throw std::out_of_range("FrequencyList::at");
  // Each frequency from FROM directly: summing the steps would drift.
  return make_frequency(list_.empty() ? from_ + static_cast<double>(i) * step_ : list_[i]);
}

HeightScan parse_heights(std::string_view text, std::string_view option) {
  const std::vector<std::string_view> parts = split(text, ':');
  if (parts.size() != 3) expected(option, "FROM:TO:STEP in metres", text);
  const std::string what = what_positive("metres");
  // Each value as the row prints it, to 0.1 mm.
  auto metres = [&](std::string_view value) {
    // Rounding comes before the checks, so 0.00004 turns into "0.0000" and is refused although it
    // is positive.
    const float m = metres_value(parse_positive(value, option, "metres"));
    if (!positive_float(m)) expected(option, what + " (at least 0.0001)", value);
    return m;
  };
  HeightScan scan;
  scan.from = metres(parts[0]);
  scan.to = metres(parts[1]);
  scan.step = metres(parts[2]);
  // Compares the rounded floats: FROM 1.00004 with TO 1 passes, since both are 1.0000.
  if (scan.from > scan.to)
    throw UsageError(std::string(option) + ": FROM " + std::string(parts[0]) + " is above TO " +
                     std::string(parts[1]));
  // The checks above ensure that scan_count gets positive finite values with FROM not above TO. An
  // empty result is reported as too many heights.
  const std::optional<std::int32_t> count = num::scan_count(scan.from, scan.to, scan.step, kMaxHeights);
  if (!count)
    throw UsageError(std::string(option) + ": " + quoted(text) + " gives more than " +
                     std::to_string(kMaxHeights) + " heights");
  scan.count = *count;
  return scan;
}

}  // namespace sweep
