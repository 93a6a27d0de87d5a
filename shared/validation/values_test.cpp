/*
 * Checks how option text becomes numbers, frequency lists and height scans, and what is said when
 * it does not. The accepting tests compare values and printed text for exact equality, without a
 * tolerance, so a change in rounding or counting shows at once. The refusing tests run a parser
 * inside usage_error, which turns the thrown UsageError into its message, and compare the whole
 * wording. Limits are tested from both sides: the largest accepted count in one test, one more in
 * the matching error table.
 */
#include "values.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

namespace {

using sweep::UsageError;

// The message of the UsageError `f` throws; "(no error)" when it returns.
std::string usage_error(const std::function<void()>& f) {
  // Only UsageError is caught. An exception of another type leaves the helper and fails the test,
  // so it cannot pass for a message.
  try {
    f();
  } catch (const UsageError& e) {
    return e.what();
  }
  return "(no error)";
}

// The whole text has to be one decimal number: surrounding spaces, hex, a bare exponent and the
// words for infinity or NaN give nullopt. Range matters as well as form: 1e999 is well formed but
// overflows a double and is refused, while the subnormal 1e-320 is kept.
TEST(Numbers, FiniteDecimalsOnly) {
  const struct {
    const char* text;
    double value;
  } good[] = {{"10", 10}, {"0.5", 0.5}, {".5", 0.5}, {"5.", 5}, {"1e-3", 1e-3},
              {"+2", 2},  {"-2.5", -2.5}, {"1E3", 1000}, {"0", 0}, {"1e-320", 1e-320}};
  for (const auto& g : good) EXPECT_EQ(sweep::decimal_value(g.text), g.value) << g.text;
  for (const char* bad : {"", " 1", "1 ", "0x10", "inf", "-inf", "nan", "1e", "e3", ".", "+", "-",
                          "1e999", "1,5", "1.2.3", "--1", "+-1", "1e+", "١"}) {
    EXPECT_EQ(sweep::decimal_value(bad), std::nullopt) << bad;
  }
}

// A message is built from the option, what was expected and the offending text in quotes, so each
// caller supplies its own option name and unit.
TEST(Numbers, MessagesNameTheOptionAndStayOneLine) {
  EXPECT_EQ(usage_error([] { sweep::parse_positive("ten", "--distance", "metres"); }),
            "--distance: expected a positive number of metres, got 'ten'");
  EXPECT_EQ(usage_error([] { sweep::parse_positive("0", "--distance", "metres"); }),
            "--distance: expected a positive number of metres, got '0'");
  EXPECT_EQ(usage_error([] { sweep::parse_positive("-3", "--radius", "metres"); }),
            "--radius: expected a positive number of metres, got '-3'");
  // The newline (0x0a) and the delete character (0x7f) each come out as a visible four-character
  // escape. Printed raw, the newline would split the message over two lines.
  EXPECT_EQ(usage_error([] { sweep::parse_number("1\n2\x7f", "--tolerance", "a number of dB"); }),
            "--tolerance: expected a number of dB, got '1\\x0a2\\x7f'");
  // Long input is cut: of 100 characters the first 60 are quoted, followed by three dots.
  EXPECT_EQ(usage_error([] { sweep::parse_number(std::string(100, 'x'), "--x", "a number"); }),
            "--x: expected a number, got '" + std::string(60, 'x') + "...'");
  // The result keeps double precision; rounded through a float, 1e-3 would no longer compare
  // equal.
  EXPECT_EQ(sweep::parse_positive("1e-3", "--radius", "metres"), 1e-3);
}

// Rounding is to significant digits, not decimals, and no exponent is printed: 1234567 becomes
// 1234570, 99.999996 becomes 100 and 1e-7 becomes 0.0000001.
TEST(Frequencies, TextHasSixSignificantDigitsAndNoTrailingZeros) {
  const struct {
    double MHz;
    const char* text;
  } cases[] = {
      {30, "30"},           {30.5, "30.5"},         {0.0001, "0.0001"},   {1234567, "1234570"},
      {1000, "1000"},       {99.999996, "100"},     {123.4564, "123.456"}, {0.000123456789, "0.000123457"},
      {1e-7, "0.0000001"},  {30.000000000004, "30"}, {100.25, "100.25"},  {5e12, "5000000000000"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sweep::frequency_text(c.MHz), c.text) << c.MHz;
    const sweep::Frequency f = sweep::make_frequency(c.MHz);
    EXPECT_EQ(f.text, c.text);
    // The float comes from the printed text, not from the double passed in: 123.4564 gives the
    // float of 123.456. Two inputs that print alike therefore share one float, which lets it serve
    // as a lookup key.
    EXPECT_EQ(f.MHz, std::strtof(c.text, nullptr)) << c.text;
  }
}

// A length is rounded to 0.1 mm as text first, and its float is that of the text, so what is
// printed and what is computed with agree. 0.00004 rounds to zero here, and the height parser
// refuses it.
TEST(Metres, FourDecimalsAndTheirFloat) {
  EXPECT_EQ(sweep::metres_text(1), "1.0000");
  EXPECT_EQ(sweep::metres_text(0.23749), "0.2375");
  EXPECT_EQ(sweep::metres_text(0.00004), "0.0000");
  EXPECT_EQ(sweep::metres_value(0.23749), std::strtof("0.2375", nullptr));
  EXPECT_EQ(sweep::metres_value(2.99996), 3.0f);
}

std::vector<std::string> texts(const sweep::FrequencyList& list) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < list.size(); ++i) out.push_back(list.at(i).text);
  return out;
}

