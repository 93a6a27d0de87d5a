#include "console/edit.h"

#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace con::edit {
namespace {

// Exact decimal expansion of m * 2^e with a small base-1e9 big integer.
// A float needs at most 39 integer digits or 112 significant digits.
class Big {
 public:
  explicit Big(std::uint32_t v) { limb_[0] = v % kBase, limb_[1] = v / kBase, n_ = limb_[1] ? 2 : 1; }
  void mul(std::uint32_t f) {
    std::uint64_t carry = 0;
    for (int i = 0; i < n_; ++i) {
      const std::uint64_t t = std::uint64_t{limb_[i]} * f + carry;
      limb_[i] = static_cast<std::uint32_t>(t % kBase);
      carry = t / kBase;
    }
    while (carry != 0) {
      limb_[n_++] = static_cast<std::uint32_t>(carry % kBase);
      carry /= kBase;
    }
  }
  // Decimal digits, most significant first, without leading zeros.
  int to_digits(char* out) const {
    int k = 0;
    char tmp[10];
    std::uint32_t top = limb_[n_ - 1];
    int t = 0;
    do {
      tmp[t++] = static_cast<char>(top % 10);
      top /= 10;
    } while (top != 0);
    while (t > 0) out[k++] = tmp[--t];
    for (int i = n_ - 2; i >= 0; --i) {
      std::uint32_t v = limb_[i];
      for (int j = 8; j >= 0; --j) {
        out[k + j] = static_cast<char>(v % 10);
        v /= 10;
      }
      k += 9;
    }
    return k;
  }

