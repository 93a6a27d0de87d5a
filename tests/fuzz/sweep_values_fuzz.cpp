// Values of the sweep's command line (numbers, frequency lists, height
// scans): any text gives a value within its limits or one usage error of one
// line that names the option.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "values.h"

namespace {

void check_message(const sweep::UsageError& e, std::string_view option) {
  const std::string_view message = e.what();
  if (message.substr(0, option.size()) != option || message.substr(option.size(), 2) != ": ") __builtin_trap();
  if (message.find_first_of("\r\n") != std::string_view::npos) __builtin_trap();
}

// A frequency as a row prints it: positive, fixed notation, at most six
// significant digits, no trailing zeros after a point.
void check_frequency(const sweep::Frequency& f) {
  if (!(f.MHz > 0) || !std::isfinite(f.MHz)) __builtin_trap();
  if (f.MHz != std::strtof(f.text.c_str(), nullptr)) __builtin_trap();
  std::string digits;
  int points = 0;
  for (char c : f.text) {
    if (c == '.') {
      ++points;
    } else if (c >= '0' && c <= '9') {
      if (!digits.empty() || c != '0') digits += c;
    } else {
      __builtin_trap();
    }
  }
  if (points > 1 || f.text.back() == '.' || (points == 1 && f.text.back() == '0')) __builtin_trap();
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
  if (digits.size() > 6) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  if (const std::optional<double> v = sweep::decimal_value(text)) {
    if (!std::isfinite(*v)) __builtin_trap();
    if (*v > 0 && std::isfinite(static_cast<float>(*v)) && static_cast<float>(*v) > 0)
      check_frequency(sweep::make_frequency(*v));
    sweep::metres_text(*v);
  }
  try {
    sweep::parse_positive(text, "--radius", "metres");
  } catch (const sweep::UsageError& e) {
    check_message(e, "--radius");
  }

  try {
    const sweep::FrequencyList list = sweep::FrequencyList::parse(text);
    if (list.size() < 1 || list.size() > sweep::kMaxFrequencies) __builtin_trap();
    const sweep::Frequency first = list.at(0), last = list.at(list.size() - 1);
    check_frequency(first);
    check_frequency(last);
    check_frequency(list.at(list.size() / 2));
  } catch (const sweep::UsageError& e) {
    check_message(e, "--frequencies");
  }

  try {
    const sweep::HeightScan scan = sweep::parse_heights(text, "--receive-heights");
    if (scan.count < 1 || scan.count > sweep::kMaxHeights) __builtin_trap();
    if (!(scan.from > 0) || !(scan.from <= scan.to) || !(scan.step > 0) || !std::isfinite(scan.to))
      __builtin_trap();
  } catch (const sweep::UsageError& e) {
    check_message(e, "--receive-heights");
  }
  return 0;
}
