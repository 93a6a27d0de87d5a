#include "console/format.h"

#include <cstring>
#include <memory>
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
      const int columns = static_cast<int>(text.size());
      items_.push_back({Item::Kind::Text, columns, 0, std::move(text)});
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
  for (const Item& it : items_)
    has_data_ = has_data_ || it.kind == Item::Kind::F || it.kind == Item::Kind::E || it.kind == Item::Kind::I;
}

}  // namespace con

namespace con {

namespace {

// The record being built: its bytes, with the room in front for the
// receiver, and behind its end the room the edits and the receiver may use.
class RecordBuffer {
 public:
  static constexpr std::size_t kBack = static_cast<std::size_t>(edit::kEditRoom) > kRecordBack
                                           ? static_cast<std::size_t>(edit::kEditRoom)
                                           : kRecordBack;
  char* data() { return base_ + kRecordFront; }
  // The longest record that fits now.
  std::size_t room() const { return cap_ - kRecordFront - kBack; }
  // Room for a record of n bytes (and the room around it).
  char* reserve(std::size_t n) {
    if (kRecordFront + n + kBack > cap_) grow(kRecordFront + n + kBack);
    return data();
  }

 private:
  void grow(std::size_t need) {
    std::size_t cap = cap_ * 2;
    while (cap < need) cap *= 2;
    std::unique_ptr<char[]> bigger(new char[cap]);
    std::memcpy(bigger.get(), base_, cap_);
    heap_ = std::move(bigger);
    base_ = heap_.get();
    cap_ = cap;
  }
  // Records of the tables fit here; the maximum length set by /R may be far
  // larger.
  char initial_[2048];
  std::unique_ptr<char[]> heap_;
  char* base_ = initial_;
  std::size_t cap_ = sizeof initial_;
};

// Blanks from `from` up to `to` (the columns skipped before an item).
void blank(char* rec, std::size_t from, std::size_t to) {
  if (to <= from) return;
  if (to - from <= static_cast<std::size_t>(edit::kEditRoom)) {
    std::memset(rec + from, ' ', static_cast<std::size_t>(edit::kEditRoom));  // into the room
  } else {
    std::memset(rec + from, ' ', to - from);
  }
}

}  // namespace

void build_records_in_place(const Format& fmt, std::span<const Value> values, EmitRecordInPlace emit, void* ctx) {
  static RecordBuffer buffer;
  char* rec = buffer.data();
  std::size_t room = buffer.room();
  std::size_t len = 0;  // the record's bytes so far
  std::size_t col = 0;  // where the next item goes (skips move it past len)
  const auto& items = fmt.items();
  std::size_t vi = 0;
  for (;;) {
    bool stopped = false;
    for (const Item& it : items) {
      if (it.kind == Item::Kind::Skip) {
        col += static_cast<std::size_t>(it.w);
        continue;
      }
      if (it.kind == Item::Kind::Slash) {
        emit(ctx, rec, len);
        len = col = 0;
        continue;
      }
      // The buffer grows with what is written (a format's skips and widths
      // may add up to far more than its records ever hold).
      const auto need = static_cast<std::size_t>(it.w);
      if (col + need > room) {
        rec = buffer.reserve(col + need);
        room = buffer.room();
      }
      blank(rec, len, col);
      if (it.kind == Item::Kind::Text) {
        std::memcpy(rec + col, it.text.data(), it.text.size());
        len = col = col + it.text.size();
        continue;
      }
      if (vi == values.size()) {
        stopped = true;
        break;
      }
      const Value& v = values[vi++];
      char* const field = rec + col;
      if (it.kind == Item::Kind::F) {
        edit::edit_F(field, v.is_int ? static_cast<float>(v.integer) : v.real, it.w, it.d);
      } else if (it.kind == Item::Kind::E) {
        edit::edit_E(field, v.is_int ? static_cast<float>(v.integer) : v.real, it.w, it.d);
      } else {
        edit::edit_I(field, v.is_int ? v.integer : edit::to_int32(v.real), it.w);
      }
      len = col = col + static_cast<std::size_t>(it.w);
    }
    if (stopped || vi == values.size() || !fmt.has_data()) break;
    // More values than items: a new record, the format starts again.
    emit(ctx, rec, len);
    len = col = 0;
  }
  emit(ctx, rec, len);
}

void build_records(const Format& fmt, std::span<const Value> values, EmitRecord emit, void* ctx) {
  struct Relay {
    EmitRecord emit;
    void* ctx;
  } relay{emit, ctx};
  build_records_in_place(
      fmt, values,
      [](void* c, char* rec, std::size_t size) {
        const auto* r = static_cast<Relay*>(c);
        r->emit(r->ctx, std::string_view(rec, size));
      },
      &relay);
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
