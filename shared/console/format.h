// Format strings, compiled once: static const con::Format kRow("(2F10.3)");
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/frame.h"

namespace con {

struct Item {
  enum class Kind : std::uint8_t { Skip, Text, F, E, I, Slash } kind;
  int w = 0;  // width, or the skip count
  int d = 0;  // decimals
  std::string text;
};

class Format {
 public:
  // Throws std::invalid_argument for a malformed format (a programming error).
  explicit Format(std::string_view source);
  const std::vector<Item>& items() const { return items_; }
  const std::string& source() const { return source_; }

 private:
  std::string source_;
  std::vector<Item> items_;
};

// A format together with the statement that uses it (for error reports).
struct At {
  const Format& fmt;
  Site site;
  At(const Format& f, Site s = Site::current()) : fmt(f), site(s) {}  // NOLINT: implicit by design
};

}  // namespace con
