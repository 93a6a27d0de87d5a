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
  // The first byte picks the port count (1 to 4, or from a .ts file's
  // keywords) and the parameter read.
  const bool from_file = (data[0] & 0x40) != 0;
  const int ports = data[0] % 4 + 1;
  const int to = (data[0] / 4) % ports + 1, from = (data[0] / 16) % ports + 1;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::size_t lines = 1;
  for (char c : text) lines += c == '\n' || c == '\r';
  const std::string name = from_file ? "f.ts" : "f.s" + std::to_string(ports) + "p";
  try {
    const sweep::Touchstone t = sweep::parse_touchstone(text, name, from_file ? sweep::kPortsFromFile : ports,
                                                        sweep::SParameter{to, from}, data[0] >= 128);
    if (t.points.empty() || (from_file ? t.ports < 1 || t.ports > 99 : t.ports != ports)) __builtin_trap();
    if (t.reference_ohm.size() != static_cast<std::size_t>(t.ports)) __builtin_trap();
    for (const double R : t.reference_ohm)
      if (!(R > 0) || !std::isfinite(R)) __builtin_trap();
    const std::size_t matrix = static_cast<std::size_t>(t.ports * t.ports);
    if (t.S.size() != (data[0] >= 128 ? t.points.size() * matrix : 0)) __builtin_trap();
    float before = 0;
    std::size_t last_line = 0;
    for (const sweep::Touchstone::Point& p : t.points) {
      const auto f = static_cast<float>(p.MHz);
      if (!(f > before) || !std::isfinite(f)) __builtin_trap();
      if (p.reading_dB && !std::isfinite(*p.reading_dB)) __builtin_trap();
      if (p.line <= last_line || p.line > lines) __builtin_trap();
      before = f;
      last_line = p.line;
    }
  } catch (const sweep::UsageError& e) {
    const std::string message = e.what();
    if (message.compare(0, name.size(), name) != 0) __builtin_trap();
    if (message.find_first_of("\r\n") != std::string::npos) __builtin_trap();
  }
  return 0;
}
