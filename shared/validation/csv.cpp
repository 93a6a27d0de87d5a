/*
 * Turns delimited measurement text into a Table and then into checked Measured points, and writes
 * CSV records the other way. Text from memory or a file is first brought to UTF-8 if it starts
 * with a UTF-16 mark, then cut into records by a streaming reader. parse takes preamble pairs
 * until it meets the header, fixes the separator from it, and collects the data rows. measured_of
 * looks columns up by quantity and unit, reads cells as numbers and refuses contradictory rows.
 * Bad input throws UsageError, and errors found while parsing name the line, so the reader's line
 * count has to stay exact through quoted line breaks and comments.
 */
#include "csv.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "byte_source.h"
#include "values.h"

namespace sweep {

// Quotes are added just where a comma, quote or line break would be misread; a quote inside is
// doubled, so a"b is written as "a""b". Blanks at the ends do not cause quoting.
std::string csv_field(std::string_view value) {
  if (value.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(value);
  std::string out = "\"";
  for (char c : value) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + '"';
}

// Ends in CR LF, as RFC 4180 has it. An empty list gives a bare line end, the same output as one
// empty field.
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
constexpr std::size_t kMaxUtf16 = std::size_t{1} << 30;  // bytes of a UTF-16 file, held whole

using Source = ByteSource;

// One Record is passed to next() again and again, and its fields are cleared at the start of each
// call, so whoever keeps cells must copy them, as row_of does.
struct Record {
  std::vector<std::string> fields;
  std::size_t line = 0;  // where it starts
};

bool blank_char(int c) { return c == ' ' || c == '\t'; }

// Pulls one record at a time from the source with no lookahead past its line end. That is why the
// separator can be changed between two calls: the header is split at three candidates, the rows
// after it at one.
class Reader {
 public:
  // Both arguments are kept as references and must outlive the reader.
  Reader(Source& in, const std::string& name) : in_(in), name_(name) {}

  [[noreturn]] void fail(std::size_t line, const std::string& what) const {
    throw UsageError(name_ + ":" + std::to_string(line) + ": " + what);
  }

  // Until the header row fixes it, a record is split at commas, semicolons
  // and tabs; `joins` then tells which of them split it.
  void fix_separator(char sep) { sep_ = sep; }

  // The next record; false at the end of the text.  While the separator is
  // open (0), `joins` gets the separator found after each field.
  bool next(Record& r, std::vector<char>* joins = nullptr) {
    r.fields.clear();
    if (joins) joins->clear();
    if (line_ == 1 && !bom_checked_) skip_bom();
    // Bytes that began like a byte order mark but did not complete it belong to the first field.
    // When there are such bytes the record has already begun, so the comment check is skipped.
    std::string field = std::move(not_bom_);
    not_bom_.clear();
    if (field.empty() && !skip_comments(field)) {
      // The line where the text ended is set even on failure; parse reports "no header row" with
      // it.
      r.line = line_;
      return false;
    }
    r.line = line_;
    // A quote opens a quoted field only if nothing but blanks came before it in the field; in
    // ab"c" the quotes are ordinary characters.
    bool quotable = true;  // only blanks so far in this field
    for (const char c : field) quotable = quotable && blank_char(static_cast<unsigned char>(c));
    bool started = !quotable;  // runs of blanks: the field has begun
    std::size_t length = field.size();  // of the record so far
    // Three modes: a blank separator accepts space or tab, any other fixed separator just itself,
    // and an open one (0) comma, semicolon or tab.
    const auto splits = [&](int c) {
      return sep_ == ' ' ? blank_char(c) : sep_ ? c == sep_ : (c == ',' || c == ';' || c == '\t');
    };
    for (;;) {
      int c = in_.get();
      if (c == '"' && quotable) {
        quotable = false;
        started = true;
        // Drops the blanks before the opening quote, so they do not become part of the value.
        field.clear();
        const std::size_t opened = line_;
        for (;;) {
          c = in_.get();
          if (c == EOF) fail(opened, "a quoted field is not closed");
          if (c == '"') {
            // Two quotes in a row stand for one: the second is consumed here and c, still a quote,
            // is appended below. A single one closes the field.
            if (in_.peek() != '"') break;
            in_.get();
          }
          // A CR LF pair counts as one line: the CR is passed over when an LF follows, and the LF
          // then counts. The break itself stays in the field as written.
          if (c == '\n' || (c == '\r' && in_.peek() != '\n')) ++line_;
          field += static_cast<char>(c);
          if (++length > kMaxLine)
            fail(r.line, opened == line_ ? "line longer than 1 MiB" : "quoted field longer than 1 MiB");
        }
        if (sep_ != ' ')
          while (blank_char(in_.peek())) in_.get();
        c = in_.peek();
        if (!splits(c) && c != '\r' && c != '\n' && c != EOF) fail(line_, "text after the closing quote of a field");
        // The byte after the quote was just peeked at, so the outer loop now reads it and ends the
        // field or the record.
        continue;
      }
      if (c == EOF || c == '\n' || c == '\r') {
        if (c == '\r' && in_.peek() == '\n') in_.get();
        // r.line was set before this, so it keeps the line the record began on, while line_ moves
        // to the next.
        if (c != EOF) ++line_;
        // With blanks as separator, "1 2 " gives two fields, since the trailing run starts no new
        // one; with commas "1,2," gives three. An empty line still yields one field, which
        // separator_of needs when it takes the front field.
        if (sep_ != ' ' || started || r.fields.empty()) r.fields.push_back(std::move(field));
        return true;
      }
      if (++length > kMaxLine) fail(r.line, "line longer than 1 MiB");
      if (sep_ == ' ' && blank_char(c)) {
        // Runs of blanks separate; blanks at the ends of a line do not.
        if (started) {
          // The first blank after a field closes it; the further blanks of the run find started
          // false and add nothing.
          r.fields.push_back(std::move(field));
          field.clear();
          quotable = true;
          started = false;
        }
      } else if (splits(c)) {
        r.fields.push_back(std::move(field));
        if (joins) joins->push_back(static_cast<char>(c));
        field.clear();
        quotable = true;
      } else {
        // Blanks are kept in the field here and cut later by trimmed(); they leave quotable set,
        // so a quote may still follow them.
        if (!blank_char(c)) quotable = false, started = true;
        field += static_cast<char>(c);
      }
    }
  }

 private:
  // The mark's bytes are taken one at a time; where they stop matching, the
  // bytes taken are the start of the first field.
  void skip_bom() {
    // Set before looking, so the test is made once whether or not the mark is there.
    bom_checked_ = true;
    for (const int byte : {0xEF, 0xBB, 0xBF}) {
      // Peeking first leaves a byte that does not match in the source, to be read as ordinary
      // text.
      if (in_.peek() != byte) return;
      not_bom_ += static_cast<char>(in_.get());
    }
    not_bom_.clear();
  }

  // Comment lines before the next record; false at the end of the text.
  // The blanks that start the record go into `lead`.
  bool skip_comments(std::string& lead) {
    for (;;) {
      lead.clear();
      // Tested before any blank is taken. A last line of nothing but blanks therefore still
      // returns true and becomes a blank record, which parse skips.
      if (in_.peek() == EOF) return false;
      while (blank_char(in_.peek())) lead += static_cast<char>(in_.get());
      const int c = in_.peek();
      // The sign counts as a comment just at the start of a record, after optional blanks. A first
      // cell that has to begin with # can be quoted, since the byte seen here is then the quote.
      if (c != '#' && c != '!') return true;
      std::size_t length = lead.size();
      int d = in_.get();
      for (; d != EOF && d != '\n' && d != '\r'; d = in_.get())
        if (++length > kMaxLine) fail(line_, "line longer than 1 MiB");
      if (d == '\r' && in_.peek() == '\n') in_.get();
      if (d != EOF) ++line_;  // a last comment without a line end ends on its own line
    }
  }

  Source& in_;
  const std::string& name_;
  // Counts from 1 and is the line of the next unread byte.
  std::size_t line_ = 1;
  bool bom_checked_ = false;
  std::string not_bom_;
  // 0 while the separator is open, ' ' for runs of blanks, otherwise the one character that
  // splits.
  char sep_ = 0;
};

// Returns a view into the argument's characters, so the text must outlive the result.
std::string_view trimmed(std::string_view s) {
  while (!s.empty() && blank_char(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && blank_char(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// A row of empty cells such as ",,," counts as blank too, so the padding lines spreadsheets leave
// are skipped before the cell count is checked.
bool blank(const Record& r) {
  for (const std::string& f : r.fields)
    if (!trimmed(f).empty()) return false;
  return true;
}

// A number as a cell may write it, with either decimal mark.
bool numeric(std::string_view cell) {
  std::string text(trimmed(cell));
  const std::size_t comma = text.find(',');
  // Just the first comma becomes a point: "1,5" is tried as "1.5", while "1,234,5" is tried as
  // "1.234,5".
  if (comma != std::string::npos) text[comma] = '.';
  return !text.empty() && decimal_value(text).has_value();
}

// ---- Column names and their units.

struct Quantity {
  const char* key;
  std::vector<const char*> names;                         // spelled with '_' between words
  std::vector<std::pair<const char*, const char*>> units;  // as compared -> as the program names it
  const char* what;                                       // for messages
  const char* expected;                                   // the units read
};

// The table is static because ColumnName points into it and Table::find compares those pointers to
// tell whether two columns are the same quantity. An empty unit list marks a quantity without a
// unit.
const std::vector<Quantity>& quantities() {
  static const std::vector<Quantity> table = {
      {"frequency", {"frequency", "freq", "f"}, {{"hz", "Hz"}, {"khz", "kHz"}, {"mhz", "MHz"}, {"ghz", "GHz"}},
       "a frequency", "Hz, kHz, MHz or GHz"},
      {"antenna_factor", {"antenna_factor", "af"},
       {{"db/m", "dB_per_m"}, {"db_per_m", "dB_per_m"}, {"db(1/m)", "dB_per_m"}, {"db1/m", "dB_per_m"}},
       "an antenna factor", "dB/m (also written dB_per_m or dB(1/m))"},
      {"nsa", {"nsa"}, {{"db", "dB"}}, "an NSA", "dB"},
      {"site_attenuation", {"site_attenuation"}, {{"db", "dB"}}, "a site attenuation", "dB"},
      {"correction", {"correction"}, {{"db", "dB"}}, "a correction", "dB"},
      {"v_direct", {"v_direct"}, {{"dbuv", "dBuV"}, {"dbm", "dBm"}}, "a reading", "dBuV (dBµV) or dBm"},
      {"v_site", {"v_site"}, {{"dbuv", "dBuV"}, {"dbm", "dBm"}}, "a reading", "dBuV (dBµV) or dBm"},
      {"distance", {"distance"}, {{"m", "m"}}, "a distance", "m"},
      {"source_height", {"source_height"}, {{"m", "m"}}, "a height", "m"},
      {"position", {"position"}, {}, "a position", ""},
      {"polarization", {"polarization"}, {}, "a polarization", ""},
  };
  return table;
}

// Lower case, blanks and hyphens as '_', the micro sign (UTF-8, Latin-1 or
// Greek) as 'u'.
std::string folded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // The two-byte forms are tested before the lone 0xB5, which is also the second byte of the
    // UTF-8 micro sign; taken singly, the lead byte 0xC2 would stay in the name.
    if ((c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xB5) ||
        (c == 0xCE && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBC)) {
      out += 'u';
      ++i;
    } else if (c == 0xB5) {
      out += 'u';
    } else if (c == ' ' || c == '-' || c == '\t' || c == '_') {
      // Runs shrink to one underscore and leading ones are dropped, as trailing ones are below:
      // "Antenna - Factor" becomes "antenna_factor".
      if (!out.empty() && out.back() != '_') out += '_';
    } else {
      out += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
  }
  while (!out.empty() && out.back() == '_') out.pop_back();
  return out;
}

// A unit as compared: folded, without blanks beside a '/' ("dB / m").
std::string unit_key(std::string_view unit) {
  // "dB / m" folds to "db_/_m", and dropping the underscores beside the slash gives "db/m", the
  // form in the table.
  const std::string f = folded(unit);
  std::string out;
  for (std::size_t i = 0; i < f.size(); ++i)
    if (!(f[i] == '_' && ((i > 0 && f[i - 1] == '/') || (i + 1 < f.size() && f[i + 1] == '/')))) out += f[i];
  return out;
}

// Looks through the units of all quantities, not of one. That lets column_name recognise
// "distance_MHz" as a distance with a wrong unit, which find can refuse with a clear message.
bool any_unit(const std::string& key) {
  for (const Quantity& q : quantities())
    for (const auto& u : q.units)
      if (key == u.first) return true;
  return false;
}

// The unit's state is read from three members: nothing written leaves unit empty and fits true, a
// known unit fills unit, and an unsuitable one leaves unit empty with fits false.
struct ColumnName {
  const Quantity* quantity = nullptr;
  std::string unit;      // as the program names it; empty: none given
  std::string written;   // the unit as written
  bool fits = true;      // the unit is one of the quantity's
};

// What a header's name says, if it names one of the quantities.
std::optional<ColumnName> column_name(std::string_view header) {
  const std::string_view text = trimmed(header);
  std::string_view base = text, unit;
  if (!text.empty() && (text.back() == ')' || text.back() == ']')) {
    // The unit in brackets at the end, which may hold brackets of its own.
    const char close = text.back(), open = close == ')' ? '(' : '[';
    // Scanning from the end and counting depth finds the bracket that matches the last one: "AF
    // (dB(1/m))" gives the name "AF" and the unit "dB(1/m)". Without a match the whole text stays
    // the name.
    int depth = 0;
    for (std::size_t i = text.size(); i-- > 0;) {
      if (text[i] == close) ++depth;
      if (text[i] == open && --depth == 0) {
        base = trimmed(text.substr(0, i));
        unit = trimmed(text.substr(i + 1, text.size() - i - 2));
        break;
      }
    }
  } else if (const std::size_t slash = text.find('/'); slash != std::string_view::npos) {
    // Splitting at the first slash keeps later ones in the unit: "AF/dB/m" gives "AF" and "dB/m".
    base = trimmed(text.substr(0, slash));
    unit = trimmed(text.substr(slash + 1));
  }
  const std::string name = folded(base);
  for (const Quantity& q : quantities()) {
    for (const char* n : q.names) {
      std::string_view written = unit;
      if (name != n) {
        // "name_unit": the rest a unit of some quantity.
        const std::string prefix = std::string(n) + "_";
        // A name that merely starts like a known one is passed over unless the rest is a unit:
        // "frequency_MHz" matches, "frequency_range" does not. A unit already found by bracket or
        // slash rules this form out.
        if (!unit.empty() || name.compare(0, prefix.size(), prefix) != 0 || !any_unit(unit_key(name.substr(prefix.size()))))
          continue;
        // Cut from the text as written, so the unit keeps its own case: "frequency_MHz" loses the
        // 10 characters of "frequency_" and leaves "MHz". The min bounds the position, since
        // substr throws past the end.
        written = trimmed(base).substr(std::min(trimmed(base).size(), prefix.size()));
      }
      ColumnName c;
      c.quantity = &q;
      c.written = std::string(written);
      if (!written.empty()) {
        // Assumed wrong until one of the quantity's own units matches.
        c.fits = false;
        const std::string key = unit_key(written);
        for (const auto& [compared, canonical] : q.units)
          if (key == compared) c.unit = canonical, c.fits = true;
      }
      return c;
    }
  }
  return std::nullopt;
}

// A cell of a units row: the unit alone, perhaps in brackets.
std::optional<std::string> unit_cell(std::string_view cell) {
  std::string_view text = trimmed(cell);
  if (text.size() >= 2 && ((text.front() == '(' && text.back() == ')') || (text.front() == '[' && text.back() == ']')))
    text = trimmed(text.substr(1, text.size() - 2));
  // A bracketed unit comes back without its brackets but otherwise as written, because parse puts
  // it into the column name in new ones.
  if (text.empty() || !any_unit(unit_key(text))) return std::nullopt;
  return std::string(text);
}

// The power of ten that brings a value to MHz: 1500 kHz with -3 is 1.5 MHz, 2 GHz with 3 is 2000
// MHz. MHz itself gives 0.
int frequency_shift(const std::string& unit) {
  return unit == "Hz" ? -6 : unit == "kHz" ? -3 : unit == "GHz" ? 3 : 0;
}

// ---- The header row.

char separator_of(const Record& r, const std::vector<char>& joins) {
  // The order decides when several were found: a semicolon wins over a comma, since names or
  // decimal commas in a semicolon file may hold commas. Separators inside quotes are not in joins.
  for (const char sep : {';', ',', '\t'})
    if (std::find(joins.begin(), joins.end(), sep) != joins.end()) return sep;
  // With nothing to split at, the line is one field: blanks inside it make it a blank-separated
  // header, otherwise it is a single column.
  const std::string_view only = trimmed(r.fields.front());
  return only.find_first_of(" \t") != std::string_view::npos ? ' ' : ',';
}

// The record as the line wrote it (quotes aside).
std::string raw_text(const Record& r, const std::vector<char>& joins) {
  std::string out;
  for (std::size_t i = 0; i < r.fields.size(); ++i) {
    out += r.fields[i];
    if (i < joins.size()) out += joins[i];
  }
  return out;
}

// The header split at all separators, put back together at the ones that do
// not separate it; with blanks, a bracketed unit stays with its name.
std::vector<std::string> header_names(const Record& r, const std::vector<char>& joins, char sep) {
  std::vector<std::string> names;
  if (sep == ' ') {
    const std::string raw = raw_text(r, joins);
    for (std::string_view rest = trimmed(raw); !rest.empty();) {
      std::size_t end = 0;
      while (end < rest.size() && !blank_char(static_cast<unsigned char>(rest[end]))) ++end;
      const std::string_view word = rest.substr(0, end);
      // "f (MHz) nsa (dB)" has four words but gives two names, "f (MHz)" and "nsa (dB)".
      if (!names.empty() && (word.front() == '(' || word.front() == '['))
        names.back() += " " + std::string(word);
      else
        names.emplace_back(word);
      rest = trimmed(rest.substr(end));
    }
    return names;
  }
  for (std::size_t i = 0; i < r.fields.size(); ++i) {
    // For the header "f;V, site" split at ';' and ',', the comma is put back, giving the names "f"
    // and "V, site".
    if (i > 0 && joins[i - 1] != sep)
      names.back() += joins[i - 1] + r.fields[i];
    else
      names.push_back(r.fields[i]);
  }
  for (std::string& n : names) n = std::string(trimmed(n));
  return names;
}

// A preamble line: "key: value", or a key and a value in two cells.
std::optional<Table::Pair> preamble_pair(const Record& r, const std::vector<char>& joins) {
  const std::string text = raw_text(r, joins);
  const auto clean = [](std::string_view s) {
    while (!s.empty() && (blank_char(static_cast<unsigned char>(s.front())) || s.front() == ',' || s.front() == ';'))
      s.remove_prefix(1);
    while (!s.empty() && (blank_char(static_cast<unsigned char>(s.back())) || s.back() == ',' || s.back() == ';'))
      s.remove_suffix(1);
    return std::string(s);
  };
  const std::size_t colon = text.find(':');
  if (colon != std::string::npos) {
    // The first colon splits, so "Time: 12:30" keeps "12:30" as its value. Blanks, commas and
    // semicolons at the ends are padding and are cut.
    const std::string key = clean(std::string_view(text).substr(0, colon));
    // A key that holds a separator or is a number points to a row of cells with a colon somewhere
    // in it, not to a "key: value" line.
    if (!key.empty() && key.find_first_of(",;\t") == std::string::npos && !numeric(key))
      return Table::Pair{key, clean(std::string_view(text).substr(colon + 1)), r.line};
  }
  std::vector<std::string> cells;
  for (const std::string& f : r.fields)
    if (!trimmed(f).empty()) cells.emplace_back(trimmed(f));
  // Empty cells are ignored, so "Site;A;;" is a pair, but the key has to stand in the first cell.
  // A header of two names would pass as well, which is why parse asks column_name first.
  if (cells.size() == 2 && !numeric(cells[0]) && trimmed(r.fields[0]) == cells[0])
    return Table::Pair{cells[0], cells[1], r.line};
  return std::nullopt;
}

// ---- UTF-16 text, as UTF-8.

std::optional<bool> utf16_mark(std::string_view bytes) {
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE)
    return true;  // little-endian
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE && static_cast<unsigned char>(bytes[1]) == 0xFF)
    return false;
  return std::nullopt;
}

std::string utf8_of_utf16(std::string_view bytes, bool little, const std::string& name) {
  std::string out;
  // The line of the text so far, for a message.
  const auto fail = [&](const std::string& what) {
    std::size_t line = 1;
    for (std::size_t i = 0; i < out.size(); ++i)
      line += out[i] == '\n' || (out[i] == '\r' && (i + 1 == out.size() || out[i + 1] != '\n'));
    throw UsageError(name + ":" + std::to_string(line) + ": " + what);
  };
  // Half the size is exact for ASCII, apart from the mark; other text may make the string grow.
  out.reserve(bytes.size() / 2);
  const auto unit = [&](std::size_t i) {
    const auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
    return static_cast<std::uint32_t>(little ? a | (b << 8) : (a << 8) | b);
  };
  for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {  // after the mark
    std::uint32_t c = unit(i);
    if (c >= 0xD800 && c <= 0xDBFF && i + 3 < bytes.size() && unit(i + 2) >= 0xDC00 && unit(i + 2) <= 0xDFFF) {
      // A surrogate pair carries ten bits in each half above 0x10000: D83D DE00 gives 0x10000 +
      // 0xF400 + 0x200 = 0x1F600. The extra step skips the second half.
      c = 0x10000 + ((c - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
      i += 2;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      fail("not UTF-16 text: an unpaired surrogate at byte " + std::to_string(i));
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      // The micro sign U+00B5 becomes C2 B5: 0xC0 | 2, then 0x80 | 0x35.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  // Checked after the loop, which leaves an odd last byte unread, so the message gives the last
  // line and an earlier surrogate error comes first.
  if (bytes.size() % 2 != 0) fail("UTF-16 text of an odd number of bytes");
  return out;
}

// ---- The table.

Table::Row row_of(const Record& r) {
  Table::Row row;
  row.line = r.line;
  row.cells.reserve(r.fields.size());
  // Cells are trimmed here once, so later code can test a blank cell with empty().
  for (const std::string& f : r.fields) row.cells.emplace_back(trimmed(f));
  return row;
}

// Reads in two phases, header search with the separator open and then rows with it fixed. Column
// names are settled before shifts are worked out, because a units row may still add to them.
Table parse(Source& in, const std::string& name) {
  Reader reader(in, name);
  Table t;
  t.name = name;
  Record r;
  std::vector<char> joins;
  // The header row: the first line that names a column we read, or failing
  // that the first that is no preamble pair.
  for (;;) {
    if (!reader.next(r, &joins)) reader.fail(r.line, "no header row");
    if (blank(r)) continue;
    const char sep = separator_of(r, joins);
    std::vector<std::string> names = header_names(r, joins, sep);
    // Asked before the preamble test, since a header such as "frequency_MHz,nsa_dB" also looks
    // like a key and a value in two cells.
    const bool known = std::any_of(names.begin(), names.end(), [](const std::string& n) { return column_name(n).has_value(); });
    if (!known) {
      if (std::optional<Table::Pair> pair = preamble_pair(r, joins)) {
        t.metadata.push_back(std::move(*pair));
        continue;
      }
      // Names that are unknown but not numbers are accepted as a header; a column missing from it
      // is reported later, when measured_of looks for it.
      if (std::all_of(names.begin(), names.end(), [](const std::string& n) { return n.empty() || numeric(n); }))
        reader.fail(r.line, "a row of numbers before any header row (the header row names the columns, such as "
                            "frequency_MHz)" +
                                std::string(t.metadata.empty() ? "" : "; the lines before it were read as a preamble of "
                                                                       "'key: value' lines"));
    }
    t.separator = sep;
    t.columns = std::move(names);
    break;
  }
  // Has to happen before the next record is read, or a decimal comma in a semicolon file would
  // split its cell.
  reader.fix_separator(t.separator);
  t.header_line = r.line;

  bool first = true;
  while (reader.next(r)) {
    if (blank(r)) continue;
    // Rows must match the header's width exactly: measured_of indexes cells by column number
    // without a check of its own.
    if (r.fields.size() != t.columns.size()) {
      std::string what = std::to_string(r.fields.size()) + (r.fields.size() == 1 ? " cell" : " cells") +
                         ", but the header row has " + std::to_string(t.columns.size());
      // Under a two-column comma header, "30,5,12" arrives as three cells, which is how an
      // unquoted decimal comma shows.
      if (t.separator == ',' && r.fields.size() > t.columns.size())
        what += " (a decimal comma? then separate the cells by ';', the header row too)";
      reader.fail(r.line, what);
    }
    Table::Row row = row_of(r);
    if (first) {
      first = false;
      // A units row: every cell a unit or empty, at least one a unit.
      bool units = false, others = false;
      for (const std::string& cell : row.cells) {
        // Empty cells count neither way, so a column without a unit may leave its place blank.
        if (cell.empty()) continue;
        (unit_cell(cell) ? units : others) = true;
      }
      if (units && !others) {
        for (std::size_t i = 0; i < t.columns.size(); ++i) {
          const std::optional<std::string> unit = unit_cell(row.cells[i]);
          const std::optional<ColumnName> named = column_name(t.columns[i]);
          // Writes the unit into the name, "frequency" with "MHz" becoming "frequency (MHz)", so
          // that column_name reads it like any bracketed unit. A unit already in the header is
          // kept.
          if (unit && (!named || named->written.empty())) t.columns[i] += " (" + *unit + ")";
        }
        continue;
      }
    }
    // Tested before adding, so exactly kMaxRows rows are accepted.
    if (t.rows.size() == kMaxRows) reader.fail(r.line, "more than " + std::to_string(kMaxRows) + " rows");
    t.rows.push_back(std::move(row));
  }
  if (t.rows.empty()) reader.fail(t.header_line, "no data rows after the header row");

  t.shifts.assign(t.columns.size(), 0);
  for (std::size_t i = 0; i < t.columns.size(); ++i) {
    const std::optional<ColumnName> c = column_name(t.columns[i]);
    if (c && c->fits && std::string_view(c->quantity->key) == "frequency") t.shifts[i] = frequency_shift(c->unit);
  }
  // The decimal mark as first written: a comma only where it cannot separate.
  if (t.separator != ',') {
    for (const Table::Row& row : t.rows) {
      for (const std::string& cell : row.cells) {
        const bool comma = cell.find(',') != std::string::npos, point = cell.find('.') != std::string::npos;
        // Equal flags mean neither mark or both, and such a cell settles nothing. The first number
        // with a single kind of mark decides for the table, and number() holds later cells to it.
        if (comma == point || !numeric(cell)) continue;
        t.decimal = comma ? ',' : '.';
        t.decimal_line = row.line;
        break;
      }
      if (t.decimal_line != 0) break;
    }
  }
  return t;
}

// These go through column_name in Table::find, so they stand for a quantity and unit, not a
// spelling: "nsa_dB" also finds "NSA (dB)".
constexpr std::string_view kFrequency = "frequency_MHz";
constexpr std::string_view kNsa = "nsa_dB";
constexpr std::string_view kSiteAttenuation = "site_attenuation_dB";

}  // namespace

void Table::fail(std::size_t line, const std::string& what) const {
  throw UsageError(name + ":" + std::to_string(line) + ": " + what);
}

// A title naming a known quantity is matched by quantity, others by same_name. A column of that
// quantity with a missing or unsuitable unit throws instead of being passed over, so an empty
// result means that no such column is there.
std::optional<std::size_t> Table::find(std::string_view title) const {
  const std::optional<ColumnName> want = column_name(title);
  std::optional<std::size_t> at;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (!want) {
      if (!same_name(columns[i], title)) continue;
    } else {
      const std::optional<ColumnName> c = column_name(columns[i]);
      if (!c || c->quantity != want->quantity) continue;
      const Quantity& q = *c->quantity;
      if (!c->fits)
        fail(header_line, "column " + quoted(columns[i]) + ": " + q.what + " is read in " + q.expected);
      if (c->unit.empty() && !q.units.empty())
        fail(header_line, "column " + quoted(columns[i]) + " gives no unit (" + q.expected + ")");
      // Readings in dBuV and in dBm are two forms; a frequency is one in any unit.
      if (std::string_view(q.key) != "frequency" && c->unit != want->unit) continue;
    }
    // Different spellings count as the same column: "frequency_MHz" beside "freq (GHz)" is
    // refused.
    if (at) fail(header_line, "column " + std::string(title) + " appears twice");
    at = i;
  }
  return at;
}

// An empty cell gives no value and a malformed one throws, so callers can take an empty result as
// a cell left blank.
std::optional<double> Table::number(const Row& row, std::size_t column) const {
  // A copy, because a decimal comma is replaced in it; written keeps the cell as it was for the
  // message.
  std::string text = row.cells.at(column);
  if (text.empty()) return std::nullopt;
  const std::string& written = row.cells[column];
  const auto refuse = [&](const std::string& why) {
    fail(row.line, columns[column] + ": expected a number, got " + quoted(written) + why);
  };
  const std::size_t comma = text.find(','), point = text.find('.');
  const std::string mark_line = " (line " + std::to_string(decimal_line) + ")";
  // Both marks in one cell: "1,234.5" without its comma is the number 1234.5, so the comma
  // probably groups thousands. The cell is refused, not reinterpreted.
  if (comma != std::string::npos && point != std::string::npos && numeric(text.substr(0, comma) + text.substr(comma + 1)))
    refuse(" (a thousands separator? write numbers without one)");
  if (comma != std::string::npos && text.find(',', comma + 1) == std::string::npos && numeric(text)) {
    // In a comma-separated file a comma can get into a cell just by quoting, as in "1,5".
    if (separator == ',')
      refuse(" (a decimal comma in a file separated by commas: separate the cells by ';', or write a decimal point)");
    // The mark counts as established once decimal_line is set; parse sets the two together.
    if (decimal == '.' && decimal_line != 0)
      refuse(": a decimal comma, but the file writes decimal points" + mark_line);
    text[comma] = '.';
  } else if (point != std::string::npos && decimal == ',' && numeric(text)) {
    // In a file of decimal commas "1.234" could mean 1234, so it is refused instead of being read
    // as a value near 1.
    refuse(": a decimal point (a thousands separator?), but the file writes decimal commas" + mark_line);
  }
  const int shift = column < shifts.size() ? shifts[column] : 0;
  const std::optional<double> v = decimal_shifted(text, shift);
  // Checked as a float because callers narrow the result: 1e39 is a finite double but too large
  // for a float.
  if (!v || !std::isfinite(static_cast<float>(*v))) refuse("");
  return v;
}

Table parse_table(std::string_view text, const std::string& name) {
  if (const std::optional<bool> little = utf16_mark(text)) {
    const std::string utf8 = utf8_of_utf16(text, *little, name);
    Source in(utf8);
    return parse(in, name);
  }
  Source in(text);
  return parse(in, name);
}

Table read_table(const std::string& path) {
  // Closes the file on return and on a throw, and does nothing if the open failed. Binary mode
  // keeps line ends and UTF-16 bytes unchanged.
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!file) throw UsageError(path + ": cannot read: " + std::strerror(errno));
  Source in(file.get(), path);
  // Peeking comes before buffered() so that there are bytes to look at, while the mark stays
  // unread for whichever path follows.
  in.peek();
  if (const std::optional<bool> little = utf16_mark(in.buffered())) {
    // Held whole: UTF-16 is read as its UTF-8 text.
    std::string bytes;
    for (int c = in.get(); c != EOF; c = in.get()) {
      if (bytes.size() == kMaxUtf16) throw UsageError(path + ": a UTF-16 file larger than 1 GiB");
      bytes += static_cast<char>(c);
    }
    // The bytes still begin with the mark, from which parse_table works out the byte order again.
    return parse_table(bytes, path);
  }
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
      // Direct or site already found in the other unit means a mix, even if each unit has just
      // half of the pair, as with v_direct_dBuV beside v_site_dBm.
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
  // The checks above leave exactly one form, so site is set whenever nsa is not.
  columns = {nsa ? *nsa : *site};
  return nsa ? Measured::Kind::Nsa : Measured::Kind::SiteAttenuation;
}

std::optional<float> dB_cell(const Table& t, const Table::Row& row, std::size_t column) {
  const std::optional<double> v = t.number(row, column);
  return v ? std::optional<float>(static_cast<float>(*v)) : std::nullopt;
}

}  // namespace

// Turns the rows into points, grouped by position if asked. The header is checked first, then each
// row in order, and the first contradiction throws, so no partial result is returned.
Measured measured_of(const Table& t, bool positions) {
  const std::optional<std::size_t> frequency = t.find(kFrequency);
  if (!frequency) t.fail(t.header_line, "no column frequency_MHz in the header row");
  Measured m;
  m.metadata = t.metadata;
  std::vector<std::size_t> value;
  m.kind = reading_form(t, m.unit, value);
  const std::optional<ColumnName> f_name = column_name(t.columns[*frequency]);
  // Used in the message about a repeated frequency, which quotes the cell as written and not its
  // value in MHz.
  const std::string frequency_unit = f_name && !f_name->unit.empty() ? f_name->unit : "MHz";
  std::optional<std::size_t> name, polarization, distance, height;
  if (positions) {
    name = t.find("position");
    if (!name) t.fail(t.header_line, "no column position in the header row");
    // These three may be absent; find then returns nothing and the rows carry no such detail.
    polarization = t.find("polarization");
    distance = t.find("distance_m");
    height = t.find("source_height_m");
  }
  // frequency (and group) -> its line
  std::unordered_map<float, std::size_t> seen_plain;
  // Runs parallel to m.positions, one map for each entry; both must grow together.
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
        // Tested after narrowing and written as a negation, so NaN and a value that becomes 0 as a
        // float, such as 1e-50, are refused too.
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
      // Name, polarization and source height together identify a position, so one name at two
      // heights makes two entries. An absent detail equals just another absent one.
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
    const std::string f_text = row.cells[*frequency] + " " + frequency_unit;
    const std::string& cell = row.cells[*frequency];
    const std::optional<double> MHz = cell.empty() ? std::nullopt : t.number(row, *frequency);
    if (!MHz) t.fail(row.line, t.columns[*frequency] + ": expected a number, got " + quoted(cell));
    const float f = static_cast<float>(*MHz);
    if (!(f > 0)) t.fail(row.line, t.columns[*frequency] + ": expected a positive frequency, got " + quoted(cell));
    // Frequencies must be unique within a position, or within the whole table when positions are
    // not read.
    auto& seen = positions ? seen_at[p.position] : seen_plain;
    // Compared as floats, so 100 and 100.000001 count as the same frequency. emplace leaves an
    // existing entry alone, so at->second is the line of its first use.
    const auto [at, fresh] = seen.emplace(f, row.line);
    if (!fresh)
      t.fail(row.line, "frequency " + f_text + " again" + (positions ? " at this position" : "") +
                           " (first on line " + std::to_string(at->second) + ")");
    p.MHz = *MHz;
    if (m.kind == Measured::Kind::Readings) {
      p.direct = dB_cell(t, row, value[0]);
      p.site = dB_cell(t, row, value[1]);
      // Both cells empty is allowed and gives a point without readings.
      if (p.direct.has_value() != p.site.has_value())
        t.fail(row.line, t.columns[value[p.direct ? 1 : 0]] + " is empty but " + t.columns[value[p.direct ? 0 : 1]] +
                             " is not: give both readings or neither");
      // The site attenuation the rows form from them, which no site makes 0 or less.
      if (p.direct && p.site) {
        // Direct 60 and site 35 give 25 and pass; swapped, they give -25 and are refused.
        const float sa = static_cast<float>(static_cast<long double>(*p.direct) - *p.site);
        if (!(sa > 0))
          t.fail(row.line, "the site attenuation " + t.columns[value[0]] + " - " + t.columns[value[1]] + " is " +
                               float_text(sa) + " dB, not positive: are the direct and the site readings swapped?");
      }
    } else {
      // An empty cell leaves the point without a value; unlike the pair's difference, the sign is
      // not checked here.
      p.value = dB_cell(t, row, value[0]);
    }
    m.points.push_back(p);
  }
  return m;
}

// The whole text is parsed before columns are looked up, so a row of the wrong width is reported
// ahead of a missing column.
Measured parse_measured(std::string_view text, const std::string& name) { return measured_of(parse_table(text, name)); }

Measured read_measured(const std::string& path) { return measured_of(read_table(path)); }

}  // namespace sweep
