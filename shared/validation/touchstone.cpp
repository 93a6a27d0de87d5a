#include "touchstone.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>

#include "byte_source.h"
#include "values.h"

namespace sweep {

namespace {

constexpr std::size_t kMaxLine = 1 << 20;  // bytes of one line

// Lines from a string or, chunk by chunk, from a file; without their ends.
class Lines {
 public:
  Lines(std::string_view text, const std::string& name) : in_(text), name_(name) {}
  Lines(std::FILE* file, const std::string& name) : in_(file, name), name_(name) {}

  // False after the last line.
  bool next(std::string& line) {
    line.clear();
    if (in_.peek() == EOF) return false;
    ++number_;
    for (int c = in_.get(); c != EOF; c = in_.get()) {
      if (c == '\n') break;
      if (c == '\r') {
        if (in_.peek() == '\n') in_.get();
        break;
      }
      if (line.size() == kMaxLine)
        throw UsageError(name_ + ":" + std::to_string(number_) + ": line longer than 1 MiB");
      line += static_cast<char>(c);
    }
    return true;
  }
  std::size_t number() const { return number_; }

 private:
  ByteSource in_;
  const std::string& name_;
  std::size_t number_ = 0;
};

bool blank(char c) { return c == ' ' || c == '\t'; }

std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && blank(text[i])) ++i;
    const std::size_t start = i;
    while (i < text.size() && !blank(text[i])) ++i;
    if (i > start) out.push_back(text.substr(start, i - start));
  }
  return out;
}

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// The value of the decimal `text` times 10^shift.  The shift goes into the
// text's exponent, so that the frequency is the double nearest to what is
// written, not a product of two roundings.
std::optional<double> shifted(std::string_view text, int shift) {
  if (shift == 0) return decimal_value(text);
  const std::size_t e = text.find_first_of("eE");
  long long exponent = 0;
  if (e != std::string_view::npos) {
    std::string_view digits = text.substr(e + 1);
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), exponent);
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  }
  return decimal_value(std::string(text.substr(0, e)) + "e" + std::to_string(exponent + shift));
}

// Why decimal_value() refused `text`, which may be a number that only a
// double cannot hold.
std::string not_a_number(std::string_view text) {
  // from_chars takes no '+'.
  const char* first = text.data() + (text.front() == '+' ? 1 : 0);
  const char* last = text.data() + text.size();
  double value = 0;
  const auto [end, ec] = std::from_chars(first, last, value);
  if (end == last && ec == std::errc::result_out_of_range)
    return "expected a number within the range of a double, got " + quoted(text);
  if (end == last && ec == std::errc() && !std::isfinite(value)) return "expected a finite number, got " + quoted(text);
  return "expected a number, got " + quoted(text);
}

enum class Format { RI, MA, DB };

class Parser {
 public:
  Parser(const std::string& name, int ports)
      : name_(name), ports_(ports), needed_(ports == 1 ? 3 : 9), reading_(ports == 1 ? "S11" : "S21") {
    result_.ports = ports;
  }

