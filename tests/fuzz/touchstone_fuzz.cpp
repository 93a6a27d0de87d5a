// Network-analyser files: any bytes give either readings that keep the
// reader's promises or one usage error of one line that names the file.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "touchstone.h"
#include "values.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const int ports = data[0] % 2 + 1;  // the first byte picks the port count
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::size_t lines = 1;
  for (char c : text) lines += c == '\n' || c == '\r';
  try {
    const sweep::Touchstone t = sweep::parse_touchstone(text, "f.s2p", ports);
    if (t.points.empty()) __builtin_trap();
    float before = 0;
    std::size_t last_line = 0;
    for (const sweep::Touchstone::Point& p : t.points) {
      const auto f = static_cast<float>(p.MHz);
      if (!(f > before) || !std::isfinite(f) || !std::isfinite(p.reading_dB)) __builtin_trap();
      if (p.line <= last_line || p.line > lines) __builtin_trap();
      before = f;
      last_line = p.line;
    }
  } catch (const sweep::UsageError& e) {
    const std::string message = e.what();
    if (message.compare(0, 5, "f.s2p") != 0) __builtin_trap();
    if (message.find_first_of("\r\n") != std::string::npos) __builtin_trap();
  }
  return 0;
}
