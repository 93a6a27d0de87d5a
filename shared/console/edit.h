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
// put_F by the 18-digit expansion for every value: the reference form.
void put_F_by_digits(std::string& out, float v, int w, int d);

// The same edits straight into a record: the field is out[0, w).  `out` must
// have room for max(w, kEditRoom) bytes; the bytes after the field's w may
// be overwritten (a short field is stored as one fixed-size piece).
inline constexpr int kEditRoom = 32;
void edit_F(char* out, float v, int w, int d);
void edit_E(char* out, float v, int w, int d);
void edit_I(char* out, std::int32_t v, int w);
void edit_F_by_digits(char* out, float v, int w, int d);

// A real converted to an integer for an I field: truncated toward zero,
// saturated at the 32-bit range, NaN gives 0 (never undefined behaviour).
std::int32_t to_int32(float v);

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

// Scans one typed line for the answer of a list-directed read: false if the
// line is blank (the read goes on with the next line); else `null` tells a
// null answer, or `answer` is the value's text with any "r*" removed.
bool scan_answer(std::string_view line, std::string_view& answer, bool& null);

// Splits the next record off `data` at `pos` (records end in CR LF; a bare LF
// is accepted, a CR not followed by LF is error 3023).  Returns 0, -1 at the
// end of the data, 3023, or 3024 for a record longer than `max`.  A record
// that starts with Ctrl-Z (byte 26) is the end of the data: -1, and `pos`
// stays in front of it, so every later call meets the same end.
int split_record(std::string_view data, std::size_t& pos, std::string_view& rec, std::size_t max);

}  // namespace con::edit
