/*
 * Turns wire structures into one deck text, has nec2c run on it as a child process and reads the
 * printed tables back into feed currents and source impedances. solve() ties it together: deck()
 * writes the cards, run() starts the engine in a RunFolder and returns its output, read_output()
 * splits that into one Execution per structure, and solve() matches the two lists by position. The
 * threads and the interrupt path share g_slots and g_ending: a RunFolder claims a slot and records
 * its folder and child there, and end_runs_now() reads the slots to kill and clean up. That works
 * only while a slot's state and child number are stored in the order used here.
 */
#include "engine.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <ctime>

// POSIX leaves this declaration to the program; run() passes it on so that the engine inherits the
// environment.
extern char** environ;

namespace moment {
namespace {

// ---- the deck -----------------------------------------------------------

void put(std::string& out, float v) {
  // Negative zero compares equal to 0 and is replaced here, so a card shows "0" and not "-0".
  if (v == 0) v = 0;
  char buf[32];
  // The shortest text that reads back as the same float, whatever the locale; 32 characters are
  // ample for it.
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out += ' ';
  out.append(buf, r.ptr);
}

float length(const Wire& w) {
  // Widening the first operand makes each subtraction run in double, so nearby float coordinates
  // lose nothing more.
  const double dx = static_cast<double>(w.b.x) - w.a.x, dy = static_cast<double>(w.b.y) - w.a.y,
               dz = static_cast<double>(w.b.z) - w.a.z;
  return static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz));
}

// Rounds down to an odd whole number: 12.7 gives 11, 5.2 gives 5. A count below 1 gives -1, which
// callers lift with a minimum or by adding 2. The cap comes before the cast because converting a
// double outside int's range is undefined.
int largest_odd(double count) {
  const int n = count >= 1e6 ? 1000001 : static_cast<int>(count);
  return n % 2 ? n : n - 1;
}

// ---- runs in progress, for the interrupt handler ------------------------

// A fixed table, as the handler may neither allocate nor lock: each slot
// holds a run's folder and files, and its child once started.
constexpr int kSlots = 256;
// The index is the file's role throughout: 0 the deck, 1 the engine's output, 2 its standard
// streams. kFileNames follows the same order.
constexpr int kFiles = 3;
// A slot goes from free to filling to active and back to free. Its paths may be read only while it
// is active.
enum : int { kFree = 0, kFilling = 1, kActive = 2 };
// The child field holds 0 for no child, this value while one is being started, and otherwise the
// process number, which is also its group's number.
constexpr pid_t kStarting = -1;
struct Slot {
  std::atomic<int> state{kFree};
  std::atomic<pid_t> child{0};
  char folder[PATH_MAX];
  char files[kFiles][PATH_MAX];
};
// Only lock-free atomics may be used from a signal handler.
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<pid_t>::is_always_lock_free);
Slot g_slots[kSlots];
// Set by the interrupt handler: no run may start after it (the process is
// about to end), so a thread that would start one waits for the end.
std::atomic<bool> g_ending{false};

// Never returns once the end has begun. The loop is needed because pause() comes back after each
// handled signal.
void stop_if_ending() {
  if (!g_ending.load()) return;
  for (;;) pause();
}

constexpr const char* kFileNames[kFiles] = {"deck.nec", "deck.out", "engine.err"};

// Holds back the three interrupt signals on the calling thread for the object's lifetime, then
// restores the mask found before, so nested use works. Other threads can still take the signal,
// which is why the slots also carry in-between states.
class Interrupts {
 public:
  Interrupts() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, sig);
    pthread_sigmask(SIG_BLOCK, &set, &old_);
  }
  ~Interrupts() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  Interrupts(const Interrupts&) = delete;
  Interrupts& operator=(const Interrupts&) = delete;

 private:
  sigset_t old_;
};

