// Error reports and the routine chain behind them (internal).
#pragma once

#include <string>
#include <string_view>

namespace con::report {

// The routine chain: 0 is the main routine, depth()-1 the innermost.
int depth();
const char* name(int i);
unsigned called_from(int i);  // source line of the call in routine i-1
// A source line of routine i as its position in the routine.
unsigned position_in(int i, unsigned line);

// "NAME    ": a routine or function name in a field of 8 characters.
std::string field8(std::string_view name);
// The "Called at" lines for routines 0 .. innermost-1, innermost first;
// `position` is where the innermost routine made the failing call.
std::string called_at_lines(unsigned position, bool include_innermost);

// A short text telling the user what an error number means ("" if none).
std::string_view explain(int code);

}  // namespace con::report
