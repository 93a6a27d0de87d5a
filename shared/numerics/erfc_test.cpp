#include "erfc.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>

#include "oracle_test.h"
#include "console/checked.h"
#include "console/io.h"
#include "erfc_fast.h"
#include "extended_only.h"
#include "wide.h"

namespace field {
namespace {

using dcomplex = std::complex<double>;

// erfc(z) at the exact single-precision z, from erfc_reference.py (a
// 90-digit power series of erf).
struct Ref {
  float re, im;
  double want_re, want_im;
};

// What single precision allows, as an absolute error.  For |z| <= 3.5,
// UP = exp(z^2) - DOWN: DOWN stops once a term is below sqrt(1e-11) of its
// sum and rounds terms of size up to exp(|z|^2)*erf(|z|), and the difference
// keeps that error (near |z| = 3.5 on the real axis no digit survives).
// Beyond, the asymptotic series stops at a relative term of 1e-5 or at its
// smallest term.  For Re(z) < 0 the error is that of erfc(-z).
double tolerance(dcomplex z, dcomplex want) {
  if (z.real() < 0) return tolerance(-z, 2.0 - want);
  const double az = std::abs(z);
  if (az > 3.5) return 3e-5 * std::abs(want);
  const double scale = std::exp(az * az) * std::erf(az);
  const double exp_z2 = std::exp((z * z).real());
  return 2e-6 * std::abs(want) + 4e-6 * scale / exp_z2;
}

void check(const Ref& r) {
  const cfloat z(r.re, r.im);
  const dcomplex want(r.want_re, r.want_im);
  const cfloat w = ERFC(z);
  const double err = std::abs(dcomplex(w.real(), w.imag()) - want);
  const double tol = tolerance(dcomplex(r.re, r.im), want);
  EXPECT_LE(err, tol) << "z = " << z << ", erfc " << w << ", want " << want;
}

TEST(Erfc, ListedValues) {
  EXPECT_EQ(ERFC({0, 0}), cfloat(1, 0));
  const Ref refs[] = {
      {1.0f, 0.0f, 0.15729920705028513, 0},
      {0.5f, 0.5f, 0.35738708514517947, -0.45788139443519221},
      {5.0f, 3.0f, 6.8208922065737151e-09, 8.3872893117204053e-09},  // asymptotic
      // The left half plane: 2 - erfc(-z).
      {-1.0f, 0.0f, 1.8427007929497148, 0},
      {-0.5f, 0.5f, 1.6426129148548205, -0.45788139443519221},
      {-2.0f, 1.0f, 2.0036063427256519, 0.011259006028815025},
      {-0.7f, -2.8f, -150.6806945746537, -283.47944210178224},
      // A partial sum of DOWN's series is zero here: the series goes on.
      {0.0f, 0x1.6a1f1ap+1f, 1, -645.3072056325891},
  };
  for (const Ref& r : refs) check(r);
}

// |z| = 3.5 belongs to the power series; just above it the asymptotic series
// takes over and gives other digits.
TEST(Erfc, SwitchAtThreePointFive) {
  const auto series = [](cfloat z) {
    return num::c32(con::cexp(num::cw(z) * num::cw(z)) - num::cw(DOWN(z)));
  };
  for (cfloat z : {cfloat(3.5f, 0), cfloat(0, 3.5f), cfloat(0, -3.5f)}) {
    EXPECT_EQ(UP(z), series(z)) << "z = " << z;
  }
  const cfloat above(std::nextafter(3.5f, 4.0f), 0);
  EXPECT_NE(UP(above), series(above));
}

// Re(z) >= 0, |z| < sqrt(30), steps of 0.7.
TEST(Erfc, MatchesReferenceGrid) {
  static const Ref refs[] = {
    {0.0f, -4.9f, 1, 3149286729.1648445},
    {0.0f, -4.2f, 1, 6345543.2993549798},
    {0.0f, -3.5f, 1, 35282.287715171682},
    {0.0f, -2.8f, 1, 554.77705437653708},
    {0.0f, -2.1f, 1, 26.167693830385854},
    {0.0f, -1.4f, 1, 3.6569572921717888},
    {0.0f, -0.7f, 1, 0.940282911876687},
    {0.0f, 0.0f, 1, 0},
    {0.0f, 0.7f, 1, -0.940282911876687},
    {0.0f, 1.4f, 1, -3.6569572921717888},
    {0.0f, 2.1f, 1, -26.167693830385854},
    {0.0f, 2.8f, 1, -554.77705437653708},
    {0.0f, 3.5f, 1, -35282.287715171682},
    {0.0f, 4.2f, 1, -6345543.2993549798},
    {0.0f, 4.9f, 1, -3149286729.1648445},
    {0.7f, -4.9f, -792491296.96108997, 1734633785.7099938},
    {0.7f, -4.2f, 2091119.0135007279, 3200592.1491066478},
    {0.7f, -3.5f, 21035.906358463457, -601.79339222893645},
    {0.7f, -2.8f, 152.6806945746537, -283.47944210178224},
    {0.7f, -2.1f, -7.9924827667371225, -11.279398728295043},
    {0.7f, -1.4f, -1.5613726127439822, 0.44354225195829344},
    {0.7f, -0.7f, 0.041839895926286182, 0.47645160463301567},
    {0.7f, 0.0f, 0.32219881440322007, 0},
    {0.7f, 0.7f, 0.041839895926286182, -0.47645160463301567},
    {0.7f, 1.4f, -1.5613726127439822, -0.44354225195829344},
    {0.7f, 2.1f, -7.9924827667371225, 11.279398728295043},
    {0.7f, 2.8f, 152.6806945746537, 283.47944210178224},
    {0.7f, 3.5f, 21035.906358463457, 601.79339222893645},
    {0.7f, 4.2f, 2091119.0135007279, -3200592.1491066478},
    {0.7f, 4.9f, -792491296.96108997, -1734633785.7099938},
    {1.4f, -4.9f, -322704809.0746758, 275453401.18460518},
    {1.4f, -4.2f, 764653.11191882973, 346620.3618746883},
    {1.4f, -3.5f, -149.12322805774443, -4515.3355596137462},
    {1.4f, -2.8f, -57.334557738237329, 33.183735808900586},
    {1.4f, -2.1f, 2.3083681963336966, 1.2639161378427901},
    {1.4f, -1.4f, -0.03297496385104013, -0.2746725971916979},
    {1.4f, -0.7f, -0.050326963395153704, 0.053864409114892702},
    {1.4f, 0.0f, 0.04771488402681693, 0},
    {1.4f, 0.7f, -0.050326963395153704, -0.053864409114892702},
    {1.4f, 1.4f, -0.03297496385104013, 0.2746725971916979},
    {1.4f, 2.1f, 2.3083681963336966, -1.2639161378427901},
    {1.4f, 2.8f, -57.334557738237329, -33.183735808900586},
    {1.4f, 3.5f, -149.12322805774443, 4515.3355596137462},
    {1.4f, 4.2f, 764653.11191882973, -346620.3618746883},
    {1.4f, 4.9f, -322704809.0746758, -275453401.18460518},
    {2.1f, -4.9f, -33674662.817821987, 8914896.0985229723},
    {2.1f, -4.2f, 67280.907555217782, -8236.6767627386434},
    {2.1f, -3.5f, -355.54146226068212, 2.0718956403421727},
    {2.1f, -2.8f, 4.9983885059517394, 0.40185127776525509},
    {2.1f, -2.1f, -0.18709553215384919, -0.023668218079192182},
    {2.1f, -1.4f, 0.018456933432220164, 0.0022898028226079918},
    {2.1f, -0.7f, -0.0046860636530340182, -0.00035545005331194659},
    {2.1f, 0.0f, 0.0029794679643595614, 0},
    {2.1f, 0.7f, -0.0046860636530340182, 0.00035545005331194659},
    {2.1f, 1.4f, 0.018456933432220164, -0.0022898028226079918},
    {2.1f, 2.1f, -0.18709553215384919, 0.023668218079192182},
    {2.1f, 2.8f, 4.9983885059517394, -0.40185127776525509},
    {2.1f, 3.5f, -355.54146226068212, -2.0718956403421727},
    {2.1f, 4.2f, 67280.907555217782, 8236.6767627386434},
    {2.1f, 4.9f, -33674662.817821987, -8914896.0985229723},
    {2.8f, -4.2f, 1617.1333314944477, -1226.0319398065192},
    {2.8f, -3.5f, -0.52927176744625581, 10.383320969382126},
    {2.8f, -2.8f, -0.1062967940430183, -0.094349226544045692},
    {2.8f, -2.1f, 0.0050446044684046816, -0.0010198052628639135},
    {2.8f, -1.4f, -0.0001965425247694813, 0.00044683545225928826},
    {2.8f, -0.7f, -6.4591049226731502e-05, -0.00010075391789197209},
    {2.8f, 0.0f, 7.5013215846947231e-05, 0},
    {2.8f, 0.7f, -6.4591049226731502e-05, 0.00010075391789197209},
    {2.8f, 1.4f, -0.0001965425247694813, -0.00044683545225928826},
    {2.8f, 2.1f, 0.0050446044684046816, 0.0010198052628639135},
    {2.8f, 2.8f, -0.1062967940430183, 0.094349226544045692},
    {2.8f, 3.5f, -0.52927176744625581, -10.383320969382126},
    {2.8f, 4.2f, 1617.1333314944477, 1226.0319398065192},
    {3.5f, -4.2f, 9.1268575118753859, -20.755759572429472},
    {3.5f, -3.5f, 0.11287072876041573, 0.015026380322129921},
    {3.5f, -2.8f, 0.00025577837042770583, 0.0014980748387095667},
    {3.5f, -2.1f, -4.7238594853726638e-05, 2.5328535601995591e-05},
    {3.5f, -1.4f, -3.6810618264958307e-06, -3.3220268384179636e-06},
    {3.5f, -0.7f, 4.3398082641977545e-07, -1.1119283669844364e-06},
    {3.5f, 0.0f, 7.4309837234141278e-07, 0},
    {3.5f, 0.7f, 4.3398082641977545e-07, 1.1119283669844364e-06},
    {3.5f, 1.4f, -3.6810618264958307e-06, 3.3220268384179636e-06},
    {3.5f, 2.1f, -4.7238594853726638e-05, -2.5328535601995591e-05},
    {3.5f, 2.8f, 0.00025577837042770583, -0.0014980748387095667},
    {3.5f, 3.5f, 0.11287072876041573, -0.015026380322129921},
    {3.5f, 4.2f, 9.1268575118753859, 20.755759572429472},
    {4.2f, -3.5f, 0.00010851004600025061, -0.00045634507732093897},
    {4.2f, -2.8f, 3.1006415512918673e-06, -5.3083723148070124e-06},
    {4.2f, -2.1f, 1.5382961510395151e-07, -1.4705183438710784e-07},
    {4.2f, -1.4f, 1.7003961545048538e-08, -9.257031388340502e-09},
    {4.2f, -0.7f, 4.467535370543013e-09, -1.1216939638854817e-09},
    {4.2f, 0.0f, 2.8554988777849223e-09, 0},
    {4.2f, 0.7f, 4.467535370543013e-09, 1.1216939638854817e-09},
    {4.2f, 1.4f, 1.7003961545048538e-08, 9.257031388340502e-09},
    {4.2f, 2.1f, 1.5382961510395151e-07, 1.4705183438710784e-07},
    {4.2f, 2.8f, 3.1006415512918673e-06, 5.3083723148070124e-06},
    {4.2f, 3.5f, 0.00010851004600025061, 0.00045634507732093897},
    {4.9f, -2.1f, -1.6873344647954677e-10, 2.7365627874722688e-10},
    {4.9f, -1.4f, 4.2715216706368627e-12, 2.8594509257875937e-11},
    {4.9f, -0.7f, 5.1600009860455539e-12, 4.466575363129723e-12},
    {4.9f, 0.0f, 4.218932501983867e-12, 0},
    {4.9f, 0.7f, 5.1600009860455539e-12, -4.466575363129723e-12},
    {4.9f, 1.4f, 4.2715216706368627e-12, -2.8594509257875937e-11},
    {4.9f, 2.1f, -1.6873344647954677e-10, -2.7365627874722688e-10},
  };
  for (const Ref& r : refs) check(r);
}

// A NaN argument must end both series: their comparisons are false.
TEST(Erfc, NotANumberEnds) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_TRUE(std::isnan(ERFC({nan, 0}).real()));
  EXPECT_TRUE(std::isnan(DOWN({nan, nan}).real()));
}

// The double forms against the extended paths with every double form off
// (the inner UP and DOWN included): bit-equal floats wherever a double form
// claims a result, and the routines' floats wherever it leaves the argument
// to the extended path.
using num::testing::same;

struct Oracle {
  long fallback = 0, differ = 0;
  void compare(const char* what, cfloat z, cfloat got, cfloat want) {
    if (same(got, want) || ++differ > 10) return;
    ADD_FAILURE() << what << " z = " << std::hexfloat << z << ": " << got << ", extended " << want;
  }
  // ERFC; UP where it is meant to run (Re z >= 0), DOWN there for |z| <= 3.5
  // or wherever `down` is set.
  void check(cfloat z, bool down = false) {
    const bool up = z.real() >= 0;
    down = down || (up && std::abs(z) <= 3.5f);
    cfloat ext_erfc, ext_up, ext_down;
    {
      num::fast::ExtendedOnly extended;
      ext_erfc = ERFC(z);
      if (up) ext_up = UP(z);
      if (down) ext_down = DOWN(z);
    }
    cfloat f;
    if (fast::erfc(z, f)) {
      compare("ERFC claims", z, f, ext_erfc);
    } else {
      ++fallback;
      compare("ERFC", z, ERFC(z), ext_erfc);
    }
    if (up) compare("UP", z, fast::up(z, f) ? f : UP(z), ext_up);
    if (down) compare("DOWN", z, fast::down(z, f) ? f : DOWN(z), ext_down);
  }
};

// ERFC_ORACLE_COUNT=<n> sets the number of arguments per region (a long run
// by hand; the figures are printed then).
TEST(ErfcFast, GivesTheExtendedFloats) {
  const long n = num::testing::oracle_draws("ERFC_ORACLE_COUNT", 30000, 3000);
  // Near the real axis at |z| = 3.5 UP is exp(z^2) less a sum nearly equal
  // to it, whose last digits decide the float: many of those are left to the
  // extended path.  Far out near the imaginary axis |exp(z^2)|^2 leaves the
  // double range.
  struct Region {
    const char* name;
    double r_lo, r_hi;  // |z| uniform in [r_lo, r_hi], the angle over all four quadrants
    double most_fallback;
  };
  const Region regions[] = {
      {"power series", 0.01, 3.4, 0.01},
      {"near |z| = 3.5", 3.45, 3.55, 0.05},
      {"asymptotic", 3.6, 20, 0.02},
  };
  std::mt19937_64 gen(16);
  std::uniform_real_distribution<double> u(0, 1);
  for (const Region& r : regions) {
    Oracle o;
    for (long i = 0; i < n; ++i) {
      const double radius = r.r_lo + (r.r_hi - r.r_lo) * u(gen);
      const double angle = 6.283185307179586 * u(gen);
      o.check(cfloat(static_cast<float>(radius * std::cos(angle)), static_cast<float>(radius * std::sin(angle))));
    }
    EXPECT_EQ(o.differ, 0) << r.name;
    EXPECT_LT(static_cast<double>(o.fallback), r.most_fallback * static_cast<double>(n)) << r.name;
    if (std::getenv("ERFC_ORACLE_COUNT") != nullptr) {
      std::printf("%-16s %10ld arguments, %8ld by the extended path (%.2e)\n", r.name, n, o.fallback,
                  static_cast<double>(o.fallback) / static_cast<double>(n));
    }
  }
}

// Arguments at which a partial sum of the power series is exactly zero as
// DOWN forms it: all that tools/erfc_zero_sums.cpp finds on every float of
// the imaginary axis from 0.5 to 12 (below, the terms only shrink), in
// squares of 2001 by 2001 floats around the roots of the partial sums with
// |z| <= 3.5 and of 401 by 401 floats for 3.5 < |z| <= 6.  The ratio of term
// to sum is infinite there and the series goes on; each holds with its
// images -z and conj z.
TEST(ErfcFast, TheSeriesGoesOnPastAZeroPartialSum) {
  const cfloat zero_sums[] = {
      // On the imaginary axis: |z| 2.829074 (the sum of terms 0 to 19 is
      // zero), 3.193902 (25), 4.539317 (50), 5.773322 (69), 7.588545 (105).
      {0, 0x1.6a1f1ap+1f}, {0, 0x1.98d1cap+1f}, {0, 0x1.22842ap+2f}, {0, 0x1.717e1cp+2f}, {0, 0x1.e5aabap+2f},
      // Elsewhere: |z| 2.760627 (18).
      {0x1.4cbbaap-1f, 0x1.576e02p+1f},
  };
  Oracle o;
  for (const cfloat z : zero_sums) {
    for (const cfloat w : {z, -z, std::conj(z), -std::conj(z)}) o.check(w, true);
  }
  EXPECT_EQ(o.differ, 0);
}

TEST(ErfcFast, WhereTheDoubleTermRoundsOtherwiseTheExtendedPathDecides) {
  // The 24th term of this power series lies so near a float midpoint that
  // double arithmetic rounds it to the other float (found by a search over
  // 2.4e7 arguments; the sum's float happens not to change): the bound must
  // leave the series to the extended path.
  const cfloat z(-0x1.a1a572p-1f, -0x1.8e29e4p+1f);
  cfloat d;
  EXPECT_FALSE(fast::down(z, d));
  EXPECT_TRUE(same(DOWN(z), fast::down_extended(z)));
}

TEST(ErfcFast, LeavesTheUndecidedToTheExtendedPath) {
  // NaN and infinities, zero (the series' 0/0 end), |z| exactly 3.5 (the
  // switch itself), and an argument whose exponential leaves double range.
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  testing::internal::CaptureStdout();  // the extended path's reports
  for (const cfloat z : {cfloat(nan, 0), cfloat(inf, 1), cfloat(0, 0), cfloat(3.5f, 0), cfloat(0, -3.5f),
                         cfloat(30, 0)}) {
    cfloat r;
    EXPECT_FALSE(fast::erfc(z, r)) << z;
    const cfloat got = ERFC(z);
    num::fast::ExtendedOnly extended;
    EXPECT_TRUE(same(got, ERFC(z)) || std::isnan(got.real())) << z;
  }
  con::io::flush(con::io::screen());
  testing::internal::GetCapturedStdout();
}

}  // namespace
}  // namespace field