// A run's own folder, removed with its files when the run ends.
class RunFolder {
 public:
  RunFolder() {
    // Were the handler to run on this thread while the slot is filling, it would wait for a step
    // that this thread could not finish.
    const Interrupts held;
    // The slot first, so that an interrupt from now on knows of the folder.
    for (int i = 0; i < kSlots && slot_ < 0; ++i) {
      // Reset on each turn, as a failed exchange overwrites it with the state it found.
      int expected = kFree;
      if (g_slots[i].state.compare_exchange_strong(expected, kFilling)) slot_ = i;
    }
    if (slot_ < 0) throw EngineError("too many engine runs at once");
    // Checked after the claim: either this thread sees the flag, or the handler, which sets the
    // flag before it looks at the slots, sees the slot as filling.
    stop_if_ending();
    Slot& s = g_slots[slot_];
    const char* tmp = std::getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/moment-XXXXXX";
    // The 16 spare characters hold a slash, the longest file name and the terminator (12 for
    // "/engine.err"), so the copies below fit their arrays. mkdtemp fills in the X's in place.
    if (templ.size() + 16 >= PATH_MAX || !mkdtemp(templ.data())) {
      const int err = errno;
      // A constructor that throws gets no destructor call, so the slot has to be given back here.
      s.state.store(kFree);
      throw EngineError(std::string("cannot create a folder for the engine: ") + std::strerror(err));
    }
    folder_ = templ;
    std::memcpy(s.folder, folder_.c_str(), folder_.size() + 1);
    for (int f = 0; f < kFiles; ++f) {
      const std::string p = path(f);
      std::memcpy(s.files[f], p.c_str(), p.size() + 1);
    }
    s.child.store(0);
    // Stored last: it publishes the paths copied above, and a handler that sees the slot active
    // may use them all.
    s.state.store(kActive);
  }
  ~RunFolder() {
    const Interrupts held;
    // A file the run did not get to create just fails to unlink. The slot is freed only after the
    // removal, so an interrupt seen by another thread meanwhile still finds the folder.
    for (int f = 0; f < kFiles; ++f) unlink(path(f).c_str());
    rmdir(folder_.c_str());
    g_slots[slot_].child.store(0);
    g_slots[slot_].state.store(kFree);
  }
  RunFolder(const RunFolder&) = delete;
  RunFolder& operator=(const RunFolder&) = delete;

  std::string path(int f) const { return folder_ + "/" + kFileNames[f]; }
  // While the child is being started, a handler in another thread waits
  // for its number.
  void starting() {
    // Call it with interrupts held. The mark goes in before the flag is tested, so a handler that
    // starts now either sees a child on its way or makes this thread stop before spawning.
    g_slots[slot_].child.store(kStarting);
    stop_if_ending();
  }
  void started(pid_t pid) { g_slots[slot_].child.store(pid); }
  void ended() { g_slots[slot_].child.store(0); }

 private:
  std::string folder_;
  int slot_ = -1;
};

std::string missing_message(const Engine& e, const std::string& why) {
  return "the moment-method model needs the Debian package nec2c (" + e.program + ": " + why + ")";
}

// Looks the program up the way a shell would, without starting it. A name with a slash is tested
// as it stands; otherwise each PATH entry is tried, an empty one meaning the current folder.
bool runnable(const std::string& program) {
  if (program.find('/') != std::string::npos) return access(program.c_str(), X_OK) == 0;
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const std::string p = (dir.empty() ? std::string(".") : dir) + "/" + program;
    struct stat st {};
    // Folders can carry the execute permission too, hence the test for a regular file.
    if (stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(p.c_str(), X_OK) == 0) return true;
  }
  return false;
}

