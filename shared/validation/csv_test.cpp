/*
 * Tests the writing of CSV records and the reading of tables and measured data, mostly by feeding
 * short texts to the parser and comparing values, line numbers and error messages. Text goes
 * through parse_measured, or through parse_table and then measured_of where positions are wanted;
 * only the last test reads from disk. Refusals are expected as UsageError with its text compared
 * whole, so rewording a message in the parser means changing it here too. Expected line numbers
 * count physical lines, with comments and blank lines included, and numbers are compared exactly,
 * without a tolerance.
 */
#include "csv.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "values.h"
#include "test_folder.h"

namespace {

using sweep::Measured;

// Turns a refusal into a string, so that a table of cases can compare it. "(no error)" stands for
// success, so a text that parses when it should not shows up as a readable mismatch. An exception
// of another type is not caught here and fails the calling test.
std::string parse_error(const std::string& text) {
  try {
    sweep::parse_measured(text, "m.csv");
  } catch (const sweep::UsageError& e) {
    return e.what();
  }
  return "(no error)";
}

// Blanks at the ends do not call for quotes, but a lone CR or a lone LF does, not just the pair.
// In the case with hi, the two inner quotes are doubled and two more enclose the field, so 8
// characters become 12.
TEST(CsvWrite, QuotesOnlyWhereNeeded) {
  const struct {
    const char* value;
    const char* field;
  } cases[] = {
      {"abc", "abc"},           {"", ""},
      {" spaced ", " spaced "}, {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\nlines", "\"two\nlines\""},
      {"cr\r", "\"cr\r\""},
  };
  for (const auto& c : cases) EXPECT_EQ(sweep::csv_field(c.value), c.field) << c.value;
  // The last field is empty, so the record ends in a comma before CR LF; without that comma it
  // would read back as two cells instead of three.
  EXPECT_EQ(sweep::csv_record({"a", "b,c", ""}), "a,\"b,c\",\r\n");
  EXPECT_EQ(sweep::csv_record({}), "\r\n");
}

TEST(CsvRead, WhatTheWriterWritesReadsBack) {
  // A note holding a line break spans two lines; the rows after it keep their
  // line numbers.
  const std::string text = sweep::csv_record({"note", "frequency_MHz", "nsa_dB"}) +
                           sweep::csv_record({"first\r\nsecond, \"quoted\"", "30", "12.5"}) +
                           sweep::csv_record({"", "35", ""});
  const Measured m = sweep::parse_measured(text, "m.csv");
  ASSERT_EQ(m.points.size(), 2u);
  EXPECT_EQ(m.points[0].MHz, 30);
  EXPECT_EQ(m.points[0].value, 12.5f);
  EXPECT_EQ(m.points[0].line, 2u);
  EXPECT_EQ(m.points[1].MHz, 35);
  // An empty value cell is read as no value, not as 0. The row itself stays because its frequency
  // is filled; a row with nothing in it would be skipped.
  EXPECT_EQ(m.points[1].value, std::nullopt);
  EXPECT_EQ(m.points[1].line, 4u);
}

TEST(CsvRead, MarkLineEndsBlanksAndColumns) {
  // Counted by line: 1 is blank after the mark, 2 the header, 3 blank, 4 the first data row, 5
  // only empty cells, 6 the second row, ended by a lone CR, 7 blanks and a tab, 8 the last row.
  // That gives the expected 4, 6 and 8, so skipped lines must still advance the count.
  const std::string text =
      "\xEF\xBB\xBF"
      "\r\n"
      "site_attenuation_dB, \"frequency_MHz\" ,other\r\n"
      "\n"
      " 1.5 ,30,\n"
      ",,\n"
      "\"-2\",\"1e2\",x\r"
      "  \t\n"
      ",200.25,";  // no line end at the end
  const Measured m = sweep::parse_measured(text, "m.csv");
  EXPECT_EQ(m.kind, Measured::Kind::SiteAttenuation);
  ASSERT_EQ(m.points.size(), 3u);
  EXPECT_EQ(m.points[0].MHz, 30);
  EXPECT_EQ(m.points[0].value, 1.5f);
  EXPECT_EQ(m.points[0].line, 4u);
  // The cell is quoted and written 1e2: quotes do not turn a number into text, and an exponent is
  // accepted.
  EXPECT_EQ(m.points[1].MHz, 100);
  EXPECT_EQ(m.points[1].value, -2.0f);
  EXPECT_EQ(m.points[1].line, 6u);
  EXPECT_EQ(m.points[2].MHz, 200.25);
  EXPECT_EQ(m.points[2].value, std::nullopt);
  EXPECT_EQ(m.points[2].line, 8u);
}

TEST(CsvRead, SemicolonsDecimalCommasAndAnyCase) {
  // A header separated by semicolons makes the whole file so, and a comma in
  // a number is its decimal mark; names match without regard to case.
  const Measured m = sweep::parse_measured(
      "Frequency_MHz;NSA_dB;comment\r\n30;16,6;\"a, b; c\"\r\n35,5;-1;\r\n40;1,25;\r\n", "m.csv");
  EXPECT_EQ(m.kind, Measured::Kind::Nsa);
  ASSERT_EQ(m.points.size(), 3u);
  EXPECT_EQ(m.points[0].value, 16.6f);
  EXPECT_EQ(m.points[1].MHz, 35.5);
  EXPECT_EQ(m.points[2].value, 1.25f);
  // parse_table alone accepts a table without a frequency column; that demand comes only when the
  // table is read as measured data.
  const sweep::Table t = sweep::parse_table("nsa_dB;b\n1,5;x\n", "t.csv");
  EXPECT_EQ(t.separator, ';');
  EXPECT_EQ(t.number(t.rows[0], 0), 1.5);
  // Decimal points with semicolons are as good, when the whole file writes them.
  EXPECT_EQ(sweep::parse_measured("frequency_MHz;nsa_dB\n30.5;1.25\n", "m.csv").points.at(0).value, 1.25f);
  // Commas separate when the header has no semicolon outside quotes.
  EXPECT_EQ(sweep::parse_table("\"a;b\",nsa_dB\n1,2\n", "t.csv").columns, (std::vector<std::string>{"a;b", "nsa_dB"}));
  EXPECT_EQ(sweep::parse_measured("SITE_ATTENUATION_DB,frequency_mhz\n40,30\n", "m.csv").kind,
            Measured::Kind::SiteAttenuation);
}

// Readings and positions: the receiver's two readings per frequency, and a
// volume's positions each at one geometry.
TEST(CsvRead, ReadingsAndPositions) {
  const Measured r = sweep::parse_measured("frequency_MHz,V_Direct_dBm,v_site_dbm\n30,-10,-40.5\n35,,\n", "m.csv");
  EXPECT_EQ(r.kind, Measured::Kind::Readings);
  EXPECT_EQ(r.unit, "dBm");
  ASSERT_EQ(r.points.size(), 2u);
  EXPECT_EQ(r.points[0].direct, -10.0f);
  EXPECT_EQ(r.points[0].site, -40.5f);
  // measured() looks at the direct reading alone. That is enough because a row with one reading
  // and not the other is refused, as a case in the Errors test shows.
  EXPECT_FALSE(r.measured(r.points[1]));

  const std::string header = "position,distance_m,source_height_m,frequency_MHz,nsa_dB\n";
  // The flag true asks for positions. The rows give two groups, center and left, and the third row
  // goes back to group 0 because it repeats the first row's position, height and distance.
  const Measured p = sweep::measured_of(
      sweep::parse_table(header + "center,3,1,30,12\nleft,3,1.5,30,11\ncenter,3,1,35,10\n", "p.csv"), true);
  ASSERT_EQ(p.positions.size(), 2u);
  EXPECT_EQ(p.positions[1].name, "left");
  EXPECT_EQ(p.positions[1].source_height, 1.5f);
  EXPECT_EQ(p.points[2].position, 0u);

  const auto error = [&](const std::string& text) {
    try {
      sweep::measured_of(sweep::parse_table(text, "p.csv"), true);
    } catch (const sweep::UsageError& e) {
      return std::string(e.what());
    }
    return std::string("(no error)");
  };
  // Distance does not tell groups apart. The same name, polarization and source height at 3 m and
  // then at 10 m is a contradiction, not a second group.
  EXPECT_EQ(error(header + "center,3,1,30,12\ncenter,10,1,35,10\n"),
            "p.csv:3: position 'center' at another distance than on line 2 (at the same polarization and source height)");
  // A frequency may come again in another group, as 30 MHz does for center and left above, but not
  // within one group.
  EXPECT_EQ(error(header + "center,3,1,30,12\ncenter,3,1,30,10\n"),
            "p.csv:3: frequency 30 MHz again at this position (first on line 2)");
  EXPECT_EQ(error(header + ",3,1,30,12\n"), "p.csv:2: position: expected a name, got ''");
  EXPECT_EQ(error(header + "c,0,1,30,12\n"), "p.csv:2: distance_m: expected a positive number of metres, got '0'");
  EXPECT_EQ(error("distance_m,frequency_MHz,nsa_dB\n3,30,1\n"), "p.csv:1: no column position in the header row");
  EXPECT_EQ(error("position,distance_m,source_height_m,frequency_MHz,nsa_dB,site_attenuation_dB\nc,3,1,30,1,2\n"),
            "p.csv:1: both nsa_dB and site_attenuation_dB in the header row: keep the one that was measured");
}

// A matrix: a group per position, polarization and source height; a column
// or a cell left out is the run's value (empty here).
TEST(CsvRead, PositionsMatrix) {
  const Measured m = sweep::measured_of(
      sweep::parse_table("position,polarization,source_height_m,frequency_MHz,nsa_dB\n"
                         "c,h,1,30,12\nc,h,2,30,11\nc,v,1.5,30,10\nc,h,1,35,9\nc,,,35,8\nc,V,1.5,35,7\n",
                         "p.csv"),
      true);
  ASSERT_EQ(m.positions.size(), 4u);
  // The expected group of each row. Row 3 returns to group 0 (h, 1 m) after two other groups have
  // begun. Row 4 leaves both cells empty and so forms a group of its own, 3. Row 5 writes a
  // capital V and still joins group 2.
  const std::vector<std::size_t> group = {0, 1, 2, 0, 3, 2};
  for (std::size_t i = 0; i < group.size(); ++i) EXPECT_EQ(m.points[i].position, group[i]) << "row " << i;
  EXPECT_EQ(m.positions[1].source_height, 2.0f);
  EXPECT_EQ(m.positions[2].vertical, true);
  EXPECT_EQ(m.positions[0].vertical, false);
  // Left out must stay distinguishable from a real value: an empty optional here, where false
  // would mean horizontal.
  EXPECT_FALSE(m.positions[3].vertical.has_value());
  EXPECT_FALSE(m.positions[3].source_height.has_value());
  EXPECT_FALSE(m.positions[0].distance.has_value());
}

// UTF-16 with its mark, from ASCII and the micro sign, in either byte order.
std::string utf16(std::string_view utf8, bool little) {
  // The mark comes first in the same byte order as the text, and tells the reader which order
  // follows. Neither literal holds a zero byte, so assigning it as a C string keeps both bytes.
  std::string out = little ? "\xFF\xFE" : "\xFE\xFF";
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    unsigned c = static_cast<unsigned char>(utf8[i]);
    // In UTF-8 the code points U+0080 to U+00BF are 0xC2 followed by a byte equal to the code
    // point, so that second byte is taken as it is: C2 B5 becomes U+00B5. A 0xC2 must therefore
    // have another byte after it. Other bytes are taken as ASCII.
    if (c == 0xC2) c = static_cast<unsigned char>(utf8[++i]);  // U+0080 to U+00BF
    const char lo = static_cast<char>(c & 0xFF), hi = 0;
    // The braces build a string of exactly two characters, which keeps the zero high byte. The
    // letter f becomes 66 00 in little-endian order and 00 66 in big-endian order.
    out += little ? std::string{lo, hi} : std::string{hi, lo};
  }
  return out;
}

