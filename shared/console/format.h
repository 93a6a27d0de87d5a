// Format strings, compiled once: static const con::Format kRow("(2F10.3)");
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/frame.h"

namespace con {

struct Item {
  enum class Kind : std::uint8_t { Skip, Text, F, E, I, Slash } kind;
  int w = 0;  // width (a text's length), or the skip count
  int d = 0;  // decimals
  std::string text;
};

class Format {
 public:
  // Throws std::invalid_argument for a malformed format (a programming error).
  explicit Format(std::string_view source);
  const std::vector<Item>& items() const { return items_; }
  const std::string& source() const { return source_; }
  // True if the format has an F, E or I item (it can take values).
  bool has_data() const { return has_data_; }

 private:
  std::string source_;
  std::vector<Item> items_;
  bool has_data_ = false;
};

// A value of a formatted write: a real or an integer; a complex value
// contributes two reals.
struct Value {
  bool is_int = false;
  float real = 0;
  std::int32_t integer = 0;
  Value() = default;
  Value(float v) : real(v) {}                          // NOLINT: implicit by design
  Value(std::int32_t v) : is_int(true), integer(v) {}  // NOLINT
};

// A variable of a formatted read.
struct Slot {
  float* real = nullptr;
  std::int32_t* integer = nullptr;
};

// Builds the records of a formatted write, calling emit(ctx, record) for each.
using EmitRecord = void (*)(void* ctx, std::string_view record);
void build_records(const Format& fmt, std::span<const Value> values, EmitRecord emit, void* ctx);

// The same, handing each record over in its own buffer: the receiver may
// overwrite the kRecordFront bytes before `record` and the kRecordBack bytes
// after its end (to frame it for a device without copying it).
inline constexpr std::size_t kRecordFront = 4;
inline constexpr std::size_t kRecordBack = 2;
using EmitRecordInPlace = void (*)(void* ctx, char* record, std::size_t size);
void build_records_in_place(const Format& fmt, std::span<const Value> values, EmitRecordInPlace emit, void* ctx);

// Decodes the variables from one record; returns 0 or an error code
// (2514, 2519).  Stops when the variables are used up.
int decode_record(const Format& fmt, std::string_view record, std::span<const Slot> slots);

// A format together with the statement that uses it (for error reports).
struct At {
  const Format& fmt;
  Site site;
  At(const Format& f, Site s = Site::current()) : fmt(f), site(s) {}  // NOLINT: implicit by design
};

}  // namespace con