std::string read_file(const std::string& path) {
  // A file that cannot be opened reads as empty text, so its absence shows up later as missing
  // executions or an empty error line.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The engine's last words: the last line of its output that is not blank
// (where it writes its card errors), else of its standard error.
std::string last_line(const std::string& text) {
  std::size_t end = text.find_last_not_of(" \t\r\n");
  if (end == std::string::npos) return {};
  // Searches backwards from the last character that is not blank. In "a\n  bad card \n\n" that is
  // the final d, the line begins after the first line break, and the result is "bad card".
  std::size_t begin = text.find_last_of('\n', end);
  begin = begin == std::string::npos ? 0 : begin + 1;
  std::string line = text.substr(begin, end + 1 - begin);
  const std::size_t first = line.find_first_not_of(" \t");
  line = first == std::string::npos ? std::string() : line.substr(first);
  if (line.size() > 160) line = line.substr(0, 160) + "...";
  return line;
}

// Runs the engine on the deck in the folder; returns its output.
std::string run(const Engine& e, RunFolder& folder, const std::string& cards) {
  {
    // The inner block closes the deck before the engine opens it, and the flush brings out write
    // errors such as a full disk.
    std::ofstream out(folder.path(0), std::ios::binary);
    out << cards;
    if (!out.flush()) throw EngineError("cannot write the engine's deck");
  }
  posix_spawn_file_actions_t files;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&files);
  posix_spawnattr_init(&attr);
  posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
  const std::string err = folder.path(2);
  posix_spawn_file_actions_addopen(&files, 1, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // File actions run in the order added: standard output is opened on the error file first, then
  // standard error is made a copy of it, so both end up there.
  posix_spawn_file_actions_adddup2(&files, 1, 2);
  // Its own process group, so that it can be ended with everything it
  // starts; the default signal actions and none blocked.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setpgroup(&attr, 0);
  // A child inherits the mask of the thread that spawns it, and that thread holds the interrupts
  // at that moment; without the empty mask the engine would start with them blocked.
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  // Named strings, as argv keeps pointers into them until the spawn. Option and path form a single
  // argument, as in "-i/tmp/moment-.../deck.nec".
  const std::string deck = "-i" + folder.path(0), output = "-o" + folder.path(1);
  std::vector<char*> argv = {const_cast<char*>(e.program.c_str()), const_cast<char*>(deck.c_str()),
                             const_cast<char*>(output.c_str()), nullptr};
  pid_t pid = 0;
  int rc;
  {
    // From the mark to the stored number no handler can run on this thread, so no child goes
    // unrecorded. A failed start stores 0 again.
    const Interrupts held;
    folder.starting();
    rc = posix_spawnp(&pid, e.program.c_str(), &files, &attr, argv.data(), environ);
    folder.started(rc == 0 ? pid : 0);
  }
  posix_spawn_file_actions_destroy(&files);
  posix_spawnattr_destroy(&attr);
  // posix_spawnp returns the error number itself and does not report through errno. A program that
  // is not found gets its own exception type, apart from a failed run.
  if (rc == ENOENT) throw EngineMissing(missing_message(e, "not found"));
  if (rc != 0) throw EngineError("cannot start " + e.program + ": " + std::strerror(rc));

  using clock = std::chrono::steady_clock;
  const auto deadline = clock::now() + std::chrono::duration<double>(e.time_limit_s);
  // The wait between polls doubles from 50 microseconds until it reaches 3.2 ms, so a short run is
  // noticed at once and a long one costs little.
  auto pause = std::chrono::microseconds(50);
  int status = 0;
  for (;;) {
    const pid_t w = waitpid(pid, &status, WNOHANG);
    if (w == pid) break;
    if (w < 0 && errno != EINTR) throw EngineError("lost the engine's process: " + std::string(std::strerror(errno)));
    // Tested only after waitpid has found the child still running, so a run that has finished is
    // not reported as late.
    if (clock::now() > deadline) {
      kill(-pid, SIGKILL);
      // Reaps the killed child, retrying when a signal cuts the wait short, before its number is
      // withdrawn from the slot.
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      folder.ended();
      std::ostringstream m;
      m << e.program << " took longer than " << e.time_limit_s << " s";
      throw EngineError(m.str());
    }
    std::this_thread::sleep_for(pause);
    if (pause < std::chrono::milliseconds(2)) pause *= 2;
  }
  // Anything it left running in its group goes with it.
  kill(-pid, SIGKILL);
  folder.ended();
  const std::string text = read_file(folder.path(1));
  // The exit status has a meaning only for a child that exited, so an end by signal is sorted out
  // first.
  if (WIFSIGNALED(status)) throw EngineError(e.program + " ended by signal " + std::to_string(WTERMSIG(status)));
  if (WEXITSTATUS(status) != 0) {
    std::string why = last_line(text);
    if (why.empty()) why = last_line(read_file(err));
    throw EngineError(e.program + " failed (status " + std::to_string(WEXITSTATUS(status)) + ")" +
                      (why.empty() ? std::string() : ": " + why));
  }
  return text;
}

// ---- the output ---------------------------------------------------------

std::vector<std::string_view> fields(std::string_view line) {
  // The pieces are views into the caller's text and are valid only as long as that is. Runs of
  // blanks count as one separator, so no piece is empty.
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    const std::size_t b = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
    if (i > b) out.push_back(line.substr(b, i - b));
  }
  return out;
}

