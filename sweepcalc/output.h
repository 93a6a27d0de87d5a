// Output files that appear whole or not at all.
//
// A regular target (or a new one) is written to a temporary file beside it
// and renamed over it by commit(); a symbolic link is followed, so the file
// it points to is the one replaced.  A target that resolves to something
// other than a regular file (a device, a pipe, a terminal, also through a
// link such as /dev/stdout) is written in place and never replaced.  "-" is
// standard output, written with write(2) (nothing else should write to it
// meanwhile).  Ctrl-C (SIGINT), SIGTERM and SIGHUP remove every temporary
// file not yet committed, clear the progress line, say "sweepcalc:
// interrupted" (terminated, hung up) and end the process with status 128 +
// the signal: 130, 143, 129.
//
// The temporary file is ".<name>.XXXXXX" in the target's folder.  A new
// file gets mode 0666 less the umask; a replaced one keeps its permission
// bits, and one the user may not write is refused.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sweep {

// An output that could not be written (exit status 3).  what() is the whole
// message after "sweepcalc: ", e.g. "out/nsa.csv: cannot write: No space left
// on device", "out/nsa.csv: cannot create: No such file or directory",
// "standard output: cannot write: Broken pipe".
class OutputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Installs the interrupt handler (once per process; a signal ignored at
// start stays ignored) and ignores SIGPIPE, so that a closed pipe is a write
// error.  The first Output does it too.
void install_output_signals();

// The width of the progress line now on standard error (0: none), which an
// interrupt clears before its message.
void note_progress_width(std::size_t width);

// Whether two paths ("-": standard output) are the same existing file,
// through any path or link.
bool same_file(const std::string& a, const std::string& b);

// Refuses, before anything is written, an output that is one of the inputs
// or an earlier output, through any path or link: throws UsageError "<output
// name>: the same file as <input name> (<path>)".  Each entry is (the name a
// message gives it, its path; "-" for standard output).
using NamedFiles = std::vector<std::pair<std::string, std::string>>;
void check_outputs(const NamedFiles& outputs, const NamedFiles& inputs);

class Output {
 public:
  // Opens the target (creates the temporary file): a missing or unwritable
  // folder fails here.  Opening a named pipe waits for its reader.  Throws
  // OutputError.
  explicit Output(std::string path);
  ~Output();  // not committed: the temporary file is removed
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  // Buffered (64 KiB; a terminal is written at each call); throws
  // OutputError as soon as a write fails (EPIPE, ENOSPC, ...), and again at
  // every later call.
  void write(std::string_view bytes);
  // Flushes, closes and renames into place; standard output stays open.
  // Throws OutputError (the temporary file is then removed by the
  // destructor).  A second commit does nothing.
  void commit();

  const std::string& path() const { return path_; }
  bool is_stdout() const;

 private:
  std::string path_;
  struct State;
  State* s_;
};

}  // namespace sweep
