#include "output.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "engine.h"
#include "values.h"

namespace sweep {

namespace {

// Temporary files not yet committed, for the interrupt handler, which may
// neither allocate nor lock: a fixed table of paths, each slot marked in use
// only once its path is complete.
constexpr int kSlots = 16;
enum : int { kFree = 0, kFilling = 1, kPending = 2 };
struct Slot {
  std::atomic<int> state{kFree};
  char path[PATH_MAX];
};
static_assert(std::atomic<int>::is_always_lock_free);
Slot g_slots[kSlots];

// The progress line's width on standard error, for the handler to clear it.
std::atomic<std::size_t> g_progress_width{0};
static_assert(std::atomic<std::size_t>::is_always_lock_free);

void write_all(int fd, const char* text, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, text, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    text += w;
    n -= static_cast<std::size_t>(w);
  }
}

std::atomic<bool> g_ending{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// Async-signal-safe: no allocation, no locks, only write, unlink, kill,
// waitpid, rmdir, pause and _exit.  A second signal (a process group's kill besides the process's,
// delivered to another thread meanwhile) waits for the first to end the
// process rather than writing over it.
extern "C" void remove_temporaries_and_exit(int sig) {
  if (g_ending.exchange(true)) {
    for (;;) pause();
  }
  const int saved = errno;
  for (Slot& slot : g_slots)
    if (slot.state.load() == kPending) unlink(slot.path);
  moment::end_runs_now();
  std::size_t width = g_progress_width.exchange(0);
  if (width > 0) {
    char blanks[64];
    std::memset(blanks, ' ', sizeof blanks);
    write_all(STDERR_FILENO, "\r", 1);
    for (; width > 0; width -= width < sizeof blanks ? width : sizeof blanks)
      write_all(STDERR_FILENO, blanks, width < sizeof blanks ? width : sizeof blanks);
    write_all(STDERR_FILENO, "\r", 1);
  }
  const char* what = sig == SIGINT ? "sweepcalc: interrupted\n" : sig == SIGTERM ? "sweepcalc: terminated\n" : "sweepcalc: hung up\n";
  write_all(STDERR_FILENO, what, std::strlen(what));
  errno = saved;
  _exit(128 + sig);
}

// A slot holding `path`, or -1 when every slot is taken or the path does not fit.
int register_temporary(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  for (int i = 0; i < kSlots; ++i) {
    int expected = kFree;
    if (!g_slots[i].state.compare_exchange_strong(expected, kFilling)) continue;
    std::memcpy(g_slots[i].path, path.c_str(), path.size() + 1);
    g_slots[i].state.store(kPending);
    return i;
  }
  return -1;
}

void unregister_temporary(int slot) {
  if (slot >= 0) g_slots[slot].state.store(kFree);
}

// The signals that end the program with the interrupt's status.
constexpr int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP};

// Blocks the interrupts in this thread while a temporary file is created and
// registered, so that none is left behind between the two.
class InterruptsHeld {
 public:
  InterruptsHeld() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kInterrupts) sigaddset(&set, sig);
    pthread_sigmask(SIG_BLOCK, &set, &old_);
  }
  ~InterruptsHeld() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  InterruptsHeld(const InterruptsHeld&) = delete;
  InterruptsHeld& operator=(const InterruptsHeld&) = delete;

 private:
  sigset_t old_;
};

mode_t current_umask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

[[noreturn]] void fail(const std::string& name, const char* what, int err) {
  throw OutputError(name + ": " + what + ": " + std::strerror(err));
}

// The file a chain of symbolic links ends at (the last one may dangle).
std::string follow_links(const std::string& path) {
  std::string at = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
    std::string target(PATH_MAX, '\0');
    const ssize_t n = readlink(at.c_str(), target.data(), target.size());
    if (n < 0) fail(path, "cannot create", errno);
    target.resize(static_cast<std::size_t>(n));
    at = !target.empty() && target[0] == '/' ? target : folder_of(at) + "/" + target;
  }
  fail(path, "cannot create", ELOOP);
}

constexpr std::size_t kBuffer = 1 << 16;

}  // namespace

void note_progress_width(std::size_t width) { g_progress_width.store(width); }

// Where a path that need not exist yet would be: its folder's real path and
// its name, links followed; empty when the folder cannot be resolved.
std::string resolved(const std::string& path) {
  std::string at;
  try {
    at = follow_links(path);
  } catch (const OutputError&) {
    return {};
  }
  char folder[PATH_MAX];
  if (!realpath(folder_of(at).c_str(), folder)) return {};
  return std::string(folder) + "/" + name_of(at);
}

bool same_file(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  const bool a_is = a == "-" ? fstat(STDOUT_FILENO, &sa) == 0 : stat(a.c_str(), &sa) == 0;
  const bool b_is = b == "-" ? fstat(STDOUT_FILENO, &sb) == 0 : stat(b.c_str(), &sb) == 0;
  if (a_is && b_is) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  if (a_is || b_is || a == "-" || b == "-") return false;
  const std::string ra = resolved(a);
  return !ra.empty() && ra == resolved(b);
}

