// Costs of the console layer's number editing and record building.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "console/edit.h"
#include "console/format.h"

namespace {

// Times the editing of numbers as fixed and exponent text, the reading of one typed answer, and
// the building of a whole table row. Each function prepares its inputs ahead of the timed loop and
// hands its result to DoNotOptimize, so that the compiler cannot drop the work. The two row
// benchmarks use the same format and values and differ in how the finished record reaches the
// callback.
void BM_EditFixed(benchmark::State& state) {
  std::string out;
  float v = -29.2449f;
  for (auto _ : state) {
    out.clear();
    con::edit::put_F(out, v, 13, 3);
    benchmark::DoNotOptimize(out.data());
    // A new value on each pass keeps the loop from timing one fixed string of digits.
    v += 0.001f;
  }
}
BENCHMARK(BM_EditFixed);

// The same field edited straight into a record's buffer, as the records do.
void BM_EditFixedInPlace(benchmark::State& state) {
  char field[64];
  float v = -29.2449f;
  for (auto _ : state) {
    con::edit::edit_F(field, v, 13, 3);
    benchmark::DoNotOptimize(field);
    v += 0.001f;
  }
}
BENCHMARK(BM_EditFixedInPlace);

void BM_EditExponent(benchmark::State& state) {
  std::string out;
  float v = 1.0e30f;
  for (auto _ : state) {
    out.clear();
    // With width 9 and 3 decimals, 1.0e30 becomes 0.100E+31, which fills the field exactly.
    con::edit::put_E(out, v, 9, 3);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_EditExponent);

void BM_TypedValue(benchmark::State& state) {
  // The leading blanks and trailing words make the scan find where the number begins and ends.
  const std::string_view line = "  0.25        antenna half-length, m";
  for (auto _ : state) {
    std::string_view answer;
    bool null = false;
    con::edit::scan_answer(line, answer, null);
    float v = 0;
    con::edit::get_real_answer(answer, v);
    benchmark::DoNotOptimize(v);
  }
}
BENCHMARK(BM_TypedValue);

void BM_RecordWrite(benchmark::State& state) {
  // Built once, outside the timed loop. The row spans 1 + 6 + 2 + 5*13 = 74 columns for the six
  // values.
  static const con::Format kRow("(1X,F6.1,2X,5F13.3)");
  const con::Value values[] = {30.0f, 157.5f, 31.9f, 7.21f, 148.2f, 103.4f};
  std::size_t total = 0;
  for (auto _ : state) {
    con::build_records(
        kRow, values, [](void* c, std::string_view rec) { *static_cast<std::size_t*>(c) += rec.size(); }, &total);
  }
  benchmark::DoNotOptimize(total);
}
BENCHMARK(BM_RecordWrite);

// The record handed over where it was built, as the screen and the files
// take it.
void BM_RecordInPlace(benchmark::State& state) {
  static const con::Format kRow("(1X,F6.1,2X,5F13.3)");
  const con::Value values[] = {30.0f, 157.5f, 31.9f, 7.21f, 148.2f, 103.4f};
  std::size_t total = 0;
  for (auto _ : state) {
    con::build_records_in_place(
        kRow, values, [](void* c, char*, std::size_t size) { *static_cast<std::size_t*>(c) += size; }, &total);
  }
  benchmark::DoNotOptimize(total);
}
BENCHMARK(BM_RecordInPlace);

}  // namespace