// The whole text must be one integer that fits: "12" passes, while "12a", "+12", an empty text or
// an overflow gives false.
bool whole(std::string_view s, int& v) {
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// As whole(), for a real number. from_chars would also take "inf" and "nan", so the finite test
// refuses those.
bool real(std::string_view s, double& v) {
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(v);
}

bool blank(std::string_view line) { return line.find_first_not_of(" \t\r") == std::string_view::npos; }

// A cursor over text it does not own. The position one past the size marks the end: "a\nb" gives
// a, then b, then false. Text that ends in a line break gives one last empty line. number() is
// that of the line last returned, counted from 1, which unreadable() puts in its message.
class Lines {
 public:
  explicit Lines(std::string_view text) : text_(text) {}
  bool next(std::string_view& line) {
    if (pos_ > text_.size()) return false;
    const std::size_t end = text_.find('\n', pos_);
    line = text_.substr(pos_, end == std::string_view::npos ? std::string_view::npos : end - pos_);
    pos_ = end == std::string_view::npos ? text_.size() + 1 : end + 1;
    ++number_;
    return true;
  }
  int number() const { return number_; }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
  int number_ = 0;
};

[[noreturn]] void unreadable(const Lines& in, const std::string& what) {
  throw EngineError("unreadable engine output, line " + std::to_string(in.number()) + ": " + what);
}

bool contains(std::string_view line, std::string_view what) { return line.find(what) != std::string_view::npos; }

// The column titles of a table: each expected text on its line, in order.
void expect_titles(Lines& in, std::initializer_list<std::initializer_list<std::string_view>> titles,
                   const char* section) {
  for (const auto& expected : titles) {
    std::string_view line;
    do {
      if (!in.next(line)) unreadable(in, std::string("the ") + section + " table ends before its column titles");
    } while (blank(line));
    // Each search starts where the previous match ended, so a title that is expected twice, like
    // REAL, must be there twice. Text between the titles is not compared.
    std::size_t at = 0;
    for (std::string_view t : expected) {
      at = line.find(t, at);
      if (at == std::string_view::npos)
        unreadable(in, std::string("the ") + section + " table's column titles are not '" + std::string(t) + "'");
      at += t.size();
    }
  }
}

// The rows of a table up to the first blank line after them.
template <class Row>
void table_rows(Lines& in, const char* section, std::size_t count, Row row) {
  std::string_view line;
  // Blank lines before the first row are skipped; the first one after a row ends the table and is
  // consumed. The end of the text ends it as well.
  bool any = false;
  while (in.next(line)) {
    if (blank(line)) {
      if (any) return;
      continue;
    }
    any = true;
    const auto f = fields(line);
    // A changed count means columns that ran together or were split, after which the positions
    // used by the callers would no longer hold.
    if (f.size() != count) unreadable(in, std::string("a row of ") + section + " has " + std::to_string(f.size()) +
                                              " fields, not " + std::to_string(count));
    row(f);
  }
}

}  // namespace

void check_engine(const Engine& e) {
  if (!runnable(e.program)) throw EngineMissing(missing_message(e, "not found"));
}

