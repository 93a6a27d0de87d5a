// The console layer: the only place where the programs read, write, report
// failures and end.  Programs include this header and nothing of <iostream>
// or <cstdio>.
#pragma once

#include <complex>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "console/checked.h"
#include "console/format.h"
#include "console/frame.h"

namespace con {

// ---- lifecycle -------------------------------------------------------------

// Takes the console into use for the main routine `program`: parses the
// command line ("/R n" sets the maximum record length; anything else is error
// 3070), installs the interrupt handler, opens the routine chain.
void start(std::string_view program, int argc, char** argv);

// "Execution terminated : <code>", final line break, exit status = code.
[[noreturn]] void stop(int code = 0);

// "Execution suspended : "; Enter or end of input resumes, any other line is
// run by the command interpreter (COMSPEC /C line, else /bin/sh -c line).
void pause(Site at = Site::current());

// ---- the screen and the keyboard ---------------------------------------------

// A list-directed line: a blank control character and `text`, cursor left
// behind the text.
void prompt(std::string_view text, Site at = Site::current());

// One list-directed read.  A null answer leaves `v` unchanged.
void read(float& v, Site at = Site::current());
void read(std::int32_t& v, Site at = Site::current());

// ---- units: the screen and named files ----------------------------------------

class Unit;
Unit& screen();

// A named sequential text file.  Created (or emptied) at its first write,
// opened at its first read.  Records end in CR LF.
class File {
 public:
  explicit File(std::string name);
  ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  void close(Site at = Site::current());
  Unit& unit() { return *unit_; }
  const std::string& name() const { return name_; }

 private:
  std::string name_;
  Unit* unit_;
};

void write_values(Unit& u, const At& fmt, std::span<const Value> values);
void read_values(Unit& u, const At& fmt, std::span<const Slot> slots);

namespace detail {
inline void flatten(Value*& out, float v) { *out++ = Value(v); }
inline void flatten(Value*& out, double v) = delete;  // store in a float first
inline void flatten(Value*& out, std::int32_t v) { *out++ = Value(v); }
inline void flatten(Value*& out, std::complex<float> z) {
  *out++ = Value(z.real());
  *out++ = Value(z.imag());
}
template <class T> constexpr int width() { return std::is_same_v<T, std::complex<float>> ? 2 : 1; }
inline Slot slot(float& v) { return Slot{&v, nullptr}; }
inline Slot slot(std::int32_t& v) { return Slot{nullptr, &v}; }
}  // namespace detail

// Formatted write of one or more records: write(screen(), kFmt, a, b, z).
template <class... Args>
void write(Unit& u, const At& fmt, const Args&... args) {
  constexpr int n = (0 + ... + detail::width<Args>());
  Value buf[n > 0 ? n : 1];
  [[maybe_unused]] Value* out = buf;
  (detail::flatten(out, args), ...);
  write_values(u, fmt, std::span<const Value>(buf, static_cast<std::size_t>(n)));
}
template <class... Args>
void write(File& f, const At& fmt, const Args&... args) {
  write(f.unit(), fmt, args...);
}

// Formatted read of one record: read(file, kFmt, a, b).
template <class... Args>
void read(File& f, const At& fmt, Args&... args) {
  Slot slots[sizeof...(Args) > 0 ? sizeof...(Args) : 1] = {detail::slot(args)...};
  read_values(f.unit(), fmt, std::span<const Slot>(slots, sizeof...(Args)));
}

// ---- failures --------------------------------------------------------------------

// Error report at a read or write statement ("Error at line ..."), exit 255.
[[noreturn]] void fail_at(Site at, int code, std::string_view explanation = {});
// Second form, no statement ("Error in ..."), exit 255.
[[noreturn]] void fail(int code, std::string_view explanation = {});

}  // namespace con
