// ZZ in double against the extended path with every double form off (the
// inner SCI included): bit-equal floats wherever the double path claims a
// result, and ZZ's floats wherever it leaves the geometry to the extended
// path.  ZZ_ORACLE_COUNT=<n> sets the number of
// geometries (a long run by hand).
#include "zz_fast.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <initializer_list>
#include <limits>
#include <string>
#include <tuple>
#include <vector>
#include <algorithm>
#include <cmath>

#include "oracle_test.h"
#include "extended_only.h"
#include "zz_test_sites.h"

namespace {

using num::ZZResult;

using num::testing::same;

using num::testing::Geometry;
using num::testing::draw;

ZZResult extended(const Geometry& g) {
  num::fast::ExtendedOnly extended;
  return num::ZZ(g.k, g.HR, g.HS, g.hr, g.hs, 0, g.D, g.p);
}

TEST(ZZFast, GivesTheExtendedFloats) {
  const long n = num::testing::oracle_draws("ZZ_ORACLE_COUNT", 40000, 40000);
  std::mt19937_64 gen(16);
  long fallback = 0, differ = 0, sized = 0, sized_fallback = 0;
  for (long i = 0; i < n; ++i) {
    const Geometry g = draw(gen);
    // Antennas of at least a sixth of a wavelength: electrically short ones
    // make R and X small differences of large terms, below what double
    // precision can decide for the extended format's rounding.
    const bool resonant = g.k * g.hr >= 0.5f && g.k * g.hs >= 0.5f;
    sized += resonant;
    ZZResult fast;
    if (!num::fast::zz(g.k, g.HR, g.HS, g.hr, g.hs, g.D, g.p, fast)) {
      ++fallback;
      sized_fallback += resonant;
      fast = num::ZZ(g.k, g.HR, g.HS, g.hr, g.hs, 0, g.D, g.p);
    }
    const ZZResult ext = extended(g);
    if (!same(fast.Zb, ext.Zb) || !same(fast.Zl, ext.Zl)) {
      if (++differ <= 10) {
        ADD_FAILURE() << "k " << g.k << " HR " << g.HR << " HS " << g.HS << " hr " << g.hr << " hs " << g.hs
                      << " D " << g.D << " p " << g.p;
      }
    }
  }
  EXPECT_EQ(differ, 0);
  // Where the two forms agree to far more digits than the floats keep, most
  // geometries are decided here.
  EXPECT_LT(sized_fallback, sized / 20);
  if (std::getenv("ZZ_ORACLE_COUNT") != nullptr) {
    std::printf("%ld geometries, %ld by the extended path (%.2e); of %ld with antennas >= lambda/6: %ld (%.2e)\n", n,
                fallback, static_cast<double>(fallback) / static_cast<double>(n), sized, sized_fallback,
                static_cast<double>(sized_fallback) / static_cast<double>(sized));
  }
}

TEST(ZZFast, DecidesSiteScans) {
  // Half-wave dipoles 10 m apart, the source at 2 m, receive heights 1 m to
  // 10.99 m by 1 cm, both polarizations, 30 to 1000 MHz.
  for (const float f : {30.0f, 100.0f, 300.0f, 1000.0f}) {
    const float lambda = 299.79245f / f;
    const float k = 6.28318548f / lambda;
    for (const float p : {0.0f, 1.0f}) {
      int decided = 0, differ = 0;
      for (int i = 0; i < 1000; ++i) {
        const float HR = 1.0f + 0.01f * static_cast<float>(i);
        ZZResult r;
        if (!num::fast::zz(k, HR, 2.0f, lambda / 4, lambda / 4, 10.0f, p, r)) continue;
        ++decided;
        const ZZResult ext = extended({k, HR, 2.0f, lambda / 4, lambda / 4, 10.0f, p});
        differ += !same(r.Zb, ext.Zb) || !same(r.Zl, ext.Zl);
      }
      EXPECT_EQ(differ, 0) << f << " MHz, p " << p;
      EXPECT_GE(decided, 990) << f << " MHz, p " << p;
    }
  }
}

// Geometries of the random sites above that the double form must refuse,
// where ZZ gives the extended floats: the double value of a term lies so
// near a float midpoint that a bound of a thousandth of the one derived would
// store another float (tools/zz_refusals.cpp over 4e7 draws, 1.4e7 of them
// refused); or everything is decided but the quotient of the loop-referred
// impedance by the sines (the last stores, in 1.2e8 draws).
TEST(ZZFast, WhereABoundDecidesTheExtendedPathDoes) {
  const Geometry refused[] = {
      {0x1.b45964p-6f, 0x1.eefa5ep+0f, 0x1.3debep-1f, 0x1.5db2b4p-4f, 0x1.b14106p+1f, 0x1.458ac8p-2f, 0.0f},
      {0x1.244f38p-3f, 0x1.666666p-2f, 0x1.5ddf32p+1f, 0x1.c14b0cp-5f, 0x1.d6be48p+1f, 0x1.25303cp+3f, 1.0f},
      {0x1.e73194p-4f, 0x1.6b684ep-2f, 0x1.c20436p+2f, 0x1.7e45f4p-4f, 0x1.394c68p+1f, 0x1.18153cp+0f, 1.0f},
      // The quotient alone:
      {0x1.9293bcp+0f, 0x1.f6e28ap-4f, 0x1.9c96bcp-1f, 0x1.5ba2b8p-2f, 0x1.ca6dp-5f, 0x1.e782fcp+4f, 0.0f},
      {0x1.5ef40ep-1f, 0x1.1f6104p+4f, 0x1.2c511ep+1f, 0x1.287556p+2f, 0x1.db03b6p+1f, 0x1.1529dcp+2f, 1.0f},
      {0x1.508f4p+2f, 0x1.b1852ap+3f, 0x1.ee1d22p-3f, 0x1.2109aap-2f, 0x1.969752p-1f, 0x1.0c29fp+0f, 1.0f},
      {0x1.3e6c1ap+2f, 0x1.15a50ap-1f, 0x1.da36f2p-1f, 0x1.3b63ap-4f, 0x1.a89216p-3f, 0x1.c6660cp+4f, 0.0f},
      {0x1.238904p-1f, 0x1.e19cacp+3f, 0x1.bf7788p+1f, 0x1.e089cap-1f, 0x1.b59ebcp+1f, 0x1.8a1c08p-3f, 1.0f},
      {0x1.235f24p+2f, 0x1.9b2586p+3f, 0x1.97feecp+2f, 0x1.f6b788p+0f, 0x1.a9b15ap-4f, 0x1.a939b6p-2f, 0.0f},
      {0x1.665f8ap-3f, 0x1.31dd96p-1f, 0x1.094a06p-2f, 0x1.f23ffcp-3f, 0x1.32577ap+0f, 0x1.456cd6p-3f, 1.0f},
  };
  for (const Geometry& g : refused) {
    ZZResult r;
    EXPECT_FALSE(num::fast::zz(g.k, g.HR, g.HS, g.hr, g.hs, g.D, g.p, r)) << std::hexfloat << g.k << " " << g.hr;
    const ZZResult shipped = num::ZZ(g.k, g.HR, g.HS, g.hr, g.hs, 0, g.D, g.p), ext = extended(g);
    EXPECT_TRUE(same(shipped.Zb, ext.Zb) && same(shipped.Zl, ext.Zl)) << std::hexfloat << g.k << " " << g.hr;
  }
}

// The bound of each pass's R and X, and of the integrals' arguments, beside
// the extended path's value before it is stored: whatever the floats, the distance is within the bound.  The
// stores test a bound only near a float midpoint; this tests it everywhere.
TEST(ZZFast, TermBoundsHoldBesideTheExtendedValues) {
  const long n = num::testing::oracle_draws("ZZ_ORACLE_COUNT", 20000, 20000);
  std::mt19937_64 gen(17);
  long formed = 0, beyond = 0;
  double worst = 0;  // the largest distance as a fraction of its bound
  for (long i = 0; i < n; ++i) {
    const Geometry g = draw(gen);
    num::fast::ZZTerm t[2];
    const int passes = num::fast::zz_terms(g.k, g.HR, g.HS, g.hr, g.hs, g.D, g.p, t);
    for (int j = 0; j < passes; ++j) {
      num::fast::ExtendedOnly extended;
      const num::fast::ZZTermWide w = num::fast::zz_term_extended(g.k, g.hr, g.hs, t[j].d, t[j].e, t[j].K);
      ++formed;
      std::vector<std::tuple<double, double, long double>> values = {{t[j].R, t[j].eR, w.R}, {t[j].X, t[j].eX, w.X}};
      for (int a = 0; a < 18; ++a) values.emplace_back(t[j].x[a], t[j].ex[a], w.x[a]);
      for (const auto& [v, e, x] : values) {
        const long double miss = std::fabs(static_cast<long double>(v) - x);
        worst = std::max(worst, static_cast<double>(miss / e));
        if (!(miss <= e) && ++beyond <= 10) {
          ADD_FAILURE() << std::hexfloat << "k " << g.k << " HR " << g.HR << " HS " << g.HS << " hr " << g.hr
                        << " hs " << g.hs << " D " << g.D << " p " << g.p << ": " << v << " +- " << e
                        << ", extended " << x;
        }
      }
    }
  }
  EXPECT_EQ(beyond, 0);
  EXPECT_GT(formed, n);  // most geometries have two passes, nearly all formed
  if (std::getenv("ZZ_ORACLE_COUNT") != nullptr) std::printf("%ld passes, worst distance %.3g of its bound\n", formed, worst);
}

// The parts a pass keeps from the last call (its axial lengths and angles)
// belong to the call's own antennas: geometries that differ from the one
// before in a single quantity, one after another.
TEST(ZZFast, EachCallHasItsOwnAntennas) {
  const float k = 6.28318548f / 10.0f;
  const Geometry row[] = {
      {k, 2.0f, 1.0f, 2.5f, 2.5f, 10.0f, 1.0f},
      {k * 1.5f, 2.0f, 1.0f, 2.5f, 2.5f, 10.0f, 1.0f},  // another frequency
      {k, 2.0f, 1.0f, 2.5f, 2.5f, 10.0f, 1.0f},
      {k, 2.0f, 1.0f, 2.0f, 2.5f, 10.0f, 1.0f},         // another receive antenna
      {k, 2.0f, 1.0f, 2.0f, 1.5f, 10.0f, 1.0f},         // another source antenna
      {k, 2.0f, 1.0f, 2.0f, 1.5f, 10.0f, 0.0f},         // vertical: e of the heights
      {k, 2.0f, 1.0f, 2.0f, 1.5f, 10.0f, 1.0f},
      {k, 3.0f, 1.0f, 2.0f, 1.5f, 10.0f, 1.0f},         // another height, the same parts
  };
  int decided = 0;
  for (const Geometry& g : row) {
    ZZResult r;
    if (!num::fast::zz(g.k, g.HR, g.HS, g.hr, g.hs, g.D, g.p, r)) continue;
    ++decided;
    const ZZResult ext = extended(g);
    EXPECT_TRUE(same(r.Zb, ext.Zb) && same(r.Zl, ext.Zl)) << g.k << " " << g.hr << " " << g.hs << " " << g.p;
  }
  EXPECT_GE(decided, 7);
}

// Arguments exact in both forms are stored as they are, also on a float
// midpoint, not left to the extended path: at equal heights the first pass's
// axes are D apart, and k D (at the axial length 0) often is one; so are
// some where an axial length and the distance make a right triangle of
// short sides (vertical, 3 m: an axial length of 4 m).
TEST(ZZFast, ExactArgumentsAreDecided) {
  for (const float f : {100.0f, 1000.0f}) {
    const float lambda = 299.79245f / f;
    const float k = 6.28318548f / lambda;
    for (const float HR : {1.25f, 3.25f}) {
      const Geometry g{k, HR, 1.0f, lambda / 4, lambda / 4, 3.0f, 0.0f};
      ZZResult r;
      EXPECT_TRUE(num::fast::zz(g.k, g.HR, g.HS, g.hr, g.hs, g.D, g.p, r)) << f << " " << HR;
      const ZZResult ext = extended(g);
      EXPECT_TRUE(same(r.Zb, ext.Zb) && same(r.Zl, ext.Zl)) << f << " " << HR;
    }
  }
  for (const float f : {30.0f, 100.0f, 300.0f}) {
    const float lambda = 299.79245f / f;
    const float k = 6.28318548f / lambda;
    for (const float D : {3.0f, 10.0f}) {
      for (const float H : {1.0f, 2.0f}) {
        for (const float h : {lambda / 4, 2.5f}) {
          const Geometry g{k, H, H, h, h, D, 1.0f};
          ZZResult r;
          EXPECT_TRUE(num::fast::zz(g.k, g.HR, g.HS, g.hr, g.hs, g.D, g.p, r)) << f << " " << D << " " << H << " " << h;
          const ZZResult ext = extended(g);
          EXPECT_TRUE(same(r.Zb, ext.Zb) && same(r.Zl, ext.Zl)) << f << " " << D << " " << H << " " << h;
        }
      }
    }
  }
}

TEST(ZZFast, LeavesReportsAndUndefinedFlagsToTheExtendedPath) {
  const float k = 6.28318548f;
  const Geometry cases[] = {
      {k, 0, 0, 0.25f, 0.25f, 0.0f, 0.0f},   // touching: SCI(0) reports
      {k, 1, 1, 0.25f, 0.25f, 0.0f, 1.0f},   // side by side at distance 0
      {k, 1, 2, 0.25f, 0.25f, 1.0f, 2.0f},   // no such polarization
      {k, std::numeric_limits<float>::infinity(), 2, 0.25f, 0.25f, 1.0f, 1.0f},
  };
  for (const Geometry& g : cases) {
    ZZResult r;
    EXPECT_FALSE(num::fast::zz(g.k, g.HR, g.HS, g.hr, g.hs, g.D, g.p, r)) << g.HR << " " << g.D << " " << g.p;
  }
}

// The exactness of the group sums against the exponents themselves: a table
// of the edges, then random arrays of values of mixed sizes, zeros, subnormals
// and signs.
TEST(ZZFast, GroupSumsAreExactOnlyWithin26Exponents) {
  const auto exponent = [](float v) { return std::max(std::ilogb(v), -126); };
  const auto oracle = [&](const std::vector<float>& S, const std::vector<float>& C) {
    int hi = INT32_MIN, lo = INT32_MAX;
    for (const auto* a : {&S, &C}) {
      for (const float v : *a) {
        if (!std::isfinite(v)) return false;
        if (v == 0) continue;
        hi = std::max(hi, exponent(v));
        lo = std::min(lo, exponent(v));
      }
    }
    return hi == INT32_MIN || hi - lo <= 26;
  };
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float a, b, c;  // into S[0], S[19] and C[7]; everything else 1.5
  };
  const Case cases[] = {
      {1.5f, 1.5f, 1.5f},        {0x1p26f, 1.5f, 1.5f},   {0x1p27f, 1.5f, 1.5f},   {1.5f, 0x1.fp-26f, 1.5f},
      {1.5f, 0x1.fp-27f, 1.5f},  {1.5f, 1.5f, -0x1p27f},  {0.0f, -0.0f, 1.5f},     {1.5f, 1e-45f, 1.5f},
      {1.5f, inf, 1.5f},         {std::nanf(""), 1.5f, 1.5f},
  };
  const auto check = [&](const std::vector<float>& S, const std::vector<float>& C) {
    EXPECT_EQ(num::fast::zz_group_sums_exact(S.data(), C.data()), oracle(S, C)) << S[0] << " " << S[19] << " " << C[7];
  };
  for (const Case& c : cases) {
    std::vector<float> S(20, 1.5f), C(20, 1.5f);
    S[0] = c.a;
    S[19] = c.b;
    C[7] = c.c;
    check(S, C);
  }
  // Subnormals against each other and against the smallest normals.
  check(std::vector<float>(20, 1e-45f), std::vector<float>(20, 0x1p-100f));
  check(std::vector<float>(20, 1e-45f), std::vector<float>(20, 0x1p-99f));
  check(std::vector<float>(20, 0.0f), std::vector<float>(20, -0.0f));
  std::mt19937_64 gen(26);
  std::uniform_int_distribution<int> e(-30, 30), width(20, 32), kind(0, 199);
  int exact = 0;
  std::uniform_real_distribution<float> m(-2, 2);
  for (int t = 0; t < 2000; ++t) {
    std::vector<float> S(20), C(20);
    const int base = e(gen);
    std::uniform_int_distribution<int> offset(0, width(gen));
    for (auto* a : {&S, &C}) {
      for (float& v : *a) {
        const int k = kind(gen);
        v = k < 10 ? 0.0f : k == 10 ? 1e-44f : std::ldexp(m(gen), base + offset(gen));
      }
    }
    check(S, C);
    exact += oracle(S, C);
  }
  EXPECT_GT(exact, 200);  // both answers drawn often
  EXPECT_LT(exact, 1800);
}

}  // namespace
