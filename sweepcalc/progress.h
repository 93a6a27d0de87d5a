// One progress line on standard error, updated in place, only when standard
// error is a terminal: "sweepcalc: 120 of 971 frequencies, 3 s left".
#pragma once

#include <chrono>
#include <cstddef>

namespace sweep {

class Progress {
 public:
  // Shown only when `enabled` and standard error is a terminal.
  Progress(std::size_t total, bool enabled);
  ~Progress();  // clears the line
  // `done` frequencies complete; redraws at most ten times a second.
  void update(std::size_t done);
  bool shown() const { return shown_; }

 private:
  std::size_t total_;
  bool shown_;
  std::chrono::steady_clock::time_point start_, last_;
};

}  // namespace sweep
