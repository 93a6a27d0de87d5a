// The bytes of a file the sweep reads, from a string or, chunk by chunk,
// from an open file, so that a large file is never held whole.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "values.h"

namespace sweep {

class ByteSource {
 public:
  explicit ByteSource(std::string_view text) : buf_(text) {}
  // `name` for the message of a failed read.
  ByteSource(std::FILE* file, std::string name) : file_(file), name_(std::move(name)) {}

  // The next byte (0-255) or EOF; throws UsageError "<name>: cannot read:
  // <reason>".
  int peek() {
    if (pos_ == buf_.size() && !refill()) return EOF;
    return static_cast<unsigned char>(buf_[pos_]);
  }
  // The bytes read ahead and not yet taken (after a peek(), the start of
  // what follows).
  std::string_view buffered() const { return buf_.substr(pos_); }
  int get() {
    const int c = peek();
    if (c != EOF) ++pos_;
    return c;
  }

 private:
  bool refill() {
    if (!file_) return false;
    chunk_.resize(1 << 16);
    const std::size_t n = std::fread(chunk_.data(), 1, chunk_.size(), file_);
    if (n == 0 && std::ferror(file_)) throw UsageError(name_ + ": cannot read: " + std::strerror(errno));
    buf_ = std::string_view(chunk_.data(), n);
    pos_ = 0;
    return n > 0;
  }

  std::string_view buf_;
  std::size_t pos_ = 0;
  std::FILE* file_ = nullptr;
  std::string name_;
  std::string chunk_;
};

}  // namespace sweep
