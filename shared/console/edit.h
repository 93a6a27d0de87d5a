// Number editing: the F, E and I edit descriptors on output, numeric fields
// of file records and typed answers on input.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace con::edit {

// The first 18 significant decimal digits of a float (truncated, not
// rounded): value = 0.d[0]d[1]...d[17] * 10^exponent, d[0] != 0 unless zero.
struct Digits {
  char d[18];  // digit values 0..9
  int exponent = 0;
  bool zero = true;
};
Digits digits_of(float v);

// Append the edited field to `out` (always exactly w characters).
void put_F(std::string& out, float v, int w, int d);
void put_E(std::string& out, float v, int w, int d);
void put_I(std::string& out, std::int32_t v, int w);

// Error codes of conversions.
inline constexpr int kOk = 0;
inline constexpr int kBadInteger = 2514;
inline constexpr int kBadReal = 2519;

// A numeric field of a file record (w columns, blanks ignored, a blank
// field is zero; without a point the last d digits are decimals).
int get_real_field(std::string_view field, int d, float& v);
int get_int_field(std::string_view field, std::int32_t& v);

// A typed answer (the text between separators, r*c already removed).
int get_real_answer(std::string_view text, float& v);
int get_int_answer(std::string_view text, std::int32_t& v);

}  // namespace con::edit
