/*
 * Puts the SCI kernels behind plain function calls, using the AVX2 build where the processor can
 * run it and the baseline otherwise. A kernel takes four arguments and returns a mask of the lanes
 * it proved. The single and four-wide calls hand a refusal back to the caller, while sci_n fills
 * refused lanes from the extended path. The chosen pointers are set during static initialisation,
 * so dispatch goes through accessors that cope with a null one.
 */
#include "sci_fast.h"

#include "sci_kernel.h"
#include "sci_parts.h"

namespace num::fast {

#if defined(__x86_64__)
// In sci_fast_avx2.cpp, compiled for AVX2 and FMA.
unsigned sci_kernel_avx2(const float* x, bool blended, float* si, float* ci, float* cin);
#endif

namespace {

using RawKernel = SciArrayKernel;

unsigned run(RawKernel k, const float* x, SciForm form, SciResult* out) {
  float si[4], ci[4], cin[4];
  const unsigned mask = k(x, form == SciForm::Blended, si, ci, cin);
  for (int i = 0; i < 4; ++i) {
    // An unproved lane keeps whatever the caller had in out[i], so the mask has to be consulted
    // before reading it.
    if ((mask >> i & 1u) != 0) out[i] = {si[i], ci[i], cin[i]};
  }
  return mask;
}

unsigned kernel_baseline(const float* x, SciForm form, SciResult* out) { return run(sci_kernel, x, form, out); }

#if defined(__x86_64__)
unsigned kernel_avx2(const float* x, SciForm form, SciResult* out) { return run(sci_kernel_avx2, x, form, out); }

bool has_avx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}
#else
constexpr SciKernel kernel_avx2 = nullptr;
bool has_avx2() { return false; }
#endif

// Chosen once, before main.
const SciKernel kAvx2 = has_avx2() ? kernel_avx2 : nullptr;
const SciKernel kKernel = kAvx2 != nullptr ? kAvx2 : kernel_baseline;

// A call from another file's static initialisation may come before kKernel is
// set; it takes the baseline.
SciKernel kernel_now() { return kKernel != nullptr ? kKernel : kernel_baseline; }

// The same choice of the kernel itself, for the batches, which take its
// results straight into theirs.
#if defined(__x86_64__)
const RawKernel kRaw = kAvx2 != nullptr ? sci_kernel_avx2 : sci_kernel;
#else
const RawKernel kRaw = sci_kernel;
#endif
RawKernel raw_now() { return kRaw != nullptr ? kRaw : sci_kernel; }

}  // namespace

unsigned sci4(const float* x, SciForm form, SciResult* out) { return kernel_now()(x, form, out); }
SciKernel sci4_baseline() { return kernel_baseline; }
SciKernel sci4_avx2() { return kAvx2; }
SciArrayKernel sci4_arrays_baseline() { return sci_kernel; }
#if defined(__x86_64__)
SciArrayKernel sci4_arrays_avx2() { return kAvx2 != nullptr ? sci_kernel_avx2 : nullptr; }
#else
SciArrayKernel sci4_arrays_avx2() { return nullptr; }
#endif

bool sci(float x, SciForm form, SciResult& out) {
  const float xs[4] = {x, x, x, x};
  SciResult r[4];
  // All four lanes hold x, so bit 0 alone decides.
  if ((kernel_now()(xs, form, r) & 1u) == 0) return false;
  out = r[0];
  return true;
}

bool sci_n(const float* x, int n, SciForm form, float* Si, float* Ci, float* Cin) {
  const RawKernel k = raw_now();
  const bool blended = form == SciForm::Blended;
  for (int i = 0; i < n; i += 4) {
    const int m = n - i < 4 ? n - i : 4;
    const float* xs = x + i;
    float last[4];
    if (m < 4) {  // the last few: padded with the last argument, not read beyond
      // With n = 6 the second pass has m = 2 and loads x[4], x[5], x[5], x[5].
      for (int j = 0; j < 4; ++j) last[j] = x[i + (j < m ? j : m - 1)];
      xs = last;
    }
    const unsigned proved = k(xs, blended, Si + i, Ci + i, Cin != nullptr ? Cin + i : nullptr);
    // Only the m real lanes count: m = 2 tests against binary 11, so a refused padding lane costs
    // nothing.
    if ((proved & ((1u << m) - 1)) == (1u << m) - 1) continue;
    for (int j = 0; j < m; ++j) {
      if ((proved >> j & 1u) != 0) continue;
      // Written as a negation so that NaN fails too. On false the arrays may already hold results
      // of earlier lanes.
      if (!(xs[j] >= 0x1p-60f && xs[j] <= 0x1p15f)) return false;
      const SciResult r = sci_parts::extended(xs[j], form);
      Si[i + j] = r.Si;
      Ci[i + j] = r.Ci;
      if (Cin != nullptr) Cin[i + j] = r.Cin;
    }
  }
  return true;
}

}  // namespace num::fast
