// One progress line on standard error, updated in place, only when standard
// error is a terminal: "sweepcalc: 120 of 971 frequencies, 3 s left".
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace sweep {

// The line for `done` of `total` after `elapsed`; the time left is the
// elapsed time scaled to what remains, whole seconds rounded up ("0 of 971
// frequencies" before the first is done).
// `what` names the rows ("frequencies"; a volume's "rows", one per position
// and frequency).
std::string progress_line(std::size_t done, std::size_t total, std::chrono::duration<double> elapsed,
                          const std::string& what = "frequencies");

// The run's result on standard error, a line of its own without the
// program's name (it is not a message of the program's): "2 of 24
// frequencies outside ±4.00 dB".
void summary(const std::string& line);

// Called from one thread.
class Progress {
 public:
  // Shown only when `enabled` and standard error is a terminal; then the
  // line shows at once.
  Progress(std::size_t total, bool enabled, std::string what = "frequencies");
  ~Progress();  // clears the line
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;
  // `done` frequencies complete; redraws at most ten times a second, and at
  // the last one.
  void update(std::size_t done);
  // Clears the line (before anything else goes to standard error); a later
  // update() draws it again.
  void clear();
  bool shown() const { return shown_; }

 private:
  void draw(std::size_t done);

  std::size_t total_;
  std::string what_;
  bool shown_;
  std::size_t width_ = 0;  // of the line on the screen; 0: none
  std::chrono::steady_clock::time_point start_, last_;
};

}  // namespace sweep
