#include "console/edit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

using con::edit::put_E;
using con::edit::put_F;
using con::edit::put_I;

std::string F(float v, int w, int d) {
  std::string s;
  put_F(s, v, w, d);
  return s;
}
std::string E(float v, int w, int d) {
  std::string s;
  put_E(s, v, w, d);
  return s;
}

struct EditCase {
  float v;
  int w, d;
  const char* want;
};

TEST(FixedEdit, Examples) {
  const float inf = std::numeric_limits<float>::infinity();
  const EditCase cases[] = {
      {0.75f, 10, 3, "     0.750"},
      {-12.3456f, 10, 3, "   -12.346"},
      {90.0f, 10, 3, "    90.000"},
      {123456789.0f, 10, 3, "**********"},
      {0.125f, 6, 2, "  0.12"},  // exact half goes toward zero
      {0.375f, 6, 2, "  0.37"},
      {-0.0004f, 10, 3, "     0.000"},  // rounds to zero: no sign
      {1234.5f, 6, 2, "******"},
      {-0.5f, 5, 2, "-0.50"},
      {-0.5f, 4, 2, "-.50"},   // no room for the leading zero
      {0.5f, 3, 2, ".50"},
      {0.996f, 5, 2, " 1.00"},  // carry into a new integer digit
      {9.9996f, 6, 3, "10.000"},
      {-0.0f, 6, 2, "  0.00"},
      {0.0f, 6, 2, "  0.00"},
      {2.5f, 4, 0, "  2."},     // exact half toward zero
      {1.5f, 15, 2, "           1.50"},
      {-29.2449f, 15, 2, "         -29.24"},
      {inf, 6, 2, "++++++"},
      {-inf, 6, 2, "------"},
      {std::nanf(""), 6, 2, "??????"},
      {1.0e30f, 12, 4, "************"},
      {3.9999995f, 12, 4, "      4.0000"},
  };
  for (const auto& c : cases) EXPECT_EQ(F(c.v, c.w, c.d), c.want) << c.v << " F" << c.w << "." << c.d;
}

TEST(FixedEdit, ExactHalfGoesTowardZeroOthersRoundUp) {
  // 0.0625 is exact: the digit after the rounding point is 5 with nothing
  // behind it, so it is cut; 0.0626 (not exact in binary) rounds up.
  EXPECT_EQ(F(0.0625f, 6, 3), " 0.062");
  EXPECT_EQ(F(0.0626f, 6, 3), " 0.063");
}

TEST(ExponentEdit, Examples) {
  const EditCase cases[] = {
      {1.0e30f, 9, 3, "0.100E+31"},
      {0.0f, 9, 3, "0.000E+00"},
      {15.0f, 9, 3, "0.150E+02"},
      {-0.02f, 9, 3, "-.200E-01"},
      {-15.0f, 9, 3, "-.150E+02"},
      {10.0f, 9, 3, "0.100E+02"},
      {-0.02f, 10, 3, "-0.200E-01"},
      {0.9996f, 9, 3, "0.100E+01"},  // carry raises the exponent
      {1.0e-40f, 9, 3, "0.100E-39"},  // subnormal
      {15.0f, 7, 3, "*******"},
      {std::nanf(""), 9, 3, "?????????"},
  };
  for (const auto& c : cases) EXPECT_EQ(E(c.v, c.w, c.d), c.want) << c.v << " E" << c.w << "." << c.d;
}

TEST(IntegerEdit, Examples) {
  const struct {
    std::int32_t v;
    int w;
    const char* want;
  } cases[] = {{50, 5, "   50"}, {-4, 5, "   -4"}, {7, 5, "    7"}, {123456, 5, "*****"},
               {-2147483647 - 1, 11, "-2147483648"}, {0, 1, "0"}};
  for (const auto& c : cases) {
    std::string s;
    put_I(s, c.v, c.w);
    EXPECT_EQ(s, c.want);
  }
}

TEST(Digits, ExactExpansionTruncatedTo18) {
  // 0.1f = 0.100000001490116119384765625
  const auto g = con::edit::digits_of(0.1f);
  std::string s;
  for (char c : g.d) s += static_cast<char>('0' + c);
  EXPECT_EQ(s, "100000001490116119");
  EXPECT_EQ(g.exponent, 0);
}