Segmentation dipole_segmentation(float half_length, float radius, float F, bool refined) {
  const double wire = 2.0 * half_length, a = radius, lambda = 299.792458 / F;
  // At most a tenth of a wavelength per segment.
  int shortest = largest_odd(wire / (0.1 * lambda));
  // Rounding down may leave segments longer than a tenth of a wavelength. With a 0.48 m wire at
  // 300 MHz the count 4.8 becomes 3, too few, and two more give 5. A very short wire goes from -1
  // to 1.
  if (shortest * 0.1 * lambda < wire) shortest += 2;
  Segmentation s;
  // For the 0.48 m wire, a radius of 1 mm allows 59 segments of 8 radii, capped at 41. A radius of
  // 20 mm allows only about 3, so the other branch counts by 2 radii and takes 11.
  const int thin = std::min(largest_odd(wire / (8 * a)), 41);
  if (thin >= 21) {
    s.segments = thin;
  } else {
    s.segments = std::max(std::min(largest_odd(wire / (2 * a)), 41), 7);
    s.extended = true;
  }
  s.segments = std::max(s.segments, shortest);
  // Twice a whole number plus one is odd, so there is still a centre segment to feed.
  if (refined) s.segments = 2 * s.segments + 1;
  // Decided again from the final count, which the two steps above may have raised: the 1 mm wire
  // with 41 segments of 11.7 mm needs no extended kernel, but refined to 83 segments of 5.8 mm it
  // does.
  s.extended = wire / s.segments < 8 * a;
  return s;
}

bool needs_extended_kernel(std::span<const WireModel> models) {
  // One short segment is enough, as the kernel is chosen for a whole structure. Wires without
  // segments are passed over, which also avoids a division by zero.
  for (const WireModel& m : models)
    for (const Wire& w : m.wires)
      if (w.segments > 0 && static_cast<double>(length(w)) / w.segments < 8.0 * w.radius) return true;
  return false;
}

std::string deck(std::span<const Structure> structures, float F) {
  std::string out;
  for (std::size_t i = 0; i < structures.size(); ++i) {
    const Structure& s = structures[i];
    // NX starts a fresh structure within the same deck, so the cards of one do not carry over to
    // the next; a single EN closes them all.
    if (i > 0) out += "NX\n";
    out += "CM";
    for (const WireModel& m : s.models) out += ' ' + m.name;
    out += "\nCE\n";
    for (const WireModel& m : s.models) out += geometry_cards(m);
    out += s.ground.kind == Ground::Kind::None ? "GE 0\n" : "GE 1\n";
    if (s.kernel == Kernel::Extended || (s.kernel == Kernel::Auto && needs_extended_kernel(s.models))) out += "EK\n";
    if (s.ground.kind == Ground::Kind::Perfect) out += "GN 1\n";
    if (s.ground.kind == Ground::Kind::Lossy) {
      // The Sommerfeld integrals: the antennas may be near the ground.
      out += "GN 2 0 0 0";
      put(out, s.ground.eps_r);
      // The card wants S/m and the field holds mS/m: 5 becomes 0.005.
      put(out, static_cast<float>(static_cast<double>(s.ground.sigma) / 1000));
      out += '\n';
    }
    // A load on a feed that a line shares goes across the terminals (a shunt
    // at the line's end): in series with the segment it would sit between
    // the element and its lines.  The generator of such a feed is applied in
    // solve(), the source driving the terminals alone.
    const auto shunted = [&](std::size_t k) {
      return s.load > 0 && fed_on_line(s.models[k]) && !(k == 0 && s.drive == Structure::Drive::Voltage);
    };
    // The load is handed over as a conductance, 50 ohm as 0.02, with 0 standing for no shunt.
    for (std::size_t k = 0; k < s.models.size(); ++k)
      out += line_cards(s.models[k], shunted(k) ? static_cast<float>(1.0 / static_cast<double>(s.load)) : 0.0f);
    if (s.load > 0)
      for (const WireModel& m : s.models) {
        // The remaining feeds get the load as a series resistance on their one segment: 50 ohm on
        // segment 11 of tag 1 gives "LD 4 1 11 11 50 0". Feeds on a line are left out here, or
        // their load would count twice.
        if (fed_on_line(m)) continue;
        out += "LD 4 " + std::to_string(m.feed.tag) + ' ' + std::to_string(m.feed.segment) + ' ' +
               std::to_string(m.feed.segment);
        put(out, s.load);
        out += " 0\n";
      }
    if (s.drive == Structure::Drive::Voltage) {
      // A voltage drive needs at least one model: at() throws std::out_of_range if there is none.
      out += "EX 0 " + std::to_string(s.models.at(0).feed.tag) + ' ' + std::to_string(s.models[0].feed.segment) +
             " 0 1 0\n";
    } else {
      // Arriving from theta 90, phi 90 (+y); eta 90: the field along phi, -x.
      out += "EX 1 1 1 0 90 90 90 0 0 0\n";
    }
    // One frequency and one XQ per structure, so the output holds one execution for each, which
    // solve() relies on.
    out += "FR 0 1 0 0";
    put(out, F);
    out += " 0\nXQ\n";
  }
  out += "EN\n";
  return out;
}

