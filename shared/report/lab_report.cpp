/*
 * Turns the rows of a run into a PDF report with its inputs, command line, method, summary, plots
 * and full table. The three reports work in the same order: the constructor digests the input
 * files and fixes the columns, add() takes one row at a time and keeps both running tallies and
 * printed cells, and pdf() writes the document from what was gathered. pdf() moves the stored row
 * tables out, so it is to be called once, after the last add(). The free functions prepare the
 * date, metadata and command text, and write finished bytes to disk.
 */
#include "lab_report.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <stdexcept>

#include "csv.h"
#include "digest.h"
#include "document.h"
#include "figures.h"
#include "nsa_figure.h"
#include "values.h"

namespace sweep {

// ---------------------------------------------------------------- context

std::int64_t report_date() {
  // When the variable is set it replaces the clock, so repeated runs can carry the same date. A
  // set but malformed value is an error and does not fall back to the clock.
  const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
  if (!epoch) return static_cast<std::int64_t>(std::time(nullptr));
  const std::string_view text(epoch);
  std::int64_t v = 0;
  // Fifteen digits stay below 10^15, far under the limit of about 9.2 * 10^18 for a signed 64-bit
  // number, so the sum below cannot overflow.
  bool ok = !text.empty() && text.size() <= 15;
  for (const char c : text) {
    if (c < '0' || c > '9') ok = false;
    // Digits are added from the left, so "120" goes 1, 12, 120. After the first bad character v
    // stays as it is and only the error remains to be thrown.
    if (ok) v = v * 10 + (c - '0');
  }
  if (!ok) throw UsageError("SOURCE_DATE_EPOCH: expected a whole number of seconds since 1970, got " + quoted(text));
  return v;
}

namespace {

// Both date texts go through here, so neither depends on the time zone of the machine. gmtime_r
// fills a struct of our own instead of the shared one that gmtime returns.
std::tm utc(std::int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  return tm;
}

// The form for the document's date property: 0 gives 1970-01-01T00:00:00Z. The readable form on
// the pages comes from date_text.
std::string iso_date(std::int64_t seconds) {
  const std::tm tm = utc(seconds);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

}  // namespace

std::string date_text(std::int64_t seconds) {
  const std::tm tm = utc(seconds);
  char buf[40];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S UTC", &tm);
  return buf;
}

// Splits at the first '=', so a value may contain more of them: "a=b=c" gives key "a" and value
// "b=c". "a=" gives an empty value. The option name serves only the error messages.
std::pair<std::string, std::string> parse_meta(std::string_view text, std::string_view option) {
  const std::size_t eq = text.find('=');
  const std::string o(option);
  // A text without '=' and one with an empty key are refused alike.
  if (eq == std::string_view::npos || eq == 0)
    throw UsageError(o + ": expected KEY=VALUE, got " + quoted(text));
  // The cast matters where char is signed: the bytes of UTF-8 letters would be negative there,
  // count as less than 0x20 and be refused as control characters.
  for (const char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
      throw UsageError(o + ": expected text without control characters, got " + quoted(text));
  std::string key(text.substr(0, eq)), value(text.substr(eq + 1));
  return {key, value};
}

// Tells by the name alone whether a path asks for a PDF; the file is not opened. "out/Site.PDF"
// does, "out.pdf/rows" does not, since only the part after the last slash counts.
bool report_format(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // Five characters are the least for a name plus its extension, so a file called just ".pdf" does
  // not count.
  if (name.size() < 5) return false;
  std::string ext(name.substr(name.size() - 4));
  // Lowers ASCII letters by hand, so the result does not depend on the locale.
  for (char& ch : ext) ch = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
  return ext == ".pdf";
}

// Writes to a temporary file beside the target and renames it when complete. A reader of the path
// sees the former file or the whole new one, and a failure removes the temporary file and leaves
// the former one in place.
void write_whole(const std::string& path, const std::string& bytes) {
  const std::size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // The temporary file has to be in the target's own folder, because rename cannot move a file to
  // another file system. "out/a.pdf" gives "out/.a.pdf.XXXXXX".
  std::string temp = (slash == std::string::npos ? std::string() : folder) + "." + name + ".XXXXXX";
  // mkstemp replaces the six X in place, so from here on temp holds the real name that unlink and
  // rename need.
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) throw std::runtime_error(path + ": cannot create: " + std::strerror(errno));
  // umask can be read only by setting it, hence the second call that puts it back. mkstemp makes
  // the file readable by its owner alone; with a mask of 022 the fchmod gives it the usual 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  std::size_t done = 0;
  // write may take only part of the bytes, so the loop goes on from done until all are out. Empty
  // input skips the loop and yields an empty file.
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    // A signal came before anything was written, so the same bytes are tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Saved first, because close and unlink may set errno themselves and the message would then
      // name the wrong cause.
      const int e = errno;
      ::close(fd);
      ::unlink(temp.c_str());
      throw std::runtime_error(path + ": cannot write: " + std::strerror(e));
    }
    done += static_cast<std::size_t>(n);
  }
  // close is checked too, since some file systems report a failed write only there. The rename
  // runs only after a successful close, so a file with such an error does not replace the target.
  if (::close(fd) != 0 || ::rename(temp.c_str(), path.c_str()) != 0) {
    const int e = errno;
    ::unlink(temp.c_str());
    throw std::runtime_error(path + ": cannot write: " + std::strerror(e));
  }
}

// Runs while a report's State is being built, so an unreadable input stops the run before any row
// is added to the report. The records keep the order of the inputs, and a file named under two
// options is listed twice.
std::vector<InputRecord> record_inputs(const Pairs& inputs) {
  std::vector<InputRecord> out;
  for (const auto& [option, path] : inputs) {
    FileDigest d;
    // A file that cannot be digested is the caller's mistake in naming it, so the error keeps its
    // text but becomes a usage error.
    try {
      d = digest_file(path);
    } catch (const std::runtime_error& e) {
      throw UsageError(e.what());
    }
    Pairs preamble;
    try {
      // Reads the file a second time, now as a table. If read_table throws, no pair has been added
      // yet, so the preamble is either complete or empty.
      for (const Table::Pair& m : read_table(path).metadata) preamble.emplace_back(m.key, m.value);
    } catch (const UsageError&) {
      // Not a table (a network analyser's file): no preamble.
    }
    out.push_back({option, path, d.bytes, d.sha256, std::move(preamble)});
  }
  return out;
}

// Joins the arguments so that a POSIX shell would split the line into the same words again. Only
// the program's own path is shortened, to its last part.
std::string command_text(int argc, const char* const* argv) {
  std::string out;
  for (int i = 0; i < argc; ++i) {
    const std::string_view a = argv[i];
    // "/usr/bin/tool" becomes "tool"; without a slash the name is taken from position 0. Later
    // arguments keep their paths in full.
    std::string word = i == 0 ? std::string(a.substr(a.find_last_of('/') == std::string_view::npos ? 0 : a.find_last_of('/') + 1)) : std::string(a);
    // A word made only of these characters means the same to the shell without quotes. An empty
    // argument has to be quoted, or it would vanish from the line.
    const bool plain = !word.empty() && word.find_first_not_of(
                                            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
                                            "-_=:,./+%@") == std::string::npos;
    if (!plain) {
      std::string q = "'";
      // Nothing can be escaped inside single quotes, so a quote in the word closes them, adds an
      // escaped quote and opens them again: it's becomes 'it'\''s'.
      for (const char c : word) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
      word = q + "'";
    }
    if (i) out += ' ';
    out += word;
  }
  return out;
}

