/*
 * Tests the parser from both ends. Texts generated from a small table of frequencies and levels
 * must read back as exactly the same numbers, and hand-written texts must give listed readings,
 * matrices or complete error messages. The generator notes the line on which each record starts
 * while it writes, so line numbers are compared along with values. Most cases go straight to
 * parse_touchstone() with text in memory, and the last test writes real files to check the reading
 * in pieces and the choice of port count from the name. Failures expected from bad input are
 * compared as whole strings, so a change of wording in the parser has to be made here too.
 */
#include "touchstone.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <complex>
#include <optional>
#include <tuple>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "test_folder.h"
#include "values.h"

namespace {

using sweep::Touchstone;

// Gives the message of the UsageError that parsing throws. The name passed in follows from
// `ports`: t.ts for kPortsFromFile, t.s1p for 1 and t.s2p for every other count, so expected
// messages must start with that name. Other exception types are not caught and fail the calling
// test, which is why the std::invalid_argument case is checked on its own.
std::string parse_error(const std::string& text, int ports) {
  try {
    sweep::parse_touchstone(text, ports == sweep::kPortsFromFile ? "t.ts" : ports == 1 ? "t.s1p" : "t.s2p", ports);
  } catch (const sweep::UsageError& e) {
    return e.what();
  }
  // A marker rather than an empty string, so that text accepted by mistake shows up plainly in the
  // comparison, and so that a test can also ask for success.
  return "(no error)";
}

// The generator's table: frequencies in whole hertz, so that each unit's
// text is exact; |S21| in dB values that are floats, so that the reading
// must come back as exactly that float (the written digits carry the
// magnitude to about 1e-15 dB, far below half a float step of these values).
struct Row {
  // Needs more than 32 bits: the last row is 5,800,000,001 Hz.
  long long Hz;
  float dB;
  // Not compared after parsing. It turns the pair so that RI files carry the magnitude in either
  // part and with either sign: at 90 degrees nearly all of it is in the imaginary value.
  float degrees;
};
// Rows must stay in increasing frequency, since the parser refuses a frequency that repeats or
// drops in a one-port file. The levels are multiples of 1/8 dB, which a float holds exactly.
constexpr Row kRows[] = {
    {30'000'000, -0.5f, 0},           {100'500'000, -3.25f, 90},
    {433'920'000, -20.125f, -135.5f}, {1'000'000'000, 6.0f, 179.75f},
    {2'450'250'000, -47.75f, -90},    {5'800'000'001, 0.375f, 45},
};

struct Unit {
  const char* written;  // in varying case
  // The power of ten between hertz and the unit, so 9 for GHz: 433,920,000 Hz is written
  // 0.433920000.
  int digits;           // decimal places from hertz to the unit
};
constexpr Unit kUnits[] = {{"Hz", 0}, {"khz", 3}, {"MHZ", 6}, {"GHz", 9}};
constexpr const char* kFormats[] = {"RI", "ma", "DB"};
// The resistance must not change a reading, so the same table is expected back whichever of these
// a file names.
constexpr const char* kResistances[] = {"50", "75", "0.5", "1e3"};

// The frequency in the unit, in fixed notation or as "<hertz>E-<digits>".
std::string frequency_text(long long Hz, int digits, bool exponent) {
  // The digits stay whole and the exponent does the scaling: 100,500,000 Hz in MHz becomes
  // "100500000E-6". For hertz the ending is "E-0", which must be accepted as well.
  if (exponent) return std::to_string(Hz) + "E-" + std::to_string(digits);
  // Integer arithmetic throughout, so that no rounding gets into the written digits.
  long long scale = 1;
  for (int i = 0; i < digits; ++i) scale *= 10;
  std::string text = std::to_string(Hz / scale);
  // Without this test hertz would fail: the remainder "0" has one character, and 0 - 1 in
  // std::size_t wraps to a huge count of zeros.
  if (digits > 0) {
    const std::string fraction = std::to_string(Hz % scale);
    // Leading zeros of the fraction are lost by to_string and put back here. For 30,000,000 Hz in
    // GHz the remainder has 8 digits, so one zero is added and the text is "0.030000000".
    text += "." + std::string(static_cast<std::size_t>(digits) - fraction.size(), '0') + fraction;
  }
  return text;
}

// One parameter's pair of values in the format.
std::string pair_text(long double dB, long double degrees, const std::string& format) {
  // Room for two numbers of 21 significant digits, each with sign, point and exponent, and the
  // blank between them.
  char text[100];
  // Undoes 20 log10 |S|: -20 dB gives 0.1. Long double keeps the error of this step well below
  // what could move the float reading.
  const long double magnitude = std::pow(10.0L, dB / 20);
  const long double radians = degrees * 3.14159265358979323846264338327950288L / 180;
  // Expects the format in upper case; whatever is neither DB nor MA is written as RI. Nine digits
  // are enough for the dB values and angles used here, while computed magnitudes and parts get 21,
  // because the parser has to take the logarithm and arrive at the same float.
  if (format == "DB")
    std::snprintf(text, sizeof text, "%.9Lg %.9Lg", dB, degrees);
  else if (format == "MA")
    std::snprintf(text, sizeof text, "%.21Lg %.9Lg", magnitude, degrees);
  else
    std::snprintf(text, sizeof text, "%.21Lg %.21Lg", magnitude * std::cos(radians), magnitude * std::sin(radians));
  return text;
}

struct Generated {
  std::string text;
  // In step with kRows: entry i belongs to row i. For a wrapped record it is the line that holds
  // the frequency.
  std::vector<std::size_t> lines;  // where each row's record starts
};

// A file as an instrument or a user writes one: comments, a blank line, the
// option line in two orders, trailing comments, and every other two-port
// record wrapped after S21.
Generated generate(int ports, const Unit& unit, const std::string& format, const std::string& R, bool reordered) {
  Generated g;
  std::size_t line = 1;
  // Each call must pass exactly one line without its line end, or the count goes wrong.
  const auto add = [&](const std::string& text) {
    g.text += text + "\n";
    ++line;
  };
  add("! generated: " + std::string(unit.written) + " " + format + " R " + R);
  add("");
  // The reordered form puts the format first, uses several blanks and a tab as separators, writes
  // the parameter as a small s and ends in a comment, for instance "#   ma R 75", a tab, then "Hz
  // s ! options".
  add(reordered ? "#   " + format + " R " + R + "\t" + unit.written + " s ! options"
                : "# " + std::string(unit.written) + " S " + format + " R " + R);
  // The file keeps the format as given, such as "ma", and only pair_text() gets the upper-case
  // copy.
  std::string upper_format = format;
  // The step through unsigned char is needed because std::toupper is undefined for negative values
  // other than EOF.
  for (char& c : upper_format) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (std::size_t i = 0; i < std::size(kRows); ++i) {
    const Row& r = kRows[i];
    g.lines.push_back(line);
    // Odd rows use the exponent form and even rows the fixed one, so each file mixes both
    // notations.
    const std::string f = frequency_text(r.Hz, unit.digits, i % 2 == 1);
    const std::string s21 = pair_text(r.dB, r.degrees, upper_format);
    // A one-port record has a single pair. It carries the table's level, so the same comparison
    // serves S11 here and S21 in two-port files.
    if (ports == 1) {
      add(f + " " + s21 + (i == 2 ? " ! S11" : ""));
      continue;
    }
    // The other three parameters are shifted by different amounts, so reading the wrong pair gives
    // a wrong level. Row 0 holds S11 -12, S21 -0.5, S12 -31.75 and S22 -7.5 dB.
    const std::string s11 = pair_text(r.dB - 11.5L, r.degrees + 10, upper_format);
    const std::string s12 = pair_text(r.dB - 31.25L, -r.degrees, upper_format);
    const std::string s22 = pair_text(r.dB - 7, r.degrees / 2, upper_format);
    // Odd rows take three lines: five values with the frequency, a comment line, then four values.
    // The even count marks the last line as a continuation, and the comment between must not end
    // the record.
    if (i % 2 == 1) {
      add(f + "  " + s11 + "  " + s21);
      add("! between the lines of a record");
      add("\t" + s12 + "  " + s22 + " ! rest of the record");
    } else {
      add(f + "\t" + s11 + "\t" + s21 + "\t" + s12 + "\t" + s22);
    }
  }
  return g;
}

TEST(TouchstoneRead, GeneratedFilesGiveBackTheTable) {
  std::size_t files = 0;
  for (const int ports : {1, 2}) {
    for (const Unit& unit : kUnits) {
      for (const std::string format : kFormats) {
        // Twelve files per port count, with the format repeating every 3 and the resistance every
        // 4, so each format meets each resistance once for one port and once for two.
        const std::string R = kResistances[files % std::size(kResistances)];
        const Generated g = generate(ports, unit, format, R, files % 3 == 1);
        ++files;
        const Touchstone t = sweep::parse_touchstone(g.text, "g", ports);
        EXPECT_EQ(t.ports, ports);
        // ASSERT, because the loop below indexes t.points by the table's size.
        ASSERT_EQ(t.points.size(), std::size(kRows)) << g.text;
        for (std::size_t i = 0; i < std::size(kRows); ++i) {
          const Touchstone::Point& p = t.points[i];
          // Exact equality is meant: the hertz value is a whole number a double holds exactly, so
          // one division gives the double nearest to the true MHz value, and the parsed text has
          // to reach the same one from every unit and notation.
          EXPECT_EQ(p.MHz, static_cast<double>(kRows[i].Hz) / 1e6) << "row " << i << " of\n" << g.text;
          // Compares an optional with a float, so a missing reading counts as a mismatch too.
          EXPECT_EQ(p.reading_dB, kRows[i].dB) << "row " << i << " of\n" << g.text;
          EXPECT_EQ(p.line, g.lines[i]) << "row " << i << " of\n" << g.text;
        }
      }
    }
  }
}

TEST(TouchstoneRead, DefaultsLineEndsAndMarks) {
  // "#" alone: GHz, S, MA, R 50.
  const struct {
    // Each text is a one-port file that yields a single point, whatever comments, marks or skipped
    // records surround it.
    const char* text;
    // In MHz whatever unit the text uses: 2.45025 with no unit given is in GHz and so comes back
    // as 2450.25.
    double MHz;
    float dB;
  } cases[] = {
      {"#\n1 0.5 0\n", 1000, static_cast<float>(20 * std::log10(0.5L))},
      {"# db\n2.45025 -3 0\n", 2450.25, -3},
      {"# MHz RI\n30 0 -0.1\n", 30, -20},                     // imaginary part alone
      {"\xEF\xBB\xBF# MHz S DB R 50\r\n30 -1 0\r\n", 30, -1},  // mark, CR LF
      {"# MHz DB\r!c\r30\t-1 0!c", 30, -1},                      // CR, no line end at the end
      {"  ! lead\n  # Hz DB\n  1e-4 -2 0\n", 1e-10, -2},        // far below a hertz, still a float
      {"# MHz DB ! one ! two\n30 -1 0 !a!b\n", 30, -1},          // a comment ends at the first '!'
      {"# MHz DB\n0 -9 0\n30 -1 0\n", 30, -1},                   // the analyser's DC point is skipped
      {"# MHz DB\n30 -1 0\n", 30, -1},
  };
  for (const auto& c : cases) {
    const Touchstone t = sweep::parse_touchstone(c.text, "t.s1p", 1);
    ASSERT_EQ(t.points.size(), 1u) << c.text;
    EXPECT_EQ(t.points[0].MHz, c.MHz) << c.text;
    EXPECT_EQ(t.points[0].reading_dB, c.dB) << c.text;
    EXPECT_EQ(t.parameter, "S11");
    // Holds for all the cases: a text either leaves the resistance out and gets 50, or writes R 50
    // itself.
    EXPECT_EQ(t.reference_ohm, std::vector<double>{50});
  }
}

// Files of other versions and port counts, and the parameter each gives.
TEST(TouchstoneRead, VersionsPortsAndNoise) {
  // Two lines that open the version 2 texts below. The option line still gives unit and format,
  // and the keywords follow it.
  const std::string v2 = "[Version] 2.0\n# MHz S DB R 50\n";
  const struct {
    int ports;
    // Empty asks for the default: S21, or S11 for a one-port file.
    std::optional<sweep::SParameter> parameter;
    std::string text;
    // One entry per point expected. NaN serves as the mark because no real reading can be NaN.
    std::vector<float> dB;  // NaN: no reading at that frequency
    std::vector<double> R;
  } cases[] = {
      // Version 1, two ports, noise parameters after the S data (the
      // frequency drops back).
      {2, {}, "# MHz S DB R 75\n30 -1 0 -2 0 -3 0 -4 0\n40 -1 0 -5 0 -3 0 -4 0\n20 1.5 0.5 30 0.2\n40 2 0.4 35 0.25\n",
       {-2, -5}, {75, 75}},
      {2, sweep::SParameter{1, 2}, "# MHz S DB\n30 -1 0 -2 0 -3 0 -4 0\n", {-3}, {50, 50}},
      // A magnitude of 0 gives no reading there, the rest of the file still does.
      {2, {}, "# MHz RI\n30 0 0 0 0 1 0 1 0\n40 0 0 0.1 0 1 0 1 0\n", {NAN, -20}, {50, 50}},
      {1, sweep::SParameter{2, 1}, "# MHz MA\n30 0 0\n40 0.1 0\n", {NAN, -20}, {50}},  // one port: S11 whatever asked
      // Version 2: the order of a two-port's pairs, per-port references,
      // an information block, the noise block and what follows [End].
      {2, {},
       v2 + "[Number of Ports] 2\n[Two-Port Data Order] 12_21\n[Number of Frequencies] 2\n[Reference] 50\n 75\n"
            "[Begin Information]\nanything; at all, 1 2\n[End Information]\n[Network Data]\n"
            "0 -1 0 -2 0 -3 0 -4 0\n30 -1 0 -2 0 -3 0 -4 0\n[Noise Data]\n30 1 0.5 10 0.2\n[End]\nafter the end\n",
       {-3}, {50, 75}},
      {2, {},
       v2 + "[Number of Ports] 2\n[Two-Port Data Order] 21_12\n[Number of Frequencies] 1\n[Network Data]\n"
            "30 -1 0 -2 0 -3 0 -4 0\n",
       {-2}, {50, 50}},
      // Triangles: S31 is held once, as S31 (lower) or S13 (upper).
      {3, sweep::SParameter{3, 1},
       v2 + "[Number of Ports] 3\n[Number of Frequencies] 1\n[Matrix Format] Lower\n[Network Data]\n"
            "30 -1 0\n -21 0 -22 0\n -31 0 -32 0 -33 0\n",
       {-31}, {50, 50, 50}},
      {3, sweep::SParameter{3, 1},
       v2 + "[Number of Ports] 3\n[Number of Frequencies] 1\n[Matrix Format] upper\n[Network Data]\n"
            "30 -11 0 -12 0 -13 0\n -22 0 -23 0\n -33 0\n",
       {-13}, {50, 50, 50}},
      // Version 1, four ports: rows of four pairs, S_ij row by row.
      {4, sweep::SParameter{3, 1},
       "# MHz DB\n30 -11 0 -12 0 -13 0 -14 0\n -21 0 -22 0 -23 0 -24 0\n -31 0 -32 0 -33 0 -34 0\n"
       " -41 0 -42 0 -43 0 -44 0\n",
       {-31}, {50, 50, 50, 50}},
      {4, {},
       "# MHz DB\n30 -11 0 -12 0 -13 0 -14 0\n -21 0 -22 0 -23 0 -24 0\n -31 0 -32 0 -33 0 -34 0\n"
       " -41 0 -42 0 -43 0 -44 0\n",
       {-21}, {50, 50, 50, 50}},
  };
  for (const auto& c : cases) {
    // A version 2 file named .ts reads the same, its ports from the file.
    for (const bool ts : {false, true}) {
      // rfind at position 0 is a starts-with test. Version 1 texts are left out because a .ts file
      // has to be version 2.
      if (ts && c.text.rfind("[Version]", 0) != 0) continue;
      const std::string name = ts ? "t.ts" : "t.s" + std::to_string(c.ports) + "p";
      const Touchstone t = sweep::parse_touchstone(c.text, name, ts ? sweep::kPortsFromFile : c.ports, c.parameter);
      EXPECT_EQ(t.ports, c.ports) << name << c.text;
      // The record at 0 Hz counts towards [Number of Frequencies] but gives no point: the 12_21
      // case declares 2, holds 0 and 30 MHz, and leaves one reading. Noise rows add no points
      // either.
      ASSERT_EQ(t.points.size(), c.dB.size()) << c.text;
      for (std::size_t i = 0; i < c.dB.size(); ++i) {
        // NaN is unequal even to itself, so the mark has to be tested for before the comparison
        // and turned into an expected empty reading.
        if (std::isnan(c.dB[i]))
          EXPECT_EQ(t.points[i].reading_dB, std::nullopt) << c.text;
        else
          EXPECT_EQ(t.points[i].reading_dB, c.dB[i]) << c.text;
      }
      EXPECT_EQ(t.reference_ohm, c.R) << c.text;
    }
  }
}

TEST(TouchstoneRead, WholeMatrices) {
  // RI, so that every value comes back exactly; a lower triangle fills both halves.
  const Touchstone two = sweep::parse_touchstone("# MHz RI\n30 1 2 3 4 5 6 7 8\n", "t.s2p", 2, std::nullopt, true);
  using C = std::complex<double>;
  // A version 1 two-port file lists S21 before S12, while the matrix is stored row by row. The
  // third pair, (5, 6), is S12 and therefore lands at (1-1)*2 + (2-1) = 1.
  EXPECT_EQ(two.S, (std::vector<C>{{1, 2}, {5, 6}, {3, 4}, {7, 8}}));  // S11 S12 S21 S22
  const Touchstone lower = sweep::parse_touchstone(
      "[Version] 2.0\n# MHz RI\n[Number of Ports] 2\n[Two-Port Data Order] 12_21\n[Number of Frequencies] 1\n"
      "[Matrix Format] Lower\n[Network Data]\n30 1 2\n3 4 5 6\n",
      "t.s2p", 2, std::nullopt, true);
  // The lower triangle holds S11, S21 and S22. S12 at index 1 is filled with the value of S21 at
  // index 2.
  EXPECT_EQ(lower.S, (std::vector<C>{{1, 2}, {3, 4}, {3, 4}, {5, 6}}));
  // The reading comes from S21 = 3 + 4i, whose magnitude is 5, so it is about 13.98 dB.
  EXPECT_EQ(lower.points.at(0).reading_dB, static_cast<float>(20 * std::log10(5.0L)));
  const Touchstone db = sweep::parse_touchstone("# MHz DB\n30 -20 90\n", "t.s1p", 1, std::nullopt, true);
  // -20 dB at 90 degrees is 0.1i. The cosine of 90 degrees is not exactly 0 in floating point,
  // hence a tolerance instead of equality.
  EXPECT_NEAR(db.S.at(0).real(), 0, 1e-17);
  EXPECT_NEAR(db.S.at(0).imag(), 0.1, 1e-16);
  // Without the last argument the matrices stay empty, though the readings are still made.
  EXPECT_TRUE(sweep::parse_touchstone("# MHz DB\n30 -20 90\n", "t.s1p", 1).S.empty());
}

TEST(TouchstoneRead, Errors) {
  const std::string db = "# MHz S DB R 50\n";
  // Eight values, which after a frequency make a complete two-port record of nine.
  const std::string nine = " 1 2 3 4 5 6 7 8";
  const std::string v2 = "[Version] 2.0\n# MHz S DB\n[Number of Ports] 2\n";
  const std::string v2_ordered = v2 + "[Two-Port Data Order] 21_12\n[Number of Frequencies] 1\n";
  const struct {
    int ports;
    std::string text;
    // The complete text, name and line included. The line is the one at fault: for a record that
    // is too short it is where the record starts, and a later line that revealed the shortage is
    // named within the message.
    const char* message;
  } cases[] = {
      {1, "", "t.s1p: no data lines"},
      {1, "! only a comment\n" + db + "\n", "t.s1p: no data lines"},
      {1, db + "0 -1 0\n", "t.s1p: no data lines"},  // only the DC point
      {1, "! no options\n30 -1 0\n", "t.s1p:2: no option line (such as '# MHz S DB R 50') before the first data line"},
      {1, db + "30 -1 0\n# MHz\n", "t.s1p:3: a second option line (the first is line 1)"},
      {1, "# THz S DB\n", "t.s1p:1: unknown unit 'THz' (Hz, kHz, MHz or GHz)"},
      {1, "# MHz S AR\n",
       "t.s1p:1: unknown 'AR' in the option line: expected a unit (Hz, kHz, MHz, GHz), S, a format (RI, MA, DB) "
       "or R and the resistance"},
      {1, "# MHz Z MA\n", "t.s1p:1: only S parameters can be read, not Z"},
      {1, "# MHz g MA\n", "t.s1p:1: only S parameters can be read, not g"},
      {1, "# MHz DB ri\n", "t.s1p:1: the option line gives the format twice"},
      {1, "# MHz GHz\n", "t.s1p:1: the option line gives the unit twice"},
      {1, "# S MHz s\n", "t.s1p:1: the option line gives the parameter twice"},
      {1, "# R 50 MHz R 75\n", "t.s1p:1: the option line gives the reference resistance twice"},
      {1, "# MHz S DB R\n", "t.s1p:1: R: expected a positive resistance in ohms, got ''"},
      {1, "# MHz S DB R 0\n", "t.s1p:1: R: expected a positive resistance in ohms, got '0'"},
      {1, "# MHz, S, DB\n", "t.s1p:1: values are separated by blanks, not by ','"},
      {1, db + "30,-1,0\n", "t.s1p:2: values are separated by blanks, not by ','"},
      {1, db + "30;-1;0\n", "t.s1p:2: values are separated by blanks, not by ';'"},
      {1, db + "30 -1,5 0\n", "t.s1p:2: values are separated by blanks, not by ','"},  // a decimal comma
      {1, db + "30 -1\n40 -2 0\n", "t.s1p:2: expected 3 values (frequency, S11), got 2"},
      {1, db + "30 -1 0 -2 0\n", "t.s1p:2: expected 3 values (frequency, S11), got 5"},
      {2, db + "30" + nine + " 9\n", "t.s2p:2: expected 9 values (frequency, S11, S21, S12, S22), got 10"},
      // A record's lines hold whole pairs; a line with a frequency starts the next record.
      {2, db + "30 1 2 3\n4 5 6 7 8\n", "t.s2p:2: expected 9 values (frequency, S11, S21, S12, S22), got 4"},
      {2, db + "30 1 2 3 4\n5 6 7 8 9 10\n",
       "t.s2p:2: expected 9 values (frequency, S11, S21, S12, S22), got 11 by line 3"},
      {2, db + "30 1 2 3 4\n! c\n5 6 7 8 9\n",
       "t.s2p:2: expected 9 values (frequency, S11, S21, S12, S22), got 5 before line 4, which starts the next "
       "frequency"},
      {2, db + "30 -1.2 0\n35 -1.2 0\n40 -1.2 0\n",
       "t.s2p:2: expected 9 values (frequency, S11, S21, S12, S22), got 3 before line 3, which starts the next "
       "frequency (each line holds a frequency and one pair, as in a one-port file)"},
      {1, db + "30" + nine + "\n",
       "t.s1p:2: expected 3 values (frequency, S11), got 9 (the line holds a record of a two-port file)"},
      {2, db + "30" + nine + "\n40 1 2 3 4\n",
       "t.s2p:3: expected 9 values (frequency, S11, S21, S12, S22), got 5 by the end of the file"},
      {1, db + "30 -1 abc\n", "t.s1p:2: expected a number, got 'abc'"},
      {1, db + "30 -1 0x10\n", "t.s1p:2: expected a number, got '0x10'"},
      {1, db + "30 nan 0\n", "t.s1p:2: expected a finite number, got 'nan'"},
      {1, db + "+inf -1 0\n", "t.s1p:2: expected a finite number, got '+inf'"},
      {1, db + "30 1e400 0\n", "t.s1p:2: expected a number within the range of a double, got '1e400'"},
      {2, db + "30 1 2 3 4\n5 6 7 x\n", "t.s2p:3: expected a number, got 'x'"},
      {1, db + "-30 -1 0\n", "t.s1p:2: expected a positive frequency, got '-30'"},
      {1, "# GHz DB\n1e306 -1 0\n", "t.s1p:2: expected a positive frequency, got '1e306'"},  // in MHz, not a double
      {1, db + "1e39 -1 0\n", "t.s1p:2: expected a positive frequency, got '1e39'"},        // a double, not a float
      {1, db + "30 -1 0\n30 -2 0\n", "t.s1p:3: frequency 30 MHz again (first on line 2)"},
      // Apart in double, one float: the rows could not tell them apart.
      {1, db + "100 -1 0\n100.000001 -2 0\n", "t.s1p:3: frequency 100.000001 MHz again (first on line 2)"},
      {1, "# kHz DB\n30000 -1 0\n\n29999 -2 0\n",
       "t.s1p:4: frequency 29999 kHz is below the one before (30000 kHz on line 2)"},
      // Frequencies that drop back are noise parameters only in a two-port file.
      {1, db + "30 -1 0\n20 1 2 3 4\n", "t.s1p:3: expected 3 values (frequency, S11), got 5"},
      {2, db + "30" + nine + "\n30 1 2 3 4\n40" + nine + "\n",
       "t.s2p:4: expected 5 noise parameters (frequency, minimum noise figure, reflection magnitude and angle, noise "
       "resistance), got 9"},
      {2, db + "30" + nine + "\n20 1 2 3 x\n", "t.s2p:3: expected a number, got 'x'"},
      {1, db + "30 1e39 0\n", "t.s1p:2: S11: '1e39' dB is beyond single precision"},
      {1, "# MHz MA\n30 -0.5 45\n", "t.s1p:2: S11: expected a magnitude of 0 or more, got '-0.5'"},
      // Version 2's keywords.
      {1, db + "[Version] 2.0\n", "t.s1p:2: [Version] comes first in the file, before the option line"},
      {1, "[Version] 3.0\n", "t.s1p:1: [Version]: expected 2.0 or 2.1, got '3.0'"},
      {1, db + "[Number of Ports] 1\n",
       "t.s1p:2: keyword '[Number of Ports]' in a version 1 file (a version 2 file starts with '[Version] 2.0')"},
      {2, v2 + "[Network Data]\n", "t.s2p:4: [Network Data] before [Two-Port Data Order] (12_21 or 21_12)"},
      {2, "[Version] 2.0\n# MHz S DB\n[Number of Ports] 4\n", "t.s2p:3: [Number of Ports] is 4, but the file's name gives 2 (.s2p)"},
      {2, v2 + "[Two-Port Data Order] 12-21\n", "t.s2p:4: [Two-Port Data Order]: expected 12_21 or 21_12, got '12-21'"},
      {1, "[Version] 2.0\n# MHz S DB\n[Number of Ports] 1\n[Two-Port Data Order] 12_21\n",
       "t.s1p:4: [Two-Port Data Order] in a one-port file"},
      {2, v2 + "[Two-Port Data Order] 21_12\n[Network Data]\n", "t.s2p:5: [Network Data] before [Number of Frequencies]"},
      {2, v2_ordered + "[Network Data]\n30" + nine + "\n40" + nine + "\n",
       "t.s2p:5: [Number of Frequencies] is 1, but the network data holds 2"},
      {2, v2_ordered + "30" + nine + "\n", "t.s2p:6: data before [Network Data]"},
      {2, v2_ordered + "[Reference] 50\n[Network Data]\n30" + nine + "\n",
       "t.s2p:6: [Reference]: expected 2 values (one per port), got 1"},
      {2, v2_ordered + "[Reference] 50 50 50\n", "t.s2p:6: [Reference]: more than 2 values (one per port)"},
      {2, v2_ordered + "[Reference] 50 -1\n", "t.s2p:6: [Reference]: expected a positive resistance in ohms, got '-1'"},
      {2, v2_ordered + "[Matrix Format] Diagonal\n", "t.s2p:6: [Matrix Format]: expected Full, Lower or Upper, got 'Diagonal'"},
      {2, v2_ordered + "[Mixed-Mode Order] D2,1 C2,1\n",
       "t.s2p:6: keyword '[Mixed-Mode Order]': mixed-mode parameters cannot be read, only single-ended S parameters"},
      {2, v2_ordered + "[Number of Frequencies\n", "t.s2p:6: keyword '[Number of Frequencies' without its closing ']'"},
      {2, v2_ordered + "[Network data]\n[Bogus]\n", "t.s2p:7: keyword '[Bogus]' after [Network Data]"},
      {2, v2_ordered + "[Bogus] 1\n", "t.s2p:6: unknown keyword '[Bogus]'"},
      {2, v2_ordered + "[Network Data]\n30 1 2 3 4\n[End]\n",
       "t.s2p:7: expected 9 values (frequency, S11, S21, S12, S22), got 5 by [End] on line 8"},
      {2, v2_ordered, "t.s2p: no [Network Data] in a version 2 file"},
      // A .ts file: version 2, its ports from [Number of Ports], given once.
      {sweep::kPortsFromFile, "! a comment\n# MHz S DB\n", "t.ts:2: a .ts file is a version 2 file: it starts with '[Version] 2.0'"},
      {sweep::kPortsFromFile, "[Number of Ports] 2\n", "t.ts:1: a .ts file is a version 2 file: it starts with '[Version] 2.0'"},
      {sweep::kPortsFromFile, "[Version] 2.0\n# MHz S DB\n[Two-Port Data Order] 12_21\n",
       "t.ts:3: [Two-Port Data Order] before [Number of Ports]"},
      {sweep::kPortsFromFile, "[Version] 2.0\n# MHz S DB\n[Number of Ports] 100\n",
       "t.ts:3: [Number of Ports] is 100: files of at most 99 ports are read"},
      {sweep::kPortsFromFile, "[Version] 2.0\n# MHz S DB\n[Number of Ports] 1\n[Number of Ports] 2\n",
       "t.ts:4: a second [Number of Ports]"},
      {sweep::kPortsFromFile, "[Version] 2.0\n# MHz S DB\n[Number of Frequencies] 1\n[Network Data]\n",
       "t.ts:4: [Network Data] before [Number of Ports]"},
      {sweep::kPortsFromFile, "", "t.ts: no data lines"},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_error(c.text, c.ports), c.message) << c.text;
  // A port count outside the allowed values is an error of the caller, not of the file, so it has
  // its own exception type.
  EXPECT_THROW(sweep::parse_touchstone("", "t.s0p", 0), std::invalid_argument);
  try {
    // The record itself is valid, so the request for S31 is what fails. The message has no line
    // number because no line of the file is wrong.
    sweep::parse_touchstone(db + "30" + nine + "\n", "t.s2p", 2, sweep::SParameter{3, 1});
    // Reached when nothing was thrown; without it the test would pass silently.
    ADD_FAILURE();
  } catch (const sweep::UsageError& e) {
    EXPECT_STREQ(e.what(), "t.s2p: no S31 in a two-port file");
  }
  try {
    // For a .ts file the port count is unknown until [Number of Ports] has been read, so the
    // request can be judged only then. The text also has no [Network Data], and the message about
    // S31 must come ahead of that one.
    sweep::parse_touchstone(v2 + "[Two-Port Data Order] 21_12\n", "t.ts", sweep::kPortsFromFile, sweep::SParameter{3, 1});
    ADD_FAILURE();
  } catch (const sweep::UsageError& e) {
    EXPECT_STREQ(e.what(), "t.ts: no S31 in a two-port file");
  }
}

TEST(TouchstoneRead, NamesOfPortsAndParameters) {
  // Zero means the name gives no count. Leading zeros (.s02p) and counts above 99 are refused, and
  // the ending must belong to the last part of the path, so "d.s2p/x" gives 0.
  for (const auto& [name, ports] : {std::pair{"a.s1p", 1}, std::pair{".s2p", 2}, std::pair{"dir/A.S4P", 4},
                                    std::pair{"x.s12p", 12}, std::pair{"s2p", 0}, std::pair{"x.s0p", 0},
                                    std::pair{"x.s02p", 0}, std::pair{"x.sp", 0}, std::pair{"x.s2p.txt", 0},
                                    std::pair{"x.s100p", 0}, std::pair{"x.sXp", 0}, std::pair{"d.s2p/x", 0},
                                    std::pair{"v2.ts", sweep::kPortsFromFile}, std::pair{"V2.TS", sweep::kPortsFromFile},
                                    std::pair{"x.tsv", 0}, std::pair{"x.t", 0}})
    EXPECT_EQ(sweep::touchstone_ports(name), ports) << name;
  for (const auto& [text, to, from] : {std::tuple{"21", 2, 1}, std::tuple{"31", 3, 1}, std::tuple{"12", 1, 2},
                                       std::tuple{"2", 0, 0}, std::tuple{"211", 0, 0}, std::tuple{"01", 0, 0},
                                       std::tuple{"a1", 0, 0}, std::tuple{"", 0, 0}}) {
    const std::optional<sweep::SParameter> p = sweep::s_parameter(text);
    // Ports start at 1, so 0 can stand for an empty result in the table.
    EXPECT_EQ(p ? p->to : 0, to) << text;
    EXPECT_EQ(p ? p->from : 0, from) << text;
  }
}

TEST(TouchstoneRead, LimitsOfLineLengthAndFrequencies) {
  const std::string header = "# MHz S DB\n";
  const std::size_t mib = 1 << 20;
  // The record takes 7 characters, so the blanks bring the line to exactly 1,048,576, its line end
  // not counted.
  const std::string longest = "30 -1 0" + std::string(mib - 7, ' ');
  EXPECT_EQ(parse_error(header + longest + "\n", 1), "(no error)");
  // One more blank exceeds the limit, even though the extra text holds no value.
  EXPECT_EQ(parse_error(header + longest + " \n", 1), "t.s1p:2: line longer than 1 MiB");

  std::string rows = header;
  // Whole numbers up to 1,000,000 are exact in single precision (as far as 2^24 = 16,777,216), so
  // neighbouring rows are not taken for repeated frequencies.
  for (int i = 1; i <= 1'000'000; ++i) rows += std::to_string(i) + " 1 0\n";
  EXPECT_EQ(sweep::parse_touchstone(rows, "t.s1p", 1).points.size(), 1'000'000u);
  EXPECT_EQ(parse_error(rows + "1000001 1 0\n", 1), "t.s1p:1000002: more than 1000000 frequencies");
}

TEST(TouchstoneRead, FilesTakeTheirPortsFromTheName) {
  sweep::testing::Folder dir;
  // Larger than one read, so that lines cross the chunks.
  std::string text = "# Hz S DB R 50\r\n";
  // About 289 kB in all. The row lengths vary with the number of digits, so the places where a
  // read may cut a line, or a CR LF pair, shift through the file.
  for (int i = 1; i <= 10000; ++i) text += std::to_string(i) + " -1.25 0 -2 0 -3 0 -4 0\r\n";
  sweep::testing::write_file(dir / "two.S2P", text);
  const Touchstone two = sweep::read_touchstone(dir / "two.S2P");
  EXPECT_EQ(two.ports, 2);
  ASSERT_EQ(two.points.size(), 10000u);
  // The last row is 10,000 Hz, or 0.01 MHz; its line is 10,001 because the option line is the
  // first.
  EXPECT_EQ(two.points[9999].MHz, 0.01);
  EXPECT_EQ(two.points[9999].reading_dB, -2);
  EXPECT_EQ(two.points[9999].line, 10001u);
  // The same lines are not one-port records.
  sweep::testing::write_file(dir / "one.s1p", text);
  // The first data line has nine values where a one-port record takes three.
  EXPECT_THROW(sweep::read_touchstone(dir / "one.s1p"), sweep::UsageError);
  // Uses the same path again, so the new text has to replace the old one.
  sweep::testing::write_file(dir / "one.s1p", "# MHz DB\n30 -1.5 0\n");
  EXPECT_EQ(sweep::read_touchstone(dir / "one.s1p").points.at(0).reading_dB, -1.5f);
  sweep::testing::write_file(dir / "one.ts", "[Version] 2.0\n# MHz DB\n[Number of Ports] 1\n[Number of Frequencies] 1\n"
                                             "[Network Data]\n30 -1.5 0\n");
  // The name gives no port count here, so it comes from [Number of Ports] in the text.
  const Touchstone ts = sweep::read_touchstone(dir / "one.ts");
  EXPECT_EQ(ts.ports, 1);
  EXPECT_EQ(ts.points.at(0).reading_dB, -1.5f);

  // The first two names are well formed and fail on reading. The other three are refused for their
  // ending although no such file exists, so the name has to be checked before the file is opened.
  for (const auto& [name, message] :
       {std::pair{dir / "none.s1p", ": cannot read: No such file or directory"},
        std::pair{dir / "x.s1p", ": cannot read: Is a directory"},
        std::pair{dir / "sweep.s3", ": expected a file name ending in .s1p, .s2p, .s3p ... (the number of ports) or .ts"},
        std::pair{dir / "s2p", ": expected a file name ending in .s1p, .s2p, .s3p ... (the number of ports) or .ts"},
        std::pair{std::string("p"), ": expected a file name ending in .s1p, .s2p, .s3p ... (the number of ports) or .ts"}}) {
    // A directory with a proper ending passes the check of the name and fails later. It is made
    // just before the read that needs it.
    if (name == dir / "x.s1p") std::filesystem::create_directory(name);
    try {
      sweep::read_touchstone(name);
      ADD_FAILURE() << name;
    } catch (const sweep::UsageError& e) {
      // The path must appear as it was passed in, followed directly by the message, with no line
      // number.
      EXPECT_EQ(e.what(), name + message);
    }
  }
}

}  // namespace
