// The distance step in double where its floats are proved (see
// shared/proved/fast_math.h), and the extended step it is checked against.
#pragma once

#include "field.h"

namespace field::fast {

// Constants of the step, the same in both its forms.
inline constexpr float kLargeDistance = 30.0f;     // |p| from which F = -1/(2p)
inline constexpr float kFreeSpaceImage = 1.0e10f;  // image so far away that the ground vanishes
inline constexpr float kMilli = 1000.0f;           // V/m to mV/m

// Sets the rows of `form` in `out` and returns true where no checked function
// of the extended step would write a report (every float finite, each total's
// logarithm defined, in both rows).  Each float is the extended step's:
// proved where its bound decides it, else formed by that line of the
// extended step from the same floats.  A row not in `form` is NaN.  Nothing
// is reported or printed.
bool distance_step(const Constants& c, cfloat C, float hf, float zp, float d, Form form, Rows& out);

// The extended step alone, both rows: the path that reports, and the oracle.
Rows distance_step_extended(const Constants& c, cfloat C, float hf, float zp, float d);

}  // namespace field::fast

namespace field {

// How often, on this thread, a line was left to the extended form, and a step
// to the extended step (for the tests and the benchmarks).
struct StepTally {
  long lines = 0;
  long extended_steps = 0;
};
inline constinit thread_local StepTally step_tally;

}  // namespace field
