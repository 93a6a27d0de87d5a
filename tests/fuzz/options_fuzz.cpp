// The sweep's command line: any words give a plan or one usage error of one
// line, never a crash or another exception.  Words are separated by NUL or
// newline bytes in the input.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cli.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> words{"sweepcalc"};
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '\0' || text[i] == '\n') {
      words.emplace_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  if (words.size() > 64) return 0;
  std::vector<const char*> argv;
  for (const std::string& w : words) argv.push_back(w.c_str());
  try {
    const sweep::Invocation inv = sweep::parse_command_line(static_cast<int>(argv.size()), argv.data());
    if (inv.text) return 0;
    const sweep::Common& c = inv.kind == sweep::Invocation::Kind::Nsa ? inv.nsa.common : inv.af.common;
    if (c.frequencies.size() == 0 || c.frequencies.size() > sweep::kMaxFrequencies) __builtin_trap();
    if (!(c.radius > 0) || !(c.impedance > 0) || inv.jobs == 0) __builtin_trap();
    if (c.half_length && !(c.radius < *c.half_length)) __builtin_trap();
    if (inv.kind == sweep::Invocation::Kind::Nsa) {
      const sweep::NsaSetup& s = inv.nsa;
      if (!(s.distance > 0) || !(s.source_height > 0) || s.heights.count < 1 || s.heights.count > sweep::kMaxHeights)
        __builtin_trap();
    }
  } catch (const sweep::UsageError& e) {
    const std::string_view message = e.what();
    if (message.empty() || message.find_first_of("\r\n") != std::string_view::npos) __builtin_trap();
  }
  return 0;
}
