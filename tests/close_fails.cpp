// Preloaded by the I/O fault check: close() of a regular file open for
// writing closes it and then fails with EIO, as a network or full disk
// reports a write it could not complete.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

extern "C" int close(int fd) {
  using Close = int (*)(int);
  static const auto real = reinterpret_cast<Close>(dlsym(RTLD_NEXT, "close"));
  struct stat st {};
  const int flags = fcntl(fd, F_GETFL);
  const bool written = flags >= 0 && (flags & O_ACCMODE) != O_RDONLY && fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  const int rc = real(fd);
  if (rc == 0 && written) {
    errno = EIO;
    return -1;
  }
  return rc;
}