void check_outputs(const NamedFiles& outputs, const NamedFiles& inputs) {
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    const auto& [name, path] = outputs[i];
    for (const auto& [input, in] : inputs)
      if (same_file(path, in)) throw UsageError(name + ": the same file as " + input + " (" + escaped(in) + ")");
    for (std::size_t j = 0; j < i; ++j)
      if (outputs[j].second == path || same_file(outputs[j].second, path))
        throw UsageError(name + ": the same file as " + outputs[j].first);
  }
}

void install_output_signals() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction action {};
    action.sa_handler = remove_temporaries_and_exit;
    sigemptyset(&action.sa_mask);
    for (int sig : kInterrupts) sigaddset(&action.sa_mask, sig);
    for (int sig : kInterrupts) {
      // A signal ignored when the program started (nohup, background jobs)
      // stays ignored.
      struct sigaction old {};
      sigaction(sig, nullptr, &old);
      if (old.sa_handler != SIG_IGN) sigaction(sig, &action, nullptr);
    }
    signal(SIGPIPE, SIG_IGN);
  });
}

struct Output::State {
  std::string name;  // in messages
  int fd = -1;
  bool to_stdout = false;
  bool interactive = false;  // a terminal: written as it comes
  std::string target;        // the file replaced on commit (links followed)
  std::string temporary;     // empty when written in place
  int slot = -1;
  std::string buffer;
  std::string failure;  // the message of a failed write, repeated afterwards
  bool committed = false;

  // The temporary file goes at once, not only with the Output: the caller
  // may well exit on the error.
  [[noreturn]] void fail(const char* what, int err) {
    failure = name + ": " + what + ": " + std::strerror(err);
    discard();
    throw OutputError(failure);
  }

  void discard() {
    if (!temporary.empty()) unlink(temporary.c_str());
    temporary.clear();
    unregister_temporary(slot);
    slot = -1;
  }

  void flush() {
    std::size_t done = 0;
    while (done < buffer.size()) {
      const ssize_t n = ::write(fd, buffer.data() + done, buffer.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        buffer.clear();
        fail("cannot write", n < 0 ? errno : EIO);
      }
      done += static_cast<std::size_t>(n);
    }
    buffer.clear();
  }

  ~State() {
    if (fd >= 0 && !to_stdout) close(fd);
    discard();
  }
};

Output::Output(std::string path) : path_(std::move(path)) {
  install_output_signals();
  auto s = std::make_unique<State>();
  s->name = path_ == "-" ? "standard output" : path_;
  if (path_ == "-") {
    s->fd = STDOUT_FILENO;
    s->to_stdout = true;
  } else {
    if (path_.empty()) fail(path_, "cannot create", ENOENT);
    // What the path resolves to, through any links (also the system's own,
    // such as /dev/stdout, whose targets are no paths).
    struct stat st;
    const bool exists = stat(path_.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
      // A pipe, a terminal, a device: written as it is, never replaced.
      s->fd = open(path_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
      if (s->fd < 0) fail(path_, "cannot write", errno);
    } else {
      s->target = follow_links(path_);
      // Renaming over a file the user may not write would bypass its mode.
      if (exists && access(s->target.c_str(), W_OK) != 0) fail(path_, "cannot write", errno);
      std::string temporary = folder_of(s->target) + "/." + name_of(s->target) + ".XXXXXX";
      {
        const InterruptsHeld held;
        s->fd = mkostemp(temporary.data(), O_CLOEXEC);
        if (s->fd < 0) fail(path_, "cannot create", errno);
        s->temporary = temporary;
        s->slot = register_temporary(temporary);
      }
      if (s->slot < 0) fail(path_, "cannot create", s->temporary.size() >= PATH_MAX ? ENAMETOOLONG : EMFILE);
      // mkstemp makes the file private; a new file gets the mode any program
      // would give it, a replaced one keeps its own.
      const mode_t mode = exists ? (st.st_mode & 0777) : (0666 & ~current_umask());
      if (fchmod(s->fd, mode) != 0) fail(path_, "cannot create", errno);
    }
  }
  struct stat st;
  s->interactive = fstat(s->fd, &st) == 0 && S_ISCHR(st.st_mode) && isatty(s->fd);
  s_ = s.release();
}

Output::~Output() { delete s_; }

bool Output::is_stdout() const { return s_->to_stdout; }

void Output::write(std::string_view bytes) {
  if (s_->committed) throw std::logic_error("Output::write after commit");
  if (!s_->failure.empty()) throw OutputError(s_->failure);
  s_->buffer.append(bytes);
  if (s_->buffer.size() >= kBuffer || s_->interactive) s_->flush();
}

void Output::commit() {
  if (s_->committed) return;
  if (!s_->failure.empty()) throw OutputError(s_->failure);
  s_->flush();
  if (!s_->to_stdout) {
    const int fd = s_->fd;
    s_->fd = -1;
    if (close(fd) != 0) s_->fail("cannot write", errno);
    if (!s_->temporary.empty()) {
      if (rename(s_->temporary.c_str(), s_->target.c_str()) != 0) s_->fail("cannot rename", errno);
      s_->temporary.clear();
      s_->discard();
    }
  }
  s_->committed = true;
}

}  // namespace sweep
