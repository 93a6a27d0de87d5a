/*
 * Reads the text of a Touchstone file, version 1 or 2, into one dB reading per frequency in MHz
 * and, on request, the complex matrix of each. Lines cuts the input into numbered lines;
 * Parser::take() strips comments and hands each to the keyword, option, reference, noise or data
 * step. data() gathers numbers, over several lines if need be, until record() can convert a whole
 * record. The option line and the version 2 keywords must come before the data, because they fix
 * the unit, format and order used to read it. finish() comes last, checks what only the end shows
 * and moves the result out.
 */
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

// Bounds the memory one line can take: a file without line ends is refused instead of being
// gathered whole into one string.
constexpr std::size_t kMaxLine = 1 << 20;  // bytes of one line
// The largest count that a two-digit .sNp ending can give; [Number of Ports] in a .ts file is held
// to it too.
constexpr int kMaxPorts = 99;

// Lines from a string or, chunk by chunk, from a file; without their ends.
class Lines {
 public:
  Lines(std::string_view text, const std::string& name) : in_(text), name_(name) {}
  Lines(std::FILE* file, const std::string& name) : in_(file, name), name_(name) {}

  // False after the last line.
  bool next(std::string& line) {
    line.clear();
    // A line end at the end of the input opens no further line: "a\n" gives one line, "a\n\n"
    // gives two, the second empty.
    if (in_.peek() == EOF) return false;
    ++number_;
    for (int c = in_.get(); c != EOF; c = in_.get()) {
      if (c == '\n') break;
      // A lone '\r' ends a line as well; taking the '\n' of a pair along with it keeps the line
      // numbers in messages right.
      if (c == '\r') {
        if (in_.peek() == '\n') in_.get();
        break;
      }
      // Tested before the byte is added, so a line of exactly kMaxLine bytes still passes.
      if (line.size() == kMaxLine)
        throw UsageError(name_ + ":" + std::to_string(number_) + ": line longer than 1 MiB");
      line += static_cast<char>(c);
    }
    return true;
  }
  std::size_t number() const { return number_; }

 private:
  ByteSource in_;
  // Held by reference, so the caller's name must outlive the reader.
  const std::string& name_;
  std::size_t number_ = 0;
};

bool blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// The words are views into `text` and last only as long as its buffer; an empty or blank text
// gives none.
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

// Changes ASCII letters alone, whatever the locale; other bytes pass through as they are.
std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// Why decimal_value() refused `text`, which may be a number that only a
// double cannot hold.
std::string not_a_number(std::string_view text) {
  // from_chars takes no '+'.
  const char* first = text.data() + (text.front() == '+' ? 1 : 0);
  // `text` must not be empty, as its first character has been looked at; the callers pass fields
  // from words(), which are never empty.
  const char* last = text.data() + text.size();
  double value = 0;
  // The first two messages need the whole text to be a number: "1e999" is out of range and "inf"
  // is not finite, while "1.5x" stops before `last` and falls to the general message.
  const auto [end, ec] = std::from_chars(first, last, value);
  if (end == last && ec == std::errc::result_out_of_range)
    return "expected a number within the range of a double, got " + quoted(text);
  if (end == last && ec == std::errc() && !std::isfinite(value)) return "expected a finite number, got " + quoted(text);
  return "expected a number, got " + quoted(text);
}

std::string ports_word(int n) {
  static const char* const kWords[] = {"one", "two", "three", "four"};
  return n >= 1 && n <= 4 ? kWords[n - 1] : std::to_string(n);
}

std::string parameter_name(int i, int j) { return "S" + std::to_string(i) + std::to_string(j); }

// How a pair's two numbers are read: real and imaginary part, magnitude and angle, or dB and
// angle, with angles in degrees.
enum class Format { RI, MA, DB };
// Which part of the matrix a record writes: all of it, or one triangle with its diagonal.
enum class Layout { Full, Lower, Upper };

class Parser {
 public:
  // With the ports given by the file's name, a parameter the file cannot hold throws here, before
  // the first line; for a .ts file that check waits for [Number of Ports].
  Parser(const std::string& name, int ports, std::optional<SParameter> parameter, bool matrices)
      : name_(name), requested_(parameter), from_file_(ports == kPortsFromFile), matrices_(matrices) {
    // A file named .ts gives its ports by [Number of Ports].
    if (!from_file_) set_ports(ports);
  }

