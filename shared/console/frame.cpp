#include "console/frame.h"

#include "console/report.h"

namespace con {
namespace {

constexpr int kMaxDepth = 32;

struct Entry {
  const char* name;
  unsigned called_from;
};

Entry g_stack[kMaxDepth];
int g_depth = 0;

}  // namespace

Frame::Frame(const char* name, Site called_from) noexcept {
  if (g_depth < kMaxDepth) g_stack[g_depth] = {name, called_from.line()};
  ++g_depth;
}

Frame::~Frame() { --g_depth; }

namespace report {

int depth() { return g_depth < kMaxDepth ? g_depth : kMaxDepth; }
const char* name(int i) { return g_stack[i].name; }
unsigned called_from(int i) { return g_stack[i].called_from; }

}  // namespace report
}  // namespace con