TEST(FieldInput, RealsAndIntegers) {
  const struct {
    const char* field;
    int d;
    int code;
    float want;
  } reals[] = {
      {"      9000", 3, 0, 9.0f},     // no point: last d digits are decimals
      {"    12.500", 3, 0, 12.5f},
      {"    -3.250", 3, 0, -3.25f},
      {"          ", 3, 0, 0.0f},     // blank field is zero
      {" 1 2 . 5  ", 3, 0, 12.5f},    // blanks anywhere are ignored
      {"0.100E+31", 3, 0, 1.0e30f},
      {"  1.5+3", 3, 0, 1500.0f},
      {"  1.5d-1", 3, 0, 0.15f},
      {"     5", 3, 0, 0.005f},
      {"   125", 1, 0, 12.5f},      // one implied decimal
      {"  -5", 1, 0, -0.5f},
      {"**********", 3, 2519, 0.0f},
      {"   12a   ", 3, 2519, 0.0f},
      {"    .", 3, 2519, 0.0f},
      {"  \x1a  12.5", 3, 2519, 0.0f},  // Ctrl-Z inside a field is no blank
  };
  for (const auto& c : reals) {
    float v = -1;
    EXPECT_EQ(con::edit::get_real_field(c.field, c.d, v), c.code) << c.field;
    if (c.code == 0) {
      EXPECT_EQ(v, c.want) << c.field;
    }
  }
  const struct {
    const char* field;
    int code;
    std::int32_t want;
  } ints[] = {{"   50", 0, 50}, {"     ", 0, 0}, {"  -4 ", 0, -4}, {"*****", 2514, 0},
              {" 1.0 ", 2514, 0}, {"99999999999", 0, 2147483647},
              // wider than 10 digits: leading zeros count for nothing
              {"000000000042", 0, 42}, {"-0000000002147483648", 0, -2147483647 - 1}, {"-99999999999", 0, -2147483647 - 1}};
  for (const auto& c : ints) {
    std::int32_t v = -1;
    EXPECT_EQ(con::edit::get_int_field(c.field, v), c.code) << c.field;
    if (c.code == 0) {
      EXPECT_EQ(v, c.want) << c.field;
    }
  }
}

TEST(FileRecords, SplitByLineBreaks) {
  using namespace std::string_literals;
  const std::string full(1024, '7');
  const struct {
    std::string data;
    std::size_t max;
    std::vector<std::string> records;  // the records split off, in order
    int end;                           // the code that ends the data
  } cases[] = {
      {"    12.500\r\n 1.5\r\n", 1024, {"    12.500", " 1.5"}, -1},
      {"a\nb\r\n", 1024, {"a", "b"}, -1},                // a bare LF is accepted
      {"a\r\nlast", 1024, {"a", "last"}, -1},             // the last record may lack its line break
      {"a\r\n\r\n", 1024, {"a", ""}, -1},
      {"a\rb\r\n", 1024, {}, 3023},
      {full + "\r\n" + full, 1024, {full, full}, -1},  // exactly the maximum, with and without a break
      {full + "7\r\n", 1024, {}, 3024},
      {"12345\r\n123456\r\n", 5, {"12345"}, 3024},     // the maximum set by /R
      // Ctrl-Z starting a record ends the data, whatever follows; inside a
      // record it is an ordinary character.
      {"\x1a\r\n    12.500\r\n", 1024, {}, -1},
      {"a\r\n\x1a\r\nb\r\n", 1024, {"a"}, -1},
      {"a\r\n\x1a"s + full + "\rb", 1024, {"a"}, -1},
      {" \x1a\r\nb", 1024, {" \x1a", "b"}, -1},
  };
  for (const auto& c : cases) {
    std::size_t pos = 0;
    std::string_view rec;
    std::vector<std::string> got;
    int code = 0;
    while ((code = con::edit::split_record(c.data, pos, rec, c.max)) == 0) got.emplace_back(rec);
    EXPECT_EQ(got, c.records) << c.data;
    EXPECT_EQ(code, c.end) << c.data;
    if (code == -1) {  // a later read meets the same end
      const std::size_t at = pos;
      EXPECT_EQ(con::edit::split_record(c.data, pos, rec, c.max), -1) << c.data;
      EXPECT_EQ(pos, at) << c.data;
    }
  }
}

