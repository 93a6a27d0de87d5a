/*
 * Checks the text of the progress line and the exact bytes that reach standard error.
 * run_with_stderr() points the descriptor at a pseudo-terminal or a pipe while a Progress lives,
 * and read_all() then collects what was written. The terminal case expects drawing and erasing,
 * the pipe case silence.
 */
#include "progress.h"

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

// The time left is elapsed * (total - done) / done: 10 s * 99 / 1 = 990 s, or 16 min 30 s, and 100
// s * 999 = 99,900 s, or 27 h 45 min.
TEST(Progress, LineWithTimeLeft) {
  const struct {
    std::size_t done, total;
    double elapsed_s;
    const char* line;
  } cases[] = {
      {0, 971, 0.5, "sweepcalc: 0 of 971 frequencies"},
      {120, 971, 0.4, "sweepcalc: 120 of 971 frequencies, 3 s left"},  // 2.84 s
      {500, 1000, 7.0, "sweepcalc: 500 of 1000 frequencies, 7 s left"},
      {1, 100, 10.0, "sweepcalc: 1 of 100 frequencies, 16 min 30 s left"},
      {1, 1000, 100.0, "sweepcalc: 1 of 1000 frequencies, 27 h 45 min left"},
      {971, 971, 9.0, "sweepcalc: 971 of 971 frequencies"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(sweep::progress_line(c.done, c.total, std::chrono::duration<double>(c.elapsed_s)), c.line);
  // A volume counts its rows, one per position and frequency.
  EXPECT_EQ(sweep::progress_line(40, 120, std::chrono::duration<double>(1.0), "rows"), "sweepcalc: 40 of 120 rows, 2 s left");
}

// Runs `body` with standard error on `fd`.
void run_with_stderr(int fd, const std::function<void()>& body) {
  // The duplicate keeps the real standard error open while `fd` takes its place, so that it can be
  // restored.
  const int saved = dup(STDERR_FILENO);
  dup2(fd, STDERR_FILENO);
  body();
  dup2(saved, STDERR_FILENO);
  close(saved);
}

std::string read_all(int fd) {
  // The terminal's other end is still open, so a blocking read would hang once the data is
  // drained.
  fcntl(fd, F_SETFL, O_NONBLOCK);
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
  return out;
}

TEST(Progress, OnlyOnATerminal) {
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) GTEST_SKIP() << "no pseudo-terminal";
  bool shown = false;
  run_with_stderr(slave, [&] {
    sweep::Progress p(3, true);
    shown = p.shown();
    p.update(1);  // too soon after the first line: not drawn
    p.update(3);  // the last one always is
  });
  run_with_stderr(slave, [&] {
    sweep::Progress quiet(3, false);
    quiet.update(3);
    EXPECT_FALSE(quiet.shown());
  });
  EXPECT_TRUE(shown);
  const std::string last = "sweepcalc: 3 of 3 frequencies";
  // The blanks and the last return come from the destructor. The disabled Progress wrote to the
  // same terminal, so any output of its own would break this comparison.
  EXPECT_EQ(read_all(master), "\rsweepcalc: 0 of 3 frequencies\r" + last + "\r" + std::string(last.size(), ' ') + "\r");
  close(slave);
  close(master);

  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  run_with_stderr(fds[1], [&] {
    sweep::Progress p(3, true);
    EXPECT_FALSE(p.shown());
    p.update(3);
  });
  close(fds[1]);
  EXPECT_EQ(read_all(fds[0]), "");
  close(fds[0]);
}

TEST(Progress, ShorterLineCoversTheLongerOne) {
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) GTEST_SKIP() << "no pseudo-terminal";
  run_with_stderr(slave, [&] {
    sweep::Progress p(10, true);
    // Just past the 100 ms limit, so that update(1) is drawn.
    std::this_thread::sleep_for(110ms);
    p.update(1);   // with the time left
    p.update(10);  // shorter
    p.clear();
  });  // nothing more to clear
  const std::string out = read_all(master);
  close(slave);
  close(master);
  const std::string start = "\rsweepcalc: 0 of 10 frequencies\r";
  ASSERT_EQ(out.rfind(start, 0), 0u) << out;
  // Cut from the output, not fixed: about 0.11 s * 9 rounds up to 1 s, but a slow run gives more.
  const std::string with_time = out.substr(start.size(), out.find('\r', start.size()) - start.size());
  ASSERT_EQ(with_time.rfind("sweepcalc: 1 of 10 frequencies, ", 0), 0u) << out;
  const std::string last = "sweepcalc: 10 of 10 frequencies";
  EXPECT_EQ(out, start + with_time + "\r" + last + std::string(with_time.size() - last.size(), ' ') + "\r" +
                     std::string(with_time.size(), ' ') + "\r");
}

}  // namespace