 private:
  static constexpr std::uint32_t kBase = 1000000000u;
  std::uint32_t limb_[16] = {};
  int n_ = 1;
};

// Rounds the digit string to `keep` digits: the first dropped digit decides,
// an exact 5 raises only if a later kept digit is not zero (so an exact
// half goes toward zero).  Returns true if a carry ran out of the top digit
// (the digits are then 1000...).
bool round_digits(Digits& g, int keep) {
  if (keep >= 18) return false;
  if (keep < 0) {
    std::memset(g.d, 0, sizeof g.d);
    return false;
  }
  const int r = g.d[keep];
  bool later = false;
  for (int i = keep + 1; i < 18; ++i) later = later || g.d[i] != 0;
  const bool up = r > 5 || (r == 5 && later);
  for (int i = keep; i < 18; ++i) g.d[i] = 0;
  if (!up) return false;
  for (int i = keep - 1; i >= 0; --i) {
    if (++g.d[i] <= 9) return false;
    g.d[i] = 0;
  }
  // Carry out of the top: 0.999.. became 1.000..
  g.d[0] = 1;
  for (int i = 1; i < 18; ++i) g.d[i] = 0;
  return true;
}

void fill(char* out, int w, char c) {
  if (w > 0) std::memset(out, c, static_cast<std::size_t>(w));
}

bool nonfinite(char* out, float v, int w) {
  if (std::isnan(v)) {
    fill(out, w, '?');
    return true;
  }
  if (std::isinf(v)) {
    fill(out, w, v > 0 ? '+' : '-');
    return true;
  }
  return false;
}

void right_justify(char* out, const char* s, int len, int w) {
  if (len > w) {
    fill(out, w, '*');
    return;
  }
  fill(out, w - len, ' ');
  std::memcpy(out + (w - len), s, static_cast<std::size_t>(len));
}

// The string forms edit into the string's own bytes, with the room behind
// the field that the record forms may use.
template <class Edit>
void append_field(std::string& out, int w, Edit edit) {
  const std::size_t at = out.size();
  const std::size_t n = w > 0 ? static_cast<std::size_t>(w) : 0;
  out.resize(at + n + kEditRoom);
  edit(out.data() + at);
  out.resize(at + n);
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Ctrl-Z, the end-of-file mark of text files, as the first byte of a record.
constexpr char kEndOfFileMark = 26;

// Parses [sign] digits [. digits] [exponent] with the exponent forms of the
// console: a letter E/e/D/d with optional sign and digits, or a sign directly
// followed by digits.  `implied` decimals apply when there is no point.
int parse_real(std::string_view s, int implied, float& v) {
  std::size_t i = 0;
  std::string norm;
  norm.reserve(s.size() + 8);
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) norm += s[i++];
  std::string int_digits, frac_digits;
  bool point = false;
  while (i < s.size() && is_digit(s[i])) int_digits += s[i++];
  if (i < s.size() && s[i] == '.') {
    point = true;
    ++i;
    while (i < s.size() && is_digit(s[i])) frac_digits += s[i++];
  }
  if (int_digits.empty() && frac_digits.empty()) return kBadReal;
  std::string exponent;
  if (i < s.size()) {
    const char c = s[i];
    if (c == 'E' || c == 'e' || c == 'D' || c == 'd') {
      ++i;
      if (i < s.size() && (s[i] == '+' || s[i] == '-')) exponent += s[i++];
    } else if (c == '+' || c == '-') {
      exponent += s[i++];
    } else {
      return kBadReal;
    }
    const std::size_t start = i;
    while (i < s.size() && is_digit(s[i])) exponent += s[i++];
    if (i == start) return kBadReal;
  }
  if (i != s.size()) return kBadReal;
  if (!point && implied > 0) {
    // The last `implied` digits are decimals.
    if (int_digits.size() < static_cast<std::size_t>(implied))
      int_digits.insert(0, static_cast<std::size_t>(implied) - int_digits.size(), '0');
    frac_digits = int_digits.substr(int_digits.size() - static_cast<std::size_t>(implied));
    int_digits.resize(int_digits.size() - static_cast<std::size_t>(implied));
  }
  norm += int_digits.empty() ? "0" : int_digits;
  norm += '.';
  norm += frac_digits;
  if (!exponent.empty()) {
    norm += 'e';
    norm += exponent;
  }
  v = std::strtof(norm.c_str(), nullptr);
  return kOk;
}

std::int32_t saturate(long long acc, bool neg) {
  const long long r = neg ? -acc : acc;
  if (r > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (r < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(r);
}

}  // namespace

Digits digits_of(float v) {
  Digits g;
  std::memset(g.d, 0, sizeof g.d);
  const float a = std::fabs(v);
  if (a == 0 || !std::isfinite(a)) return g;
  int e2 = 0;
  const float frac = std::frexp(a, &e2);  // a = frac * 2^e2, frac in [0.5, 1)
  auto m = static_cast<std::uint32_t>(std::ldexp(frac, 24));
  int e = e2 - 24;
  while (m % 2 == 0 && e < 0) {
    m /= 2;
    ++e;
  }
  Big big(m);
  int scale = 0;  // value = big * 10^-scale
  if (e >= 0) {
    for (int k = e; k > 0; k -= 29) big.mul(1u << (k < 29 ? k : 29));
  } else {
    // m * 2^e = m * 5^-e / 10^-e
    for (int k = -e; k > 0; k -= 13) {
      std::uint32_t p = 1;
      for (int j = 0; j < (k < 13 ? k : 13); ++j) p *= 5;
      big.mul(p);
    }
    scale = -e;
  }
  char all[160];
  const int n = big.to_digits(all);
  for (int i = 0; i < 18 && i < n; ++i) g.d[i] = all[i];
  g.exponent = n - scale;
  g.zero = false;
  return g;
}

void edit_F_by_digits(char* out, float v, int w, int d) {
  if (nonfinite(out, v, w)) return;
  Digits g = digits_of(v);
  int E = g.zero ? 0 : g.exponent;
  if (!g.zero && round_digits(g, E + d)) ++E;
  char buf[512];
  int len = 0;
  bool any_nonzero = false;
  const int int_count = E > 0 ? E : 0;
  if (int_count + d + 3 > static_cast<int>(sizeof buf)) {
    fill(out, w, '*');
    return;
  }
  char body[512];
  int blen = 0;
  for (int i = 0; i < int_count; ++i) {
    const char c = i < 18 ? g.d[i] : 0;
    any_nonzero = any_nonzero || c != 0;
    body[blen++] = static_cast<char>('0' + c);
  }
  body[blen++] = '.';
  for (int j = 0; j < d; ++j) {
    const int idx = E + j;  // digit index of the j-th decimal
    const char c = (idx >= 0 && idx < 18) ? g.d[idx] : 0;
    any_nonzero = any_nonzero || c != 0;
    body[blen++] = static_cast<char>('0' + c);
  }
  const bool minus = std::signbit(v) && any_nonzero;
  if (minus) buf[len++] = '-';
  if (int_count == 0 && len + blen + 1 <= w) buf[len++] = '0';
  std::memcpy(buf + len, body, static_cast<std::size_t>(blen));
  len += blen;
  right_justify(out, buf, len, w);
}

namespace {

constexpr char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

constexpr std::uint64_t pow10(int n) { return n == 0 ? 1 : 10 * pow10(n - 1); }

// The digits of scaled / 10^D, a point and its D decimals, written leftward
// from `end`; returns the first character written (the point when the
// integer part is 0).  D is a constant, so every division is a product; a
// value below 2^32 (every field of the tables) takes 32-bit products.
template <int D, class U>
char* fixed_digits(char* end, U scaled) {
  U ip = scaled / static_cast<U>(pow10(D));
  U fp = scaled % static_cast<U>(pow10(D));
  char* p = end;
  for (int k = D; k >= 2; k -= 2, fp /= 100) std::memcpy(p -= 2, kPairs + 2 * (fp % 100), 2);
  if (D % 2 == 1) *--p = static_cast<char>('0' + fp);
  *--p = '.';
  if (ip == 0) return p;
  for (; ip >= 100; ip /= 100) std::memcpy(p -= 2, kPairs + 2 * (ip % 100), 2);
  if (ip >= 10) {
    std::memcpy(p -= 2, kPairs + 2 * ip, 2);
  } else {
    *--p = static_cast<char>('0' + ip);
  }
  return p;
}

template <int D>
char* fixed_field(char* end, std::uint64_t scaled) {
  if (scaled <= 0xffffffffu) return fixed_digits<D, std::uint32_t>(end, static_cast<std::uint32_t>(scaled));
  return fixed_digits<D, std::uint64_t>(end, scaled);
}

}  // namespace

// The same edit by exact integer arithmetic, for the fields the tables use.
// Below 1e12 with at most 6 decimals the 18 digits reach past the rounding
// digit, and no float lies so close to a half that the cut digits could
// decide it: the value times 10^d, rounded with an exact half toward zero,
// gives the same field.
void edit_F(char* out, float v, int w, int d) {
  const float a = std::fabs(v);
  if (!(a < 1.0e12f) || d < 0 || d > 6) {
    edit_F_by_digits(out, v, w, d);
    return;
  }
  static constexpr std::uint64_t kPow10[7] = {1, 10, 100, 1000, 10000, 100000, 1000000};
  std::uint64_t scaled = 0;  // |v| * 10^d, rounded
  if (a != 0) {
    // a = m * 2^e from the bits: the significand with its hidden bit, or a
    // subnormal's own (the same value as the 24-bit significand of frexp).
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(a);
    const int field = static_cast<int>(bits >> 23);
    const std::uint64_t m = field == 0 ? bits : (bits & 0x7fffffu) | 0x800000u;
    const int e = (field == 0 ? 1 : field) - 150;
    const std::uint64_t A = m * kPow10[d];  // below 2^44
    if (e >= 0) {
      scaled = A << e;  // below 1e18: fits
    } else if (-e < 45) {
      const int sh = -e;
      const std::uint64_t q = A >> sh;
      const std::uint64_t rem = A - (q << sh);
      // Raise only above the half: an exact half goes toward zero.
      scaled = q + ((rem << 1) > (std::uint64_t{1} << sh) ? 1 : 0);
    }
    // Past 2^44 of shift, A is below half of the unit: 0.
  }
  // Right-aligned in a blank piece: at most a sign, 13 integer digits, the
  // point and 6 decimals.
  char piece[2 * kEditRoom];
  std::memset(piece, ' ', sizeof piece);
  char* const end = piece + kEditRoom;
  char* p = end;
  switch (d) {
    case 0: p = fixed_field<0>(end, scaled); break;
    case 1: p = fixed_field<1>(end, scaled); break;
    case 2: p = fixed_field<2>(end, scaled); break;
    case 3: p = fixed_field<3>(end, scaled); break;
    case 4: p = fixed_field<4>(end, scaled); break;
    case 5: p = fixed_field<5>(end, scaled); break;
    default: p = fixed_field<6>(end, scaled); break;
  }
  const int minus = std::signbit(v) && scaled != 0 ? 1 : 0;
  if (*p == '.' && minus + d + 2 <= w) *--p = '0';
  if (minus != 0) *--p = '-';
  const int len = static_cast<int>(end - p);
  if (w >= 1 && w <= kEditRoom) {
    // One fixed-size store: the field's w bytes, then blanks into the room.
    if (len > w) {
      std::memset(out, '*', kEditRoom);
    } else {
      std::memcpy(out, end - w, kEditRoom);
    }
    return;
  }
  right_justify(out, p, len, w);
}

void edit_E(char* out, float v, int w, int d) {
  if (nonfinite(out, v, w)) return;
  Digits g = digits_of(v);
  int E = 0;
  if (!g.zero) {
    E = g.exponent;
    if (round_digits(g, d)) ++E;
  }
  char body[64];
  int blen = 0;
  body[blen++] = '.';
  if (d > 40) {
    fill(out, w, '*');
    return;
  }
  for (int j = 0; j < d; ++j) body[blen++] = static_cast<char>('0' + (j < 18 ? g.d[j] : 0));
  const int ae = E < 0 ? -E : E;
  if (ae <= 99) {
    body[blen++] = 'E';
    body[blen++] = E < 0 ? '-' : '+';
    body[blen++] = static_cast<char>('0' + ae / 10);
    body[blen++] = static_cast<char>('0' + ae % 10);
  } else if (ae <= 999) {
    body[blen++] = E < 0 ? '-' : '+';
    body[blen++] = static_cast<char>('0' + ae / 100);
    body[blen++] = static_cast<char>('0' + ae / 10 % 10);
    body[blen++] = static_cast<char>('0' + ae % 10);
  } else {
    fill(out, w, '*');
    return;
  }
  char buf[80];
  int len = 0;
  const bool minus = std::signbit(v) && !g.zero;
  if (minus) buf[len++] = '-';
  if (len + blen + 1 <= w) buf[len++] = '0';
  std::memcpy(buf + len, body, static_cast<std::size_t>(blen));
  len += blen;
  right_justify(out, buf, len, w);
}

void edit_I(char* out, std::int32_t v, int w) {
  char buf[16];
  int len = 0;
  long long a = v;
  if (a < 0) {
    buf[len++] = '-';
    a = -a;
  }
  char tmp[12];
  int t = 0;
  do {
    tmp[t++] = static_cast<char>('0' + a % 10);
    a /= 10;
  } while (a != 0);
  while (t > 0) buf[len++] = tmp[--t];
  right_justify(out, buf, len, w);
}

void put_F(std::string& out, float v, int w, int d) {
  append_field(out, w, [&](char* p) { edit_F(p, v, w, d); });
}
void put_F_by_digits(std::string& out, float v, int w, int d) {
  append_field(out, w, [&](char* p) { edit_F_by_digits(p, v, w, d); });
}
void put_E(std::string& out, float v, int w, int d) {
  append_field(out, w, [&](char* p) { edit_E(p, v, w, d); });
}
void put_I(std::string& out, std::int32_t v, int w) {
  append_field(out, w, [&](char* p) { edit_I(p, v, w); });
}

std::int32_t to_int32(float v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
  if (v <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

int get_real_field(std::string_view field, int d, float& v) {
  std::string s;
  s.reserve(field.size());
  for (char c : field)
    if (c != ' ') s += c;
  if (s.empty()) {
    v = 0;
    return kOk;
  }
  return parse_real(s, d, v);
}

int get_int_field(std::string_view field, std::int32_t& v) {
  std::string s;
  for (char c : field)
    if (c != ' ') s += c;
  if (s.empty()) {
    v = 0;
    return kOk;
  }
  std::size_t i = 0;
  bool neg = false;
  if (s[i] == '+' || s[i] == '-') neg = s[i++] == '-';
  if (i == s.size()) return kBadInteger;
  long long acc = 0;
  for (; i < s.size(); ++i) {
    if (!is_digit(s[i])) return kBadInteger;
    if (acc < (1LL << 40)) acc = acc * 10 + (s[i] - '0');
  }
  v = saturate(acc, neg);
  return kOk;
}

int get_real_answer(std::string_view text, float& v) { return parse_real(text, 0, v); }

bool scan_answer(std::string_view line, std::string_view& answer, bool& null) {
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  std::size_t i = 0;
  while (i < line.size() && blank(line[i])) ++i;
  if (i == line.size()) return false;
  null = false;
  answer = {};
  if (line[i] == ',' || line[i] == '/') {
    null = true;
    return true;
  }
  std::size_t j = i;
  while (j < line.size() && !blank(line[j]) && line[j] != ',' && line[j] != '/' && line[j] != ')') ++j;
  answer = line.substr(i, j - i);
  // r*c: a repeat count in front of the value; r* alone is a null answer.
  const std::size_t star = answer.find('*');
  if (star != std::string_view::npos && star > 0 &&
      answer.substr(0, star).find_first_not_of("0123456789") == std::string_view::npos) {
    answer.remove_prefix(star + 1);
    null = answer.empty();
  }
  return true;
}

int split_record(std::string_view data, std::size_t& pos, std::string_view& rec, std::size_t max) {
  if (pos >= data.size() || data[pos] == kEndOfFileMark) return -1;
  const std::size_t start = pos;
  while (pos < data.size() && data[pos] != '\r' && data[pos] != '\n') ++pos;
  rec = data.substr(start, pos - start);
  if (rec.size() > max) return 3024;
  if (pos == data.size()) return 0;  // the last record may lack its line break
  if (data[pos] == '\n') {
    ++pos;
    return 0;
  }
  if (pos + 1 < data.size() && data[pos + 1] == '\n') {
    pos += 2;
    return 0;
  }
  return 3023;
}

int get_int_answer(std::string_view text, std::int32_t& v) {
  std::size_t i = 0;
  bool neg = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) neg = text[i++] == '-';
  if (i >= text.size() || !is_digit(text[i])) return kBadInteger;
  long long acc = 0;
  for (; i < text.size() && is_digit(text[i]); ++i)
    if (acc < (1LL << 40)) acc = acc * 10 + (text[i] - '0');
  v = saturate(acc, neg);
  return kOk;
}

}  // namespace con::edit
