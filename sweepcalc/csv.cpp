/*
 * Writes CSV fields and records, and reads a table of measured values into a Measured. For
 * reading, a Source supplies bytes from a string or a file, a Reader splits them into records, and
 * parse finds the columns by their titles and converts the rows. The Reader carries the line count
 * along, so that a mistake in the input becomes a UsageError with the name and line of the source.
 */
#include "csv.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "values.h"

namespace sweep {

// Only a value with a comma, a quote or a line break is quoted, and quotes inside it are doubled:
// a"b becomes "a""b".
std::string csv_field(std::string_view value) {
  if (value.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(value);
  std::string out = "\"";
  for (char c : value) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + '"';
}

// Records end in CR LF on every platform, and an empty list of fields gives just that line end.
std::string csv_record(const std::vector<std::string>& fields) {
  std::string out;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out += ',';
    out += csv_field(fields[i]);
  }
  return out + "\r\n";
}

namespace {

constexpr std::size_t kMaxLine = 1 << 20;        // bytes of one line (or one quoted field)
constexpr std::size_t kMaxRows = 1'000'000;      // data rows

// Bytes from a string or, chunk by chunk, from a file.
class Source {
 public:
  // The text is viewed, not copied, so it must outlive the Source.
  explicit Source(std::string_view text) : buf_(text) {}
  Source(std::FILE* file, std::string name) : file_(file), name_(std::move(name)) {}

  int peek() {
    if (pos_ == buf_.size() && !refill()) return EOF;
    // Going through unsigned char keeps a byte 0xFF apart from EOF and lets the byte order mark be
    // compared with positive numbers.
    return static_cast<unsigned char>(buf_[pos_]);
  }
  int get() {
    const int c = peek();
    if (c != EOF) ++pos_;
    return c;
  }

 private:
  // Called only when the buffer is used up, since it overwrites the bytes that buf_ views. A
  // string source has no file and simply ends.
  bool refill() {
    if (!file_) return false;
    chunk_.resize(1 << 16);
    const std::size_t n = std::fread(chunk_.data(), 1, chunk_.size(), file_);
    if (n == 0 && std::ferror(file_))
      throw UsageError(name_ + ": cannot read: " + std::strerror(errno));
    buf_ = std::string_view(chunk_.data(), n);
    pos_ = 0;
    return n > 0;
  }

  std::string_view buf_;
  std::size_t pos_ = 0;
  std::FILE* file_ = nullptr;
  std::string name_;
  std::string chunk_;
};

struct Record {
  std::vector<std::string> fields;
  std::size_t line = 0;  // where it starts
};

// Keeps references to the Source and the name, which must both outlive it.
class Reader {
 public:
  Reader(Source& in, const std::string& name) : in_(in), name_(name) {}

  [[noreturn]] void fail(std::size_t line, const std::string& what) const {
    throw UsageError(name_ + ":" + std::to_string(line) + ": " + what);
  }

  // The next record; false at the end of the text.
  bool next(Record& r) {
    r.fields.clear();
    // Taken before any byte is read, so a record with line breaks inside quotes is reported by its
    // first line.
    r.line = line_;
    if (line_ == 1 && !bom_checked_) skip_bom();
    // Bytes taken by skip_bom that turned out not to be a mark still count as text, even when
    // nothing follows them.
    if (in_.peek() == EOF && not_bom_.empty()) return false;
    std::string field = std::move(not_bom_);
    not_bom_.clear();
    bool quotable = field.empty();  // only blanks so far in this field
    std::size_t length = 0;         // of the record so far
    for (;;) {
      int c = in_.get();
      // A quote opens a quoted field only after nothing but blanks, which are then dropped. In
      // ab"c it is an ordinary character.
      if (c == '"' && quotable) {
        quotable = false;
        field.clear();
        const std::size_t opened = line_;
        for (;;) {
          c = in_.get();
          if (c == EOF) fail(opened, "a quoted field is not closed");
          // A doubled quote stands for one quote in the field; a single one closes it.
          if (c == '"') {
            if (in_.peek() != '"') break;
            in_.get();
          }
          // CR LF counts as one line: the CR is passed over and the LF counted.
          if (c == '\n' || (c == '\r' && in_.peek() != '\n')) ++line_;
          field += static_cast<char>(c);
          if (++length > kMaxLine)
            fail(r.line, opened == line_ ? "line longer than 1 MiB" : "quoted field longer than 1 MiB");
        }
        while (in_.peek() == ' ' || in_.peek() == '\t') in_.get();
        // The delimiter is only peeked at, so the outer loop reads it next and ends the field or
        // the record there.
        c = in_.peek();
        if (c != ',' && c != '\r' && c != '\n' && c != EOF)
          fail(line_, "text after the closing quote of a field");
        continue;
      }
      if (c == EOF || c == '\n' || c == '\r') {
        // LF, CR and CR LF each end a record.
        if (c == '\r' && in_.peek() == '\n') in_.get();
        if (c != EOF) ++line_;
        r.fields.push_back(std::move(field));
        return true;
      }
      if (++length > kMaxLine) fail(r.line, "line longer than 1 MiB");
      if (c == ',') {
        r.fields.push_back(std::move(field));
        field.clear();
        quotable = true;
      } else {
        if (c != ' ' && c != '\t') quotable = false;
        field += static_cast<char>(c);
      }
    }
  }

