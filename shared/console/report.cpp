/*
 * Builds error reports from the calling thread's open frames and writes them to standard error.
 * Fatal errors all pass through finish_report, which adds an explanation and the chain of callers
 * and then ends the process with status 255. An arithmetic error goes to the thread's handler if
 * one is set and is printed otherwise; neither path ends the process here.
 */
#include "console/report.h"

#include <cstdio>
#include <string>

#include "console/console.h"
#include "console/io.h"

namespace con {
namespace report {

// A name longer than 8 characters is kept whole, so what follows it moves to the right.
std::string field8(std::string_view name) {
  std::string s(name);
  if (s.size() < 8) s.append(8 - s.size(), ' ');
  return s;
}

namespace {
// Only the low 20 bits are kept, which always fit five hex digits: position 26 is printed as
// 0x0001A.
std::string called_line(const char* caller, unsigned position) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "%05X", position & 0xFFFFFu);
  return "Called at " + field8(caller) + " + 0x" + hex + "\r\n";
}
}  // namespace

std::string called_at_lines(unsigned position, bool include_innermost) {
  std::string out;
  const int n = depth();
  if (n == 0) return out;
  if (include_innermost) out += called_line(name(n - 1), position_in(n - 1, position));
  for (int i = n - 1; i >= 1; --i) out += called_line(name(i - 1), position_in(i - 1, called_from(i)));
  return out;
}

std::string_view explain(int code) {
  switch (code) {
    case -1: return "End of input: the answers or the file ended (or a Ctrl-Z line came) before a value.";
    case 2514: return "An integer was expected: the answer must start with a digit, after an optional sign.";
    case 2519: return "A number was expected: digits, an optional point and exponent (E, e, D or d).";
    case 3012: return "The file cannot be opened: it does not exist or cannot be created here.";
    case 3023: return "The file is damaged: a carriage return is not followed by a line feed.";
    case 3024: return "A record is longer than the maximum record length (1024, or as set by /R n).";
    case 3026: return "The output cannot be written (device full, closed pipe or read-only file).";
    case 3070: return "Usage: the program takes no arguments, or \"/R n\" to set the maximum record length.";
    case 3071: return "The command interpreter for the pause could not be started.";
    default: return {};
  }
}

}  // namespace report

namespace {
[[noreturn]] void finish_report(std::string head, int code, std::string_view explanation) {
  head += "  Error number " + std::to_string(code);
  // A text given by the caller wins over the table; a code that neither explains gets no such
  // line.
  if (explanation.empty()) explanation = report::explain(code);
  if (!explanation.empty()) {
    head += "\r\n      ";
    head += explanation;
  }
  head += "\r\n";
  // The head already names the innermost routine, so the list begins with its caller and the 0 is
  // not used.
  head += report::called_at_lines(0, false);
  io::message(head);
  io::finish(255);
}

const char* innermost() {
  const int n = report::depth();
  return n > 0 ? report::name(n - 1) : "";
}
}  // namespace

void fail_at(Site at, int code, std::string_view explanation) {
  finish_report("\r\nError at line " + std::to_string(at.line()) + " in " + report::field8(innermost()), code,
                explanation);
}

void fail(int code, std::string_view explanation) {
  finish_report("\r\nError in " + report::field8(innermost()), code, explanation);
}

namespace {
thread_local ArithmeticHandler g_handler = nullptr;
}  // namespace

// Returns the handler it replaces, so that a caller can put it back; other threads keep theirs.
ArithmeticHandler set_arithmetic_handler(ArithmeticHandler handler) {
  const ArithmeticHandler old = g_handler;
  g_handler = handler;
  return old;
}

// The failing function is known by name, not by a frame, so the innermost frame is listed too, at
// the line of `at`.
void arithmetic_error(const char* name, int code, Site at) {
  if (g_handler) {
    g_handler(name, code);
    return;
  }
  std::string text = "\r\nError in " + report::field8(name) + "  Error number " + std::to_string(code) + "\r\n";
  text += report::called_at_lines(at.line(), true);
  io::message(text);
}

}  // namespace con
