// Output sinks of the console layer (internal).
//
// Output is buffered per destination, but only whole records ever become
// visible to the interrupt handler: it writes out the committed part of every
// buffer, so an interrupted run leaves whole records only.
#pragma once

#include <csignal>
#include <cstddef>
#include <string_view>

#include "console/frame.h"

namespace con::io {

struct Sink {
  int fd = -1;
  char* buf = nullptr;
  std::size_t cap = 0;
  volatile std::sig_atomic_t committed = 0;  // bytes of whole records in buf
  bool active = false;
  bool regular = false;  // a regular file
};

// Registers a sink for the interrupt handler and the final flush.
Sink* open_sink(int fd);
void release_sink(Sink* s);

// Appends one whole record (or a prompt) to the sink; flushes when full.
// Returns false when the device refused the bytes.
bool append(Sink* s, std::string_view bytes);
bool flush(Sink* s);
// Writes one whole record at once, as append and flush would.  To a regular
// file with nothing buffered the record goes straight from `bytes`: the
// handler has nothing of it to write again, and a small write to such a file
// is not torn by an interrupt (handled when the call returns), so the
// interrupt need not be blocked around it.
bool write_through(Sink* s, std::string_view bytes);

Sink* screen();
// Writes to the message stream (standard error), after flushing the screen.
void message(std::string_view text);

// Ends the process: flushes every sink, writes the final line break to the
// screen (the line-open flag is set whenever the screen has been used),
// exits with `status`.
[[noreturn]] void finish(int status);

// Installs the interrupt handler.
void install_interrupt();

// SIGINT blocked for the lifetime of the guard (flushes must not be torn).
class NoInterrupt {
 public:
  NoInterrupt();
  ~NoInterrupt();
 private:
  sigset_t old_;
};

}  // namespace con::io
