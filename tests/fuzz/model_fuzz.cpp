// Wire model files: any bytes give either a model that keeps the reader's
// promises or one usage error of one line that names the file.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "model_file.h"
#include "values.h"

namespace {

// Whether `s` is a segment of exactly one wire of `m`.
bool exists(const moment::WireModel& m, const moment::Segment& s) {
  int found = 0;
  for (const moment::Wire& w : m.wires)
    if (w.tag == s.tag && s.segment >= 1 && s.segment <= w.segments) ++found;
  return found == 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::size_t lines = 1;
  for (char c : text) lines += c == '\n' || c == '\r';
  try {
    const moment::WireModel m = moment::parse_wire_model(text, "m.nec");
    if (m.wires.empty() || m.wires.size() > 2000) __builtin_trap();
    long segments = 0;
    for (const moment::Wire& w : m.wires) {
      const float all[] = {w.a.x, w.a.y, w.a.z, w.b.x, w.b.y, w.b.z};
      for (float v : all)
        if (!std::isfinite(v)) __builtin_trap();
      const double length = std::hypot(w.b.x - w.a.x, w.b.y - w.a.y, w.b.z - w.a.z);
      if (w.segments < 1 || !(w.radius > 0) || !(length > 0) || w.radius > length / w.segments) __builtin_trap();
      if (w.line < 1 || static_cast<std::size_t>(w.line) > lines) __builtin_trap();
      segments += w.segments;
    }
    if (segments > 5000 || !exists(m, m.feed)) __builtin_trap();
    for (const moment::TransmissionLine& l : m.lines)
      if (!exists(m, l.from) || !exists(m, l.to) || l.z0 == 0 || l.length < 0) __builtin_trap();
  } catch (const sweep::UsageError& e) {
    const std::string message = e.what();
    if (message.compare(0, 5, "m.nec") != 0) __builtin_trap();
    if (message.find_first_of("\r\n") != std::string::npos) __builtin_trap();
  }
  return 0;
}
