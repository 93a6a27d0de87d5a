/*
 * Checks that an output file is either replaced whole or left as it was. An Output is built on a
 * path, takes write() calls and ends with commit(); a regular file gets its bytes through a
 * temporary file beside it, renamed at commit, while pipes, devices and standard output are
 * written directly. Destruction without a commit must leave the folder unchanged. Tests that
 * change signals, limits, the user or standard descriptors do so in a forked child, which reports
 * through its exit status.
 */
#include "output.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "test_folder.h"

namespace {

namespace fs = std::filesystem;
using sweep::Output;
using sweep::OutputError;
using sweep::testing::Folder;
using sweep::testing::read_file;
using sweep::testing::write_file;

// More than the output's buffer, so that part of it reaches the file before commit.
const std::string kLarge = [] {
  std::string s;
  // The row number makes each row different, so a lost, repeated or reordered chunk shows up when
  // the contents are compared.
  for (int i = 0; s.size() < 200'000; ++i) s += std::to_string(i) + ",row\r\n";
  return s;
}();

// The marker returned when nothing is thrown matches no expected message, so a missing error fails
// the comparison. Other exception types pass through.
std::string output_error(const std::function<void()>& f) {
  try {
    f();
  } catch (const OutputError& e) {
    return e.what();
  }
  return "(no error)";
}

// Runs `child` in a forked process and returns its wait status.
int in_child(const std::function<int()>& child) {
  const pid_t pid = fork();
  // _exit skips the destructors of the caller's objects copied by fork; otherwise the child would
  // run the parent's Folder cleanup too. Objects local to `child` are still destroyed when it
  // returns.
  if (pid == 0) _exit(child());
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

// lstat reports a symbolic link itself, not its target. If the path is missing, the zeroed struct
// gives mode 0, which matches no file type.
mode_t mode_of(const std::string& path) {
  struct stat st {};
  lstat(path.c_str(), &st);
  return st.st_mode;
}

// A character device with the numbers of the full device, inside `dir`: the
// real one is never aimed at, since a faulty rename would replace it.
bool make_full_device(const std::string& path) { return mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0; }

TEST(Output, NewFileAppearsWholeAtCommitWithTheUsualMode) {
  Folder dir;
  // The mask turns the usual 0666 into 0666 & ~027 = 0640. It belongs to the whole process, so it
  // is put back before the checks.
  const mode_t old_mask = umask(027);
  {
    Output out(dir / "nsa.csv");
    out.write(kLarge);
    EXPECT_FALSE(fs::exists(dir / "nsa.csv"));
    const std::string names = dir.listing();
    EXPECT_EQ(names.rfind(".nsa.csv.", 0), 0u) << names;  // the temporary file beside it
    out.commit();
    out.commit();  // does nothing more
  }
  umask(old_mask);
  EXPECT_EQ(dir.listing(), "nsa.csv");
  EXPECT_EQ(read_file(dir / "nsa.csv"), kLarge);
  EXPECT_EQ(mode_of(dir / "nsa.csv") & 0777, 0640u);
}

TEST(Output, ExistingFileUntouchedUntilCommitAndKeepsItsMode) {
  Folder dir;
  write_file(dir / "nsa.csv", "old\r\n");
  // A common mask such as 022 would give 0644, so finding 0604 afterwards shows that the mode came
  // from the old file.
  chmod((dir / "nsa.csv").c_str(), 0604);
  {
    Output out(dir / "nsa.csv");
    out.write(kLarge);
    EXPECT_EQ(read_file(dir / "nsa.csv"), "old\r\n");
    out.commit();
  }
  EXPECT_EQ(read_file(dir / "nsa.csv"), kLarge);
  EXPECT_EQ(mode_of(dir / "nsa.csv") & 0777, 0604u);
  EXPECT_EQ(dir.listing(), "nsa.csv");
}

TEST(Output, UncommittedOutputLeavesNothing) {
  Folder dir;
  write_file(dir / "old.csv", "old");
  {
    Output fresh(dir / "new.csv");
    Output replacing(dir / "old.csv");
    fresh.write(kLarge);
    replacing.write(kLarge);
  }
  EXPECT_EQ(dir.listing(), "old.csv");
  EXPECT_EQ(read_file(dir / "old.csv"), "old");
}

TEST(Output, FailedWriteLeavesNoPartialFile) {
  Folder dir;
  write_file(dir / "nsa.csv", "old");
  // A file size limit makes the disk "full" for this process alone.
  const int status = in_child([&] {
    // By default SIGXFSZ kills the process. Ignored, it lets write() fail with EFBIG, "File too
    // large". The limit of 100,000 bytes is below one kLarge of at least 200,000.
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{100'000, 100'000};
    setrlimit(RLIMIT_FSIZE, &limit);
    try {
      Output out(dir / "nsa.csv");
      out.write(kLarge);
      out.write(kLarge);
      out.commit();
    } catch (const OutputError& e) {
      // `/` binds before `+`, and `==` before `?:`, so the whole expected message is compared.
      // Status 3 is the right message, 4 another one, 0 no error.
      return std::string(e.what()) == dir / "nsa.csv" + ": cannot write: File too large" ? 3 : 4;
    }
    return 0;
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3);
  EXPECT_EQ(dir.listing(), "nsa.csv");
  EXPECT_EQ(read_file(dir / "nsa.csv"), "old");
}

TEST(Output, FolderErrorsAtConstruction) {
  Folder dir;
  fs::create_directory(dir / "folder");
  const struct {
    std::string path, message;
  } cases[] = {
      {dir / "none/nsa.csv", dir / "none/nsa.csv: cannot create: No such file or directory"},
      {dir / "folder", dir / "folder: cannot write: Is a directory"},
      {dir / "folder/", dir / "folder/: cannot write: Is a directory"},
      {"", ": cannot create: No such file or directory"},
  };
  for (const auto& c : cases) EXPECT_EQ(output_error([&] { Output out(c.path); }), c.message);
}

TEST(Output, UnwritableFolderOrFile) {
  Folder dir;
  fs::create_directory(dir / "locked");
  write_file(dir / "read-only.csv", "old");
  chmod((dir / "read-only.csv").c_str(), 0444);
  chmod((dir / "locked").c_str(), 0555);
  // The folder itself is open to everyone, so a rename over read-only.csv would be allowed; the
  // refusal has to come from the file's own mode.
  chmod(dir.path().c_str(), 0777);
  // Permissions do not hold for root: the checks run as an ordinary user.
  const int status = in_child([&] {
    // The group goes first: once the user is no longer root, the process may not change its group.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return 100;
    // One bit per failed check, so an exit status of 3 means that both went wrong.
    int wrong = 0;
    if (output_error([&] { Output out(dir / "locked/nsa.csv"); }) !=
        dir / "locked/nsa.csv: cannot create: Permission denied")
      wrong |= 1;
    if (output_error([&] { Output out(dir / "read-only.csv"); }) !=
        dir / "read-only.csv: cannot write: Permission denied")
      wrong |= 2;
    return wrong;
  });
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 100) GTEST_SKIP() << "cannot become an ordinary user";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(dir.listing(), "locked read-only.csv");
  EXPECT_EQ(read_file(dir / "read-only.csv"), "old");
}

TEST(Output, RenameFailureRemovesTheTemporaryFile) {
  Folder dir;
  Output out(dir / "nsa.csv");
  out.write("row\r\n");
  // The target turns into a folder with something in it before the commit.
  fs::create_directories(dir / "nsa.csv/inside");
  EXPECT_EQ(output_error([&] { out.commit(); }), dir / "nsa.csv: cannot rename: Is a directory");
  // A commit that failed must go on failing with the same message, not pass for one already done.
  EXPECT_EQ(output_error([&] { out.commit(); }), dir / "nsa.csv: cannot rename: Is a directory");
  // `out` is still alive here, so the failed commit removed the temporary file, not the
  // destructor. The remaining name is the folder.
  EXPECT_EQ(dir.listing(), "nsa.csv");
}

TEST(Output, SymbolicLinkIsFollowed) {
  Folder dir;
  fs::create_directory(dir / "data");
  write_file(dir / "data/nsa.csv", "old");
  // A relative target is resolved from the link's own folder. link2.csv reaches data/nsa.csv in
  // two hops, and dangling.csv names a file that exists only after the commit.
  fs::create_symlink("data/nsa.csv", dir / "link.csv");
  fs::create_symlink("link.csv", dir / "link2.csv");
  fs::create_symlink("data/new.csv", dir / "dangling.csv");
  {
    Output out(dir / "link2.csv");
    Output fresh(dir / "dangling.csv");
    out.write(kLarge);
    fresh.write("new");
    // The temporary files are beside the files they replace, for the rename.
    EXPECT_EQ(dir.listing(), "dangling.csv data link.csv link2.csv");
    out.commit();
    fresh.commit();
  }
  // A rename onto the link's own name would have put a regular file in its place.
  EXPECT_TRUE(fs::is_symlink(dir / "link.csv"));
  EXPECT_TRUE(fs::is_symlink(dir / "link2.csv"));
  EXPECT_TRUE(fs::is_symlink(dir / "dangling.csv"));
  EXPECT_EQ(read_file(dir / "data/nsa.csv"), kLarge);
  EXPECT_EQ(read_file(dir / "data/new.csv"), "new");
  EXPECT_EQ(Folder::listing(dir.path() / "data"), "new.csv nsa.csv");
}

TEST(Output, NamedPipeIsWrittenInPlace) {
  Folder dir;
  const std::string fifo = dir / "pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
  // Both ends held by the reader, so that opening never waits; a reader that
  // gets nothing for 2 s gives up (the pipe was replaced).
  const int fd = open(fifo.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  std::string received;
  // The reader must run alongside the writer, because kLarge exceeds the usual 64 KiB of a pipe
  // and the write would block. `received` belongs to this thread until join().
  std::thread reader([&] {
    pollfd p{fd, POLLIN, 0};
    char buf[4096];
    // The loop stops by size: `fd` is also a write end, so read() would never report the end of
    // the data.
    while (received.size() < kLarge.size() && poll(&p, 1, 2000) == 1) {
      const ssize_t n = read(fd, buf, sizeof buf);
      if (n <= 0) break;
      received.append(buf, static_cast<std::size_t>(n));
    }
  });
  {
    Output out(fifo);
    out.write(kLarge);
    out.commit();
  }
  reader.join();
  close(fd);
  EXPECT_EQ(received, kLarge);
  EXPECT_TRUE(S_ISFIFO(mode_of(fifo)));
  EXPECT_EQ(dir.listing(), "pipe");
}

TEST(Output, FullDeviceIsWrittenInPlaceAndFails) {
  Folder dir;
  const std::string full = dir / "full";
  if (!make_full_device(full)) GTEST_SKIP() << "mknod: " << std::strerror(errno);
  {
    Output out(full);
    EXPECT_EQ(output_error([&] { out.write(kLarge); }), full + ": cannot write: No space left on device");
    // The commit must report the earlier failure again, since the data did not reach the device.
    EXPECT_EQ(output_error([&] { out.commit(); }), full + ": cannot write: No space left on device");
  }
  EXPECT_TRUE(S_ISCHR(mode_of(full)));
  EXPECT_EQ(dir.listing(), "full");
}

// Standard output of a child redirected to `fd`; writes 1 KiB at a time and
// returns how many KiB were accepted before the error, 255 when none came.
int kib_written_to_stdout(int fd, const std::string& expected_message) {
  const int status = in_child([&] {
    dup2(fd, STDOUT_FILENO);
    close(fd);
    const std::string kib(1024, 'x');
    int written = 0;
    try {
      Output out("-");
      if (!out.is_stdout()) return 254;
      for (; written < 10'000; ++written) out.write(kib);
      out.commit();
    } catch (const OutputError& e) {
      // An exit status has 8 bits, and 252 (wrong message), 254 (not standard output) and 255 (no
      // error) are taken, so the count is capped at 253. A write that throws is not counted.
      return e.what() == expected_message ? std::min(written, 253) : 252;
    }
    return 255;
  });
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Output, StandardOutputFailsAtTheFirstFailedWrite) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // Closed before the fork, so that no process holds a read end and the write fails at once
  // instead of filling the pipe.
  close(fds[0]);  // nobody reads
  const int written = kib_written_to_stdout(fds[1], "standard output: cannot write: Broken pipe");
  close(fds[1]);
  // With a 64 KiB buffer, the count is 63 if the write that fills it also flushes it, and 64 if
  // the next one does. The special codes 252 to 255 fail this bound, and -1, a child killed by a
  // signal, fails the next.
  EXPECT_LE(written, 64);  // one buffer
  EXPECT_GE(written, 63);

  Folder dir;
  if (!make_full_device(dir / "full")) GTEST_SKIP() << "mknod: " << std::strerror(errno);
  const int full = open((dir / "full").c_str(), O_WRONLY);
  ASSERT_GE(full, 0);
  EXPECT_LE(kib_written_to_stdout(full, "standard output: cannot write: No space left on device"), 64);
  close(full);
}

TEST(Output, StandardOutputWritesEverything) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::string received;
  std::thread reader([&] {
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) received.append(buf, static_cast<std::size_t>(n));
  });
  const int status = in_child([&] {
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    Output out("-");
    out.write(kLarge);
    out.write("end\r\n");
    out.commit();
    return 0;
  });
  // read() returns 0 only when every write end is closed. The child's went with its exit; with
  // this one open, join() would wait forever.
  close(fds[1]);
  reader.join();
  close(fds[0]);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(received, kLarge + "end\r\n");
}

TEST(Output, InterruptRemovesTemporaryFilesAndExitsWithTheSignal) {
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    Folder dir;
    write_file(dir / "old.csv", "old");
    const int status = in_child([&] {
      sweep::install_output_signals();
      Output fresh(dir / "new.csv");
      Output replacing(dir / "old.csv");
      fresh.write(kLarge);
      replacing.write(kLarge);
      if (dir.listing().size() <= std::string("old.csv").size()) return 1;  // no temporary files to remove
      // raise() returns only after the handler has run, so status 2 means that the signal did not
      // end the process. The expected statuses are 130, 143 and 129 for SIGINT, SIGTERM and
      // SIGHUP.
      raise(sig);
      return 2;
    });
    ASSERT_TRUE(WIFEXITED(status)) << sig;
    EXPECT_EQ(WEXITSTATUS(status), 128 + sig) << sig;
    EXPECT_EQ(dir.listing(), "old.csv") << sig;
    EXPECT_EQ(read_file(dir / "old.csv"), "old") << sig;
  }
}

// Two interrupts at once give one message and the first one's status.
TEST(Output, TwoInterruptsAtOnceEndTheRunOnce) {
  Folder dir;
  const std::string said = dir / "stderr";
  const int both = in_child([&] {
    const int fd = open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || dup2(fd, STDERR_FILENO) < 0) return 1;
    sweep::install_output_signals();
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    // Blocking holds both signals pending until the unblock below, so they arrive together. They
    // are raised in the reverse of the expected order, so the order of raising cannot explain the
    // result.
    sigprocmask(SIG_BLOCK, &set, nullptr);
    raise(SIGTERM);
    raise(SIGINT);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);  // both pending: SIGINT comes first
    return 2;
  });
  ASSERT_TRUE(WIFEXITED(both));
  EXPECT_EQ(WEXITSTATUS(both), 128 + SIGINT);
  EXPECT_EQ(read_file(said), "sweepcalc: interrupted\n");
}

// The same file is the same device and inode: /proc and /sys are both inode 1,
// on two file systems.
TEST(Output, SameFileIsTheSameDeviceAndInode) {
  struct stat a {}, b {};
  if (stat("/proc", &a) != 0 || stat("/sys", &b) != 0 || a.st_ino != b.st_ino || a.st_dev == b.st_dev)
    GTEST_SKIP() << "no two file systems with the same inode number here (/proc and /sys)";
  EXPECT_FALSE(sweep::same_file("/proc", "/sys"));
  Folder dir;
  write_file(dir / "a.csv", "a");
  // A hard link gives one inode two names, so the paths differ while device and inode agree.
  ASSERT_EQ(link((dir / "a.csv").c_str(), (dir / "b.csv").c_str()), 0);
  EXPECT_TRUE(sweep::same_file(dir / "a.csv", dir / "b.csv"));
  EXPECT_TRUE(sweep::same_file(dir / "a.csv", dir / "./a.csv"));
  EXPECT_FALSE(sweep::same_file(dir / "a.csv", dir / "c.csv"));
}

}  // namespace
