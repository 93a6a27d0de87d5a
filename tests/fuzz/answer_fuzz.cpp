// Typed answers: every line either yields a value, a null answer, or one of
// the two error codes -- never anything else.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/edit.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view all(reinterpret_cast<const char*>(data), size);
  while (!all.empty()) {
    const std::size_t nl = all.find('\n');
    const std::string_view line = all.substr(0, nl);
    all = nl == std::string_view::npos ? std::string_view{} : all.substr(nl + 1);
    std::string_view answer;
    bool null = false;
    if (!con::edit::scan_answer(line, answer, null) || null) continue;
    if (answer.size() > line.size()) __builtin_trap();
    float v = 0;
    std::int32_t n = 0;
    const int rc = con::edit::get_real_answer(answer, v);
    const int ic = con::edit::get_int_answer(answer, n);
    if ((rc != 0 && rc != con::edit::kBadReal) || (ic != 0 && ic != con::edit::kBadInteger)) __builtin_trap();
  }
  return 0;
}