 private:
  // The mark's bytes are taken one at a time; where they stop matching, the
  // bytes taken are the start of the first field.
  void skip_bom() {
    bom_checked_ = true;
    for (const int byte : {0xEF, 0xBB, 0xBF}) {
      if (in_.peek() != byte) return;
      not_bom_ += static_cast<char>(in_.get());
    }
    not_bom_.clear();
  }

  Source& in_;
  const std::string& name_;
  std::size_t line_ = 1;
  bool bom_checked_ = false;
  std::string not_bom_;
};

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// A row of nothing but commas and blanks is blank as well, and parse skips it.
bool blank(const Record& r) {
  for (const std::string& f : r.fields)
    if (!trimmed(f).empty()) return false;
  return true;
}

constexpr std::string_view kFrequency = "frequency_MHz";
constexpr std::string_view kNsa = "nsa_dB";
constexpr std::string_view kSiteAttenuation = "site_attenuation_dB";

Measured parse(Source& in, const std::string& name) {
  Reader reader(in, name);
  Record r;
  do {
    if (!reader.next(r)) reader.fail(r.line, "no header row (frequency_MHz and nsa_dB or site_attenuation_dB)");
  } while (blank(r));

  // The number of fields is an index no column can have, so it marks a column not found.
  const std::size_t none = r.fields.size();
  std::size_t frequency = none, nsa = none, site = none;
  for (std::size_t i = 0; i < r.fields.size(); ++i) {
    const std::string_view title = trimmed(r.fields[i]);
    std::size_t* column = title == kFrequency ? &frequency
                          : title == kNsa     ? &nsa
                          : title == kSiteAttenuation ? &site
                                                      : nullptr;
    if (!column) continue;
    if (*column != none) reader.fail(r.line, "column " + std::string(title) + " appears twice");
    *column = i;
  }
  if (frequency == none) reader.fail(r.line, "no column frequency_MHz in the header row");
  if (nsa == none && site == none)
    reader.fail(r.line, "no column nsa_dB or site_attenuation_dB in the header row");
  Measured m;
  // When both value columns are present, nsa_dB is used and the other is ignored.
  m.kind = nsa != none ? Measured::Kind::Nsa : Measured::Kind::SiteAttenuation;
  const std::size_t value = nsa != none ? nsa : site;
  const std::string value_title(m.kind == Measured::Kind::Nsa ? kNsa : kSiteAttenuation);
  // A row must reach the further of the two columns: with the frequency at index 0 and the value
  // at index 3 it needs 4 cells.
  const std::size_t needed = std::max(frequency, value) + 1;
  const std::size_t header_line = r.line;

  // The key is the rounded float, so 30 and 30.0 are the same frequency, as are two numbers that
  // differ only beyond float precision.
  std::unordered_map<float, std::size_t> seen;  // frequency -> its line
  while (reader.next(r)) {
    if (blank(r)) continue;
    if (m.points.size() == kMaxRows)
      reader.fail(r.line, "more than " + std::to_string(kMaxRows) + " rows");
    if (r.fields.size() < needed)
      reader.fail(r.line, "only " + std::to_string(r.fields.size()) +
                              (r.fields.size() == 1 ? " cell; " : " cells; ") +
                              (frequency > value ? std::string(kFrequency) : value_title) + " is column " +
                              std::to_string(needed));
    Measured::Point p;
    p.line = r.line;
    const std::string_view f_text = trimmed(r.fields[frequency]);
    const std::optional<double> MHz = decimal_value(f_text);
    if (!MHz) reader.fail(r.line, "frequency_MHz: expected a number, got " + quoted(f_text));
    const float f = static_cast<float>(*MHz);
    // Tested after the rounding: a number too small for a float has become 0 and is refused. The
    // negated comparison also catches NaN.
    if (!(f > 0) || !std::isfinite(f))
      reader.fail(r.line, "frequency_MHz: expected a positive frequency, got " + quoted(f_text));
    const auto [at, fresh] = seen.emplace(f, r.line);
    if (!fresh) reader.fail(r.line, "frequency " + std::string(f_text) + " MHz again (first on line " +
                                        std::to_string(at->second) + ")");
    p.MHz = *MHz;
    const std::string_view v_text = trimmed(r.fields[value]);
    // An empty cell is accepted: the point keeps its frequency and line, and no value is assigned.
    if (!v_text.empty()) {
      const std::optional<double> dB = decimal_value(v_text);
      if (!dB || !std::isfinite(static_cast<float>(*dB)))
        reader.fail(r.line, value_title + ": expected a number, got " + quoted(v_text));
      p.value = static_cast<float>(*dB);
    }
    m.points.push_back(p);
  }
  if (m.points.empty()) reader.fail(header_line, "no data rows after the header row");
  return m;
}

}  // namespace

Measured parse_measured(std::string_view text, const std::string& name) {
  Source in(text);
  return parse(in, name);
}

Measured read_measured(const std::string& path) {
  // The pointer closes the file on return and also when parse throws. Binary mode leaves line ends
  // as they are for the Reader.
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!file) throw UsageError(path + ": cannot read: " + std::strerror(errno));
  Source in(file.get(), path);
  return parse(in, path);
}

}  // namespace sweep