namespace {

// ---------------------------------------------------------------- pieces

const std::string kPlusMinus = "\xC2\xB1";

// A CSV column's name as a table's header: words, then the unit.
std::string column_title(const std::string& name) {
  // The first matching suffix wins, so "_dB_per_m" has to come before "_m"; otherwise an antenna
  // factor would lose only its "_m" and be given the unit m.
  static const std::pair<const char*, const char*> kUnits[] = {
      {"_dB_per_m", "dB/m"}, {"_dBuV", "dB\xC2\xB5V"}, {"_dBm", "dBm"}, {"_dB", "dB"},
      {"_MHz", "MHz"},       {"_ohm", "\xCE\xA9"},     {"_m", "m"}};
  std::string words = name, unit;
  for (const auto& [suffix, u] : kUnits) {
    const std::string s = suffix;
    // The name must be longer than the suffix, so that some words are left for the title.
    if (words.size() > s.size() && words.compare(words.size() - s.size(), s.size(), s) == 0) {
      words.erase(words.size() - s.size());
      unit = u;
      break;
    }
  }
  // Has to come before the replacements below, whose patterns contain spaces where the column name
  // has underscores.
  std::replace(words.begin(), words.end(), '_', ' ');
  for (const auto& [from, to] : {std::pair{"nsa", "NSA"}, std::pair{"s21", "S21"}, std::pair{"tx ", "transmit "},
                                 std::pair{"rx ", "receive "}, std::pair{"v direct", "direct reading"},
                                 std::pair{"v site", "site reading"}}) {
    // Replaces only the first occurrence of each pattern. The patterns are tried in order on the
    // text as changed so far.
    const std::size_t at = words.find(from);
    if (at != std::string::npos) words.replace(at, std::string(from).size(), to);
  }
  // The unit goes on a second line of the header cell: "mismatch_loss_dB" becomes "mismatch loss"
  // above "dB". A name without a known unit stays on one line.
  return unit.empty() ? words : words + "\n" + unit;
}

// The report's name of a column, in the symbols of its method's equations
// where it has one.
std::string short_title(const std::string& name) {
  // Keys are the exact CSV column names, so renaming a column there silently sends it to the
  // derived title instead. The symbols should match those in the equations that the pdf() methods
  // print.
  static const std::pair<const char*, const char*> kShort[] = {
      {"frequency_MHz", "f\nMHz"},
      {"v_direct_dBuV", "V_direct\ndB\xC2\xB5V"},
      {"v_site_dBuV", "V_site\ndB\xC2\xB5V"},
      {"v_direct_dBm", "V_direct\ndBm"},
      {"v_site_dBm", "V_site\ndBm"},
      {"through_s21_dB", "|S21| through\ndB"},
      {"site_s21_dB", "|S21| site\ndB"},
      {"measured_site_attenuation_dB", "A_s\ndB"},
      {"tx_antenna_factor_dB_per_m", "AF_tx\ndB/m"},
      {"rx_antenna_factor_dB_per_m", "AF_rx\ndB/m"},
      {"coupling_correction_dB", "dA_c\ndB"},
      {"measured_nsa_dB", "NSA_m\ndB"},
      {"classical_nsa_dB", "NSA_c\ndB"},
      {"deviation_dB", "NSA_m - NSA_c\ndB"},
      {"reference_site_attenuation_dB", "A_ref\ndB"},
      {"site_attenuation_minus_reference_dB", "A_s - A_ref\ndB"},
      {"half_length_m", "half-length\nm"},
      {"site_attenuation_dB", "model A_s\ndB"},
      {"height_at_minimum_m", "at height\nm"},
      {"antenna_factor_dB_per_m", "AF\ndB/m"},
      {"nsa_dB", "model NSA\ndB"},
      {"nsa_minus_classical_dB", "model - NSA_c\ndB"},
      {"site_attenuation_12_dB", "A_12\ndB"},
      {"site_attenuation_13_dB", "A_13\ndB"},
      {"site_attenuation_23_dB", "A_23\ndB"},
      {"antenna_factor_1_dB_per_m", "AF_1\ndB/m"},
      {"antenna_factor_2_dB_per_m", "AF_2\ndB/m"},
      {"antenna_factor_3_dB_per_m", "AF_3\ndB/m"},
      {"correction_1_dB", "correction 1\ndB"},
      {"correction_2_dB", "correction 2\ndB"},
      {"correction_3_dB", "correction 3\ndB"},
      {"corrected_antenna_factor_1_dB_per_m", "AF_1 free space\ndB/m"},
      {"corrected_antenna_factor_2_dB_per_m", "AF_2 free space\ndB/m"},
      {"corrected_antenna_factor_3_dB_per_m", "AF_3 free space\ndB/m"},
      {"expanded_uncertainty_dB", "U (k = 2)\ndB"},
      {"check_site_attenuation_dB", "A_check\ndB"},
      {"predicted_site_attenuation_dB", "predicted\ndB"},
      {"check_deviation_dB", "A_check - predicted\ndB"},
      {"input_resistance_ohm", "R_in\n\xCE\xA9"},
      {"input_reactance_ohm", "X_in\n\xCE\xA9"},
      {"image_resistance_ohm", "R_image\n\xCE\xA9"},
      {"image_reactance_ohm", "X_image\n\xCE\xA9"},
      {"vswr", "VSWR"},
  };
  // Only a whole name matches; part of one does not count. Names not listed, such as "note", get
  // their title from column_title.
  for (const auto& [n, t] : kShort)
    if (name == n) return t;
  return column_title(name);
}

// The cells of `names` (where the header has them) out of a row.
struct Selection {
  // Positions in the full CSV row, in the order of the wanted names. index, titles and text run
  // parallel, with one entry per column found.
  std::vector<std::size_t> index;
  std::vector<std::string> titles;
  // Marks the columns that hold words and not numbers; it is handed to the table as it stands.
  std::vector<bool> text;
  Selection(const std::vector<std::string>& header, const std::vector<std::string>& names) {
    for (const std::string& n : names) {
      const auto it = std::find(header.begin(), header.end(), n);
      // A wanted name that the header lacks is skipped without an error. This lets the column
      // lists name all the variants at once, such as readings in dBuV, dBm and |S21|, and keep
      // those the run has.
      if (it == header.end()) continue;
      index.push_back(static_cast<std::size_t>(it - header.begin()));
      titles.push_back(short_title(n));
      // A new column of words has to be added to this list, or the table treats it as numbers.
      text.push_back(n == "note" || n == "position" || n == "polarization" || n == "antenna" || n == "ground" ||
                     n == "verdict" || n == "correction");
    }
  }
  std::vector<std::string> of(const std::vector<std::string>& cells) const {
    std::vector<std::string> out;
    out.reserve(index.size());
    // There is no range check: the cells must come from the function that belongs to the header
    // given to the constructor, as nsa_cells belongs to nsa_header.
    for (const std::size_t i : index) out.push_back(cells[i]);
    return out;
  }
};

// A list of frequencies for a sentence: "30, 35 and 40 MHz", the first
// `most` of them and how many more.
std::string frequency_list(const std::vector<std::string>& f, std::size_t total, std::size_t most = 8) {
  std::string out;
  // f may be shorter than total, because the reports store only the first failing frequencies but
  // count them all. total is the true number.
  const std::size_t shown = std::min(f.size(), most);
  for (std::size_t i = 0; i < shown; ++i) {
    // "and" joins the last two only when the list is complete. Three of three read "30, 35 and 40
    // MHz"; if eight of twelve are shown, commas join them and "and 4 more" follows the unit.
    if (i) out += (i + 1 == shown && total == shown) ? " and " : ", ";
    out += f[i];
  }
  out += " MHz";
  if (total > shown) out += " and " + std::to_string(total - shown) + " more";
  return out;
}

// Zero takes the plural form. With two empty words it gives the number and a space, which the NSA
// verdict uses to put its own noun after it.
std::string plural(std::size_t n, const std::string& one, const std::string& many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// A value as a row prints it, with a true minus sign for reading.
std::string signed_text(float v) {
  // For sentences only: the summary cells take the text of edited() directly and keep its plain
  // hyphen.
  std::string t = edited(v, 2);
  if (!t.empty() && t[0] == '-') t = "\xE2\x88\x92" + t.substr(1);
  return t;
}

std::string dB_text(float v) { return signed_text(v) + " dB"; }

// What every report says of its inputs, its command and its software.
void add_inputs(Document& doc, const std::vector<InputRecord>& inputs) {
  // The heading is written even for a run without files, so the report says outright that nothing
  // was read.
  doc.heading("Inputs");
  if (inputs.empty()) {
    doc.paragraph("The run read no file: every value comes from the command line and the model.");
    return;
  }
  doc.paragraph("Every file the run read, as named on the command line, with its size and SHA-256 digest at the "
                "time of the run:");
  DocTable t;
  // header, text and whole need one entry per column, in the same order as the cells pushed below.
  // The path is the one column not marked whole.
  t.header = {"option", "file", "bytes", "SHA-256"};
  t.text = {true, true, false, true};
  t.whole = {true, false, true, true};
  t.mono = true;
  for (const InputRecord& i : inputs) t.rows.push_back({i.option, i.path, std::to_string(i.bytes), i.sha256});
  doc.table(std::move(t));
}

// The metadata of the run: --meta pairs in their order, then the preamble
// pairs of the input files (KEY: VALUE lines above a table's header).
void add_metadata(Document& doc, const ReportContext& c, const std::vector<InputRecord>& inputs) {
  doc.heading("Metadata");
  // Decides between the explanation below and the tables: the section counts as empty only when
  // neither --meta nor any input file supplied a pair.
  const bool preambles = std::any_of(inputs.begin(), inputs.end(), [](const InputRecord& i) { return !i.preamble.empty(); });
  if (c.meta.empty() && !preambles) {
    doc.paragraph("None was given (--meta KEY=VALUE names the lab, the site, the operator, the antennas and their "
                  "serial numbers, the equipment, the temperature; a table's preamble of KEY: VALUE lines is shown "
                  "here too).");
    return;
  }
  // The --meta pairs and each preamble are separate blocks, so the same key may appear in several
  // of them and no value replaces another.
  if (!c.meta.empty()) doc.pairs(c.meta);
  for (const InputRecord& i : inputs) {
    if (i.preamble.empty()) continue;
    doc.subheading("From the preamble of " + i.path + " (" + i.option + "):");
    doc.pairs(i.preamble);
  }
}

// Has no heading of its own and therefore belongs to the section written just before it, which is
// the geometry and options in all three reports.
void add_command(Document& doc, const ReportContext& c) {
  doc.subheading("The command line of the run, every option as given:");
  doc.mono(c.command);
}

void add_software(Document& doc, const ReportContext& c) {
  doc.heading("Software");
  doc.pairs({{"Program", c.program},
             {"Drawing", std::string("cairo ") + cairo_version_string() + " (PDF surface, fonts embedded)"},
             {"Digest", "SHA-256 (libcrypto)"}});
}

// Starts each of the reports. The title and date go both into the document's properties and onto
// its pages, so they are set here together: the ISO form for the date property, the readable one
// for subject and footer.
Document base_document(const std::string& title, const ReportContext& c) {
  Document doc;
  doc.title = title;
  doc.subject = title + ", " + date_text(c.date);
  doc.creator = c.program;
  doc.date = iso_date(c.date);
  doc.footer = title + " \xC2\xB7 " + date_text(c.date);
  doc.title_block(title);
  return doc;
}

void add_figure(Document& doc, const std::string& caption, Figure f) {
  // The drawing callback shares ownership of the figure, so the figure stays alive as long as the
  // document keeps the callback, and copying the callback does not copy the curves.
  auto fig = std::make_shared<Figure>(std::move(f));
  doc.figure(caption, kPlotWidth, kPlotHeight, [fig](cairo_t* cr) { draw_figure(cr, *fig); });
}

// A line of equations with its unit in a column of its own.
std::string equation(std::string text, const std::string& unit) {
  // Pads to 48 characters so that the units line up in the monospaced block, but leaves at least
  // two spaces. A text of 36 grows to 48, one of 50 to 52. The padding counts bytes, so the text
  // should be plain ASCII.
  text.resize(std::max<std::size_t>(text.size() + 2, 48), ' ');
  return text + unit + "\n";
}

std::string scan_text(const NsaSetup& s) {
  std::string t = metres_short(s.heights.from) + " m to " + metres_short(s.heights.to) + " m in steps of " +
                  metres_short(s.heights.step) + " m";
  return t;
}

}  // namespace

// ---------------------------------------------------------------- nsa

struct NsaReport::State {
  // Only a reference: the caller's vector has to stay alive and unchanged until pdf() has
  // returned. Its indices are those of groups, alone, figures and rows.
  const std::vector<Position>& positions;
  // Has to be declared before inputs, since members are initialised in order of declaration and
  // inputs is read from this one.
  ReportContext context;
  std::vector<InputRecord> inputs;
  struct Group {
    // Every row counts in rows, those with a verdict in judged, and those with a bad verdict in
    // failed, so failed <= judged <= rows.
    std::size_t rows = 0, judged = 0, failed = 0;
    Value worst;             // the judged difference of largest magnitude
    std::string worst_at;    // its frequency
    std::vector<std::string> failing;  // the first failing frequencies
    // Unset until the group gets its first row, which is how the summary knows to leave the span
    // blank.
    std::optional<float> lo, hi;       // the frequencies
  };
  std::vector<Group> groups;
  // Held by pointer, so each vector keeps its address when this list grows. Being declared before
  // figures, they are also destroyed after the figures that were built from them.
  std::vector<std::unique_ptr<std::vector<Position>>> alone;  // each group as a run of its own
  std::vector<std::unique_ptr<NsaFigure>> figures;
  Selection selection;
  std::vector<DocTable> rows;  // a table per group
  // Taken from the first position only; it switches the wording and tables from a single run to a
  // run over named positions.
  bool several;

