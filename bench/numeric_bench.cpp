// Costs of the numeric routines: the work of one table row or one geometry.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <complex>
#include <cstdio>
#include <vector>

#include "console/io.h"
#include "constants.h"
#include "erfc.h"
#include "field.h"
#include "field_fast.h"
#include "imped.h"
#include "mutual.h"
#include "sci.h"
#include "sci_batch.h"
#include "zz.h"
#include "zz_fast.h"

namespace {

// x in each regime of the integrals: series, joined, rational approximation.
void BM_SCI(benchmark::State& state, num::SciForm form, float x) {
  const float xs[2] = {x, x * 1.001f};  // two nearby arguments, same regime
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(num::SCI(xs[i], form));
    i ^= 1;
  }
}
BENCHMARK_CAPTURE(BM_SCI, direct_series, num::SciForm::Direct, 0.7f);
BENCHMARK_CAPTURE(BM_SCI, direct_rational_1_2, num::SciForm::Direct, 1.5f);
BENCHMARK_CAPTURE(BM_SCI, direct_rational, num::SciForm::Direct, 6.0f);
BENCHMARK_CAPTURE(BM_SCI, blended_series, num::SciForm::Blended, 0.7f);
BENCHMARK_CAPTURE(BM_SCI, blended_join, num::SciForm::Blended, 1.5f);
BENCHMARK_CAPTURE(BM_SCI, blended_rational, num::SciForm::Blended, 6.0f);

// The 36 arguments of one ZZ call (30 MHz, half-lengths 2.5 m, 10 m apart,
// heights 2 m), in one batch; the time is per value.
void BM_SCI_batch36(benchmark::State& state, num::SciForm form) {
  const float k = 6.28318548f / (299.79245f / 30.0f);
  float xs[36];
  for (int i = 0; i < 36; ++i) xs[i] = k * (0.05f + 0.9f * static_cast<float>(i));  // 0.03 .. 20
  num::SciResult out[36];
  for (auto _ : state) {
    num::SCI(xs, 36, form, out);
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations() * 36);
}
BENCHMARK_CAPTURE(BM_SCI_batch36, direct, num::SciForm::Direct);
BENCHMARK_CAPTURE(BM_SCI_batch36, blended, num::SciForm::Blended);

const float kLambda1 = 1.0f;  // wavelength 1 m
const float k1 = num::kTwoPi;

void BM_MUTUAL(benchmark::State& state, float p) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(num::MUTUAL(k1, 0.5f, 0.25f, p, num::MutualRef::Loop, num::SciForm::Direct));
  }
}
BENCHMARK_CAPTURE(BM_MUTUAL, side_by_side, 1.0f);
BENCHMARK_CAPTURE(BM_MUTUAL, collinear, 0.0f);

void BM_FreeSpaceImpedance(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(num::free_space_impedance(k1, 0.25f, kLambda1, 0.001f, 0.001f, num::SciForm::Direct));
  }
}
BENCHMARK(BM_FreeSpaceImpedance);

void BM_IMPED_perfect(benchmark::State& state) {
  const float lambda = 299.79245f / 30.0f;
  const float k = num::kTwoPi / lambda;
  for (auto _ : state) benchmark::DoNotOptimize(num::IMPED(2.0f, k, 2.5f, lambda, 0.005f, 0.005f, 1.0f));
}
BENCHMARK(BM_IMPED_perfect);

void BM_IMPED_lossy(benchmark::State& state) {
  // The lossy form prints two lines per call: send them to /dev/null.
  std::fflush(stdout);
  const int saved = dup(1);
  const int null = open("/dev/null", O_WRONLY);
  dup2(null, 1);
  const float lambda = 299.79245f / 100.0f;
  const float k = 6.28318548f / lambda;
  const float x = 5.0f * 17.975f / 100.0f;
  const std::complex<float> eps(15.0f, -x);
  for (auto _ : state) benchmark::DoNotOptimize(num::IMPED(2.0f, k, 0.7f, lambda, eps, 0.005f, 0.005f, x, 0.0f));
  con::io::flush(con::io::screen());
  dup2(saved, 1);
  close(saved);
  close(null);
}
BENCHMARK(BM_IMPED_lossy);

