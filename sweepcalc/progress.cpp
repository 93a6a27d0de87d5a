/*
 * Keeps one progress line on standard error and rewrites it in place. A count passes from
 * update(), which drops calls that come too soon, to draw(), which pads the text from
 * progress_line() over the previous one. width_ ties drawing to clearing: at 0 there is nothing to
 * erase.
 */
#include "progress.h"

#include "output.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>

namespace sweep {

namespace {

void to_stderr(const std::string& s) {
  std::size_t done = 0;
  while (done < s.size()) {
    const ssize_t n = ::write(STDERR_FILENO, s.data() + done, s.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a progress line is not worth an error
    done += static_cast<std::size_t>(n);
  }
}

std::string time_text(long long s) {
  if (s < 60) return std::to_string(s) + " s";
  if (s < 3600) return std::to_string(s / 60) + " min " + std::to_string(s % 60) + " s";
  return std::to_string(s / 3600) + " h " + std::to_string(s / 60 % 60) + " min";
}

}  // namespace

void summary(const std::string& line) { to_stderr(line + "\n"); }

std::string progress_line(std::size_t done, std::size_t total, std::chrono::duration<double> elapsed,
                          const std::string& what) {
  std::string line = "sweepcalc: " + std::to_string(done) + " of " + std::to_string(total) + " " + what;
  // Zero would divide by zero below, and a count above the total would wrap the unsigned
  // subtraction.
  if (done == 0 || done >= total) return line;
  const double left = elapsed.count() * static_cast<double>(total - done) / static_cast<double>(done);
  // Written as a negation so that NaN is caught too; the cast below then stays in range.
  if (!(left < 1e9)) return line;
  return line + ", " + time_text(static_cast<long long>(std::ceil(left))) + " left";
}

Progress::Progress(std::size_t total, bool enabled, std::string what)
    : total_(total), what_(std::move(what)), shown_(enabled && isatty(STDERR_FILENO) == 1), start_(std::chrono::steady_clock::now()),
      last_(start_) {
  if (shown_) draw(0);
}

Progress::~Progress() { clear(); }

void Progress::update(std::size_t done) {
  if (!shown_) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - last_ < std::chrono::milliseconds(100) && done < total_) return;
  last_ = now;
  draw(done);
}

void Progress::draw(std::size_t done) {
  std::string line = progress_line(done, total_, std::chrono::steady_clock::now() - start_, what_);
  const std::size_t width = line.size();
  // Blanks over what is left of a longer line before.
  if (width < width_) line += std::string(width_ - width, ' ');
  to_stderr("\r" + line);
  // Keeps the widest line so far, so that clear() blanks every column used.
  width_ = width > width_ ? width : width_;
  note_progress_width(width_);
}

void Progress::clear() {
  if (width_ == 0) return;
  // The width is reported as 0 before the blanks are written.
  note_progress_width(0);
  to_stderr("\r" + std::string(width_, ' ') + "\r");
  width_ = 0;
}

}  // namespace sweep