  // The columns a report shows, in reading order. A run with a measurement lists every form its
  // readings can take, and Selection keeps those present in the CSV header.
  static std::vector<std::string> columns(const NsaSetup& s) {
    if (!s.measured)
      return {"frequency_MHz", "half_length_m", "site_attenuation_dB", "height_at_minimum_m",
              "antenna_factor_dB_per_m", "nsa_dB", "classical_nsa_dB", "nsa_minus_classical_dB", "note"};
    return {"frequency_MHz", "v_direct_dBuV", "v_site_dBuV", "v_direct_dBm", "v_site_dBm",
            "through_s21_dB", "site_s21_dB", "measured_site_attenuation_dB", "tx_antenna_factor_dB_per_m",
            "rx_antenna_factor_dB_per_m", "coupling_correction_dB", "measured_nsa_dB", "classical_nsa_dB",
            "deviation_dB", "reference_site_attenuation_dB", "site_attenuation_minus_reference_dB", "verdict", "note"};
  }

  // Needs at least one position. The columns and the several flag come from the first setup, so
  // all the positions must agree on what was measured and on whether they are named.
  State(const std::vector<Position>& p, ReportContext c)
      : positions(p),
        context(std::move(c)),
        inputs(record_inputs(context.inputs)),
        groups(p.size()),
        selection(nsa_header(p.front().setup), columns(p.front().setup)),
        several(p.front().setup.position.has_value()) {
    for (const Position& pos : p) {
      // Copies the position into a run of one, so that its figure is made like that of a single
      // run. Its rows then go in under index 0.
      auto one = std::make_unique<std::vector<Position>>(1, pos);
      // Clears the name in the copy only; the original still supplies the labels, and pdf() puts
      // them in front of the figure's title.
      one->front().setup.position.reset();
      figures.push_back(std::make_unique<NsaFigure>(*one));
      // Moves the pointer and not the vector, so the object that the figure was built from stays
      // where it is.
      alone.push_back(std::move(one));
    }
    rows.resize(p.size());
    for (DocTable& t : rows) {
      t.header = selection.titles;
      t.text = selection.text;
    }
  }
};

NsaReport::NsaReport(const std::vector<Position>& positions, ReportContext context)
    : s_(std::make_unique<State>(positions, std::move(context))) {}
// Defined here, where State is complete: the unique_ptr has to be able to delete it, which the
// header's forward declaration would not allow.
NsaReport::~NsaReport() = default;

// p is the index of the row's position and is not checked. Positions may be mixed freely between
// calls, as each keeps its own tallies, figure and table.
void NsaReport::add(std::size_t p, const NsaRow& r) {
  State& s = *s_;
  const NsaSetup& setup = s.positions[p].setup;
  State::Group& g = s.groups[p];
  ++g.rows;
  // value_or starts the range with the row's own frequency, so the first row sets both ends. Rows
  // at 100 and then 30 MHz give 30 and 100.
  g.lo = std::min(g.lo.value_or(r.f.MHz), r.f.MHz);
  g.hi = std::max(g.hi.value_or(r.f.MHz), r.f.MHz);
  // Picks the difference the report speaks of: model minus classical NSA without a measurement,
  // the difference from the reference site where there is one, and otherwise the deviation from
  // the classical NSA.
  const Value judged = !setup.measured ? r.nsa_minus_classical : setup.reference ? r.minus_reference : r.deviation;
  // Compares magnitudes but stores the signed value: after 3.1, a difference of -3.2 takes over
  // and is kept as -3.2. Of equal magnitudes the first row stays.
  if (judged && (!g.worst || std::fabs(*judged) > std::fabs(*g.worst))) {
    g.worst = judged;
    g.worst_at = r.f.text;
  }
  // pass has three states. Unset means the row could not be judged, and it then counts neither as
  // passed nor as failed.
  if (r.pass) {
    ++g.judged;
    if (!*r.pass) {
      ++g.failed;
      // Eight is also the number that frequency_list shows by default. The full count is in
      // failed, from which the sentence works out how many more there are.
      if (g.failing.size() < 8) g.failing.push_back(r.f.text);
    }
  }
  s.figures[p]->add(0, r);
  s.rows[p].rows.push_back(s.selection.of(nsa_cells(setup, r)));
  // One flag per row pushed above, so the two lists stay in step. A row without a verdict is not
  // marked.
  s.rows[p].marked.push_back(r.pass && !*r.pass);
}

// The first position's setup speaks for the whole run wherever tolerance, reference, model and
// scan are described. combined is the plot of all groups together and may be absent.
std::string NsaReport::pdf(std::optional<Figure> combined) {
  State& st = *s_;
  const std::vector<Position>& positions = st.positions;
  const NsaSetup& s = positions.front().setup;
  const ReportContext& c = st.context;
  const std::string band = kPlusMinus + edited(s.tolerance, 2) + " dB";
  const std::string against = s.reference ? "the reference site's site attenuation" : "the classical NSA";

  std::size_t rows = 0, judged = 0, failed = 0, groups_failed = 0;
  const State::Group* worst = nullptr;
  std::size_t worst_group = 0;
  for (std::size_t p = 0; p < st.groups.size(); ++p) {
    const State::Group& g = st.groups[p];
    rows += g.rows;
    judged += g.judged;
    failed += g.failed;
    // Adds one for each group with at least one failure, whatever their number.
    groups_failed += g.failed > 0;
    // The same rule as in add(), now across the groups: the largest magnitude wins and the first
    // of equals stays. The pointer remains valid because the list of groups does not change below.
    if (g.worst && (!worst || std::fabs(*g.worst) > std::fabs(*worst->worst))) {
      worst = &g;
      worst_group = p;
    }
  }
  bool any_vertical = false, any_horizontal = false, matrix = false;
  // A label that differs from the position's name means the groups are split by more than
  // position, so the text speaks of groups and not of positions. One such label is enough.
  for (const Position& p : positions) {
    (p.setup.vertical ? any_vertical : any_horizontal) = true;
    matrix = matrix || (p.setup.position && p.label != *p.setup.position);
  }
  const std::string groups_word = matrix ? "groups" : "positions";
  const std::string polarization = any_vertical && any_horizontal ? "horizontal and vertical"
                                   : any_vertical                 ? "vertical"
                                                                  : "horizontal";

  const std::string title = !s.measured  ? "Normalized site attenuation of the model"
                            : s.reference ? "Site validation against a reference site"
                                          : "Site validation by normalized site attenuation";
  Document doc = base_document(title, c);

  // What was done and its outcome.
  std::string done = "Normalized site attenuation, " + polarization + " polarization";
  if (st.several) {
    done += ", " + plural(positions.size(), matrix ? "group" : "position", groups_word) +
            (matrix ? " of position, polarization and source height" : " of the test volume");
  } else {
    done += ", R = " + metres_short(s.distance) + " m, source " + metres_short(s.source_height) + " m";
  }
  done += ", " + plural(rows, "row", "rows") + ".";
  // The order of these tests matters. A run without a measurement has no verdicts, and a run with
  // nothing judged also has no failures, so both must be handled before the test that reports a
  // pass.
  if (!s.measured) {
    doc.paragraph("No measurement was given: the report shows the model's NSA of two coupled tuned dipoles against "
                  "the classical NSA; there is no verdict.",
                  true);
  } else if (judged == 0) {
    doc.paragraph("No frequency could be judged.", true);
  } else if (failed == 0) {
    doc.paragraph("The site passes: all " + plural(judged, "judged frequency is", "judged frequencies are") +
                      " within " + band + " of " + against + (st.several ? ", at every one of the " + plural(positions.size(), "", "") + groups_word : "") + ".",
                  true);
  } else {
    std::string at;
    // Names only the groups that failed, each with its first failing frequencies and its own
    // total. A single run needs no label and uses its one group.
    if (st.several) {
      at = " At " + std::to_string(groups_failed) + " of " + std::to_string(positions.size()) + " " + groups_word + ": ";
      bool first = true;
      for (std::size_t p = 0; p < positions.size(); ++p) {
        const State::Group& g = st.groups[p];
        if (!g.failed) continue;
        at += (first ? "" : "; ") + positions[p].label + " at " + frequency_list(g.failing, g.failed);
        first = false;
      }
      at += ".";
    } else {
      at = " At " + frequency_list(st.groups[0].failing, failed) + ".";
    }
    doc.paragraph("The site fails at " + std::to_string(failed) + " of " + plural(judged, "judged frequency", "judged frequencies") +
                      ": outside " + band + " of " + against + "." + at,
                  true);
  }
  std::string detail = done;
  // Unset when no row had a difference to compare; the sentence is then left out.
  if (worst) {
    detail += std::string(" The largest ") + (s.measured ? "deviation" : "difference of the model from the classical NSA") +
              " is " + dB_text(*worst->worst) + " at " + worst->worst_at + " MHz" +
              (st.several ? " (" + positions[worst_group].label + ")" : "") + ".";
  }
  // Accounts for the rows without a verdict, so that the judged number in the verdict can be
  // squared with the number of rows.
  if (s.measured && judged < rows)
    detail += " " + plural(rows - judged, "row was", "rows were") + " not judged (nothing measured there, or no value; see the notes).";
  doc.paragraph(detail);
  doc.pairs({{"Date of the run", date_text(c.date)}, {"Program", c.program}});
  add_metadata(doc, c, st.inputs);

  // The method.
  doc.heading("Method");
  if (s.measured) {
    std::string words;
    std::string eq;
    // An NSA read from a file has no site attenuation or antenna factors to explain, so the steps
    // below apply only to the other kinds of measurement.
    if (s.measured_kind == Measured::Kind::Nsa) {
      words = "The measured NSA is read from the file as it stands. ";
      eq = "NSA_m   = the file's nsa_dB\n";
    } else {
      // Only direct readings need the equation for A_s; a site attenuation taken from the file
      // starts at the next step.
      if (s.measured_kind == Measured::Kind::Readings) {
        words = s.network ? "The site attenuation is the network analyser's |S21| with the cables joined minus its "
                            "|S21| over the site (the largest over the receive antenna's height scan). "
                          : "The site attenuation is the receiver's reading with the cables joined minus its reading "
                            "over the site (the largest over the receive antenna's height scan). ";
        eq = equation(s.network ? "A_s     = |S21|_through - |S21|_site" : "A_s     = V_direct - V_site", "(dB)");
      } else {
        words = "The measured site attenuation is read from the file. ";
      }
      words += "The measured NSA is the site attenuation minus the antenna factors of the transmit and the receive "
               "antenna and the coupling correction, all in dB. ";
      words += s.tx_table || s.rx_table ? "The antenna factors come from the tables given (interpolated linearly in dB "
                                          "over the logarithm of frequency, never extrapolated). "
                                        : "The antenna factors are the tuned dipoles' own, from the model. ";
      words += s.coupling == NsaSetup::Coupling::None    ? "No coupling correction is applied (dA_c = 0)."
               : s.coupling == NsaSetup::Coupling::Model ? "The coupling correction is the coupled model's for tuned "
                                                           "dipoles: the model NSA minus the classical NSA."
                                                         : "The coupling correction comes from the table given.";
      eq += equation("NSA_m   = A_s - AF_tx - AF_rx - dA_c", "(dB)");
    }
    doc.paragraph(words);
    // Both branches end their last equation with a newline, which is cut here so that the block
    // does not close with a blank line. eq is never empty at this point.
    doc.mono(eq.substr(0, eq.size() - 1));
  }
  doc.paragraph("The classical NSA is that of two small dipoles over a perfectly conducting ground, at the distance "
                "R, the source height h1 and the receive heights h2 of the scan, with the free-space wavelength "
                "lambda, beta = 2 pi / lambda, Z the receiver's impedance and E the field for the largest reading "
                "over the scan:");
  // Text only: no value is computed from it, so a change to the formula in the calculation has to
  // be repeated here. d1 is the direct path and d2 the one by way of the ground. With R = 10 m and
  // both heights 1 m, d1 is 10 m and d2 is sqrt(104) = 10.20 m.
  doc.mono("d1 = sqrt(R^2 + (h1 - h2)^2),   d2 = sqrt(R^2 + (h1 + h2)^2)\n"
           "horizontal:  E = sqrt(49.2) sqrt(d1^2 + d2^2 - 2 d1 d2 cos(beta (d2 - d1))) / (d1 d2)\n"
           "vertical:    E = sqrt(49.2) R^2 sqrt(d1^6 + d2^6 + 2 d1^3 d2^3 cos(beta (d2 - d1))) / (d1^3 d2^3)\n"
           "NSA_c = 20 log10(279.1 Z / 50 ohm) - 20 log10(f / MHz) - max over h2 of 20 log10(E)   (dB)");
  // The wording has to follow the model that gave the rows, since the two define the site
  // attenuation by different calculations.
  if (s.common.model == Model::Nec)
    doc.paragraph(std::string("The model NSA is the site attenuation of the two coupled ") +
                  (s.tx_antenna ? "antennas of the wire model files" : "tuned dipoles") +
                  " by the moment method (the engine nec2c: the smallest insertion loss over the scan, the antennas "
                  "and their images over the perfect ground) minus their two antenna factors; it is shown beside "
                  "the classical NSA and judges nothing.");
  else
    doc.paragraph("The model NSA is the site attenuation of the two coupled tuned dipoles themselves (the smallest "
                  "insertion loss over the scan, with the mutual impedance of the antennas and their images) minus "
                  "their two antenna factors; it is shown beside the classical NSA and judges nothing.");
  if (s.measured) {
    // The rule is shown with the run's own tolerance, and in terms of the same difference that
    // add() tracks as the worst.
    doc.paragraph(s.reference ? "Against a reference site, a frequency passes where the site attenuation measured here "
                                "differs from the reference site's by at most the tolerance:"
                              : "A frequency passes where the measured NSA differs from the classical NSA by at most "
                                "the tolerance:");
    doc.mono(s.reference ? "|A_s - A_ref| <= " + edited(s.tolerance, 2) + " dB   (the difference as a row prints it, to 0.01 dB)"
                         : "|NSA_m - NSA_c| <= " + edited(s.tolerance, 2) + " dB   (the difference as a row prints it, to 0.01 dB)");
  }

  // The geometry and every option.
  doc.heading("Geometry and options");
  Pairs geometry;
  geometry.emplace_back("Polarization", polarization);
  // With several positions there is no one distance or height to give, so the reader is sent to
  // the summary, which has them per group.
  if (!st.several) {
    geometry.emplace_back("Distance", metres_short(s.distance) + " m");
    geometry.emplace_back("Source height", metres_short(s.source_height) + " m (feed point)");
  } else {
    geometry.emplace_back("Positions", "each group's distance and source height are in the summary");
  }
  std::string scan = scan_text(s);
  // Tip clearance limits the scan only in vertical polarization, so one vertical group is enough
  // to mention it.
  if (any_vertical)
    scan += "; vertically from the first height whose lower tips keep " + metres_short(s.clearance) +
            " m above the ground";
  geometry.emplace_back("Receive scan", scan);
  // Only the transmit antenna is tested although both are read, so a setup must have both wire
  // models or neither.
  geometry.emplace_back("Antennas of the model",
                        s.tx_antenna ? "transmit " + s.tx_antenna->name + ", receive " + s.rx_antenna->name
                                     : lengths_text(s.common));
  geometry.emplace_back("Model", s.common.model == Model::Nec
                                     ? "the moment method (the engine nec2c)"
                                     : "the closed form of thin-wire dipoles with a sinusoidal current");
  if (s.measured) geometry.emplace_back("Tolerance", band);
  geometry.emplace_back("Frequencies", plural(rows, "row", "rows") + (st.several ? " over the groups" : ""));
  doc.pairs(std::move(geometry));
  add_command(doc, c);
  add_inputs(doc, st.inputs);

  // The summary: a line per group and an overall one.
  doc.heading("Summary");
  {
    DocTable t;
    t.header = {"position", "polarization", "distance\nm", "source height\nm", "frequencies\nMHz", "judged",
                "outside", "worst\ndB", "at\nMHz", "verdict"};
    // Without a measurement there is no verdict and nothing outside, so eight columns replace the
    // ten. The rows below have to be built to the same width.
    if (!s.measured) t.header = {"position", "polarization", "distance\nm", "source height\nm", "frequencies\nMHz", "rows",
                                 "largest model - classical\ndB", "at\nMHz"};
    if (!st.several) t.header[0] = "";
    // The first two columns hold words in both layouts. The tenth, the verdict, exists only with a
    // measurement.
    t.text = {true, true, false, false, false, false, false, false, false, true};
    for (std::size_t p = 0; p < positions.size(); ++p) {
      const State::Group& g = st.groups[p];
      const NsaSetup& ps = positions[p].setup;
      // "30-1000" for a group that ran from 30 to 1000 MHz, and blank for a group that had no
      // rows.
      std::string span = g.lo ? frequency_text(*g.lo) + "-" + frequency_text(*g.hi) : "";
      // Five cells common to both layouts. The position's name is read without a test here, so if
      // the first setup has one, all of them must.
      std::vector<std::string> row = {st.several ? *ps.position : "the run", ps.vertical ? "vertical" : "horizontal",
                                      metres_short(ps.distance), metres_short(ps.source_height), span};
      if (s.measured) {
        // Five more cells make ten. judged is tested first, so a group with nothing to judge reads
        // "no verdict" and not "pass".
        row.insert(row.end(), {std::to_string(g.judged), std::to_string(g.failed), g.worst ? edited(g.worst, 2) : "",
                               g.worst_at, g.judged == 0 ? "no verdict" : g.failed ? "fail" : "pass"});
      } else {
        row.insert(row.end(), {std::to_string(g.rows), g.worst ? edited(g.worst, 2) : "", g.worst_at});
      }
      t.rows.push_back(std::move(row));
      t.marked.push_back(g.failed > 0);
    }
    // The overall line would only repeat a single run's own line, and without a measurement there
    // are no verdicts to add up.
    if (st.several && s.measured) {
      // Blanks fill the columns that differ from group to group; the line still needs ten cells.
      // When something failed, its verdict counts groups, as in "2 of 5 failed", and not
      // frequencies.
      t.rows.push_back({"all " + groups_word, "", "", "", "", std::to_string(judged), std::to_string(failed),
                        worst ? edited(worst->worst, 2) : "", worst ? worst->worst_at : "",
                        judged == 0 ? "no verdict" : failed ? std::to_string(groups_failed) + " of " +
                                                                  std::to_string(positions.size()) + " failed"
                                                            : "pass"});
      // Keeps the flags in step with the rows. The overall line stays unshaded even when groups
      // failed, since their own lines are marked.
      t.marked.push_back(false);
    }
    doc.table(std::move(t));
    if (s.measured)
      doc.paragraph("judged: the frequencies with a measurement; outside: those beyond " + band + " of " + against +
                    "; worst: the " + (s.reference ? "difference from the reference" : "deviation") +
                    " of largest magnitude and its frequency.");
  }

  // The plots: all groups together, then one per group.
  if (combined) add_figure(doc, "All " + groups_word + ": the deviation against the tolerance", std::move(*combined));
  for (std::size_t p = 0; p < positions.size(); ++p) {
    const State::Group& g = st.groups[p];
    // The tallies are final only now, so they are passed in when the figure is taken. The sort
    // follows because rows were added in the order of the run.
    Figure f = in_frequency_order(st.figures[p]->figure(g.failed, g.judged));
    std::string caption = st.several ? (matrix ? "Group " : "Position ") + std::to_string(p + 1) + " of " +
                                           std::to_string(positions.size()) + ": " + positions[p].label
                                     : "The NSA against frequency";
    // The figure was built from a copy without a position name, so its title does not tell yet
    // which group it shows.
    if (st.several) f.title = positions[p].label + ": " + f.title;
    add_figure(doc, caption, std::move(f));
  }

  // Every row.
  doc.page_break();
  doc.heading("Rows");
  doc.paragraph(std::string("Every row of the run in its order") + (st.several ? ", group by group" : "") +
                (s.measured ? "; the shaded rows are outside the tolerance" : "") +
                ". The CSV output holds these and the remaining columns (the geometry, the scan and the model's "
                "values) of each row.");
  for (std::size_t p = 0; p < positions.size(); ++p) {
    if (st.several) {
      const NsaSetup& ps = positions[p].setup;
      doc.subheading(positions[p].label + " (" + (ps.vertical ? "vertical" : "horizontal") + ", R = " +
                     metres_short(ps.distance) + " m, source " + metres_short(ps.source_height) + " m)");
    }
    doc.table(std::move(st.rows[p]));
  }
  add_software(doc, c);
  return render_pdf(doc);
}

// ---------------------------------------------------------------- calibration

struct CalibrationReport::State {
  // A copy, so the caller's setup need not outlive the report, unlike the positions of an
  // NsaReport.
  CalibrateSetup setup;
  ReportContext context;
  std::vector<InputRecord> inputs;
  Selection selection;
  DocTable rows;
  std::vector<CalibrationPoint> points;
  // These count verdicts of the check measurement only; both stay 0 when no row carries one.
  std::size_t judged = 0, failed = 0;
  std::vector<std::string> failing;
  Value worst;
  std::string worst_at;
  // An antenna without a value in any row leaves its pair unset, and the report then says "no
  // value".
  std::array<std::optional<float>, 3> lo, hi;  // each antenna's factors
  std::optional<float> f_lo, f_hi;
  std::size_t count = 0;

