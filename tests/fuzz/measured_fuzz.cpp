// Measured-NSA files: any bytes give either points that keep the file's
// promises or one usage error of one line that names the line.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>

#include "csv.h"
#include "values.h"

// Parses the input once, then holds either the points or the line number read back from a
// UsageError's message to a line count taken beforehand; any other exception escapes and fails the
// run.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::size_t lines = 1;
  // CR and LF each count, so "a\r\nb" gives 3: an upper bound, not the exact line count.
  for (char c : text) lines += c == '\n' || c == '\r';
  try {
    const sweep::Measured m = sweep::parse_measured(text, "m.csv");
    if (m.points.empty() || m.points.size() > 1'000'000) __builtin_trap();
    std::unordered_set<float> seen;
    std::size_t last_line = 1;
    for (const sweep::Measured::Point& p : m.points) {
      const auto f = static_cast<float>(p.MHz);
      // Compared as floats, so two doubles that round to the same float trap as duplicates; the
      // negated test also catches NaN.
      if (!(f > 0) || !std::isfinite(f) || !seen.insert(f).second) __builtin_trap();
      if (p.value && !std::isfinite(*p.value)) __builtin_trap();
      if (p.line <= last_line || p.line > lines) __builtin_trap();
      last_line = p.line;
    }
  } catch (const sweep::UsageError& e) {
    const std::string message = e.what();
    const std::string_view prefix = "m.csv:";
    if (message.compare(0, prefix.size(), prefix) != 0) __builtin_trap();
    const std::size_t colon = message.find(": ", prefix.size());
    if (colon == std::string::npos || colon == prefix.size()) __builtin_trap();
    const std::size_t line = std::stoul(message.substr(prefix.size(), colon - prefix.size()));
    if (line < 1 || line > lines) __builtin_trap();
    if (message.find_first_of("\r\n") != std::string::npos) __builtin_trap();
  }
  return 0;
}