  // The order of the tests below matters: each relies on the states that the earlier ones have
  // already dealt with.
  void take(std::string_view line, std::size_t number) {
    // A UTF-8 byte order mark would otherwise hide the '#', '[' or '!' that the first line starts
    // with.
    if (number == 1 && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
    line = trimmed(line.substr(0, line.find('!')));
    if (line.empty() || done_) return;
    // Free text is skipped up to the closing keyword, though a line in it that starts with '['
    // still needs its ']', or keyword_of() fails.
    if (information_) {
      if (line[0] == '[' && upper(keyword_of(line, number)) == "[END INFORMATION]") information_ = false;
      return;
    }
    if (ports_ == 0 && version_ == 1 && (line[0] != '[' || upper(keyword_of(line, number)) != "[VERSION]"))
      fail(number, "a .ts file is a version 2 file: it starts with '[Version] 2.0'");
    if (line[0] == '[') {
      // [Reference] may spread its values over several lines. A keyword ends the list, so a short
      // list is reported before the keyword takes effect.
      if (references_missing_ > 0) missing_references();
      return keyword(line, number);
    }
    // Tested ahead of the number reading, so that "1,2" gets this message and not the one for an
    // unreadable number.
    const std::size_t separator = line.find_first_of(",;");
    if (separator != std::string_view::npos)
      fail(number, std::string("values are separated by blanks, not by '") + line[separator] + "'");
    // Once data() has met a version 1 noise block, the lines that reach this point all belong to
    // it, even one that starts with '#'.
    if (noise_) return noise(words(line), number);
    if (references_missing_ > 0) return references(words(line), number);
    if (line[0] == '#') return options(line.substr(1), number);
    if (version_ == 2 && !network_data_) fail(number, "data before [Network Data]");
    // This catches version 1 files: in version 2, [Network Data] has already demanded the option
    // line.
    if (options_line_ == 0) fail(number, "no option line (such as '# MHz S DB R 50') before the first data line");
    data(words(line), number);
  }

  // To be called once, after the last line. A record or a reference list cut off by the end of the
  // file is reported first, at the line where it began.
  Touchstone finish() {
    if (references_missing_ > 0) missing_references();
    if (!tokens_.empty()) fail(record_line_, count_text(tokens_.size()) + " by the end of the file");
    if (version_ == 2) {
      if (!network_data_) throw UsageError(name_ + ": no [Network Data] in a version 2 file");
      if (records_ != frequencies_)
        fail(frequencies_line_, "[Number of Frequencies] is " + std::to_string(frequencies_) +
                                    ", but the network data holds " + std::to_string(records_));
    }
    // A file whose only record is at zero frequency ends here too, since record() counts that one
    // but keeps no point.
    if (result_.points.empty()) throw UsageError(name_ + ": no data lines");
    // Without [Reference] values, the option line's resistance holds for every port.
    if (result_.reference_ohm.empty()) result_.reference_ohm.assign(static_cast<std::size_t>(ports_), R_);
    return std::move(result_);
  }

 private:
  [[noreturn]] void fail(std::size_t line, const std::string& what) const {
    throw UsageError(name_ + ":" + std::to_string(line) + ": " + what);
  }

  // Called once per file, by the constructor or by [Number of Ports]. lay_out() comes last because
  // it needs both ports_ and read_.
  void set_ports(int ports) {
    ports_ = ports;
    result_.ports = ports;
    std::optional<SParameter> parameter = requested_;
    if (ports == 1) parameter = SParameter{1, 1};  // a one-port file holds S11 alone
    read_ = parameter.value_or(SParameter{});
    if (read_.to > ports || read_.from > ports)
      throw UsageError(name_ + ": no " + parameter_name(read_.to, read_.from) + " in a " + ports_word(ports) +
                       "-port file");
    result_.parameter = parameter_name(read_.to, read_.from);
    lay_out();
  }

  // Which S_ij each pair of a record holds, in the order written.
  void lay_out() {
    // Called again whenever the port count, the two-port order or the matrix format changes, so it
    // builds everything afresh. Three ports give 9 pairs in full and 6 as a triangle.
    order_.clear();
    const int n = ports_;
    // A full two-port record is the exception to the row by row order: S21 comes before S12 unless
    // [Two-Port Data Order] says 12_21. A two-port triangle takes the general way below.
    if (n == 2 && layout_ == Layout::Full) {
      if (twelve_first_)
        order_ = {{1, 1}, {1, 2}, {2, 1}, {2, 2}};
      else
        order_ = {{1, 1}, {2, 1}, {1, 2}, {2, 2}};
    } else {
      for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j)
          if (layout_ == Layout::Full || (layout_ == Layout::Lower ? j <= i : j >= i)) order_.push_back({i, j});
    }
    // The frequency and two numbers per pair: 9 for a full two-port record, 19 for a full
    // three-port one, 13 for a three-port triangle.
    needed_ = 1 + 2 * order_.size();
    // A triangle holds S_ij and S_ji once: the reading is wherever its pair is.
    SParameter at = read_;
    // S12 asked of a Lower file is looked up as S21, the second pair of S11, S21, S22. The swap is
    // made on a copy, so that read_ still serves if the layout changes again.
    if ((layout_ == Layout::Lower && at.from > at.to) || (layout_ == Layout::Upper && at.from < at.to))
      std::swap(at.to, at.from);
    for (std::size_t k = 0; k < order_.size(); ++k)
      if (order_[k].to == at.to && order_[k].from == at.from) read_pair_ = k;
  }