std::vector<Execution> read_output(std::string_view text) {
  std::vector<Execution> out;
  Lines in(text);
  std::string_view line;
  // Section titles steer the reading and other lines are passed over. A frequency title opens a
  // new Execution, and the tables after it go to the latest one, so a table before any frequency
  // is an error.
  while (in.next(line)) {
    if (contains(line, "--------- FREQUENCY --------")) {
      if (!in.next(line)) unreadable(in, "no frequency after its title");
      const auto f = fields(line);
      Execution e;
      if (f.size() != 4 || f[0] != "FREQUENCY" || f[1] != ":" || f[3] != "MHz" || !real(f[2], e.frequency_MHz))
        unreadable(in, "the frequency is not 'FREQUENCY : <number> MHz'");
      out.push_back(e);
    } else if (contains(line, "ANTENNA INPUT PARAMETERS")) {
      if (out.empty()) unreadable(in, "input parameters before a frequency");
      expect_titles(in,
                    {{"TAG", "SEG", "VOLTAGE (VOLTS)", "CURRENT (AMPS)", "IMPEDANCE (OHMS)", "ADMITTANCE (MHOS)", "POWER"},
                     {"No:", "No:", "REAL", "IMAGINARY", "REAL", "IMAGINARY", "REAL", "IMAGINARY", "(WATTS)"}},
                    "input parameters");
      // Tag, segment, four complex pairs and the power make 11 fields. Admittance and power are
      // counted but not read.
      table_rows(in, "the input parameters", 11, [&](const std::vector<std::string_view>& f) {
        SourceRow r;
        double v[6];
        if (!whole(f[0], r.tag) || !whole(f[1], r.segment)) unreadable(in, "an input parameters row without its tag and segment");
        for (int k = 0; k < 6; ++k)
          if (!real(f[2 + k], v[k])) unreadable(in, "an input parameters value is not a number");
        r.voltage = {v[0], v[1]};
        r.current = {v[2], v[3]};
        r.impedance = {v[4], v[5]};
        out.back().sources.push_back(r);
      });
    } else if (contains(line, "STRUCTURE EXCITATION DATA AT NETWORK CONNECTION POINTS")) {
      if (out.empty()) unreadable(in, "network connection points before a frequency");
      expect_titles(in,
                    {{"TAG", "SEG", "VOLTAGE (VOLTS)", "CURRENT (AMPS)", "IMPEDANCE (OHMS)", "ADMITTANCE (MHOS)", "POWER"},
                     {"No:", "No:", "REAL", "IMAGINARY", "REAL", "IMAGINARY", "REAL", "IMAGINARY", "(WATTS)"}},
                    "network connection points");
      // Same columns as the source table, but only voltage and current are kept; the impedance of
      // these rows stays 0.
      table_rows(in, "the network connection points", 11, [&](const std::vector<std::string_view>& f) {
        SourceRow r;
        double v[4];
        if (!whole(f[0], r.tag) || !whole(f[1], r.segment))
          unreadable(in, "a network connection row without its tag and segment");
        for (int k = 0; k < 4; ++k)
          if (!real(f[2 + k], v[k])) unreadable(in, "a network connection value is not a number");
        r.voltage = {v[0], v[1]};
        r.current = {v[2], v[3]};
        out.back().ports.push_back(r);
      });
    } else if (contains(line, "CURRENTS AND LOCATION")) {
      if (out.empty()) unreadable(in, "currents before a frequency");
      expect_titles(in,
                    {{"DISTANCES IN WAVELENGTHS"},
                     {"SEG", "TAG", "COORDINATES OF SEGM CENTER", "SEGM", "CURRENT (AMPS)"},
                     {"No:", "No:", "X", "Y", "Z", "LENGTH", "REAL", "IMAGINARY", "MAGN", "PHASE"}},
                    "currents");
      // Here the segment comes before the tag, the reverse of the source tables. Of the eight
      // values, 4 and 5 are the current's parts and 6 is its magnitude.
      table_rows(in, "the currents", 10, [&](const std::vector<std::string_view>& f) {
        CurrentRow r;
        double v[8];
        if (!whole(f[0], r.segment) || !whole(f[1], r.tag)) unreadable(in, "a currents row without its segment and tag");
        for (int k = 0; k < 8; ++k)
          if (!real(f[2 + k], v[k])) unreadable(in, "a current is not a number");
        r.current = {v[4], v[5]};
        // The magnitude printed beside the parts: a shifted column shows.
        const double mag = std::abs(r.current);
        // Parts of 3e-3 and 4e-3 must stand beside 5e-3 to within 1e-6, which leaves room for
        // printed rounding. The tiny constant gives some slack where the printed magnitude is 0.
        if (std::fabs(mag - v[6]) > 2e-4 * v[6] + 1e-30)
          unreadable(in, "a current's magnitude does not match its parts");
        out.back().currents.push_back(r);
      });
    }
  }
  return out;
}

