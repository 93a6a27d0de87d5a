#include "console/format.h"

#include <stdexcept>

#include "console/edit.h"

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

namespace con {

void build_records(const Format& fmt, std::span<const Value> values, EmitRecord emit, void* ctx) {
  static std::string rec;
  rec.clear();
  const auto& items = fmt.items();
  std::size_t vi = 0;
  std::size_t col = 0;
  auto place = [&](std::string_view s) {
    if (col > rec.size()) rec.append(col - rec.size(), ' ');
    rec.append(s);
    col = rec.size();
  };
  bool has_data = false;
  for (const Item& it : items)
    has_data = has_data || it.kind == Item::Kind::F || it.kind == Item::Kind::E || it.kind == Item::Kind::I;
  for (;;) {
    bool stopped = false;
    for (const Item& it : items) {
      switch (it.kind) {
        case Item::Kind::Skip: col += static_cast<std::size_t>(it.w); break;
        case Item::Kind::Text: place(it.text); break;
        case Item::Kind::Slash:
          emit(ctx, rec);
          rec.clear();
          col = 0;
          break;
        case Item::Kind::F:
        case Item::Kind::E:
        case Item::Kind::I: {
          if (vi == values.size()) {
            stopped = true;
            break;
          }
          const Value& v = values[vi++];
          // The field is edited straight onto the record, as place() would
          // put it.
          if (col > rec.size()) rec.append(col - rec.size(), ' ');
          if (it.kind == Item::Kind::I) {
            const std::int32_t n = v.is_int ? v.integer : edit::to_int32(v.real);
            edit::put_I(rec, n, it.w);
          } else {
            const float r = v.is_int ? static_cast<float>(v.integer) : v.real;
            if (it.kind == Item::Kind::F) {
              edit::put_F(rec, r, it.w, it.d);
            } else {
              edit::put_E(rec, r, it.w, it.d);
            }
          }
          col = rec.size();
          break;
        }
      }
      if (stopped) break;
    }
    if (stopped || vi == values.size() || !has_data) break;
    // More values than items: a new record, the format starts again.
    emit(ctx, rec);
    rec.clear();
    col = 0;
  }
  emit(ctx, rec);
}

int decode_record(const Format& fmt, std::string_view rec, std::span<const Slot> slots) {
  std::size_t si = 0;
  std::size_t col = 0;
  std::string f;
  for (const Item& it : fmt.items()) {
    if (si == slots.size()) break;
    switch (it.kind) {
      case Item::Kind::Skip: col += static_cast<std::size_t>(it.w); break;
      case Item::Kind::Text: col += it.text.size(); break;
      case Item::Kind::Slash: break;  // one record per read
      case Item::Kind::F:
      case Item::Kind::E:
      case Item::Kind::I: {
        const Slot& s = slots[si++];
        f.assign(static_cast<std::size_t>(it.w), ' ');
        for (std::size_t k = 0; k < f.size() && col + k < rec.size(); ++k) f[k] = rec[col + k];
        col += static_cast<std::size_t>(it.w);
        int code = 0;
        if (s.integer != nullptr) {
          std::int32_t v = 0;
          code = it.kind == Item::Kind::I ? edit::get_int_field(f, v) : edit::kBadInteger;
          if (code == 0) *s.integer = v;
        } else if (s.real != nullptr) {
          float v = 0;
          code = edit::get_real_field(f, it.kind == Item::Kind::I ? 0 : it.d, v);
          if (code == 0) *s.real = v;
        }
        if (code != 0) return code;
        break;
      }
    }
  }
  return 0;
}

}  // namespace con