// Files as vendors, spreadsheets and receivers write them.
TEST(CsvRead, LabFilesAsTheyCome) {
  // The checks after the loop pick cases by index (6, 8 and 9), so a new case belongs at the end,
  // or those indexes must move with it.
  const struct {
    std::string text;
    // Compared exactly as double. 0.0305 GHz must give the same double as the literal 30.5, which
    // is why the reader shifts the decimal point in the text; multiplying by 1000 afterwards could
    // round differently.
    std::vector<double> MHz;
    std::vector<float> dB;  // the value, or the direct reading
    std::vector<std::size_t> lines;
  } cases[] = {
      // Names with units, and a frequency in any unit shifted to MHz as written.
      {"Frequency (MHz),NSA (dB)\n30,12\n", {30}, {12}, {2}},
      {"Freq [MHz];NSA [dB]\n30;12\n", {30}, {12}, {2}},
      {"f/MHz,nsa/dB\n30,12\n", {30}, {12}, {2}},
      {"Frequency (GHz),nsa_dB\n0.0305,12\n", {30.5}, {12}, {2}},
      {"Frequency [Hz],nsa_dB\n30000001,12\n", {30.000001}, {12}, {2}},
      {"frequency_kHz,nsa_dB\n30000.5,12\n", {30.0005}, {12}, {2}},
      {"Frequency (MHz),V_direct (dB\xC2\xB5V),v_site [dBuV]\n30,90,60\n", {30}, {90}, {2}},
      {"Frequency (MHz),Site Attenuation (dB)\n30,40\n", {30}, {40}, {2}},
      // Comments anywhere, a preamble of pairs, a units row.
      {"# exported\nAntenna: XYZ-1\nSerial;1234\n! note\nFrequency;NSA\nMHz;dB\n30;12\n  # trailing\n35;11\n",
       {30, 35}, {12, 11}, {7, 9}},
      {"Model:;LPDA 1;;\nDate: 2024-05-01, 10:00\nfrequency_MHz,nsa_dB\n30,12\n", {30}, {12}, {4}},
      // Tabs, with decimal commas; runs of blanks, with a unit after its name.
      {"frequency_MHz\tnsa_dB\n30\t12,5\n", {30}, {12.5f}, {2}},
      {"Frequency (MHz)  NSA (dB)\n  30   12.5  \n35 11\n", {30, 35}, {12.5f, 11}, {2, 3}},
      {"frequency_MHz nsa_dB note\n30 12 \"a b\"\n", {30}, {12}, {2}},
      // A trailing tab in a cell; a lone CR inside quotes is a line.
      {"frequency_MHz,nsa_dB\n30\t,12\t\n", {30}, {12}, {2}},
      {"note,frequency_MHz,nsa_dB\n\"a\rb\",30,1\n\"c\",35,2\n", {30, 35}, {1, 2}, {2, 4}},
      // UTF-16, either byte order.
      {utf16("frequency_MHz;nsa_dB\r\n30;16,6\r\n", true), {30}, {16.6f}, {2}},
      {utf16("Frequency (MHz)\tV_direct (dB\xC2\xB5V)\tV_site (dB\xC2\xB5V)\r\n30\t90\t60\r\n", false), {30}, {90}, {2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const Measured m = sweep::parse_measured(c.text, "m.csv");
    // Stops the test here on a wrong count, since the loop below indexes the points by the
    // expected size.
    ASSERT_EQ(m.points.size(), c.MHz.size()) << c.text;
    for (std::size_t i = 0; i < c.MHz.size(); ++i) {
      EXPECT_EQ(m.points[i].MHz, c.MHz[i]) << c.text;
      // An empty optional differs from every number, so a value that was not read fails here too.
      EXPECT_EQ(m.kind == Measured::Kind::Readings ? m.points[i].direct : m.points[i].value, c.dB[i]) << c.text;
      EXPECT_EQ(m.points[i].line, c.lines[i]) << c.text;
    }
  }
  const sweep::Table t = sweep::parse_table(cases[8].text, "m.csv");
  ASSERT_EQ(t.metadata.size(), 2u);
  EXPECT_EQ(t.metadata[0].key, "Antenna");
  EXPECT_EQ(t.metadata[0].value, "XYZ-1");
  EXPECT_EQ(t.metadata[1].key, "Serial");
  EXPECT_EQ(t.metadata[1].value, "1234");
  EXPECT_EQ(t.metadata[1].line, 3u);
  // The units row is folded into the names: Frequency over MHz becomes "Frequency (MHz)". That row
  // does not count as data.
  EXPECT_EQ(t.columns, (std::vector<std::string>{"Frequency (MHz)", "NSA (dB)"}));
  const Measured dated = sweep::parse_measured(cases[9].text, "m.csv");
  ASSERT_EQ(dated.metadata.size(), 2u);
  // The key cell reads "Model:" and the value is followed by empty cells; the colon and the empty
  // cells are both dropped.
  EXPECT_EQ(dated.metadata[0].value, "LPDA 1");
  // The line is split at its first colon only, so the comma and the later colon remain in the
  // value.
  EXPECT_EQ(dated.metadata[1].value, "2024-05-01, 10:00");
  // One column spells the unit with a micro sign and the other with u; both come out as "dBuV".
  EXPECT_EQ(sweep::parse_measured(cases[6].text, "m.csv").unit, "dBuV");
  // A unit that does not fit the quantity is named, with the units read.
  const sweep::Table af = sweep::parse_table("frequency_MHz,AF (dB)\n30,1\n", "af.csv");
  try {
    // The table itself parses; the unit is judged only when a column is asked for by its title.
    af.find("antenna_factor_dB_per_m");
    // Without this line the test would pass silently if find returned instead of throwing.
    ADD_FAILURE();
  } catch (const sweep::UsageError& e) {
    EXPECT_STREQ(e.what(), "af.csv:1: column 'AF (dB)': an antenna factor is read in dB/m (also written dB_per_m or dB(1/m))");
  }
  EXPECT_EQ(sweep::parse_table("Frequency (MHz),Antenna Factor [dB(1/m)]\n30,1\n", "af.csv").find("antenna_factor_dB_per_m"), 1u);
}

// Single precision decides several cases. 1e39 is beyond the largest float and is no number, 1e-50
// rounds to 0 and so is not positive, and 30.0000001 rounds to the same float as 30 and counts as
// a repeat. The message still quotes the text as written.
TEST(CsvRead, Errors) {
  const std::string header = "frequency_MHz,nsa_dB\n";
  const struct {
    // Two cases depend on how the literal is written. The broken mark is split from "frequency"
    // because an f straight after \xBB would be read as part of the hex escape. The surrogate text
    // passes its length because it holds a zero byte; its bytes 00 DC are the low surrogate U+DC00
    // with no high one before it.
    std::string text;
    const char* message;
  } cases[] = {
      {"", "m.csv:1: no header row"},
      {"\n\r\n", "m.csv:3: no header row"},
      {"frequency_MHz,level\n30,1\n",
       "m.csv:1: no column nsa_dB, site_attenuation_dB, or v_direct_dBuV with v_site_dBuV in the header row"},
      {"frequency_MHz,NSA\n30,1\n", "m.csv:1: column 'NSA' gives no unit (dB)"},
      {"frequency_MHz,v_direct_dBuV\n30,1\n", "m.csv:1: v_direct_dBuV without v_site_dBuV"},
      {"frequency_MHz,v_site_dBm\n30,1\n", "m.csv:1: v_site_dBm without v_direct_dBm"},
      {"frequency_MHz,v_direct_dBuV,v_site_dBm\n30,1,2\n",
       "m.csv:1: readings in dBuV and in dBm: the direct and the site reading need the same unit"},
      {"frequency_MHz,nsa_dB,v_direct_dBuV,v_site_dBuV\n30,1,2,3\n",
       "m.csv:1: both nsa_dB and v_direct_dBuV with v_site_dBuV in the header row: keep the one that was measured"},
      {"frequency_MHz,v_direct_dBuV,v_site_dBuV\n30,100,\n",
       "m.csv:2: v_site_dBuV is empty but v_direct_dBuV is not: give both readings or neither"},
      {"\nnsa_dB\n1\n", "m.csv:2: no column frequency_MHz in the header row"},
      {"\xEF\xBB" "frequency_MHz,nsa_dB\n30,1\n", "m.csv:1: no column frequency_MHz in the header row"},
      {"frequency_MHz,nsa_dB,FREQUENCY_MHZ\n30,1,2\n", "m.csv:1: column frequency_MHz appears twice"},
      {"site_attenuation_dB,frequency_MHz,nsa_dB\n40,30,10\n",
       "m.csv:1: both nsa_dB and site_attenuation_dB in the header row: keep the one that was measured"},
      {header, "m.csv:1: no data rows after the header row"},
      {header + "\n,\n", "m.csv:1: no data rows after the header row"},
      {header + "30,1\nabc,2\n", "m.csv:3: frequency_MHz: expected a number, got 'abc'"},
      {header + ",2\n", "m.csv:2: frequency_MHz: expected a number, got ''"},
      {header + "0x1e,2\n", "m.csv:2: frequency_MHz: expected a number, got '0x1e'"},
      {header + "0,2\n", "m.csv:2: frequency_MHz: expected a positive frequency, got '0'"},
      {header + "-30,2\n", "m.csv:2: frequency_MHz: expected a positive frequency, got '-30'"},
      {header + "1e39,2\n", "m.csv:2: frequency_MHz: expected a number, got '1e39'"},
      {header + "1e-50,2\n", "m.csv:2: frequency_MHz: expected a positive frequency, got '1e-50'"},
      {header + "30,1\n35,1\n30.0000001,2\n", "m.csv:4: frequency 30.0000001 MHz again (first on line 2)"},
      {header + "30,x\n", "m.csv:2: nsa_dB: expected a number, got 'x'"},
      {header + "30,nan\n", "m.csv:2: nsa_dB: expected a number, got 'nan'"},
      {header + "30,1e39\n", "m.csv:2: nsa_dB: expected a number, got '1e39'"},
      // a decimal comma under a comma-separated header: more cells than names
      {"frequency_MHz,nsa_dB,height_m\n30,16,6,2,91\n",
       "m.csv:2: 5 cells, but the header row has 3 (a decimal comma? then separate the cells by ';', the header row too)"},
      {"site_attenuation_dB,frequency_MHz\n1\n", "m.csv:2: 1 cell, but the header row has 2"},
      {"frequency_MHz;nsa_dB\n30;1;\n", "m.csv:2: 3 cells, but the header row has 2"},
      {"frequency_MHz;nsa_dB\n30;1,2,5\n", "m.csv:2: nsa_dB: expected a number, got '1,2,5'"},
      // Names and units.
      {"Frequency (s),nsa_dB\n30,1\n", "m.csv:1: column 'Frequency (s)': a frequency is read in Hz, kHz, MHz or GHz"},
      {"frequency,nsa_dB\n30,1\n", "m.csv:1: column 'frequency' gives no unit (Hz, kHz, MHz or GHz)"},
      {"frequency_kHz,nsa_dB\n30000,1\n30000.0001,2\n", "m.csv:3: frequency 30000.0001 kHz again (first on line 2)"},
      // One file, one decimal mark; a thousands separator is no decimal mark.
      {"frequency_MHz;nsa_dB\n30;16,6\n1.000;2\n",
       "m.csv:3: frequency_MHz: expected a number, got '1.000': a decimal point (a thousands separator?), but the file "
       "writes decimal commas (line 2)"},
      {"frequency_MHz;nsa_dB\n30.5;1\n35;16,6\n",
       "m.csv:3: nsa_dB: expected a number, got '16,6': a decimal comma, but the file writes decimal points (line 2)"},
      {"frequency_MHz,nsa_dB\n30,\"16,6\"\n",
       "m.csv:2: nsa_dB: expected a number, got '16,6' (a decimal comma in a file separated by commas: separate the "
       "cells by ';', or write a decimal point)"},
      // Readings the wrong way round.
      {"frequency_MHz,v_direct_dBuV,v_site_dBuV\n30,60,90\n",
       "m.csv:2: the site attenuation v_direct_dBuV - v_site_dBuV is -30 dB, not positive: are the direct and the site "
       "readings swapped?"},
      {"frequency_MHz,v_direct_dBm,v_site_dBm\n30,-10,-10\n",
       "m.csv:2: the site attenuation v_direct_dBm - v_site_dBm is 0 dB, not positive: are the direct and the site "
       "readings swapped?"},
      // Numbers where the header row should be.
      {"Model;X\n30;12\n",
       "m.csv:2: a row of numbers before any header row (the header row names the columns, such as frequency_MHz); the "
       "lines before it were read as a preamble of 'key: value' lines"},
      {"# only comments\n! and more\n", "m.csv:3: no header row"},
      {"# a last comment without a line end", "m.csv:1: no header row"},
      {"# a comment\n\n\n30,1\n",
       "m.csv:4: a row of numbers before any header row (the header row names the columns, such as frequency_MHz)"},
      {std::string("\xFF\xFE", 2) + "a", "m.csv:1: UTF-16 text of an odd number of bytes"},
      {std::string("\xFF\xFE", 2) + std::string("\x00\xDC", 2), "m.csv:1: not UTF-16 text: an unpaired surrogate at byte 2"},
      {"frequency_MHz;nsa_dB\n30;1.2,5\n",
       "m.csv:2: nsa_dB: expected a number, got '1.2,5' (a thousands separator? write numbers without one)"},
      {header + "30,1\n\"35,1\n36,1\n", "m.csv:3: a quoted field is not closed"},
      {header + "\"30\"x,1\n", "m.csv:2: text after the closing quote of a field"},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_error(c.text), c.message) << c.text;
}

TEST(CsvRead, LimitsOfLineLengthAndRows) {
  const std::string header = "frequency_MHz,nsa_dB,note\n";
  const std::size_t mib = 1 << 20;
  // The prefix "30,1," is 5 characters, so the line is exactly 1 MiB without its line end. That
  // length is accepted, and one more character is refused.
  const std::string longest = "30,1," + std::string(mib - 5, 'x');
  EXPECT_EQ(parse_error(header + longest + "\n"), "(no error)");
  EXPECT_EQ(parse_error(header + longest + "x\n"), "m.csv:2: line longer than 1 MiB");
  EXPECT_EQ(parse_error(header + "30,1,\"" + std::string(mib, '\n') + "\"\n"),
            "m.csv:2: quoted field longer than 1 MiB");
  // The length limit must strike before the cell count is compared with the header, and without a
  // line end ever being found.
  EXPECT_EQ(parse_error(header + std::string(2 * mib, ',')), "m.csv:2: line longer than 1 MiB");

  std::string rows = header;
  // Whole numbers up to 16,777,216 are exact in single precision, so none of these frequencies
  // counts as a repeat of another.
  for (int i = 1; i <= 1'000'000; ++i) rows += std::to_string(i) + ",1,\n";
  EXPECT_EQ(sweep::parse_measured(rows, "m.csv").points.size(), 1'000'000u);
  EXPECT_EQ(parse_error(rows + "\n1000001,1,\n"), "m.csv:1000003: more than 1000000 rows");
}

TEST(CsvRead, Files) {
  sweep::testing::Folder dir;
  const std::string path = dir / "m.csv";
  // Larger than one read, so that records cross the chunks.
  std::string text = "frequency_MHz,nsa_dB\r\n";
  // About 289,000 bytes in all. Quotes and CR LF give a chunk boundary more places to fall badly,
  // such as between CR and LF.
  for (int i = 1; i <= 20000; ++i) text += "\"" + std::to_string(i) + "\",-1.25\r\n";
  sweep::testing::write_file(path, text);
  const Measured m = sweep::read_measured(path);
  ASSERT_EQ(m.points.size(), 20000u);
  EXPECT_EQ(m.points[19999].MHz, 20000);
  // Row i stands on line i + 1 under the header; a CR LF split across two reads and counted twice
  // would shift this.
  EXPECT_EQ(m.points[19999].line, 20001u);
  EXPECT_EQ(m.points[19999].value, -1.25f);

  // No line number follows the path, since nothing was read. The reasons are the system's own
  // texts as Linux words them.
  for (const auto& [name, message] : {std::pair{dir / "none.csv", ": cannot read: No such file or directory"},
                                      std::pair{dir.path().string(), ": cannot read: Is a directory"}}) {
    try {
      sweep::read_measured(name);
      ADD_FAILURE() << name;
    } catch (const sweep::UsageError& e) {
      EXPECT_EQ(e.what(), name + message);
    }
  }
}

}  // namespace
