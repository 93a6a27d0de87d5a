// The chain of routines, for the "Called at" lines of the reports.
//
// Every routine opens a Frame with its name and the position it was called
// from; a routine takes that position as a defaulted last parameter:
//
//   Result SCI(float x, Form form, con::Site at = con::Site::current()) {
//     con::Frame frame("SCI", at);
//     ...
#pragma once

#include <source_location>

namespace con {

using Site = std::source_location;

class Frame {
 public:
  explicit Frame(const char* name, Site called_from = Site::current()) noexcept;
  ~Frame();
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;
};

}  // namespace con
