// Benchmarks of the sweep: one NSA frequency (301 receive heights, tuning
// included), one coupled geometry, the tuning alone, one AF row.
#include <benchmark/benchmark.h>

#include "antenna.h"
#include "site.h"
#include "sweep.h"

namespace {

sweep::NsaSetup site(bool vertical) {
  sweep::NsaSetup s;
  s.common.frequencies = sweep::FrequencyList::parse("table");
  s.vertical = vertical;
  s.distance = 10;
  s.source_height = vertical ? 1.5f : 1.0f;
  s.heights = sweep::parse_heights("1:4:0.01", "--receive-heights");
  return s;
}

void NsaFrequency(benchmark::State& state) {
  const sweep::NsaSetup s = site(state.range(0) != 0);
  const sweep::HalfLengths lengths(s.common);
  const sweep::Frequency f = sweep::make_frequency(200);
  for (auto _ : state) benchmark::DoNotOptimize(sweep::nsa_row(s, lengths, f));
  state.SetLabel(state.range(0) ? "vertical, 301 heights" : "horizontal, 301 heights");
}
BENCHMARK(NsaFrequency)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void CoupledGeometry(benchmark::State& state) {
  const num::Wave w = num::wave(200, 0);
  const float h = 0.3391f, a = 0.005f;
  const num::SourceStep src = num::source_step(1, w.k, h, w.lambda, a, a, 50, 1);
  float HR = 1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(num::receive_step(w.k, HR, 1, h, h, w.lambda, 10, 1, a, a, 50, src.I0));
    HR = HR < 4 ? HR + 0.01f : 1;
  }
}
BENCHMARK(CoupledGeometry);

// One receive height of a scan as the rows and sitecalc run it, the receive
// antenna's own parts formed once per scan; the geometry of the engine's
// deck in bench/nec_ratio.py: 30 MHz, tuned dipoles of 5 mm radius 10 m
// apart, the source at 1 m, heights 1 m to 4 m.  The half-length is the
// first argument, in tenths of a millimetre.
void CoupledGeometryInAScan(benchmark::State& state) {
  const num::Wave w = num::wave(30, 0);
  const float h = static_cast<float>(state.range(0)) / 10000.0f, a = 0.005f;
  const num::SourceStep src = num::source_step(1, w.k, h, w.lambda, a, a, 50, 1);
  const num::ImpedScan receive(w.k, h, w.lambda, a, a);
  float HR = 1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(num::receive_step(receive, w.k, HR, 1, h, h, w.lambda, 10, 1, 50, src.I0));
    HR = HR < 4 ? HR + 0.01f : 1;
  }
}
BENCHMARK(CoupledGeometryInAScan)->Arg(23781);

void Tuning(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(sweep::tuned_half_length(static_cast<float>(state.range(0)), 0.005f));
}
BENCHMARK(Tuning)->Arg(80)->Arg(1000)->Unit(benchmark::kMicrosecond);

void AfRow(benchmark::State& state) {
  sweep::AfSetup s;
  s.common.frequencies = sweep::FrequencyList::parse("table");
  s.height = 2;
  s.perfect = false;
  s.sigma = 5;
  s.eps_r = 15;
  const sweep::HalfLengths lengths(s.common);
  const sweep::Frequency f = sweep::make_frequency(300);
  for (auto _ : state) benchmark::DoNotOptimize(sweep::af_row(s, lengths, f));
}
BENCHMARK(AfRow)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