  std::string count_text(std::size_t got) const {
    std::string what;
    // Up to four pairs are named in the order the file writes them; more are only counted, which
    // keeps the message short.
    if (order_.size() <= 4) {
      what = "frequency";
      for (const SParameter& p : order_) what += ", " + parameter_name(p.to, p.from);
    } else {
      what = "frequency and " + std::to_string(order_.size()) + " pairs";
    }
    return "expected " + std::to_string(needed_) + " values (" + what + "), got " + std::to_string(got);
  }

  // What a record's first line of `count` values holds when that is a whole
  // record of another port count.
  std::string other_ports(std::size_t count) const {
    // A full record of k ports holds 1 + 2k² numbers, so 3 values point to one port, 9 to two and
    // 19 to three. A count of 5 fits none, and the hint stays empty.
    for (int k = 1; k <= kMaxPorts; ++k) {
      const std::size_t whole = 1 + 2 * static_cast<std::size_t>(k) * static_cast<std::size_t>(k);
      if (whole > count) break;
      if (whole == count && k != ports_)
        return k == 1 ? " (each line holds a frequency and one pair, as in a one-port file)"
                      : " (the line holds a record of a " + ports_word(k) + "-port file)";
    }
    return "";
  }

  // Returned with both brackets and in the file's own spelling, which the messages quote; callers
  // compare it in upper case.
  std::string keyword_of(std::string_view line, std::size_t number) const {
    const std::size_t close = line.find(']');
    if (close == std::string_view::npos) fail(number, "keyword " + quoted(line) + " without its closing ']'");
    return std::string(line.substr(0, close + 1));
  }

  std::size_t whole_number(std::string_view text, const std::string& keyword, std::size_t number, std::size_t least) const {
    // All limits are tested on the double before the cast; the upper one keeps the cast within
    // range. `least` is 0 or 1 here, which is what the message's wording relies on.
    const std::optional<double> v = decimal_value(text);
    if (!v || *v != std::floor(*v) || *v < static_cast<double>(least) || *v > 1e9)
      fail(number, keyword + ": expected a whole number" + (least > 0 ? " above 0" : "") + ", got " + quoted(text));
    return static_cast<std::size_t>(*v);
  }

