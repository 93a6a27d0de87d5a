// Format strings and the edit descriptors: a format either compiles or is
// refused; a compiled one builds records whose fields keep their widths.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

#include "console/edit.h"
#include "console/format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first 8 bytes are two values, the rest is the format.
  if (size < 8) return 0;
  float x = 0;
  std::int32_t n = 0;
  std::memcpy(&x, data, 4);
  std::memcpy(&n, data + 4, 4);
  const std::string_view src(reinterpret_cast<const char*>(data + 8), size - 8);
  try {
    const con::Format fmt(src);
    const con::Value values[] = {x, n, x};
    std::size_t total = 0;
    con::build_records(
        fmt, values, [](void* c, std::string_view rec) { *static_cast<std::size_t*>(c) += rec.size(); }, &total);
    for (const auto& it : fmt.items()) {
      if (it.kind == con::Item::Kind::F || it.kind == con::Item::Kind::E) {
        std::string s;
        if (it.kind == con::Item::Kind::F) con::edit::put_F(s, x, it.w, it.d);
        else con::edit::put_E(s, x, it.w, it.d);
        if (s.size() != static_cast<std::size_t>(it.w)) __builtin_trap();
      }
    }
  } catch (const std::invalid_argument&) {
  }
  return 0;
}
