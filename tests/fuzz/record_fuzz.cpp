// File records: split and decode arbitrary bytes as the pattern file is read.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/edit.h"
#include "console/format.h"

// Splits the input into records and decodes each with the format its index selects, pos carrying
// the place from one split to the next until a nonzero code ends the loop.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const con::Format kCount("(I5)");
  static const con::Format kReal("(F10.3)");
  static const con::Format kExp("(E9.3)");
  static const con::Format kPair("(2F10.3)");
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  std::size_t pos = 0;
  std::string_view rec;
  for (int i = 0;; ++i) {
    const std::size_t before = pos;
    const int code = con::edit::split_record(all, pos, rec, 1024);
    if (code != 0) {
      if (code != -1 && code != 3023 && code != 3024) __builtin_trap();
      break;
    }
    // The loop has no bound of its own, so a split that left pos in place could repeat forever.
    if (pos <= before) __builtin_trap();  // always progresses
    std::int32_t n = 0;
    float a = 0, b = 0;
    const con::Format& f = i == 0 ? kCount : i < 3 ? kReal : i == 3 ? kExp : kPair;
    const con::Slot slots[] = {i == 0 ? con::Slot{nullptr, &n} : con::Slot{&a, nullptr}, con::Slot{&b, nullptr}};
    // Only kPair has two fields, so records from index 4 on pass both slots and earlier ones just
    // the first.
    const int dc = con::decode_record(f, rec, std::span<const con::Slot>(slots, i >= 4 ? 2 : 1));
    if (dc != 0 && dc != 2514 && dc != 2519) __builtin_trap();
  }
  return 0;
}
