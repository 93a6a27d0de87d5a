// The double form of SCI against the extended form: bit-equal floats wherever
// the double form claims a result, over the whole argument range and its hard
// places, for both kernels.  SCI_ORACLE_COUNT=<n> sets the number of
// arguments per region (a long run by hand); the default keeps `make test`
// short.
#include "sci_fast.h"

#include <gtest/gtest.h>

#include "oracle_test.h"
#include "fast_math.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "sci.h"
#include "sci_batch.h"
#include "sci_parts.h"

namespace {

using num::SciForm;
using num::SciResult;

using num::testing::same;
bool same(const SciResult& a, const SciResult& b) { return same(a.Si, b.Si) && same(a.Ci, b.Ci) && same(a.Cin, b.Cin); }

long count_per_region() { return num::testing::oracle_draws("SCI_ORACLE_COUNT", 60000, 10000); }

// Arguments: log-uniform over a range, or within a few thousand floats of a
// point.
struct Region {
  const char* name;
  double lo, hi;   // log-uniform in [lo, hi]
  float at;        // or, when lo == 0, within `floats` floats of this point
  int floats = 4000;
};

// Ci vanishes at these (series, then the rational form); Si - 1 and the
// blend change sides at 1 and 2.
const Region kRegions[] = {
    {"whole range and beyond", 0x1p-66, 0x1p17, 0},
    {"series", 1e-4, 1.0, 0},
    {"join", 1.0, 2.0, 0},
    {"rational", 2.0, 1e3, 0},
    {"x near 1", 0, 0, 1.0f},
    {"x near 2", 0, 0, 2.0f},
    {"first zero of Ci", 0, 0, 0.616505486f},
    {"second zero of Ci", 0, 0, 3.38418042f},
    {"third zero of Ci", 0, 0, 6.42704774f},
    {"at the first zero of Ci", 0, 0, 0.616505486f, 100},
    {"at the second zero of Ci", 0, 0, 3.38418042f, 100},
    {"at the third zero of Ci", 0, 0, 6.42704774f, 100},
};

struct Tally {
  long checked = 0, fallback = 0, differ = 0;
};

// The kernel without Cin: Si and Ci proved wherever they are with it (its
// lanes are a superset) and the extended floats wherever proved.
void run_without_cin(num::fast::SciArrayKernel kernel, const std::vector<float>& xs, Tally& t) {
  for (std::size_t i = 0; i + 4 <= xs.size(); i += 4) {
    for (const SciForm form : {SciForm::Direct, SciForm::Blended}) {
      float si[4], ci[4], cin[4], si2[4], ci2[4];
      const bool blended = form == SciForm::Blended;
      const unsigned with = kernel(&xs[i], blended, si, ci, cin), without = kernel(&xs[i], blended, si2, ci2, nullptr);
      if ((with & ~without) != 0 && ++t.differ <= 10) ADD_FAILURE() << "x = " << xs[i] << ": fewer lanes without Cin";
      for (int j = 0; j < 4; ++j) {
        ++t.checked;
        if ((without >> j & 1u) == 0) {
          t.fallback += xs[i + j] >= 0x1p-60f && xs[i + j] <= 0x1p15f;
          continue;
        }
        const SciResult e = num::sci_parts::extended(xs[i + j], form);
        if (!same(si2[j], e.Si) || !same(ci2[j], e.Ci)) {
          if (++t.differ <= 10) ADD_FAILURE() << "x = " << xs[i + j] << " without Cin, form " << int(form);
        }
      }
    }
  }
}

void run(num::fast::SciKernel kernel, const std::vector<float>& xs, Tally& t) {
  for (std::size_t i = 0; i + 4 <= xs.size(); i += 4) {
    for (const SciForm form : {SciForm::Direct, SciForm::Blended}) {
      SciResult out[4];
      const unsigned mask = kernel(&xs[i], form, out);
      for (int j = 0; j < 4; ++j) {
        const float x = xs[i + j];
        const bool in_range = x >= 0x1p-60f && x <= 0x1p15f;
        ++t.checked;
        if ((mask >> j & 1u) == 0) {
          if (in_range) ++t.fallback;
          continue;
        }
        if (!in_range || !same(out[j], num::sci_parts::extended(x, form))) {
          if (++t.differ <= 10) ADD_FAILURE() << "x = " << x << " (" << std::hexfloat << x << ") form " << int(form);
        }
      }
    }
  }
}

std::vector<float> arguments(const Region& r, long n, std::mt19937_64& gen) {
  std::vector<float> xs;
  xs.reserve(static_cast<std::size_t>(n) + 8);
  if (r.lo > 0) {
    std::uniform_real_distribution<double> e(std::log2(r.lo), std::log2(r.hi));
    for (long i = 0; i < n; ++i) xs.push_back(static_cast<float>(std::exp2(e(gen))));
  } else {
    std::uniform_int_distribution<std::int32_t> step(-r.floats, r.floats);
    const auto base = std::bit_cast<std::int32_t>(r.at);
    for (long i = 0; i < n; ++i) xs.push_back(std::bit_cast<float>(base + step(gen)));
  }
  while (xs.size() % 4 != 0) xs.push_back(r.at > 0 ? r.at : 1.0f);
  return xs;
}

TEST(SciFast, BothKernelsGiveTheExtendedFloats) {
  const long n = count_per_region();
  std::vector<num::fast::SciKernel> kernels = {num::fast::sci4_baseline()};
  if (num::fast::sci4_avx2() != nullptr) kernels.push_back(num::fast::sci4_avx2());
  std::mt19937_64 gen(16);
  for (const Region& r : kRegions) {
    const std::vector<float> xs = arguments(r, n, gen);
    for (std::size_t k = 0; k < kernels.size(); ++k) {
      Tally t, u;
      run(kernels[k], xs, t);
      run_without_cin(k == 0 ? num::fast::sci4_arrays_baseline() : num::fast::sci4_arrays_avx2(), xs, u);
      SCOPED_TRACE(std::string(r.name) + (k == 0 ? ", baseline" : ", AVX2"));
      EXPECT_EQ(t.differ, 0);
      EXPECT_EQ(u.differ, 0);
      EXPECT_LE(u.fallback, t.fallback);
      // Near the zeros of Ci whole runs of floats are too close to call;
      // elsewhere the extended path is rare.
      if (r.lo > 0) {
        EXPECT_LT(t.fallback, t.checked / 1000 + 1);
      }
      if (std::getenv("SCI_ORACLE_COUNT") != nullptr) {
        std::printf("%-24s %-8s %12ld values, %8ld by the extended path (%.2e)\n", r.name,
                    k == 0 ? "baseline" : "AVX2", t.checked, t.fallback,
                    static_cast<double>(t.fallback) / static_cast<double>(t.checked));
      }
    }
  }
  if (num::fast::sci4_avx2() == nullptr) GTEST_SKIP() << "no AVX2 on this processor: baseline kernel only";
}

TEST(SciFast, OutsideTheRangeAndNearAZeroTheExtendedPathDecides) {
  // Arguments the double form must leave alone: reports (x <= 0, NaN), and
  // magnitudes beyond its range.
  const float outside[4] = {0.0f, -1.0f, std::nanf(""), 1e30f};
  SciResult out[4];
  EXPECT_EQ(num::fast::sci4(outside, SciForm::Blended, out), 0u);
  const float edge[4] = {0x1p-61f, 0x1p-60f, 0x1p15f, 0x1.000002p15f};
  EXPECT_EQ(num::fast::sci4(edge, SciForm::Direct, out) & 0b1001u, 0u);

  // Next to the first zero of Ci the double value is within its bound of a
  // float midpoint for some arguments: SCI falls back there, and still
  // returns the extended floats.
  int refused = 0;
  for (int d = -64; d <= 64; ++d) {
    const float x = std::bit_cast<float>(std::bit_cast<std::int32_t>(0.616505486f) + d);
    SciResult r;
    if (!num::fast::sci(x, SciForm::Blended, r)) ++refused;
    EXPECT_TRUE(same(num::SCI(x, SciForm::Blended), num::sci_parts::extended(x, SciForm::Blended))) << x;
  }
  EXPECT_GT(refused, 0);
}

TEST(SciFast, StoreDecidesOnlyAwayFromMidpoints) {
  using num::fast::dv;
  using num::fast::lv;
  using num::fast::splat;
  const double mid = 1.0 + 0x1p-24;  // halfway between 1 and the next float
  struct Case {
    double v, e;
    bool decided;
  };
  const Case cases[] = {
      {mid, 0, false},                      // on the midpoint itself
      {mid - 0x1p-50, 0x1p-50, false},      // the bound reaches it
      {mid - 0x1p-50, 0x1p-50 - 0x1p-53, false},  // ... once widened by 2^-52 |v|
      {mid - 0x1p-50, 0x1p-51, true},       // clear of it
      {1e-30, 2e-30, false},                // the interval holds zero
      {std::nan(""), 0, false},
  };
  for (const Case& c : cases) {
    lv ok = ~lv{};
    const dv f = num::fast::store(splat(c.v), splat(c.e), ok);
    EXPECT_EQ(ok[0] != 0, c.decided) << c.v << " +- " << c.e;
    if (c.decided) {
      EXPECT_EQ(f[0], static_cast<double>(static_cast<float>(c.v)));
    }
  }
  // An exact value decides even on the midpoint.
  lv ok = ~lv{};
  num::fast::store(splat(mid), splat(0), ok, ~lv{});
  EXPECT_NE(ok[0], 0);
  // Exactness of sums and products of a short factor.
  const dv one = splat(1.0), tiny = splat(0x1p-60), t = splat(0.75), d = splat(1.0 + 0x1p-40);
  EXPECT_NE(num::fast::exact_sum(one, splat(0.5), one + 0.5)[0], 0);
  EXPECT_EQ(num::fast::exact_sum(one, tiny, one + tiny)[0], 0);
  EXPECT_NE(num::fast::exact_product(t, d, t * d)[0], 0);
  EXPECT_EQ(num::fast::exact_product(splat(1.0 + 0x1p-23), splat(1.0 + 0x1p-40), splat((1.0 + 0x1p-23) * (1.0 + 0x1p-40)))[0], 0);
}

TEST(SciFast, BatchEqualsCallsInOrderReportsIncluded) {
  // Nine arguments (two and a quarter kernel calls) with two that report.
  const float xs[9] = {0.3f, 1.5f, 0.0f, 7.0f, 0.616505486f, -2.0f, 1e-3f, 1.75f, 40.0f};
  for (const SciForm form : {SciForm::Direct, SciForm::Blended}) {
    SciResult one[9], many[9];
    testing::internal::CaptureStderr();
    for (int i = 0; i < 9; ++i) one[i] = num::SCI(xs[i], form);
    const std::string singly = testing::internal::GetCapturedStderr();
    testing::internal::CaptureStderr();
    num::SCI(xs, 9, form, many);
    const std::string batched = testing::internal::GetCapturedStderr();
    for (int i = 0; i < 9; ++i) EXPECT_TRUE(same(one[i], many[i])) << xs[i];
    EXPECT_EQ(batched, singly);
    EXPECT_NE(singly.find("LOG"), std::string::npos);
  }
}

TEST(SciFast, FastBatchGivesTheExtendedFloatsWhereLanesAreLeft) {
  // Runs of floats next to the first zero of Ci, where some lanes of a
  // kernel call are refused and others not, in batches of every length up
  // to 13 (a partial last call of each size); then an argument outside the
  // kernel's range, which the caller's extended path must take.
  const auto base = std::bit_cast<std::int32_t>(0.616505486f);
  std::vector<float> xs;
  for (int d = -64; d <= 64; ++d) xs.push_back(std::bit_cast<float>(base + d));
  int refused = 0;
  for (const float x : xs) {
    SciResult r;
    refused += !num::fast::sci(x, SciForm::Blended, r);
  }
  ASSERT_GT(refused, 0);
  for (int n = 1; n <= 13; ++n) {
    for (std::size_t i = 0; i + n <= xs.size(); i += n) {
      float Si[16], Ci[16], Cin[16], Si2[16], Ci2[16];
      ASSERT_TRUE(num::fast::sci_n(&xs[i], n, SciForm::Blended, Si, Ci, Cin));
      ASSERT_TRUE(num::fast::sci_n(&xs[i], n, SciForm::Blended, Si2, Ci2, nullptr));
      for (int j = 0; j < n; ++j) {
        const SciResult e = num::sci_parts::extended(xs[i + j], SciForm::Blended);
        EXPECT_TRUE(same(SciResult{Si[j], Ci[j], Cin[j]}, e)) << xs[i + j] << " of " << n;
        EXPECT_TRUE(same(Si2[j], e.Si) && same(Ci2[j], e.Ci)) << xs[i + j] << " of " << n;
      }
    }
  }
  const float outside[5] = {1.0f, 2.0f, 3.0f, 1e30f, 4.0f};
  float Si[8], Ci[8], Cin[8];
  EXPECT_FALSE(num::fast::sci_n(outside, 5, SciForm::Blended, Si, Ci, Cin));
  EXPECT_TRUE(num::fast::sci_n(outside, 3, SciForm::Blended, Si, Ci, Cin));
}

}  // namespace
