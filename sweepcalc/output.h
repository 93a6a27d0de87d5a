// Output files that appear whole or not at all.
//
// A regular target (or a new one) is written to a temporary file beside it
// and renamed over it by commit(); a symbolic link is followed, so the file
// it points to is the one replaced.  A target that exists and is not a
// regular file (a device, a named pipe) is written in place and never
// replaced.  "-" is standard output.  Ctrl-C (SIGINT, also SIGTERM and
// SIGHUP) removes every temporary file not yet committed and ends the
// process with status 130.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace sweep {

// An output that could not be written (exit status 3).  what() is the whole
// message after "sweepcalc: ", e.g. "out/nsa.csv: cannot write: No space left on device".
class OutputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Installs the interrupt handler (once per process) and ignores SIGPIPE, so
// that a closed pipe is a write error.
void install_output_signals();

class Output {
 public:
  // Opens the target (creates the temporary file).  Throws OutputError.
  explicit Output(std::string path);
  ~Output();  // not committed: the temporary file is removed
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  // Buffered; throws OutputError as soon as a write fails (EPIPE, ENOSPC, ...).
  void write(std::string_view bytes);
  // Flushes, closes and renames into place.  Throws OutputError.
  void commit();

  const std::string& path() const { return path_; }
  bool is_stdout() const;

 private:
  std::string path_;
  // implementation-defined members
  struct State;
  State* s_;
};

}  // namespace sweep
