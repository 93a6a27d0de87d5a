// SCI in double precision, four arguments at a time, with a proof per result
// that it is the float the extended path stores (see fast_math.h).
#pragma once

#include "sci.h"

namespace num::fast {

// Fills out[i] and sets bit i of the result where lane i is proved; other
// lanes are left to the extended path (arguments outside 2^-60..2^15, NaN,
// or a value too near a float midpoint).  Nothing is reported.
using SciKernel = unsigned (*)(const float* x, SciForm form, SciResult* out);

// The kernel for this machine: the AVX2 one where the processor has AVX2 and
// FMA, the baseline x86-64 one elsewhere.
unsigned sci4(const float* x, SciForm form, SciResult* out);

// Both kernels, for the tests; avx2 is nullptr on a processor without it.
SciKernel sci4_baseline();
SciKernel sci4_avx2();
// The kernels as the batches call them: four floats of Si, Ci and Cin into
// the arrays, cin may be nullptr; bit i of the result where lane i is proved.
using SciArrayKernel = unsigned (*)(const float* x, bool blended, float* si, float* ci, float* cin);
SciArrayKernel sci4_arrays_baseline();
SciArrayKernel sci4_arrays_avx2();

// One argument: true and `out` set where proved.
bool sci(float x, SciForm form, SciResult& out);

// n arguments for a fast path of a caller: the kernel, and the extended path
// for what it leaves (which cannot report inside the kernel's range), into
// three arrays, each with room for n rounded up to a multiple of 4 (the
// lanes beyond n are written too).  Cin may be nullptr: it is then neither
// formed nor proved, which spares the logarithm of most arguments.  False
// where an argument is outside that range: the caller then runs its own
// extended path, which writes the reports.
bool sci_n(const float* x, int n, SciForm form, float* Si, float* Ci, float* Cin);

// Arguments of one routine integrated in another's batch (blended, Si and
// Ci), so that the kernel's lanes fill.  `formed` where that batch ran.
// An aggregate, value-initialized where it is made ({}): a constructor
// would be an externally linked function of the fast paths.
struct SciShare {
  int n;
  float x[8];
  float Si[8], Ci[8];
  bool formed;
};

}  // namespace num::fast