  static std::vector<std::string> columns(const CalibrateSetup& s) {
    std::vector<std::string> c = {"frequency_MHz", "site_attenuation_12_dB", "site_attenuation_13_dB",
                                  "site_attenuation_23_dB", "classical_nsa_dB"};
    // Without a correction the factors are shown as measured. With one, each antenna gets its
    // correction and its corrected factor, so the reader can see the step between them.
    if (s.correction == CalibrateSetup::Correction::None) {
      c.insert(c.end(), {"antenna_factor_1_dB_per_m", "antenna_factor_2_dB_per_m", "antenna_factor_3_dB_per_m"});
    } else {
      c.insert(c.end(), {"correction_1_dB", "correction_2_dB", "correction_3_dB", "corrected_antenna_factor_1_dB_per_m",
                         "corrected_antenna_factor_2_dB_per_m", "corrected_antenna_factor_3_dB_per_m"});
    }
    c.insert(c.end(), {"expanded_uncertainty_dB", "check_site_attenuation_dB", "predicted_site_attenuation_dB",
                       "check_deviation_dB", "verdict", "note"});
    return c;
  }
  State(const CalibrateSetup& s, ReportContext c)
      : setup(s), context(std::move(c)), inputs(record_inputs(context.inputs)), selection(calibration_header(s), columns(s)) {
    rows.header = selection.titles;
    rows.text = selection.text;
  }
};

CalibrationReport::CalibrationReport(const CalibrateSetup& setup, ReportContext context)
    : s_(std::make_unique<State>(setup, std::move(context))) {}
CalibrationReport::~CalibrationReport() = default;

void CalibrationReport::add(const CalibrationRow& r) {
  State& s = *s_;
  ++s.count;
  s.f_lo = std::min(s.f_lo.value_or(r.f.MHz), r.f.MHz);
  s.f_hi = std::max(s.f_hi.value_or(r.f.MHz), r.f.MHz);
  // Each antenna is handled on its own: a row that lacks one factor still widens the ranges of the
  // other two.
  for (std::size_t a = 0; a < 3; ++a) {
    if (!r.corrected[a]) continue;
    s.lo[a] = std::min(s.lo[a].value_or(*r.corrected[a]), *r.corrected[a]);
    s.hi[a] = std::max(s.hi[a].value_or(*r.corrected[a]), *r.corrected[a]);
  }
  // As in NsaReport::add(): the largest magnitude is kept with its sign, and the first of equals
  // stays.
  if (r.check_deviation && (!s.worst || std::fabs(*r.check_deviation) > std::fabs(*s.worst))) {
    s.worst = r.check_deviation;
    s.worst_at = r.f.text;
  }
  // Unset where the row has no check to judge. Failures are all counted, but only the first eight
  // frequencies are kept for the sentence.
  if (r.pass) {
    ++s.judged;
    if (!*r.pass) {
      ++s.failed;
      if (s.failing.size() < 8) s.failing.push_back(r.f.text);
    }
  }
  s.points.push_back({r.f, r.corrected, r.expanded});
  s.rows.rows.push_back(s.selection.of(calibration_cells(s.setup, r)));
  s.rows.marked.push_back(r.pass && !*r.pass);
}

std::string CalibrationReport::pdf(Figure plot) {
  State& st = *s_;
  const CalibrateSetup& s = st.setup;
  const NsaSetup& g = s.geometry;
  const ReportContext& c = st.context;
  Document doc = base_document("Antenna calibration by the standard site method", c);
  // Left empty without a check pair; the uses below all stand behind a test of s.check_pair.
  const std::string pair = s.check_pair ? std::string(1, kPairs[*s.check_pair][0]) + "-" + kPairs[*s.check_pair][1] : "";
  const std::string band = kPlusMinus + edited(s.tolerance, 2) + " dB";

  std::string outcome = "Three antennas' factors from the site attenuations of their three pairs at " +
                        plural(st.count, "frequency", "frequencies") +
                        (st.f_lo ? " from " + frequency_text(*st.f_lo) + " to " + frequency_text(*st.f_hi) + " MHz" : "") + ".";
  // The figure holds for each of the three factors at every frequency, since it depends only on
  // the uncertainty of one reading.
  if (s.uncertainty)
    outcome += " Expanded uncertainty of each factor " + kPlusMinus +
               edited(expanded_uncertainty(factor_uncertainty(*s.uncertainty)), 2) + " dB (k = 2), from a standard "
               "uncertainty of " + edited(*s.uncertainty, 2) + " dB per pair's reading.";
  doc.paragraph(outcome, true);
  if (s.check_pair) {
    // Tested before the failures, because with nothing judged failed is 0 as well and the text
    // would claim a pass.
    if (st.judged == 0) {
      doc.paragraph("The check of pair " + pair + " could not be judged at any frequency.", true);
    } else if (st.failed == 0) {
      doc.paragraph("The check of pair " + pair + " passes: at all " + plural(st.judged, "frequency", "frequencies") +
                        " its measured site attenuation is within " + band + " of the one the factors predict.",
                    true);
    } else {
      doc.paragraph("The check of pair " + pair + " fails at " + std::to_string(st.failed) + " of " +
                        plural(st.judged, "frequency", "frequencies") + " (outside " + band +
                        " of the site attenuation the factors predict): at " + frequency_list(st.failing, st.failed) + ".",
                    true);
    }
  }
  std::string ranges;
  for (std::size_t a = 0; a < 3; ++a) {
    // lo and hi of an antenna are set together in add(), so testing lo is enough for both.
    ranges += (a ? "; " : "") + std::string("antenna ") + std::to_string(a + 1) + " " +
              (st.lo[a] ? signed_text(*st.lo[a]) + " to " + signed_text(*st.hi[a]) + " dB/m" : "no value");
  }
  std::string detail = "The factors range over: " + ranges + ".";
  if (st.worst) detail += " The check's largest deviation is " + dB_text(*st.worst) + " at " + st.worst_at + " MHz.";
  doc.paragraph(detail);
  doc.pairs({{"Date of the run", date_text(c.date)}, {"Program", c.program}});
  add_metadata(doc, c, st.inputs);

  doc.heading("Method");
  doc.paragraph("Three antennas are measured in pairs (1-2, 1-3, 2-3) on a validated site at one geometry. Each "
                "pair's site attenuation is the sum of its two antenna factors and the classical NSA of the "
                "geometry (the same formula as a site validation's), so the three readings give the three factors:");
  // Adding the two readings that contain an antenna and taking off the third leaves twice its
  // factor plus NSA_c. With factors 10, 12 and 14 and NSA_c = 5 the readings are 27, 29 and 31,
  // and AF_1 = (27 + 29 - 31 - 5) / 2 = 10.
  doc.mono("A_ij = AF_i + AF_j + NSA_c                       (dB)\n"
           "AF_1 = (A_12 + A_13 - A_23 - NSA_c) / 2\n"
           "AF_2 = (A_12 + A_23 - A_13 - NSA_c) / 2\n"
           "AF_3 = (A_13 + A_23 - A_12 - NSA_c) / 2");
  if (s.correction != CalibrateSetup::Correction::None)
    doc.paragraph(s.correction == CalibrateSetup::Correction::Model
                      ? "Each factor is turned into a free-space one by subtracting the coupled model's correction for "
                        "tuned dipoles: half the model NSA minus the classical NSA of two of the run's dipoles."
                      : "Each factor is turned into a free-space one by subtracting its antenna's correction table.");
  if (s.uncertainty) {
    doc.paragraph("Each pair's reading has the standard uncertainty u, the three independent; each factor's combined "
                  "standard uncertainty and its expanded uncertainty (k = 2) are:");
    // Each factor is half a signed sum of three independent readings, so its variance is 3 u^2 /
    // 4. With u = 0.50 dB, u(AF) is 0.43 dB and U is 0.87 dB.
    doc.mono("u(AF) = sqrt(3) / 2 * u,    U = 2 u(AF)");
    doc.paragraph("The uncertainty covers the readings only, not the site's own deviation nor the correction's error.");
  }
  if (s.check_pair) {
    doc.paragraph("A fourth measurement of pair " + pair + " checks the factors: measured minus predicted site "
                  "attenuation, where the prediction is the pair's two factors plus the classical NSA; a frequency "
                  "passes within the tolerance:");
    // With factors of 10 and 12 and NSA_c = 5 the prediction is 27 dB, so a check reading of 27.60
    // dB deviates by 0.60 dB.
    doc.mono("|A_check - (AF_i + AF_j + NSA_c)| <= " + edited(s.tolerance, 2) + " dB");
  }

  doc.heading("Geometry and options");
  doc.pairs({{"Polarization", g.vertical ? "vertical" : "horizontal"},
             {"Distance", metres_short(g.distance) + " m"},
             {"Source height", metres_short(g.source_height) + " m (transmit antenna's feed point)"},
             {"Receive scan", scan_text(g)},
             {"Correction", s.correction == CalibrateSetup::Correction::None    ? "none"
                            : s.correction == CalibrateSetup::Correction::Model ? "the model of tuned dipoles (" + lengths_text(g.common) + ")"
                                                                                : "a table per antenna"},
             {"Frequencies", plural(st.count, "row", "rows")}});
  add_command(doc, c);
  add_inputs(doc, st.inputs);

  doc.heading("Summary");
  {
    DocTable t;
    t.header = {"antenna", "lowest factor\ndB/m", "highest factor\ndB/m", "expanded uncertainty\ndB"};
    t.text = {true, false, false, false};
    // Always three rows. An antenna without values gets blank cells, and the uncertainty, when
    // given, is the same in each.
    for (std::size_t a = 0; a < 3; ++a)
      t.rows.push_back({"antenna " + std::to_string(a + 1), st.lo[a] ? edited(*st.lo[a], 2) : "",
                        st.hi[a] ? edited(*st.hi[a], 2) : "",
                        s.uncertainty ? edited(expanded_uncertainty(factor_uncertainty(*s.uncertainty)), 2) : ""});
    doc.table(std::move(t));
    // A table of its own, since the check concerns one pair and not an antenna. Its single line is
    // marked when any frequency failed.
    if (s.check_pair) {
      DocTable k;
      k.header = {"check", "judged", "outside", "worst\ndB", "at\nMHz", "verdict"};
      k.text = {true, false, false, false, false, true};
      k.rows.push_back({"pair " + pair, std::to_string(st.judged), std::to_string(st.failed),
                        st.worst ? edited(st.worst, 2) : "", st.worst_at,
                        st.judged == 0 ? "no verdict" : st.failed ? "fail" : "pass"});
      k.marked.push_back(st.failed > 0);
      doc.table(std::move(k));
    }
  }
  add_figure(doc, "The three antenna factors against frequency", std::move(plot));

  doc.page_break();
  doc.heading("Rows");
  doc.paragraph(std::string("Every row of the run in its order") + (s.check_pair ? "; the shaded rows fail the check" : "") +
                ". The CSV output holds these and the remaining columns of each row.");
  doc.table(std::move(st.rows));
  add_software(doc, c);
  return render_pdf(doc);
}

// ---------------------------------------------------------------- af

struct AfReport::State {
  AfSetup setup;
  ReportContext context;
  std::vector<InputRecord> inputs;
  Selection selection;
  DocTable rows;
  // missing counts the rows without an antenna factor; they are part of count and still appear in
  // the table.
  std::size_t count = 0, missing = 0;
  std::optional<float> lo, hi, f_lo, f_hi;

