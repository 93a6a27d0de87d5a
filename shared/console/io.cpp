#include "console/io.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace con::io {
namespace {

constexpr std::size_t kBufSize = 1 << 16;
constexpr int kMaxSinks = 8;
// Writes up to this size reach a regular file whole unless the device is
// full (and then the record fails anyway).
constexpr std::size_t kWholeWrite = 1 << 16;

char g_buffers[kMaxSinks][kBufSize];
Sink g_sinks[kMaxSinks];

bool write_all(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    const ssize_t k = ::write(fd, p, n);
    if (k < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += k;
    n -= static_cast<std::size_t>(k);
  }
  return true;
}

void on_interrupt(int) {
  // Async-signal-safe: only write() and _exit().  Whole records only.
  for (auto& s : g_sinks) {
    if (s.active && s.committed > 0) write_all(s.fd, s.buf, static_cast<std::size_t>(s.committed));
  }
  static const char msg[] = "\r\nExecution terminated because of CTRL-BREAK\r\n";
  write_all(2, msg, sizeof msg - 1);
  write_all(1, "\r\n", 2);
  _exit(254);
}

}  // namespace

NoInterrupt::NoInterrupt() {
  sigset_t block;
  sigemptyset(&block);
  sigaddset(&block, SIGINT);
  sigprocmask(SIG_BLOCK, &block, &old_);
}
NoInterrupt::~NoInterrupt() { sigprocmask(SIG_SETMASK, &old_, nullptr); }

Sink* open_sink(int fd) {
  NoInterrupt guard;
  for (int i = 0; i < kMaxSinks; ++i) {
    Sink& s = g_sinks[i];
    if (!s.active) {
      s.fd = fd;
      s.buf = g_buffers[i];
      s.cap = kBufSize;
      s.committed = 0;
      struct stat st {};
      s.regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
      s.active = true;
      return &s;
    }
  }
  return nullptr;
}

void release_sink(Sink* s) {
  if (s == nullptr) return;
  NoInterrupt guard;
  s->active = false;
  s->committed = 0;
}

bool flush(Sink* s) {
  if (s == nullptr || s->committed == 0) return true;
  NoInterrupt guard;
  const bool ok = write_all(s->fd, s->buf, static_cast<std::size_t>(s->committed));
  s->committed = 0;
  return ok;
}

bool append(Sink* s, std::string_view bytes) {
  auto used = static_cast<std::size_t>(s->committed);
  if (used + bytes.size() > s->cap) {
    if (!flush(s)) return false;
    used = 0;
    if (bytes.size() > s->cap) {
      NoInterrupt guard;
      return write_all(s->fd, bytes.data(), bytes.size());
    }
  }
  std::memcpy(s->buf + used, bytes.data(), bytes.size());
  // The bytes are in place before the handler can count them: no compiler
  // may move the copy past the store.
  std::atomic_signal_fence(std::memory_order_release);
  s->committed = static_cast<std::sig_atomic_t>(used + bytes.size());
  return true;
}

bool write_through(Sink* s, std::string_view bytes) {
  if (!s->regular || s->committed != 0 || bytes.size() > kWholeWrite) return append(s, bytes) && flush(s);
  return write_all(s->fd, bytes.data(), bytes.size());
}

Sink* screen() {
  static Sink* s = open_sink(1);
  return s;
}

void message(std::string_view text) {
  flush(screen());
  write_all(2, text.data(), text.size());
}

void finish(int status) {
  {
    NoInterrupt guard;
    for (auto& s : g_sinks) {
      if (s.active) flush(&s);
    }
    write_all(1, "\r\n", 2);
  }
  std::_Exit(status);
}

void install_interrupt() {
  struct sigaction sa {};
  sa.sa_handler = on_interrupt;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;
  sigaction(SIGINT, &sa, nullptr);
  // A closed pipe is a write error that we report, not a silent death.
  signal(SIGPIPE, SIG_IGN);
}

}  // namespace con::io
