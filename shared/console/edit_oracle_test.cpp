// The first 18 digits of a float against its exact decimal expansion
// (printed with enough digits to be exact), over floats of every exponent.
// The F and E fields are built from these digits alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "console/edit.h"

namespace {

#ifdef __SANITIZE_ADDRESS__
constexpr int kCount = 100000;
#else
constexpr int kCount = 1000000;
#endif

// A float has at most 112 significant digits: 120 decimals print it exactly.
con::edit::Digits reference_digits(float v) {
  con::edit::Digits g;
  std::memset(g.d, 0, sizeof g.d);
  if (v == 0 || !std::isfinite(v)) return g;
  char buf[160];
  std::snprintf(buf, sizeof buf, "%.120e", static_cast<double>(std::fabs(v)));
  const char* p = buf;
  int k = 0;
  for (; *p != 'e'; ++p)
    if (*p != '.' && k < 18) g.d[k++] = static_cast<char>(*p - '0');
  g.exponent = std::atoi(p + 1) + 1;
  g.zero = false;
  return g;
}

TEST(EditOracle, DigitsOfEveryExponentAreExact) {
  std::mt19937 gen(99);
  long differ = 0;
  for (int i = 0; i < kCount; ++i) {
    float v;
    if (i % 2 == 0) {
      v = std::bit_cast<float>(static_cast<std::uint32_t>(gen()));  // any bit pattern
    } else {
      v = std::bit_cast<float>(0x30000000u + static_cast<std::uint32_t>(gen() % 0x20000000u));  // 1e-9..1e10
    }
    const con::edit::Digits a = con::edit::digits_of(v);
    const con::edit::Digits b = reference_digits(v);
    const bool same = a.zero == b.zero && (a.zero || (a.exponent == b.exponent && std::memcmp(a.d, b.d, 18) == 0));
    if (!same && ++differ <= 10) ADD_FAILURE() << "v = " << v;
  }
  EXPECT_EQ(differ, 0);
}

}  // namespace

