#include "console/frame.h"

#include "console/report.h"

namespace con {
namespace {

constexpr int kMaxDepth = 32;

struct Entry {
  const char* name;
  unsigned called_from;
  unsigned base;
};

// Per thread: the numerics may run on several threads at once.
thread_local Entry g_stack[kMaxDepth];
thread_local int g_depth = 0;

}  // namespace

Frame::Frame(const char* name, Site called_from, Site self) noexcept {
  // The main routine's positions are its source lines.
  if (g_depth < kMaxDepth) g_stack[g_depth] = {name, called_from.line(), g_depth == 0 ? 0 : self.line()};
  ++g_depth;
}

Frame::~Frame() { --g_depth; }

namespace report {

int depth() { return g_depth < kMaxDepth ? g_depth : kMaxDepth; }
const char* name(int i) { return g_stack[i].name; }
unsigned called_from(int i) { return g_stack[i].called_from; }
unsigned position_in(int i, unsigned line) { return line > g_stack[i].base ? line - g_stack[i].base : 0; }

}  // namespace report
}  // namespace con