void BM_ZZ(benchmark::State& state) {
  const float lambda = 299.79245f / 30.0f;
  const float k = 6.28318548f / lambda;
  for (auto _ : state) benchmark::DoNotOptimize(num::ZZ(k, 2.0f, 2.0f, 2.5f, 2.5f, lambda, 10.0f, 1.0f));
}
BENCHMARK(BM_ZZ);

// ZZ over site scans: half-wave dipoles 3 m and 10 m apart, the source at
// 1 m, receive heights 1 m to 4 m by 1 cm, both polarizations, at 30, 100,
// 300 and 1000 MHz.  "extended" is the share of calls the double form leaves
// to the extended path.
void BM_ZZ_site_scans(benchmark::State& state) {
  struct Call {
    float k, HR, hr, D, p;
  };
  std::vector<Call> calls;
  for (const float f : {30.0f, 100.0f, 300.0f, 1000.0f}) {
    const float lambda = 299.79245f / f;
    const float k = 6.28318548f / lambda;
    for (const float D : {3.0f, 10.0f}) {
      for (const float p : {0.0f, 1.0f}) {
        for (int i = 0; i <= 300; ++i) calls.push_back({k, 1.0f + 0.01f * static_cast<float>(i), lambda / 4, D, p});
      }
    }
  }
  long extended = 0;
  for (const Call& c : calls) {
    num::ZZResult r;
    extended += !num::fast::zz(c.k, c.HR, 1.0f, c.hr, c.hr, c.D, c.p, r);
  }
  std::size_t i = 0;
  for (auto _ : state) {
    const Call& c = calls[i];
    benchmark::DoNotOptimize(num::ZZ(c.k, c.HR, 1.0f, c.hr, c.hr, 0, c.D, c.p));
    i = i + 1 == calls.size() ? 0 : i + 1;
  }
  state.counters["extended"] = static_cast<double>(extended) / static_cast<double>(calls.size());
}
BENCHMARK(BM_ZZ_site_scans);

void BM_ERFC(benchmark::State& state, std::complex<float> z) {
  for (auto _ : state) benchmark::DoNotOptimize(field::ERFC(z));
}
BENCHMARK_CAPTURE(BM_ERFC, series, std::complex<float>(0.5f, 0.5f));
BENCHMARK_CAPTURE(BM_ERFC, series_near_switch, std::complex<float>(2.4f, 2.4f));
BENCHMARK_CAPTURE(BM_ERFC, asymptotic, std::complex<float>(5.0f, 3.0f));

// The table's step over a lossy ground, 10 m to 1000 m, for both rows and for
// the one row a table prints.
void BM_FieldDistanceStep(benchmark::State& state, field::Form form) {
  const field::Constants c = field::run_constants(100.0f, 5.0f, 15.0f);
  const std::complex<float> C(0.0f, 3.0f);
  float d = 10.0f;
  const field::StepTally before = field::step_tally;
  for (auto _ : state) {
    benchmark::DoNotOptimize(field::distance_step(c, C, 2.0f, 1.5f, d, form));
    d = d < 1000.0f ? d + 1.0f : 10.0f;
  }
  const auto steps = static_cast<double>(state.iterations());
  state.counters["extended_lines"] = static_cast<double>(field::step_tally.lines - before.lines) / steps;
  state.counters["extended_steps"] = static_cast<double>(field::step_tally.extended_steps - before.extended_steps) / steps;
}
// The extended step alone, in the same program: the form the others replace.
void BM_FieldDistanceStepExtended(benchmark::State& state) {
  const field::Constants c = field::run_constants(100.0f, 5.0f, 15.0f);
  const std::complex<float> C(0.0f, 3.0f);
  float d = 10.0f;
  for (auto _ : state) {
    benchmark::DoNotOptimize(field::fast::distance_step_extended(c, C, 2.0f, 1.5f, d));
    d = d < 1000.0f ? d + 1.0f : 10.0f;
  }
}
BENCHMARK(BM_FieldDistanceStepExtended);
BENCHMARK_CAPTURE(BM_FieldDistanceStep, both, field::Form::Both);
BENCHMARK_CAPTURE(BM_FieldDistanceStep, vertical, field::Form::Vertical);
BENCHMARK_CAPTURE(BM_FieldDistanceStep, horizontal, field::Form::Horizontal);

}  // namespace