// The word for the table is accepted in any mix of case. For FROM:TO:STEP the last value is the
// largest that does not pass TO: 30:50:7 stops at 44 because 51 is too high.
TEST(Frequencies, RangesListsAndTheTable) {
  const auto table = sweep::FrequencyList::parse("table");
  ASSERT_EQ(table.size(), 24u);
  EXPECT_EQ(sweep::FrequencyList::parse("TaBle").size(), 24u);
  EXPECT_EQ(table.at(0).text, "30");
  EXPECT_EQ(table.at(9).text, "100");
  EXPECT_EQ(table.at(15).text, "250");
  EXPECT_EQ(table.at(23).text, "1000");

  // TO is included although (0.3 - 0.1) / 0.1 falls just short of 2.
  EXPECT_EQ(texts(sweep::FrequencyList::parse("0.1:0.3:0.1")),
            (std::vector<std::string>{"0.1", "0.2", "0.3"}));
  EXPECT_EQ(texts(sweep::FrequencyList::parse("30:50:7")), (std::vector<std::string>{"30", "37", "44"}));
  EXPECT_EQ(texts(sweep::FrequencyList::parse("30:30:1")), (std::vector<std::string>{"30"}));
  EXPECT_EQ(texts(sweep::FrequencyList::parse("30,50.5,100")),
            (std::vector<std::string>{"30", "50.5", "100"}));

  // 970 MHz in steps of 0.1 is 9700 steps, and the starting value makes it 9701 entries; index
  // 9701 is one past the end.
  const auto fine = sweep::FrequencyList::parse("30:1000:0.1");
  ASSERT_EQ(fine.size(), 9701u);
  EXPECT_EQ(fine.at(3).text, "30.3");
  EXPECT_EQ(fine.at(9700).text, "1000");
  EXPECT_EQ(fine.at(9700).MHz, 1000.0f);
  EXPECT_THROW(fine.at(9701), std::out_of_range);

  // Exactly one million frequencies is still accepted; the error table below has the case with one
  // more.
  EXPECT_EQ(sweep::FrequencyList::parse("1:1000000:1").size(), 1'000'000u);
  // Just coarse enough below 1000 MHz, where the last digit is 0.001 MHz.
  EXPECT_EQ(sweep::FrequencyList::parse("999:999.999:0.001").size(), 1000u);
  // The order given is kept, not sorted, so 50 stays ahead of 30.25.
  EXPECT_EQ(texts(sweep::FrequencyList::of({50, 30.25})), (std::vector<std::string>{"50", "30.25"}));
}

