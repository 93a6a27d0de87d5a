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
constexpr int kNoLineFeed = 3023;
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
  void reset(int fd) {
    fd_ = fd;
    pos_ = len_ = 0;
    eof_ = false;
  }
  // Next byte, or -1 at the end of the input.
  int get() {
    if (pos_ == len_ && !fill()) return -1;
    return static_cast<unsigned char>(buf_[pos_++]);
  }
  int peek() {
    if (pos_ == len_ && !fill()) return -1;
    return static_cast<unsigned char>(buf_[pos_]);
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

bool blank(char c) { return c == ' ' || c == '\t'; }

// Takes one value by the rules of a list-directed read.  Returns 0 with
// `text` set to the answer, 0 with `null` set, or an error code.
int take_answer(std::string& text, bool& null) {
  static std::string line;
  null = false;
  std::size_t i = 0;
  for (;;) {
    if (!typed_line(line) || (!line.empty() && line[0] == kCtrlZ)) return kEndOfInput;
    i = 0;
    while (i < line.size() && blank(line[i])) ++i;
    if (i < line.size()) break;
  }
  if (line[i] == ',' || line[i] == '/') {
    null = true;
    return 0;
  }
  std::size_t j = i;
  while (j < line.size() && !blank(line[j]) && line[j] != ',' && line[j] != '/' && line[j] != ')') ++j;
  std::string_view answer(line.data() + i, j - i);
  // r*c: a repeat count in front of the value; r* alone is a null answer.
  const std::size_t star = answer.find('*');
  if (star != std::string_view::npos && star > 0 &&
      answer.substr(0, star).find_first_not_of("0123456789") == std::string_view::npos) {
    answer.remove_prefix(star + 1);
    if (answer.empty()) {
      null = true;
      return 0;
    }
  }
  text.assign(answer);
  return 0;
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
    if (rec.size() > g_max_record) fail_at(at, kRecordTooLong);
    std::string& out = scratch_;
    out.clear();
    if (is_screen_) {
      if (rec.empty()) {
        out = "\r\n";
      } else {
        switch (rec[0]) {
          case '0': out = "\r\n\r\n"; break;
          case '1': out = "\f\r"; break;
          case '+': out = "\r"; break;
          default: out = "\r\n"; break;
        }
        out.append(rec.substr(1));
      }
      if (!io::append(io::screen(), out)) fail_at(at, kWriteFailed);
      return;
    }
    if (sink_ == nullptr) open_for_write(at);
    out.assign(rec);
    out += "\r\n";
    // Files are written through at once: a record is on disk when the
    // statement that wrote it has finished.
    if (!io::append(sink_, out) || !io::flush(sink_)) fail_at(at, kWriteFailed);
  }

  // Reads one record into `rec`; returns 0 or an error code.
  int read_record(std::string& rec) {
    if (is_screen_) return kEndOfInput;
    if (read_fd_ < 0) {
      read_fd_ = ::open(name_.c_str(), O_RDONLY | O_CLOEXEC);
      if (read_fd_ < 0) return kCannotOpen;
      reader_.reset(read_fd_);
    }
    rec.clear();
    int c = reader_.get();
    if (c < 0) return kEndOfInput;
    for (;;) {
      if (c < 0 || c == '\n') return 0;
      if (c == '\r') {
        return reader_.get() == '\n' ? 0 : kNoLineFeed;
      }
      if (rec.size() >= g_max_record) return kRecordTooLong;
      rec += static_cast<char>(c);
      c = reader_.get();
    }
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
  Reader reader_{-1};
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

void File::close() { unit_->close(Site::current()); }

// ---- formatted write and read -----------------------------------------------------------

void write_values(Unit& u, const At& at, std::span<const Value> values) {
  static std::string rec;
  static std::string field;
  rec.clear();
  const auto& items = at.fmt.items();
  std::size_t vi = 0;
  std::size_t col = 0;
  auto place = [&](std::string_view s) {
    if (col > rec.size()) rec.append(col - rec.size(), ' ');
    rec.append(s);
    col = rec.size();
  };
  bool has_data = false;
  for (const Item& it : items) has_data = has_data || it.kind == Item::Kind::F || it.kind == Item::Kind::E ||
                                          it.kind == Item::Kind::I;
  for (;;) {
    bool stopped = false;
    for (const Item& it : items) {
      switch (it.kind) {
        case Item::Kind::Skip: col += static_cast<std::size_t>(it.w); break;
        case Item::Kind::Text: place(it.text); break;
        case Item::Kind::Slash:
          u.write_record(rec, at.site);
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
          field.clear();
          if (it.kind == Item::Kind::I) {
            edit::put_I(field, v.is_int ? v.integer : static_cast<std::int32_t>(v.real), it.w);
          } else {
            const float r = v.is_int ? static_cast<float>(v.integer) : v.real;
            if (it.kind == Item::Kind::F) edit::put_F(field, r, it.w, it.d);
            else edit::put_E(field, r, it.w, it.d);
          }
          place(field);
          break;
        }
      }
      if (stopped) break;
    }
    if (stopped || vi == values.size() || !has_data) break;
    // More values than items: a new record, the format starts again.
    u.write_record(rec, at.site);
    rec.clear();
    col = 0;
  }
  u.write_record(rec, at.site);
}

void read_values(Unit& u, const At& at, std::span<const Slot> slots) {
  static std::string rec;
  int code = u.read_record(rec);
  if (code != 0) fail_at(at.site, code);
  std::size_t si = 0;
  std::size_t col = 0;
  auto field = [&](int w) {
    std::string f;
    for (int k = 0; k < w; ++k) {
      const std::size_t c = col + static_cast<std::size_t>(k);
      f += c < rec.size() ? rec[c] : ' ';
    }
    col += static_cast<std::size_t>(w);
    return f;
  };
  for (const Item& it : at.fmt.items()) {
    if (si == slots.size()) break;
    switch (it.kind) {
      case Item::Kind::Skip: col += static_cast<std::size_t>(it.w); break;
      case Item::Kind::Text: col += it.text.size(); break;
      case Item::Kind::Slash:
        code = u.read_record(rec);
        if (code != 0) fail_at(at.site, code);
        col = 0;
        break;
      case Item::Kind::F:
      case Item::Kind::E:
      case Item::Kind::I: {
        const Slot& s = slots[si++];
        const std::string f = field(it.w);
        if (s.integer != nullptr) {
          std::int32_t v = 0;
          code = it.kind == Item::Kind::I ? edit::get_int_field(f, v) : edit::kBadInteger;
          if (code != 0) fail_at(at.site, code);
          *s.integer = v;
        } else {
          float v = 0;
          code = edit::get_real_field(f, it.kind == Item::Kind::I ? 0 : it.d, v);
          if (code != 0) fail_at(at.site, code);
          *s.real = v;
        }
        break;
      }
    }
  }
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

std::size_t max_record() { return g_max_record; }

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