namespace {

// The float's exact decimal expansion, by glibc's printing of every digit
// (160 decimals: a float has at most 149), cut to the first 18 significant
// digits as the layer's rule has it.
struct Expansion {
  bool nan = false, inf = false, minus = false;
  char digits[256];  // the integer digits, then 160 decimals
  int size = 0, point = 0;
  int last = -1;  // the last digit that is not 0
};
Expansion expansion_of(float v) {
  Expansion x;
  x.nan = std::isnan(v);
  x.inf = std::isinf(v);
  x.minus = std::signbit(v);
  if (x.nan || x.inf) return x;
  char buf[256];
  const int n = std::snprintf(buf, sizeof buf, "%.160f", static_cast<double>(std::fabs(v)));
  x.point = static_cast<int>(std::strchr(buf, '.') - buf);
  std::memcpy(x.digits, buf, static_cast<std::size_t>(x.point));
  std::memcpy(x.digits + x.point, buf + x.point + 1, static_cast<std::size_t>(n - x.point - 1));
  x.size = n - 1;
  int significant = 0;
  for (int i = 0; i < x.size; ++i) {
    if (significant > 0 || x.digits[i] != '0') ++significant;
    if (significant > 18) x.digits[i] = '0';
    if (x.digits[i] != '0') x.last = i;
  }
  return x;
}

// The F field by the rounding rule: past the half up, an exact half (of the
// 18 digits) toward zero.  Returns w characters in `out`.
void reference_F(const Expansion& x, int w, int d, char* out) {
  if (x.nan || x.inf) {
    std::memset(out, x.nan ? '?' : x.minus ? '-' : '+', static_cast<std::size_t>(w));
    return;
  }
  const int keep = x.point + d;
  char digits[64];  // a carry 1, then the kept digits
  digits[0] = '0';
  std::memcpy(digits + 1, x.digits, static_cast<std::size_t>(keep));
  const char next = x.digits[keep];
  if (next > '5' || (next == '5' && x.last > keep)) {
    int i = keep;
    while (digits[i] == '9') digits[i--] = '0';
    ++digits[i];
  }
  const int ints = keep + 1 - d;  // integer digits, the carry's included
  int lead = 0;
  while (lead < ints && digits[lead] == '0') ++lead;
  bool zero = true;
  for (int i = 0; i <= keep; ++i) zero = zero && digits[i] == '0';
  const bool minus = x.minus && !zero;
  char field[80];
  int n = 0;
  if (minus) field[n++] = '-';
  if (lead == ints && n + 1 + d + 1 <= w) field[n++] = '0';
  for (int i = lead; i < ints; ++i) field[n++] = digits[i];
  field[n++] = '.';
  for (int i = ints; i <= keep; ++i) field[n++] = digits[i];
  if (n > w) {
    std::memset(out, '*', static_cast<std::size_t>(w));
    return;
  }
  std::memset(out, ' ', static_cast<std::size_t>(w - n));
  std::memcpy(out + (w - n), field, static_cast<std::size_t>(n));
}

// The widths of the tables, the narrowest fields, both sides of the short
// fields' store (32) and decimals past the integer form's 6.
constexpr int kFormats[][2] = {{1, 0},  {2, 0},  {3, 1},  {4, 2},  {5, 3},  {6, 1},  {6, 2},
                               {7, 4},  {8, 2},  {10, 3}, {12, 4}, {13, 3}, {15, 2}, {20, 6},
                               {31, 5}, {32, 6}, {33, 6}, {40, 7}, {24, 10}, {48, 4}};

// Checks every format for v, in the record form (into a guarded buffer: no
// byte before the field, none past the room) and in the string form.
int check_all_formats(float v) {
  int bad = 0;
  const Expansion x = expansion_of(v);
  std::string s;
  for (const auto& f : kFormats) {
    const int w = f[0], d = f[1];
    const auto uw = static_cast<std::size_t>(w);
    char want[64];
    reference_F(x, w, d, want);
    char buf[8 + 48 + con::edit::kEditRoom + 8];
    std::memset(buf, '#', sizeof buf);
    con::edit::edit_F(buf + 8, v, w, d);
    const std::size_t reach = 8 + static_cast<std::size_t>(std::max(w, con::edit::kEditRoom));
    const bool guards = std::memcmp(buf, "########", 8) == 0 &&
                        std::all_of(buf + reach, buf + sizeof buf, [](char c) { return c == '#'; });
    s.assign("ab");
    con::edit::put_F(s, v, w, d);
    const bool same = std::memcmp(buf + 8, want, uw) == 0 && guards && s.size() == 2 + uw &&
                      std::memcmp(s.data() + 2, want, uw) == 0;
    if (!same && ++bad <= 5) {
      ADD_FAILURE() << std::hexfloat << v << std::defaultfloat << " (" << v << ") F" << w << "." << d << ": '"
                    << std::string(buf + 8, uw) << "' / '" << s.substr(2) << "', want '" << std::string(want, uw)
                    << "'" << (guards ? "" : " (bytes outside the field's room written)");
    }
  }
  return bad;
}

int count_from_env(const char* name, int fallback) {
  const char* s = std::getenv(name);
  return s != nullptr && *s != '\0' ? std::atoi(s) : fallback;
}

TEST(FixedEditOracle, RandomFloatsOfEveryExponent) {
  std::mt19937 gen(2027);
  const int count = count_from_env("EDIT_ORACLE_COUNT", kCount);
  int bad = 0;
  for (int i = 0; i < count && bad < 20; ++i) {
    float v;
    if (i % 2 == 0) {
      v = std::bit_cast<float>(static_cast<std::uint32_t>(gen()));  // any bit pattern
    } else {
      // 1e-8 to 4e14 (either side of the integer form's 1e12), either sign.
      v = std::bit_cast<float>((0x322bcc77u + static_cast<std::uint32_t>(gen() % 0x2590'0000u)) |
                               (static_cast<std::uint32_t>(gen()) & 0x80000000u));
    }
    bad += check_all_formats(v);
  }
  EXPECT_EQ(bad, 0);
}

TEST(FixedEditOracle, AdversarialValues) {
  std::vector<float> values;
  auto around = [&](float v, int steps) {
    float lo = v, hi = v;
    values.push_back(v);
    for (int k = 0; k < steps; ++k) {
      lo = std::nextafter(lo, -INFINITY);
      hi = std::nextafter(hi, INFINITY);
      values.push_back(lo);
      values.push_back(hi);
    }
  };
  std::mt19937 gen(7);
  // Exact halves of the last printed digit (odd multiples of 2^-(d+1)) and
  // one float either side.
  for (int d = 0; d <= 7; ++d) {
    for (int i = 0; i < 2000; ++i) {
      const auto j = static_cast<float>((gen() % (1u << 24)) | 1u);
      around(std::ldexp(j, -(d + 1)), 1);
      around(-std::ldexp(j, -(d + 1)), 1);
      around(std::ldexp(static_cast<float>(2 * i + 1), -(d + 1)), 1);
    }
  }
  // The largest values that still fit a field and the next ones: the half
  // below 10^(w-1-d), and 10^(w-2-d) for a minus sign, and the leading zero
  // that needs a column of its own.
  for (const auto& f : kFormats) {
    const int w = f[0], d = f[1];
    for (int ints = w - 2 - d; ints <= w - 1 - d; ++ints) {
      if (ints < 0 || ints > 38) continue;
      const std::string half = std::string(static_cast<std::size_t>(ints), '9') + "." +
                               std::string(static_cast<std::size_t>(d), '9') + "5";
      const float h = std::strtof(half.c_str(), nullptr);
      around(h, 3);
      around(-h, 3);
    }
  }
  for (float v : {0.5f, 0.05f, 0.95f, 0.995f, 0.9995f, 0.99995f, 9.5f, 99.5f, 999.5f}) {
    around(v, 3);
    around(-v, 3);
  }
  // Powers of ten, 1e12 (where the integer form ends) among them.
  for (int k = -12; k <= 14; ++k) {
    const float p = std::strtof(("1e" + std::to_string(k)).c_str(), nullptr);
    around(p, 3);
    around(-p, 3);
  }
  // Subnormals, zeros, the largest floats, and negative values that round
  // to zero (no minus sign) or just not.
  for (int i = 0; i < 20000; ++i) {
    values.push_back(std::bit_cast<float>(static_cast<std::uint32_t>((gen() % 0x800000u) | (gen() & 0x80000000u))));
  }
  for (float v : {0.0f, -0.0f, FLT_MIN, -FLT_MIN, FLT_TRUE_MIN, -FLT_TRUE_MIN}) values.push_back(v);
  around(FLT_MAX, 3);
  around(-FLT_MAX, 3);
  for (int d = 0; d <= 7; ++d) {
    const float half = 0.5f * std::pow(10.0f, static_cast<float>(-d));
    around(-half, 3);
    for (int i = 0; i < 1000; ++i) values.push_back(-half * std::ldexp(static_cast<float>(gen() % 1000000 + 1), -20));
  }
  int bad = 0;
  for (float v : values) bad += check_all_formats(v);
  EXPECT_EQ(bad, 0) << "of " << values.size() << " values";
}

}  // namespace