// Values are also refused for not fitting a float: 1e-60 would become zero and 1e39 lies above the
// largest float, though both are positive doubles. Duplicates are judged by printed text, so
// 30.0000001 collides with 30.
TEST(Frequencies, Errors) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"", "--frequencies: expected FROM:TO:STEP, a list such as 30,50,100, or 'table', got ''"},
      {"30,,50", "--frequencies: empty item in the list '30,,50'"},
      {"30,", "--frequencies: empty item in the list '30,'"},
      {"0", "--frequencies: expected a positive number of MHz, got '0'"},
      {"30,-5", "--frequencies: expected a positive number of MHz, got '-5'"},
      {"tables", "--frequencies: expected a positive number of MHz, got 'tables'"},
      {"1e-60", "--frequencies: expected a positive number of MHz, got '1e-60'"},
      {"1e39", "--frequencies: expected a positive number of MHz, got '1e39'"},
      {"100:30:1", "--frequencies: FROM 100 is above TO 30"},
      {"30:100:0", "--frequencies: expected a positive number of MHz, got '0'"},
      {"30:100:-1", "--frequencies: expected a positive number of MHz, got '-1'"},
      {"30:100", "--frequencies: expected FROM:TO:STEP in MHz, got '30:100'"},
      {"30:100:1:2", "--frequencies: expected FROM:TO:STEP in MHz, got '30:100:1:2'"},
      {"30::1", "--frequencies: expected a positive number of MHz, got ''"},
      {"1:1000001:1", "--frequencies: '1:1000001:1' gives more than 1000000 frequencies"},
      {"1:2:1e-300", "--frequencies: '1:2:1e-300' gives more than 1000000 frequencies"},
      // a frequency twice, as the rows print them
      {"30,40,30", "--frequencies: 30 MHz is in the list twice"},
      {"30,40,30.0000001", "--frequencies: 30.0000001 MHz is in the list twice (as 30)"},
      {"999:1000.003:0.001", "--frequencies: STEP 0.001 MHz is finer than the frequencies are printed (1000 MHz twice)"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(usage_error([&] { sweep::FrequencyList::parse(c.text); }), c.message) << c.text;
}

// FROM, TO and STEP are each rounded to four decimals before the heights are counted.
// 1.00004:3.99996:0.010049 thus becomes 1 to 4 by 0.01, which is 300 steps and 301 heights. The
// last case, 99999 steps of 0.0001, lands exactly on the limit of 100000.
TEST(Heights, RoundedToTenthsOfAMillimetreAndCounted) {
  const struct {
    const char* text;
    float from, to, step;
    std::int32_t count;
  } cases[] = {
      {"1:4:0.01", 1.0f, 4.0f, 0.01f, 301},
      {"1.00004:3.99996:0.010049", 1.0f, 4.0f, 0.01f, 301},
      {"2:2:0.5", 2.0f, 2.0f, 0.5f, 1},
      {"1:4:0.00005", 1.0f, 4.0f, 0.0001f, 30001},  // beyond the dialogue's 1000 heights
      {"1:10.9999:0.0001", 1.0f, 10.9999f, 0.0001f, 100000},
  };
  for (const auto& c : cases) {
    const sweep::HeightScan scan = sweep::parse_heights(c.text, "--receive-heights");
    EXPECT_EQ(scan.from, c.from) << c.text;
    EXPECT_EQ(scan.to, c.to) << c.text;
    EXPECT_EQ(scan.step, c.step) << c.text;
    EXPECT_EQ(scan.count, c.count) << c.text;
  }
}

// A value that rounds to zero gets the wording with the smallest usable length, and so does one
// too large for a float. One that is no positive number at all gets the shorter wording.
TEST(Heights, Errors) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"4:1:0.01", "--receive-heights: FROM 4 is above TO 1"},
      {"1:4", "--receive-heights: expected FROM:TO:STEP in metres, got '1:4'"},
      {"1:4:x", "--receive-heights: expected a positive number of metres, got 'x'"},
      {"-1:4:0.1", "--receive-heights: expected a positive number of metres, got '-1'"},
      {"0.00004:1:0.1",
       "--receive-heights: expected a positive number of metres (at least 0.0001), got '0.00004'"},
      {"1:4:0.00004",
       "--receive-heights: expected a positive number of metres (at least 0.0001), got '0.00004'"},
      {"1:1e39:1", "--receive-heights: expected a positive number of metres (at least 0.0001), got '1e39'"},
      {"1:11:0.0001", "--receive-heights: '1:11:0.0001' gives more than 100000 heights"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(usage_error([&] { sweep::parse_heights(c.text, "--receive-heights"); }), c.message) << c.text;
}

}  // namespace