  void keyword(std::string_view line, std::size_t number) {
    const std::string keyword = keyword_of(line, number);
    const std::string key = upper(keyword);
    const std::string_view rest = trimmed(line.substr(keyword.size()));
    if (key == "[VERSION]") {
      if (options_line_ != 0 || version_ == 2 || records_ > 0)
        fail(number, "[Version] comes first in the file, before the option line");
      if (rest != "2.0" && rest != "2.1") fail(number, "[Version]: expected 2.0 or 2.1, got " + quoted(rest));
      version_ = 2;
      return;
    }
    // Past this point the file is version 2: [Version] itself has returned above, and no other
    // keyword may stand in a version 1 file.
    if (version_ == 1)
      fail(number, "keyword " + quoted(keyword) + " in a version 1 file (a version 2 file starts with '[Version] 2.0')");
    // Only the two keywords that end the data may follow it, so the layout cannot change between
    // records or within one.
    if (network_data_ && key != "[NOISE DATA]" && key != "[END]")
      fail(number, "keyword " + quoted(keyword) + " after [Network Data]");
    if (key == "[NUMBER OF PORTS]") {
      const std::size_t n = whole_number(rest, keyword, number, 1);
      // In a .sNp file a repeated count passes as long as it agrees with the name; in a .ts file
      // the first one is the only source, so a second is refused.
      if (ports_given_ && from_file_) fail(number, "a second [Number of Ports]");
      // Zero only in a .ts file that has not given its count yet. After set_ports() the comparison
      // with ports_ below holds by itself.
      if (ports_ == 0) {
        if (n > static_cast<std::size_t>(kMaxPorts))
          fail(number, "[Number of Ports] is " + std::to_string(n) + ": files of at most " +
                           std::to_string(kMaxPorts) + " ports are read");
        set_ports(static_cast<int>(n));
      }
      if (n != static_cast<std::size_t>(ports_))
        fail(number, "[Number of Ports] is " + std::to_string(n) + ", but the file's name gives " +
                         std::to_string(ports_) + " (.s" + std::to_string(ports_) + "p)");
      ports_given_ = true;
    } else if (key == "[TWO-PORT DATA ORDER]") {
      if (ports_ == 0) fail(number, "[Two-Port Data Order] before [Number of Ports]");
      if (ports_ != 2) fail(number, "[Two-Port Data Order] in a " + ports_word(ports_) + "-port file");
      if (rest != "12_21" && rest != "21_12")
        fail(number, "[Two-Port Data Order]: expected 12_21 or 21_12, got " + quoted(rest));
      twelve_first_ = rest == "12_21";
      order_given_ = true;
      lay_out();
    } else if (key == "[NUMBER OF FREQUENCIES]") {
      frequencies_ = whole_number(rest, keyword, number, 1);
      frequencies_line_ = number;
    } else if (key == "[NUMBER OF NOISE FREQUENCIES]") {
      // Checked but not kept, as the noise data is not read; zero is allowed.
      whole_number(rest, keyword, number, 0);
    } else if (key == "[REFERENCE]") {
      if (!ports_given_) fail(number, "[Reference] before [Number of Ports]");
      // A second [Reference] starts over and replaces the values of the first.
      result_.reference_ohm.clear();
      // While this is above 0, take() sends the following lines to references() instead of reading
      // them as options or data.
      references_missing_ = static_cast<std::size_t>(ports_);
      reference_line_ = number;
      if (!rest.empty()) references(words(rest), number);
    } else if (key == "[MATRIX FORMAT]") {
      const std::string form = upper(rest);
      if (form != "FULL" && form != "LOWER" && form != "UPPER")
        fail(number, "[Matrix Format]: expected Full, Lower or Upper, got " + quoted(rest));
      layout_ = form == "FULL" ? Layout::Full : form == "LOWER" ? Layout::Lower : Layout::Upper;
      lay_out();
    } else if (key == "[MIXED-MODE ORDER]") {
      fail(number, "keyword '[Mixed-Mode Order]': mixed-mode parameters cannot be read, only single-ended S parameters");
    } else if (key == "[BEGIN INFORMATION]") {
      information_ = true;
    } else if (key == "[NETWORK DATA]") {
      if (options_line_ == 0) fail(number, "[Network Data] before the option line (such as '# MHz S DB R 50')");
      if (!ports_given_) fail(number, "[Network Data] before [Number of Ports]");
      if (ports_ == 2 && !order_given_) fail(number, "[Network Data] before [Two-Port Data Order] (12_21 or 21_12)");
      if (frequencies_line_ == 0) fail(number, "[Network Data] before [Number of Frequencies]");
      // From here the layout, the unit and the format are settled, and take() lets data lines
      // through.
      network_data_ = true;
    } else if (key == "[NOISE DATA]" || key == "[END]") {
      // A record still open here is short of values; it is reported at the line where it began,
      // not at this keyword.
      if (!tokens_.empty())
        fail(record_line_, count_text(tokens_.size()) + " by " + keyword + " on line " + std::to_string(number));
      if (!network_data_) fail(number, keyword + " before [Network Data]");
      done_ = true;  // noise parameters are not S parameters
    } else {
      fail(number, "unknown keyword " + quoted(keyword));
    }
  }

