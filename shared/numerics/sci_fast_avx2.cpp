// The SCI kernel compiled for AVX2 and FMA (shared/CMakeLists.txt); called
// only where the processor has both.  Nothing else may live here: any inline
// function of a header would be compiled for AVX2 too.
#if defined(__x86_64__) && defined(__AVX2__)
#include "sci_kernel.h"

namespace num::fast {
unsigned sci_kernel_avx2(const float* x, bool blended, float* si, float* ci, float* cin) {
  return sci_kernel(x, blended, si, ci, cin);
}
}  // namespace num::fast
#endif