std::vector<Solution> solve(const Engine& e, std::span<const Structure> structures, float F) {
  RunFolder folder;
  const std::string text = run(e, folder, deck(structures, F));
  const std::vector<Execution> runs = read_output(text);
  // Executions are paired with structures by position alone, so a missing one would shift all the
  // results after it.
  if (runs.size() != structures.size())
    throw EngineError("unreadable engine output: " + std::to_string(runs.size()) + " executions for " +
                      std::to_string(structures.size()) + " structures");
  std::vector<Solution> out;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const Structure& s = structures[i];
    const Execution& x = runs[i];
    if (std::fabs(x.frequency_MHz - F) > 1e-4 * F)
      throw EngineError("unreadable engine output: the frequency is not " + std::to_string(F) + " MHz");
    Solution sol;
    // The segments in the order the engine numbers them: wire after wire.
    std::size_t segments = 0;
    for (const WireModel& m : s.models)
      for (const Wire& w : m.wires) segments += static_cast<std::size_t>(w.segments);
    // The feeds are found below by counting rows, so an incomplete table must not get that far.
    if (x.currents.size() != segments)
      throw EngineError("unreadable engine output: " + std::to_string(x.currents.size()) + " currents for " +
                        std::to_string(segments) + " segments");
    const bool driven = s.drive == Structure::Drive::Voltage;
    // A generator behind the source of a feed shared with lines: the source
    // drove the terminals with 1 V; with the load in series the terminals
    // see Z_in / (Z_in + load) of it, and every current scales so.
    std::complex<double> scale = 1;
    if (driven) {
      const WireModel& m = s.models[0];
      if (x.sources.size() != 1 || x.sources[0].tag != m.feed.tag || x.sources[0].segment < 1)
        throw EngineError("unreadable engine output: not the one source at the feed");
      const std::complex<double> Z_in = x.sources[0].impedance;
      sol.source_impedance = static_cast<cfloat>(Z_in);
      // Elsewhere the load was a card in series with the source, so the printed impedance already
      // includes it. Only here is it added afterwards: 50 ohm behind 50 ohm gives a scale of 0.5
      // and a source impedance of 100 ohm.
      if (s.load > 0 && fed_on_line(m)) {
        scale = Z_in / (Z_in + static_cast<double>(s.load));
        sol.source_impedance = static_cast<cfloat>(Z_in + static_cast<double>(s.load));
      }
    } else if (!x.sources.empty()) {
      throw EngineError("unreadable engine output: a source where a plane wave drives");
    }
    for (std::size_t k = 0; k < s.models.size(); ++k) {
      const WireModel& m = s.models[k];
      int seen = 0;
      const CurrentRow* feed = nullptr;
      for (const CurrentRow& c : x.currents) {
        if (c.tag != m.feed.tag) continue;
        // A feed's segment is counted within its tag, while rows are numbered over the whole
        // structure: if tag 2 has segments 22 to 42, its feed segment 11 is the row numbered 32.
        if (++seen == m.feed.segment) {
          feed = &c;
          break;
        }
      }
      if (!feed) throw EngineError("unreadable engine output: no current at the feed of tag " + std::to_string(m.feed.tag));
      std::complex<double> I = feed->current;
      // The scale differs from 1 only for a loaded source on a shared feed. With 50 ohm at the
      // terminals 1 V drives 20 mA, scaled to 10 mA, which is 1 V over the full 100 ohm.
      if (k == 0 && driven && scale != 1.0) {
        I = x.sources[0].current;  // the source's, into the terminals
      } else if (s.load > 0 && fed_on_line(m)) {
        const SourceRow* port = nullptr;
        // Ports carry the number within the whole structure, so they are matched against the feed
        // row's number and not against feed.segment.
        for (const SourceRow& p : x.ports)
          if (p.segment == feed->segment) port = &p;
        if (!port || port->tag != m.feed.tag)
          throw EngineError("unreadable engine output: no network connection at the feed of tag " +
                            std::to_string(m.feed.tag));
        I = port->voltage / static_cast<double>(s.load);  // the load's current
      }
      // The engine's model is linear, so the one factor holds for the other feeds of the structure
      // too; with a plane wave it is 1.
      sol.feed_currents.push_back(static_cast<cfloat>(I * scale));
    }
    out.push_back(sol);
  }
  return out;
}