TEST(AnswerInput, Reals) {
  const struct {
    const char* text;
    int code;
    float want;
  } cases[] = {
      {"100", 0, 100.0f}, {"1.0E2", 0, 100.0f}, {"1d-3", 0, 0.001f}, {"1.5+3", 0, 1500.0f},
      {".5", 0, 0.5f},    {"5.", 0, 5.0f},      {"-2.5e1", 0, -25.0f}, {"+7", 0, 7.0f},
      {"1D2", 0, 100.0f}, {"abc", 2519, 0},     {"1.2.3", 2519, 0},  {"1e", 2519, 0},
      {"-", 2519, 0},     {".", 2519, 0},       {"5x", 2519, 0},
  };
  for (const auto& c : cases) {
    float v = -1;
    EXPECT_EQ(con::edit::get_real_answer(c.text, v), c.code) << c.text;
    if (c.code == 0) {
      EXPECT_EQ(v, c.want) << c.text;
    }
  }
}

TEST(AnswerInput, Integers) {
  const struct {
    const char* text;
    int code;
    std::int32_t want;
  } cases[] = {{"0", 0, 0}, {"2", 0, 2}, {"-3", 0, -3}, {"7.5", 0, 7}, {"12abc", 0, 12},
               {"abc", 2514, 0}, {"+", 2514, 0}, {".5", 2514, 0}};
  for (const auto& c : cases) {
    std::int32_t v = -1;
    EXPECT_EQ(con::edit::get_int_answer(c.text, v), c.code) << c.text;
    if (c.code == 0) {
      EXPECT_EQ(v, c.want) << c.text;
    }
  }
}

}  // namespace

namespace {

TEST(IntegerConversion, DefinedForEveryFloat) {
  const float inf = std::numeric_limits<float>::infinity();
  EXPECT_EQ(con::edit::to_int32(std::nanf("")), 0);
  EXPECT_EQ(con::edit::to_int32(inf), 2147483647);
  EXPECT_EQ(con::edit::to_int32(-inf), -2147483647 - 1);
  EXPECT_EQ(con::edit::to_int32(3.0e9f), 2147483647);
  EXPECT_EQ(con::edit::to_int32(-7.9f), -7);  // toward zero
  std::string s;
  con::edit::put_I(s, con::edit::to_int32(1.0e30f), 5);
  EXPECT_EQ(s, "*****");
}

}  // namespace

namespace {

// The integer form of the F edit against the digit form, over floats of
// every exponent, halves, and the widths the programs print with.
TEST(FixedEdit, IntegerFormEqualsDigitForm) {
  const int formats[][2] = {{6, 1}, {6, 2}, {8, 2}, {10, 3}, {10, 4}, {12, 4}, {13, 3}, {15, 2}, {5, 0}, {20, 6}};
  std::uint32_t state = 12345;
  auto next = [&] { return state = state * 1664525u + 1013904223u; };
#ifdef __SANITIZE_ADDRESS__
  const int count = 100000;
#else
  const int count = 1000000;
#endif
  for (int i = 0; i < count; ++i) {
    float v;
    const std::uint32_t r = next();
    if (i % 3 == 0) {
      std::uint32_t bits = next();
      std::memcpy(&v, &bits, sizeof v);  // any float, NaN and infinities too
    } else if (i % 3 == 1) {
      v = static_cast<float>(static_cast<int>(r % 2000001) - 1000000) / 1000.0f;  // near decimals
    } else {
      v = static_cast<float>(static_cast<int>(r % 200001) - 100000) * 0.0005f;  // halves of the last place
    }
    for (const auto& f : formats) {
      std::string a, b;
      con::edit::put_F(a, v, f[0], f[1]);
      con::edit::put_F_by_digits(b, v, f[0], f[1]);
      ASSERT_EQ(a, b) << v << " F" << f[0] << "." << f[1];
    }
  }
}

}  // namespace
