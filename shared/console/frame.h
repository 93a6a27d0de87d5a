// The chain of routines, for the "Called at" lines of the reports.
//
// Every routine opens a Frame with its name and the position it was called
// from; a routine takes that position as a defaulted last parameter:
//
//   Result SCI(float x, Form form, con::Site at = con::Site::current()) {
//     con::Frame frame("SCI", at);
//     ...
#pragma once

namespace con {

// A position in the source: the line of a call.  Used as a defaulted
// parameter, Site::current() takes the line of the caller.
class Site {
 public:
  static constexpr Site current(unsigned line = __builtin_LINE()) noexcept { return Site(line); }
  constexpr unsigned line() const noexcept { return line_; }

 private:
  constexpr explicit Site(unsigned line) noexcept : line_(line) {}
  unsigned line_;
};

class Frame {
 public:
  // `self` is where the frame opens: positions inside the routine are
  // counted from there, so they do not move when other code is edited.
  explicit Frame(const char* name, Site called_from = Site::current(), Site self = Site::current()) noexcept;
  ~Frame();
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;
};

}  // namespace con