  // mismatch_loss_dB and height_correction_dB have no entry among the short titles, so their
  // headers are derived from the names. Columns that the run's header lacks are dropped by
  // Selection.
  static std::vector<std::string> columns() {
    return {"frequency_MHz", "half_length_m", "input_resistance_ohm", "input_reactance_ohm", "antenna_factor_dB_per_m",
            "image_resistance_ohm", "image_reactance_ohm", "vswr", "mismatch_loss_dB", "height_correction_dB", "note"};
  }
  State(const AfSetup& s, ReportContext c)
      : setup(s), context(std::move(c)), inputs(record_inputs(context.inputs)), selection(af_header(s), columns()) {
    rows.header = selection.titles;
    rows.text = selection.text;
  }
};

AfReport::AfReport(const AfSetup& setup, ReportContext context)
    : s_(std::make_unique<State>(setup, std::move(context))) {}
AfReport::~AfReport() = default;

void AfReport::add(const AfRow& r) {
  State& s = *s_;
  ++s.count;
  // The frequency range covers every row, with or without a value, while lo and hi below cover
  // only rows with an antenna factor.
  s.f_lo = std::min(s.f_lo.value_or(r.f.MHz), r.f.MHz);
  s.f_hi = std::max(s.f_hi.value_or(r.f.MHz), r.f.MHz);
  if (r.antenna_factor) {
    s.lo = std::min(s.lo.value_or(*r.antenna_factor), *r.antenna_factor);
    s.hi = std::max(s.hi.value_or(*r.antenna_factor), *r.antenna_factor);
  } else {
    ++s.missing;
  }
  s.rows.rows.push_back(s.selection.of(af_cells(s.setup, r)));
  // This table has no verdicts, so no row is ever shaded, but the flags still run parallel to the
  // rows.
  s.rows.marked.push_back(false);
}

std::string AfReport::pdf(Figure plot) {
  State& st = *s_;
  const AfSetup& s = st.setup;
  const ReportContext& c = st.context;
  const std::string antenna = s.monopole ? "monopole" : "dipole";
  Document doc = base_document(s.antenna ? "Antenna factor of " + s.antenna->name : "Antenna factor of a tuned " + antenna, c);
  // Later tests override earlier ones: free space is the default, a monopole replaces it, and a
  // given height replaces both.
  std::string where = "in free space";
  if (s.monopole) where = "on its ground plane";
  if (s.height)
    where = metres_short(*s.height) + " m over " +
            (s.perfect ? std::string("a perfect ground")
                       : "a ground of " + frequency_text(s.sigma) + " mS/m and relative permittivity " + frequency_text(s.eps_r)) +
            ", " + (s.vertical ? "vertical" : "horizontal");
  // lo is unset when no row had an antenna factor, and f_lo when there were no rows at all, so
  // each range is written only if it exists.
  doc.paragraph("The antenna factor of a " + antenna + " " + where + " at " + plural(st.count, "frequency", "frequencies") +
                    (st.f_lo ? " from " + frequency_text(*st.f_lo) + " to " + frequency_text(*st.f_hi) + " MHz" : "") +
                    (st.lo ? ": " + signed_text(*st.lo) + " to " + signed_text(*st.hi) + " dB/m." : ": no value."),
                true);
  // Tells the reader that the range above does not stand for these rows.
  if (st.missing)
    doc.paragraph(plural(st.missing, "row has", "rows have") + " no model value (their notes say why).");
  doc.pairs({{"Date of the run", date_text(c.date)}, {"Program", c.program}});
  add_metadata(doc, c, st.inputs);

  doc.heading("Method");
  // The moment method works on the wire model itself, so the assumptions about thin wires, current
  // and image are explained only for the closed form.
  if (s.common.model == Model::Nec) {
    doc.paragraph("The input impedance and the antenna factor come from the moment method (the engine nec2c) on the "
                  "antenna's wire model; the VSWR and the mismatch loss follow from the input impedance as below.");
  } else {
    doc.paragraph("The antenna factor of a thin-wire antenna with a sinusoidal current, received into the impedance "
                  "Z through a 1:1 balun: the input impedance is a transmission-line form of the wire in free space "
                  "(a monopole has half of it); over a ground the image adds the induced-EMF mutual impedance of the "
                  "antenna and its image, weighted with the ground's reflection coefficient at normal incidence. "
                  "With the effective length l_e, the wavelength lambda and the input impedance Z_in = R_in + j X_in:");
  }
  // G is the reflection at the receiver's impedance. Z_in = 100 ohm on Z = 50 ohm gives G = 1/3, a
  // VSWR of 2 and a mismatch loss of 0.51 dB; a perfect match gives G = 0, a VSWR of 1 and no
  // loss.
  doc.mono("AF = 20 log10( |Z_in + Z| / (Z l_e) )               (dB/m)\n"
           "VSWR = (1 + |G|) / (1 - |G|),  G = (Z_in - Z) / (Z_in + Z)\n"
           "mismatch loss = -10 log10(1 - |G|^2)                (dB)");

  doc.heading("Geometry and options");
  // The balun ratio is named only with a wire model; for the closed form the method text above
  // already says 1:1.
  doc.pairs({{"Antenna", s.antenna ? s.antenna->name + " (wire model), balun ratio " + frequency_text(s.balun)
                                    : lengths_text(s.common, s.monopole)},
             {"Where", where},
             {"Model", s.common.model == Model::Nec ? "the moment method (the engine nec2c)"
                                                    : "the closed form of thin-wire antennas with a sinusoidal current"},
             {"Frequencies", plural(st.count, "row", "rows")}});
  add_command(doc, c);
  add_inputs(doc, st.inputs);
  add_figure(doc, "The antenna factor against frequency", std::move(plot));
  doc.page_break();
  doc.heading("Rows");
  doc.paragraph("Every row of the run in its order. The CSV output holds these and the remaining columns of each row.");
  doc.table(std::move(st.rows));
  add_software(doc, c);
  return render_pdf(doc);
}

}  // namespace sweep
