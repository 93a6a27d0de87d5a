#include "csv.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "byte_source.h"
#include "values.h"

namespace sweep {

std::string csv_field(std::string_view value) {
  if (value.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(value);
  std::string out = "\"";
  for (char c : value) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + '"';
}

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

using Source = ByteSource;

struct Record {
  std::vector<std::string> fields;
  std::size_t line = 0;  // where it starts
};

class Reader {
 public:
  Reader(Source& in, const std::string& name) : in_(in), name_(name) {}

  [[noreturn]] void fail(std::size_t line, const std::string& what) const {
    throw UsageError(name_ + ":" + std::to_string(line) + ": " + what);
  }

  // Until the header row fixes it, a record is split at commas and at
  // semicolons; `detect` then tells which of them split it.
  void fix_separator(char sep) { sep_ = sep; }
  char separator() const { return sep_; }

  // The next record; false at the end of the text.  While the separator is
  // open (0), `joins` gets the separator found after each field.
  bool next(Record& r, std::vector<char>* joins = nullptr) {
    r.fields.clear();
    if (joins) joins->clear();
    r.line = line_;
    if (line_ == 1 && !bom_checked_) skip_bom();
    if (in_.peek() == EOF && not_bom_.empty()) return false;
    std::string field = std::move(not_bom_);
    not_bom_.clear();
    bool quotable = field.empty();  // only blanks so far in this field
    std::size_t length = 0;         // of the record so far
    const auto splits = [&](int c) { return sep_ ? c == sep_ : (c == ',' || c == ';'); };
    for (;;) {
      int c = in_.get();
      if (c == '"' && quotable) {
        quotable = false;
        field.clear();
        const std::size_t opened = line_;
        for (;;) {
          c = in_.get();
          if (c == EOF) fail(opened, "a quoted field is not closed");
          if (c == '"') {
            if (in_.peek() != '"') break;
            in_.get();
          }
          if (c == '\n' || (c == '\r' && in_.peek() != '\n')) ++line_;
          field += static_cast<char>(c);
          if (++length > kMaxLine)
            fail(r.line, opened == line_ ? "line longer than 1 MiB" : "quoted field longer than 1 MiB");
        }
        while (in_.peek() == ' ' || in_.peek() == '\t') in_.get();
        c = in_.peek();
        if (!splits(c) && c != '\r' && c != '\n' && c != EOF) fail(line_, "text after the closing quote of a field");
        continue;
      }
      if (c == EOF || c == '\n' || c == '\r') {
        if (c == '\r' && in_.peek() == '\n') in_.get();
        if (c != EOF) ++line_;
        r.fields.push_back(std::move(field));
        return true;
      }
      if (++length > kMaxLine) fail(r.line, "line longer than 1 MiB");
      if (splits(c)) {
        r.fields.push_back(std::move(field));
        if (joins) joins->push_back(static_cast<char>(c));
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
  char sep_ = 0;
};

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool blank(const Record& r) {
  for (const std::string& f : r.fields)
    if (!trimmed(f).empty()) return false;
  return true;
}

// The header split at both separators, put back together at the one that
// does not separate it: the semicolon when there is one.
void join_header(Record& r, const std::vector<char>& joins, char sep) {
  std::vector<std::string> fields;
  for (std::size_t i = 0; i < r.fields.size(); ++i) {
    if (i > 0 && joins[i - 1] != sep) {
      fields.back() += joins[i - 1] + r.fields[i];
    } else {
      fields.push_back(std::move(r.fields[i]));
    }
  }
  r.fields = std::move(fields);
}

Table parse(Source& in, const std::string& name) {
  Reader reader(in, name);
  Table t;
  t.name = name;
  Record r;
  std::vector<char> joins;
  do {
    if (!reader.next(r, &joins)) reader.fail(r.line, "no header row");
  } while (blank(r));
  t.separator = std::find(joins.begin(), joins.end(), ';') != joins.end() ? ';' : ',';
  join_header(r, joins, t.separator);
  reader.fix_separator(t.separator);
  t.header_line = r.line;
  for (const std::string& f : r.fields) t.columns.emplace_back(trimmed(f));

  while (reader.next(r)) {
    if (blank(r)) continue;
    if (t.rows.size() == kMaxRows) reader.fail(r.line, "more than " + std::to_string(kMaxRows) + " rows");
    if (r.fields.size() != t.columns.size()) {
      std::string what = std::to_string(r.fields.size()) + (r.fields.size() == 1 ? " cell" : " cells") +
                         ", but the header row has " + std::to_string(t.columns.size());
      if (t.separator == ',' && r.fields.size() > t.columns.size())
        what += " (a decimal comma? then separate the cells by ';', the header row too)";
      reader.fail(r.line, what);
    }
    Table::Row row;
    row.line = r.line;
    row.cells.reserve(r.fields.size());
    for (const std::string& f : r.fields) row.cells.emplace_back(trimmed(f));
    t.rows.push_back(std::move(row));
  }
  if (t.rows.empty()) reader.fail(t.header_line, "no data rows after the header row");
  return t;
}

constexpr std::string_view kFrequency = "frequency_MHz";
constexpr std::string_view kNsa = "nsa_dB";
constexpr std::string_view kSiteAttenuation = "site_attenuation_dB";

}  // namespace

void Table::fail(std::size_t line, const std::string& what) const {
  throw UsageError(name + ":" + std::to_string(line) + ": " + what);
}

std::optional<std::size_t> Table::find(std::string_view title) const {
  std::optional<std::size_t> at;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (!same_name(columns[i], title)) continue;
    if (at) fail(header_line, "column " + std::string(title) + " appears twice");
    at = i;
  }
  return at;
}

std::optional<double> Table::number(const Row& row, std::size_t column) const {
  std::string text = row.cells.at(column);
  if (text.empty()) return std::nullopt;
  if (separator == ';') {
    const std::size_t comma = text.find(',');
    if (comma != std::string::npos && text.find(',', comma + 1) == std::string::npos) text[comma] = '.';
  }
  const std::optional<double> v = decimal_value(text);
  if (!v || !std::isfinite(static_cast<float>(*v)))
    fail(row.line, columns[column] + ": expected a number, got " + quoted(row.cells[column]));
  return v;
}

Table parse_table(std::string_view text, const std::string& name) {
  Source in(text);
  return parse(in, name);
}

Table read_table(const std::string& path) {
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!file) throw UsageError(path + ": cannot read: " + std::strerror(errno));
  Source in(file.get(), path);
  return parse(in, path);
}

namespace {

// The form of reading a header names; refuses none, more than one, or a
// reading without its partner.
Measured::Kind reading_form(const Table& t, std::string& unit, std::vector<std::size_t>& columns) {
  std::vector<std::string> found;
  const std::optional<std::size_t> nsa = t.find(kNsa), site = t.find(kSiteAttenuation);
  if (nsa) found.emplace_back(kNsa);
  if (site) found.emplace_back(kSiteAttenuation);
  std::optional<std::size_t> direct, reading;
  for (const char* u : {"dBuV", "dBm"}) {
    const std::optional<std::size_t> d = t.find(std::string("v_direct_") + u), r = t.find(std::string("v_site_") + u);
    if (d || r) {
      if (direct || reading)
        t.fail(t.header_line, "readings in dBuV and in dBm: the direct and the site reading need the same unit");
      direct = d;
      reading = r;
      unit = u;
    }
  }
  if (direct && !reading) t.fail(t.header_line, "v_direct_" + unit + " without v_site_" + unit);
  if (reading && !direct) t.fail(t.header_line, "v_site_" + unit + " without v_direct_" + unit);
  if (direct) found.push_back("v_direct_" + unit + " with v_site_" + unit);
  if (found.empty())
    t.fail(t.header_line, "no column nsa_dB, site_attenuation_dB, or v_direct_dBuV with v_site_dBuV in the header row");
  if (found.size() == 2)
    t.fail(t.header_line, "both " + found[0] + " and " + found[1] + " in the header row: keep the one that was measured");
  if (found.size() > 2)
    t.fail(t.header_line, "more than one form of reading in the header row: keep the one that was measured");
  if (direct) {
    columns = {*direct, *reading};
    return Measured::Kind::Readings;
  }
  columns = {nsa ? *nsa : *site};
  return nsa ? Measured::Kind::Nsa : Measured::Kind::SiteAttenuation;
}

std::optional<float> dB_cell(const Table& t, const Table::Row& row, std::size_t column) {
  const std::optional<double> v = t.number(row, column);
  return v ? std::optional<float>(static_cast<float>(*v)) : std::nullopt;
}

}  // namespace

Measured measured_of(const Table& t, bool positions) {
  const std::optional<std::size_t> frequency = t.find(kFrequency);
  if (!frequency) t.fail(t.header_line, "no column frequency_MHz in the header row");
  Measured m;
  std::vector<std::size_t> value;
  m.kind = reading_form(t, m.unit, value);
  std::optional<std::size_t> name, polarization, distance, height;
  if (positions) {
    name = t.find("position");
    if (!name) t.fail(t.header_line, "no column position in the header row");
    polarization = t.find("polarization");
    distance = t.find("distance_m");
    height = t.find("source_height_m");
  }
  // frequency (and group) -> its line
  std::unordered_map<float, std::size_t> seen_plain;
  std::vector<std::unordered_map<float, std::size_t>> seen_at;
  m.points.reserve(t.rows.size());
  for (const Table::Row& row : t.rows) {
    Measured::Point p;
    p.line = row.line;
    if (positions) {
      const std::string& who = row.cells[*name];
      if (who.empty()) t.fail(row.line, "position: expected a name, got ''");
      const auto metres = [&](const std::optional<std::size_t>& column) -> std::optional<float> {
        if (!column || row.cells[*column].empty()) return std::nullopt;
        const std::optional<double> v = t.number(row, *column);
        if (!v || !(static_cast<float>(*v) > 0))
          t.fail(row.line, t.columns[*column] + ": expected a positive number of metres, got " + quoted(row.cells[*column]));
        return static_cast<float>(*v);
      };
      std::optional<bool> vertical;
      if (polarization && !row.cells[*polarization].empty()) {
        vertical = vertical_polarization(row.cells[*polarization]);
        if (!vertical)
          t.fail(row.line, "polarization: expected horizontal, vertical, h or v, got " + quoted(row.cells[*polarization]));
      }
      const std::optional<float> D = metres(distance), H = metres(height);
      std::size_t i = 0;
      while (i < m.positions.size() &&
             !(m.positions[i].name == who && m.positions[i].vertical == vertical && m.positions[i].source_height == H))
        ++i;
      if (i == m.positions.size()) {
        m.positions.push_back({who, vertical, D, H, row.line});
        seen_at.emplace_back();
      } else if (m.positions[i].distance != D) {
        t.fail(row.line, "position " + quoted(who) + " at another distance than on line " +
                             std::to_string(m.positions[i].line) + " (at the same polarization and source height)");
      }
      p.position = i;
    }
    const std::string& f_text = row.cells[*frequency];
    const std::optional<double> MHz = f_text.empty() ? std::nullopt : t.number(row, *frequency);
    if (!MHz) t.fail(row.line, t.columns[*frequency] + ": expected a number, got " + quoted(f_text));
    const float f = static_cast<float>(*MHz);
    if (!(f > 0)) t.fail(row.line, t.columns[*frequency] + ": expected a positive frequency, got " + quoted(f_text));
    auto& seen = positions ? seen_at[p.position] : seen_plain;
    const auto [at, fresh] = seen.emplace(f, row.line);
    if (!fresh)
      t.fail(row.line, "frequency " + f_text + " MHz again" + (positions ? " at this position" : "") +
                           " (first on line " + std::to_string(at->second) + ")");
    p.MHz = *MHz;
    if (m.kind == Measured::Kind::Readings) {
      p.direct = dB_cell(t, row, value[0]);
      p.site = dB_cell(t, row, value[1]);
      if (p.direct.has_value() != p.site.has_value())
        t.fail(row.line, t.columns[value[p.direct ? 1 : 0]] + " is empty but " + t.columns[value[p.direct ? 0 : 1]] +
                             " is not: give both readings or neither");
    } else {
      p.value = dB_cell(t, row, value[0]);
    }
    m.points.push_back(p);
  }
  return m;
}

Measured parse_measured(std::string_view text, const std::string& name) { return measured_of(parse_table(text, name)); }

Measured read_measured(const std::string& path) { return measured_of(read_table(path)); }

}  // namespace sweep
