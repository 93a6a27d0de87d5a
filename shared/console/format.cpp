#include "console/format.h"

#include <stdexcept>

namespace con {
namespace {

[[noreturn]] void bad(std::string_view src, const char* why) {
  throw std::invalid_argument("format " + std::string(src) + ": " + why);
}

}  // namespace

Format::Format(std::string_view source) : source_(source) {
  std::size_t i = 0;
  auto skip_blanks = [&] {
    while (i < source.size() && source[i] == ' ') ++i;
  };
  auto number = [&]() -> int {
    int v = 0;
    bool any = false;
    while (i < source.size() && source[i] >= '0' && source[i] <= '9') {
      v = v * 10 + (source[i++] - '0');
      any = true;
      if (v > 100000) bad(source, "number too large");
    }
    return any ? v : -1;
  };
  skip_blanks();
  if (i >= source.size() || source[i] != '(') bad(source, "missing (");
  ++i;
  bool closed = false;
  while (i < source.size()) {
    skip_blanks();
    if (i >= source.size()) break;
    const char c = source[i];
    if (c == ')') {
      closed = true;
      ++i;
      break;
    }
    if (c == ',') {
      ++i;
      continue;
    }
    if (c == '/') {
      items_.push_back({Item::Kind::Slash, 0, 0, {}});
      ++i;
      continue;
    }
    if (c == '\'') {
      std::string text;
      ++i;
      for (;;) {
        if (i >= source.size()) bad(source, "unterminated text");
        if (source[i] == '\'') {
          if (i + 1 < source.size() && source[i + 1] == '\'') {
            text += '\'';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        text += source[i++];
      }
      items_.push_back({Item::Kind::Text, 0, 0, std::move(text)});
      continue;
    }
    const int count = number();
    if (i >= source.size()) bad(source, "unexpected end");
    const char e = static_cast<char>(source[i] & ~0x20);  // upper case
    ++i;
    if (e == 'X') {
      items_.push_back({Item::Kind::Skip, count < 0 ? 1 : count, 0, {}});
      continue;
    }
    const int repeat = count < 0 ? 1 : count;
    if (repeat == 0) bad(source, "zero repeat");
    Item item{Item::Kind::I, 0, 0, {}};
    if (e == 'F' || e == 'E') {
      item.kind = e == 'F' ? Item::Kind::F : Item::Kind::E;
      item.w = number();
      if (i >= source.size() || source[i] != '.') bad(source, "expected w.d");
      ++i;
      item.d = number();
      if (item.w <= 0 || item.d < 0) bad(source, "bad w.d");
    } else if (e == 'I') {
      item.w = number();
      if (item.w <= 0) bad(source, "bad width");
    } else {
      bad(source, "unknown edit descriptor");
    }
    for (int r = 0; r < repeat; ++r) items_.push_back(item);
  }
  if (!closed) bad(source, "missing )");
  skip_blanks();
  if (i != source.size()) bad(source, "text after )");
}

}  // namespace con
