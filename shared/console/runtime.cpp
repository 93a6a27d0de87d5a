// Units, records, the keyboard, the pause and the stop.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/console.h"
#include "console/edit.h"
#include "console/io.h"
#include "console/report.h"

extern char** environ;

namespace con {

namespace {
constexpr int kEndOfInput = -1;
constexpr int kCannotOpen = 3012;
constexpr int kRecordTooLong = 3024;
constexpr int kWriteFailed = 3026;
constexpr int kBadCommandLine = 3070;
constexpr int kNoInterpreter = 3071;
constexpr char kCtrlZ = 26;
// Typed lines are kept up to this length; the rest is discarded unread.
constexpr std::size_t kMaxTypedLine = std::size_t{1} << 20;

std::size_t g_max_record = 1024;

// Buffered reader of a file descriptor, line or record at a time.
class Reader {
 public:
  explicit Reader(int fd) : fd_(fd) {}
  // Next byte, or -1 at the end of the input.
  int get() {
    if (pos_ == len_ && !fill()) return -1;
    return static_cast<unsigned char>(buf_[pos_++]);
  }

 private:
  bool fill() {
    if (eof_) return false;
    for (;;) {
      const ssize_t n = ::read(fd_, buf_, sizeof buf_);
      if (n > 0) {
        pos_ = 0;
        len_ = static_cast<std::size_t>(n);
        return true;
      }
      if (n < 0 && errno == EINTR) continue;
      eof_ = true;
      return false;
    }
  }
  int fd_;
  char buf_[1 << 16];
  std::size_t pos_ = 0, len_ = 0;
  bool eof_ = false;
};

Reader& keyboard() {
  static Reader r(0);
  return r;
}

// One typed line without its line break (a CR before the LF is dropped).
// False at the end of the input.
bool typed_line(std::string& line) {
  Reader& kb = keyboard();
  line.clear();
  int c = kb.get();
  if (c < 0) return false;
  while (c >= 0 && c != '\n') {
    if (line.size() < kMaxTypedLine) line += static_cast<char>(c);
    c = kb.get();
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

// Takes one value by the rules of a list-directed read.  Returns 0 with
// `text` set to the answer, 0 with `null` set, or an error code.
int take_answer(std::string& text, bool& null) {
  static std::string line;
  for (;;) {
    if (!typed_line(line) || (!line.empty() && line[0] == kCtrlZ)) return kEndOfInput;
    std::string_view answer;
    if (edit::scan_answer(line, answer, null)) {
      text.assign(answer);
      return 0;
    }
  }
}

void flush_screen(Site at) {
  if (!io::flush(io::screen())) fail_at(at, kWriteFailed);
}

}  // namespace

// ---- units --------------------------------------------------------------------

class Unit {
 public:
  explicit Unit(bool is_screen, std::string name = {}) : is_screen_(is_screen), name_(std::move(name)) {}

  void write_record(std::string_view rec, Site at) {
    // Copied into a buffer with the room write_framed frames it in.
    std::string& room = scratch_;
    room.resize(kRecordFront + rec.size() + kRecordBack);
    if (!rec.empty()) std::memcpy(room.data() + kRecordFront, rec.data(), rec.size());
    write_framed(room.data() + kRecordFront, rec.size(), at);
  }

  // Writes a record that lies with kRecordFront writable bytes before it
  // and kRecordBack after it: the screen's line breaks take the place of the
  // carriage control character, a file's follow the record.
  void write_framed(char* rec, std::size_t size, Site at) {
    if (size > g_max_record) fail_at(at, kRecordTooLong);
    if (is_screen_) {
      // The line breaks of the carriage control, right-aligned in 4 bytes
      // (stored whole: the bytes in front of them are room).
      static constexpr char kBreaks[4][4] = {{0, 0, '\r', '\n'}, {'\r', '\n', '\r', '\n'}, {0, 0, '\f', '\r'},
                                             {0, 0, 0, '\r'}};
      static constexpr std::size_t kBreakSize[4] = {2, 4, 2, 1};
      int control = 0;
      if (size > 0) {
        switch (rec[0]) {
          case '0': control = 1; break;
          case '1': control = 2; break;
          case '+': control = 3; break;
          default: break;
        }
      }
      // The control replaces the record's first character (if any).
      char* const body = rec + (size > 0 ? 1 : 0);
      std::memcpy(body - 4, kBreaks[control], 4);
      const std::size_t n = kBreakSize[control] + (size > 0 ? size - 1 : 0);
      if (!io::append(io::screen(), std::string_view(body - kBreakSize[control], n))) fail_at(at, kWriteFailed);
      return;
    }
    if (sink_ == nullptr) open_for_write(at);
    rec[size] = '\r';
    rec[size + 1] = '\n';
    // Files are written through at once: a record is on disk when the
    // statement that wrote it has finished.
    if (!io::write_through(sink_, std::string_view(rec, size + 2))) fail_at(at, kWriteFailed);
  }

  // Reads one record; returns 0 or an error code.  The file is read whole
  // at its first read.
  int read_record(std::string_view& rec) {
    if (is_screen_) return kEndOfInput;
    if (read_fd_ < 0) {
      read_fd_ = ::open(name_.c_str(), O_RDONLY | O_CLOEXEC);
      if (read_fd_ < 0) return kCannotOpen;
      data_.clear();
      read_pos_ = 0;
      read_eof_ = false;
    }
    // The file is read as far as the next record needs, never further than
    // one over-long record: memory stays small whatever the file holds.
    if (read_pos_ >= (std::size_t{1} << 16)) {
      data_.erase(0, read_pos_);
      read_pos_ = 0;
    }
    while (!read_eof_ && !record_ready()) {
      char buf[1 << 16];
      const ssize_t n = ::read(read_fd_, buf, sizeof buf);
      if (n > 0) {
        data_.append(buf, static_cast<std::size_t>(n));
      } else if (n == 0) {
        read_eof_ = true;
      } else if (errno != EINTR) {
        return kCannotOpen;  // a directory, or a device that cannot be read
      }
    }
    return edit::split_record(data_, read_pos_, rec, g_max_record);
  }

  void close(Site at) {
    if (sink_ != nullptr) {
      const bool ok = io::flush(sink_);
      io::release_sink(sink_);
      sink_ = nullptr;
      const bool closed = ::close(write_fd_) == 0;
      write_fd_ = -1;
      if (!ok || !closed) fail_at(at, kWriteFailed);
    }
    if (read_fd_ >= 0) {
      ::close(read_fd_);
      read_fd_ = -1;
    }
  }

  bool is_screen() const { return is_screen_; }

 private:
  void open_for_write(Site at) {
    if (read_fd_ >= 0) {
      ::close(read_fd_);
      read_fd_ = -1;
    }
    write_fd_ = ::open(name_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (write_fd_ < 0) fail_at(at, kCannotOpen);
    sink_ = io::open_sink(write_fd_);
    if (sink_ == nullptr) fail_at(at, kCannotOpen, "Too many files are open.");
  }

  bool is_screen_;
  std::string name_;
  std::string scratch_;
  io::Sink* sink_ = nullptr;
  int write_fd_ = -1;
  int read_fd_ = -1;
  // True when the unread data decide the next record: its line break (and
  // what follows a carriage return) is there, or it is too long already.
  bool record_ready() const {
    const std::string_view rest = std::string_view(data_).substr(read_pos_);
    const std::size_t i = rest.find_first_of("\r\n");
    if (i == std::string_view::npos) return rest.size() > g_max_record;
    return rest[i] == '\n' || i + 1 < rest.size();
  }

  std::string data_;
  std::size_t read_pos_ = 0;
  bool read_eof_ = false;
};

Unit& screen() {
  static Unit u(true);
  return u;
}

File::File(std::string name) : name_(std::move(name)), unit_(new Unit(false, name_)) {}

File::~File() {
  // Records are already on disk; a failure to close can no longer be reported.
  delete unit_;
}

void File::close(Site at) { unit_->close(at); }

// ---- formatted write and read -----------------------------------------------------------

void write_values(Unit& u, const At& at, std::span<const Value> values) {
  struct Ctx {
    Unit* u;
    Site site;
  } ctx{&u, at.site};
  build_records_in_place(
      at.fmt, values,
      [](void* c, char* rec, std::size_t size) {
        auto* x = static_cast<Ctx*>(c);
        x->u->write_framed(rec, size, x->site);
      },
      &ctx);
}

void read_values(Unit& u, const At& at, std::span<const Slot> slots) {
  std::string_view rec;
  int code = u.read_record(rec);
  if (code == 0) code = decode_record(at.fmt, rec, slots);
  if (code != 0) fail_at(at.site, code);
}

// ---- the dialogue ------------------------------------------------------------------------

void prompt(std::string_view text, Site at) {
  static std::string rec;
  rec.assign(1, ' ');
  rec.append(text);
  screen().write_record(rec, at);
}

void read(float& v, Site at) {
  flush_screen(at);
  std::string text;
  bool null = false;
  int code = take_answer(text, null);
  if (code == 0 && !null) {
    float r = 0;
    code = edit::get_real_answer(text, r);
    if (code == 0) v = r;
  }
  if (code != 0) fail_at(at, code);
}

void read(std::int32_t& v, Site at) {
  flush_screen(at);
  std::string text;
  bool null = false;
  int code = take_answer(text, null);
  if (code == 0 && !null) {
    std::int32_t r = 0;
    code = edit::get_int_answer(text, r);
    if (code == 0) v = r;
  }
  if (code != 0) fail_at(at, code);
}

void pause(Site at) {
  (void)at;
  io::message("\r\nExecution suspended : \r\n");
  std::string line;
  while (typed_line(line) && !line.empty()) {
    const char* comspec = std::getenv("COMSPEC");
    std::string program = comspec != nullptr && *comspec != '\0' ? comspec : "/bin/sh";
    std::string flag = comspec != nullptr && *comspec != '\0' ? "/C" : "-c";
    char* args[] = {program.data(), flag.data(), line.data(), nullptr};
    pid_t pid = 0;
    const int rc = program.find('/') == std::string::npos
                       ? posix_spawnp(&pid, program.c_str(), nullptr, nullptr, args, environ)
                       : posix_spawn(&pid, program.c_str(), nullptr, nullptr, args, environ);
    if (rc != 0) fail(kNoInterpreter);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
}

[[noreturn]] void stop(int code) {
  if (!io::flush(io::screen())) fail(kWriteFailed);
  io::message("\r\nExecution terminated : " + std::to_string(code) + "\r\n");
  io::finish(code);
}

void start(std::string_view program, int argc, char** argv) {
  static std::string name(program);
  static Frame main_frame(name.c_str());
  io::install_interrupt();
  (void)io::screen();
  (void)screen();
  std::string args;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) args += ' ';
    args += argv[i];
  }
  std::size_t i = 0;
  while (i < args.size() && args[i] == ' ') ++i;
  if (i == args.size()) return;
  bool ok = i + 1 < args.size() && args[i] == '/' && (args[i + 1] == 'R' || args[i + 1] == 'r');
  unsigned long long n = 0;
  if (ok) {
    i += 2;
    while (i < args.size() && args[i] == ' ') ++i;
    const std::size_t start_digits = i;
    while (i < args.size() && args[i] >= '0' && args[i] <= '9') {
      if (n < 1000000000ULL) n = n * 10 + static_cast<unsigned>(args[i] - '0');
      ++i;
    }
    ok = i > start_digits && n > 0;
    while (i < args.size() && args[i] == ' ') ++i;
    ok = ok && i == args.size();
  }
  if (!ok) fail(kBadCommandLine);
  g_max_record = static_cast<std::size_t>(n);
}

}  // namespace con