  void references(const std::vector<std::string_view>& values, std::size_t number) {
    for (const std::string_view v : values) {
      if (references_missing_ == 0)
        fail(number, "[Reference]: more than " + std::to_string(ports_) + " values (one per port)");
      const std::optional<double> R = decimal_value(v);
      // Written as a negated comparison so that a NaN would be refused as well.
      if (!R || !(*R > 0)) fail(number, "[Reference]: expected a positive resistance in ohms, got " + quoted(v));
      result_.reference_ohm.push_back(*R);
      --references_missing_;
    }
  }

  // The fields may come in any order and in either case; one left out keeps the default its member
  // starts with.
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
        // A power of ten and not a factor, so the shift can be made on the number as written:
        // 30000 kHz with -3 is 30 MHz.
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
        // Steps past the resistance as well, or the loop would next take the number for an option
        // of its own.
        const std::string_view ohms = i + 1 < fields.size() ? fields[++i] : std::string_view();
        const std::optional<double> R = decimal_value(ohms);
        if (!R || !(*R > 0)) fail(number, "R: expected a positive resistance in ohms, got " + quoted(ohms));
        R_ = *R;
      } else if (field.size() > 2 && field.substr(field.size() - 2) == "HZ") {
        // Reached only after the four known units have been ruled out, so a field such as "THz"
        // gets a message about units.
        fail(number, "unknown unit " + quoted(fields[i]) + " (Hz, kHz, MHz or GHz)");
      } else {
        fail(number, "unknown " + quoted(fields[i]) +
                         " in the option line: expected a unit (Hz, kHz, MHz, GHz), S, "
                         "a format (RI, MA, DB) or R and the resistance");
      }
    }
  }

  // Checks the shape of the line and stores nothing.
  void noise(const std::vector<std::string_view>& fields, std::size_t number) const {
    if (fields.size() != 5)
      fail(number, "expected 5 noise parameters (frequency, minimum noise figure, reflection magnitude and angle, "
                   "noise resistance), got " + std::to_string(fields.size()));
    for (const std::string_view field : fields)
      if (!decimal_value(field)) fail(number, not_a_number(field));
  }

  [[noreturn]] void missing_references() const {
    fail(reference_line_, "[Reference]: expected " + std::to_string(ports_) + " values (one per port), got " +
                              std::to_string(result_.reference_ohm.size()));
  }

  void data(const std::vector<std::string_view>& fields, std::size_t number) {
    // A line with a frequency (an odd count: it and whole pairs) starts a
    // record, so that a record never takes values from the next frequency.
    const bool starts = fields.size() % 2 == 1;
    // A three-port record of 19 numbers may come as lines of 7, 6 and 6: the odd count opens it
    // and the even ones continue it.
    if (tokens_.empty()) {
      // A version 1 file has no mark between the two blocks, so the noise data is known by its
      // frequency falling back. After data up to 18 GHz, five numbers at 2 GHz are noise; five at
      // 19 GHz open a two-port record that needs four more.
      if (version_ == 1 && ports_ == 2 && fields.size() == 5 && !result_.points.empty()) {
        const std::optional<double> MHz = decimal_shifted(fields[0], shift_);
        if (MHz && static_cast<float>(*MHz) <= last_MHz_) {
          noise_ = true;  // the noise parameters' block: checked, not read
          return noise(fields, number);
        }
      }
      // A one-port record must stand whole on one line; with more ports the first line may hold
      // just a part, but never more than a record.
      if (!starts || fields.size() > needed_ || (ports_ == 1 && fields.size() != needed_))
        fail(number, count_text(fields.size()) + other_ports(fields.size()));
      record_line_ = number;
      // Kept for the hint if the record turns out short. In a .s3p file with 9 numbers per line,
      // the first line passes as a part of 19; the second is odd again, and the error then says
      // that 9 make a two-port record.
      first_count_ = fields.size();
    } else {
      if (starts)
        fail(record_line_, count_text(tokens_.size()) + " before line " + std::to_string(number) +
                               ", which starts the next frequency" + other_ports(first_count_));
      const std::size_t count = tokens_.size() + fields.size();
      if (count > needed_) fail(record_line_, count_text(count) + " by line " + std::to_string(number));
    }
    for (const std::string_view field : fields) {
      const std::optional<double> value = decimal_value(field);
      if (!value) fail(number, not_a_number(field));
      // Copied, because the field points into the line buffer, which the next line overwrites
      // while the record may still be open.
      tokens_.emplace_back(field);
      values_.push_back(*value);
      lines_.push_back(number);
    }
    // Handled as soon as it is full, so the next data line meets an empty record and must begin
    // with a frequency.
    if (tokens_.size() == needed_) {
      record();
      tokens_.clear();
      values_.clear();
      lines_.clear();
    }
  }

  void record() {
    // Counted before the zero frequency is dropped, since finish() compares this with the file's
    // own [Number of Frequencies].
    ++records_;
    Touchstone::Point p;
    p.line = record_line_;
    const std::optional<double> MHz = decimal_shifted(tokens_[0], shift_);
    if (MHz && *MHz == 0) return;  // the analyser's DC point
    // Order and repeats are judged in single precision: two frequencies that round to the same
    // float count as one given twice. The point itself keeps the double.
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

    // values_[0] is the frequency, so pair k sits at 1 + 2k and 2 + 2k. In a two-port record in
    // the default order, S21 is pair 1, at 3 and 4.
    const std::size_t at = 1 + 2 * read_pair_;
    const long double a = values_[at], b = values_[at + 1];
    const std::size_t line = lines_[at];
    const std::string& reading = result_.parameter;
    long double dB = a;
    bool zero = false;  // no value in dB: this frequency has no reading
    if (format_ != Format::DB) {
      if (format_ == Format::MA && a < 0)
        fail(line, reading + ": expected a magnitude of 0 or more, got " + quoted(tokens_[at]));
      // The angle plays no part in the reading. A magnitude of 0.1, or the parts 0.06 and 0.08,
      // both give -20 dB.
      const long double magnitude = format_ == Format::MA ? a : std::hypot(a, b);
      // The logarithm of 0 is not finite. The point is still kept, with an empty reading, and its
      // line is no error.
      zero = magnitude == 0;
      if (!zero) dB = 20 * std::log10(magnitude);
    }
    if (!zero) {
      p.reading_dB = static_cast<float>(dB);
      if (!std::isfinite(*p.reading_dB))
        fail(line, reading + ": " + quoted(tokens_[at]) + " dB is beyond single precision");
    }
    // Comes after the checks and together with the point, so that matrix m in S always belongs to
    // point m.
    if (matrices_) keep_matrix();
    result_.points.push_back(p);
  }

  // Pair k of the current record as a complex number. In dB the magnitude is 10^(a/20), so -20 dB
  // at 90 degrees becomes about 0.1i.
  std::complex<double> value(std::size_t k) const {
    const long double a = values_[1 + 2 * k], b = values_[2 + 2 * k];
    if (format_ == Format::RI) return {static_cast<double>(a), static_cast<double>(b)};
    const long double magnitude = format_ == Format::MA ? a : std::pow(10.0L, a / 20);
    const long double radians = b * 3.14159265358979323846264338327950288L / 180;
    return {static_cast<double>(magnitude * std::cos(radians)), static_cast<double>(magnitude * std::sin(radians))};
  }

  void keep_matrix() {
    // Matrices lie one after another, row by row: S_ij of point m, with i and j from 1, is at
    // m*n*n + (i-1)*n + (j-1).
    const std::size_t n = static_cast<std::size_t>(ports_), base = result_.S.size();
    result_.S.resize(base + n * n);
    for (std::size_t k = 0; k < order_.size(); ++k) {
      const std::size_t i = static_cast<std::size_t>(order_[k].to - 1), j = static_cast<std::size_t>(order_[k].from - 1);
      const std::complex<double> s = value(k);
      result_.S[base + i * n + j] = s;
      // A triangle stands for a symmetric matrix, so each pair also fills its mirror place and no
      // element stays unset; on the diagonal this writes the same value again.
      if (layout_ != Layout::Full) result_.S[base + j * n + i] = s;
    }
  }

  const std::string& name_;
  const std::optional<SParameter> requested_;
  const bool from_file_;  // a .ts file: the ports from [Number of Ports]
  int ports_ = 0;         // 0 until then
  const bool matrices_;
  SParameter read_;
  Touchstone result_;

  int version_ = 1;
  std::size_t options_line_ = 0;  // 0: none yet
  int shift_ = 3;                 // decimal exponent from the unit to MHz
  std::string unit_ = "GHz";
  Format format_ = Format::MA;
  double R_ = 50;

  // Version 2's keywords.
  bool ports_given_ = false, order_given_ = false, twelve_first_ = false;
  bool network_data_ = false, information_ = false, done_ = false, noise_ = false;
  std::size_t frequencies_ = 0, frequencies_line_ = 0, records_ = 0;
  std::size_t references_missing_ = 0, reference_line_ = 0;
  Layout layout_ = Layout::Full;

  std::vector<SParameter> order_;  // of a record's pairs
  std::size_t needed_ = 0;         // numbers in a record
  std::size_t read_pair_ = 0;      // the pair read

  // The record being gathered: its numbers as written, their values and lines.
  std::vector<std::string> tokens_;
  std::vector<double> values_;
  std::vector<std::size_t> lines_;
  std::size_t record_line_ = 0, first_count_ = 0;

  // These three describe the last point kept, and mean nothing while there are no points.
  float last_MHz_ = 0;
  std::string last_text_;
  std::size_t last_line_ = 0;
};