  void take(std::string_view line, std::size_t number) {
    if (number == 1 && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
    line = line.substr(0, line.find('!'));
    std::size_t first = 0;
    while (first < line.size() && blank(line[first])) ++first;
    if (first == line.size()) return;
    const std::size_t separator = line.find_first_of(",;");
    if (separator != std::string_view::npos)
      fail(number, std::string("values are separated by blanks, not by '") + line[separator] + "'");
    if (line[first] == '#') return options(line.substr(first + 1), number);
    if (line[first] == '[')
      fail(number, "keyword " + quoted(words(line).front()) + ": only version 1 files can be read");
    if (options_line_ == 0) fail(number, "no option line (such as '# MHz S DB R 50') before the first data line");
    data(words(line), number);
  }

  Touchstone finish() {
    if (!tokens_.empty())
      fail(record_line_, count_text(tokens_.size()) + " by the end of the file");
    if (result_.points.empty()) throw UsageError(name_ + ": no data lines");
    return std::move(result_);
  }

 private:
  [[noreturn]] void fail(std::size_t line, const std::string& what) const {
    throw UsageError(name_ + ":" + std::to_string(line) + ": " + what);
  }

  std::string count_text(std::size_t got) const {
    return "expected " + std::to_string(needed_) +
           (ports_ == 1 ? " values (frequency, S11)" : " values (frequency, S11, S21, S12, S22)") + ", got " +
           std::to_string(got);
  }

  void options(std::string_view text, std::size_t number) {
    if (options_line_ != 0)
      fail(number, "a second option line (the first is line " + std::to_string(options_line_) + ")");
    options_line_ = number;
    bool unit = false, parameter = false, format = false, resistance = false;
    const auto once = [&](bool& seen, const char* what) {
      if (seen) fail(number, std::string("the option line gives ") + what + " twice");
      seen = true;
    };
    const std::vector<std::string_view> fields = words(text);
    for (std::size_t i = 0; i < fields.size(); ++i) {
      const std::string field = upper(fields[i]);
      if (field == "HZ" || field == "KHZ" || field == "MHZ" || field == "GHZ") {
        once(unit, "the unit");
        shift_ = field == "HZ" ? -6 : field == "KHZ" ? -3 : field == "MHZ" ? 0 : 3;
        unit_ = field == "HZ" ? "Hz" : field == "KHZ" ? "kHz" : field == "MHZ" ? "MHz" : "GHz";
      } else if (field == "S") {
        once(parameter, "the parameter");
      } else if (field == "Y" || field == "Z" || field == "H" || field == "G") {
        fail(number, "only S parameters can be read, not " + std::string(fields[i]));
      } else if (field == "RI" || field == "MA" || field == "DB") {
        once(format, "the format");
        format_ = field == "RI" ? Format::RI : field == "MA" ? Format::MA : Format::DB;
      } else if (field == "R") {
        once(resistance, "the reference resistance");
        const std::string_view ohms = i + 1 < fields.size() ? fields[++i] : std::string_view();
        const std::optional<double> R = decimal_value(ohms);
        if (!R || !(*R > 0)) fail(number, "R: expected a positive resistance in ohms, got " + quoted(ohms));
      } else if (field.size() > 2 && field.substr(field.size() - 2) == "HZ") {
        fail(number, "unknown unit " + quoted(fields[i]) + " (Hz, kHz, MHz or GHz)");
      } else {
        fail(number, "unknown " + quoted(fields[i]) +
                         " in the option line: expected a unit (Hz, kHz, MHz, GHz), S, "
                         "a format (RI, MA, DB) or R and the resistance");
      }
    }
  }

  void data(const std::vector<std::string_view>& fields, std::size_t number) {
    // Only two-port records wrap.
    if (ports_ == 1 && fields.size() != needed_) fail(number, count_text(fields.size()));
    if (tokens_.empty()) record_line_ = number;
    const std::size_t count = tokens_.size() + fields.size();
    if (count > needed_)
      fail(record_line_, count_text(count) + (number == record_line_ ? "" : " by line " + std::to_string(number)));
    for (const std::string_view field : fields) {
      const std::optional<double> value = decimal_value(field);
      if (!value) fail(number, not_a_number(field));
      tokens_.emplace_back(field);
      values_.push_back(*value);
      lines_.push_back(number);
    }
    if (tokens_.size() == needed_) {
      record();
      tokens_.clear();
      values_.clear();
      lines_.clear();
    }
  }

  void record() {
    Touchstone::Point p;
    p.line = record_line_;
    const std::optional<double> MHz = shifted(tokens_[0], shift_);
    const float f = MHz ? static_cast<float>(*MHz) : 0.0f;
    if (!(f > 0) || !std::isfinite(f))
      fail(p.line, "expected a positive frequency, got " + quoted(tokens_[0]));
    const std::string f_text = tokens_[0] + " " + unit_;
    if (!result_.points.empty()) {
      if (f == last_MHz_)
        fail(p.line, "frequency " + f_text + " again (first on line " + std::to_string(last_line_) + ")");
      if (f < last_MHz_)
        fail(p.line, "frequency " + f_text + " is below the one before (" + last_text_ + " on line " +
                         std::to_string(last_line_) + ")");
    }
    if (result_.points.size() == kMaxFrequencies)
      fail(p.line, "more than " + std::to_string(kMaxFrequencies) + " frequencies");
    p.MHz = *MHz;
    last_MHz_ = f;
    last_text_ = f_text;
    last_line_ = p.line;

    // S11 is the record's first pair, S21 its second.
    const std::size_t at = ports_ == 1 ? 1 : 3;
    const long double a = values_[at], b = values_[at + 1];
    const std::size_t line = lines_[at];
    long double dB = a;
    if (format_ != Format::DB) {
      if (format_ == Format::MA && a < 0)
        fail(line, reading_ + ": expected a magnitude of 0 or more, got " + quoted(tokens_[at]));
      const long double magnitude = format_ == Format::MA ? a : std::hypot(a, b);
      if (magnitude == 0) fail(line, reading_ + ": magnitude 0, which has no value in dB");
      dB = 20 * std::log10(magnitude);
    }
    p.reading_dB = static_cast<float>(dB);
    if (!std::isfinite(p.reading_dB))
      fail(line, reading_ + ": " + quoted(tokens_[at]) + " dB is beyond single precision");
    result_.points.push_back(p);
  }

  const std::string& name_;
  const int ports_;
  const std::size_t needed_;    // numbers in a record
  const std::string reading_;   // the parameter read
  Touchstone result_;

  std::size_t options_line_ = 0;  // 0: none yet
  int shift_ = 3;                 // decimal exponent from the unit to MHz
  std::string unit_ = "GHz";
  Format format_ = Format::MA;

  // The record being gathered: its numbers as written, their values and lines.
  std::vector<std::string> tokens_;
  std::vector<double> values_;
  std::vector<std::size_t> lines_;
  std::size_t record_line_ = 0;

  float last_MHz_ = 0;
  std::string last_text_;
  std::size_t last_line_ = 0;
};

Touchstone parse(Lines& lines, const std::string& name, int ports) {
  Parser parser(name, ports);
  std::string line;
  while (lines.next(line)) parser.take(line, lines.number());
  return parser.finish();
}

}  // namespace

Touchstone parse_touchstone(std::string_view text, const std::string& name, int ports) {
  if (ports != 1 && ports != 2) throw std::invalid_argument("parse_touchstone: ports must be 1 or 2");
  Lines lines(text, name);
  return parse(lines, name, ports);
}

int touchstone_ports(std::string_view path) {
  const std::string ending = path.size() >= 4 ? upper(path.substr(path.size() - 4)) : "";
  return ending == ".S1P" ? 1 : ending == ".S2P" ? 2 : 0;
}

Touchstone read_touchstone(const std::string& path) {
  const int ports = touchstone_ports(path);
  if (ports == 0) throw UsageError(path + ": expected a file name ending in .s1p or .s2p (the number of ports)");
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!file) throw UsageError(path + ": cannot read: " + std::strerror(errno));
  Lines lines(file.get(), path);
  return parse(lines, path, ports);
}

}  // namespace sweep