namespace {

// Another thread may be between two steps that it holds the interrupts
// for (a folder made but not yet in its slot, a child started but its
// number not yet stored): those take microseconds, so wait for them, a
// little.
template <class Pending>
void settle(Pending pending) {
  // At 0.1 ms a turn this gives up after about 2 s per slot. The bound matters because a thread
  // held in stop_if_ending() leaves its slot in the in-between state for good.
  for (int i = 0; i < 20000 && pending(); ++i) {
    const timespec pause{0, 100000};
    nanosleep(&pause, nullptr);
  }
}

}  // namespace

void end_runs_now() noexcept {
  // The interrupted code may be about to read errno, so its value is put back at the end.
  const int saved = errno;
  // Set before any slot is looked at, the counterpart of the order in RunFolder: store the mark,
  // then test the flag.
  g_ending.store(true);
  for (Slot& s : g_slots) {
    settle([&] { return s.state.load() == kFilling || (s.state.load() == kActive && s.child.load() == kStarting); });
    if (s.state.load() != kActive) continue;
    const pid_t pid = s.child.load();
    // Only a real process number may be negated: 0 would signal this process's own group, and
    // kStarting would turn into process 1.
    if (pid > 0) {
      kill(-pid, SIGKILL);
      // Waiting for the child's end keeps the engine from writing into the folder while it is
      // being emptied.
      waitpid(pid, nullptr, 0);
    }
    for (const char* f : s.files) unlink(f);
    rmdir(s.folder);
  }
  errno = saved;
}

}  // namespace moment