Touchstone parse(Lines& lines, const std::string& name, int ports, std::optional<SParameter> parameter, bool matrices) {
  Parser parser(name, ports, parameter, matrices);
  std::string line;
  while (lines.next(line)) parser.take(line, lines.number());
  return parser.finish();
}

}  // namespace

// Takes exactly two digits from 1 to 9: "21" gives to = 2 and from = 1, the order in which
// parameter_name() writes them.
std::optional<SParameter> s_parameter(std::string_view text) {
  if (text.size() != 2 || text[0] < '1' || text[0] > '9' || text[1] < '1' || text[1] > '9') return std::nullopt;
  return SParameter{text[0] - '0', text[1] - '0'};
}

Touchstone parse_touchstone(std::string_view text, const std::string& name, int ports,
                            std::optional<SParameter> parameter, bool matrices) {
  // A wrong count here is a mistake of the calling code, not of the file, hence a different
  // exception from UsageError.
  if ((ports < 1 || ports > kMaxPorts) && ports != kPortsFromFile)
    throw std::invalid_argument("parse_touchstone: ports must be 1 to 99, or from the file");
  Lines lines(text, name);
  return parse(lines, name, ports, parameter, matrices);
}

// Returns 0 for a name of any other form, which read_touchstone() turns into its message. Case
// does not matter.
int touchstone_ports(std::string_view path) {
  // ".s<N>p", N from 1 to 99 without a leading zero; ".ts".
  const std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos) return 0;
  const std::string ending = upper(path.substr(dot + 1));
  if (ending == "TS") return kPortsFromFile;
  // Three or four characters leave room for one or two digits: "S2P" and "S12P" pass, while "S0P",
  // "S02P" and "S100P" give 0.
  if (ending.size() < 3 || ending.size() > 4 || ending.front() != 'S' || ending.back() != 'P' || ending[1] == '0')
    return 0;
  int n = 0;
  for (std::size_t i = 1; i + 1 < ending.size(); ++i) {
    if (ending[i] < '0' || ending[i] > '9') return 0;
    n = n * 10 + (ending[i] - '0');
  }
  return n;
}

Touchstone read_touchstone(const std::string& path, std::optional<SParameter> parameter, bool matrices) {
  const int ports = touchstone_ports(path);
  if (ports == 0)
    throw UsageError(path + ": expected a file name ending in .s1p, .s2p, .s3p ... (the number of ports) or .ts");
  // Declared before the reader that borrows it, so it is closed after the reader is gone, also
  // when parsing throws.
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!file) throw UsageError(path + ": cannot read: " + std::strerror(errno));
  Lines lines(file.get(), path);
  return parse(lines, path, ports, parameter, matrices);
}

}  // namespace sweep
