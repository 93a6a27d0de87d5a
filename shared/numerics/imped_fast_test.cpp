// The free-space impedance, MUTUAL and IMPED in double against their extended
// paths with every double form off (the inner SCI, MUTUAL and free-space
// impedance included): bit-equal floats wherever the double path claims a
// result, and the routines' floats wherever it leaves the draw to the
// extended path.
// IMPED_ORACLE_COUNT=<n> sets the number of draws per case (a long run by
// hand; the figures are printed then).
#include "imped_fast.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

#include "oracle_test.h"
#include "console/io.h"
#include "extended_only.h"

namespace {

using num::cfloat;
using num::MutualRef;
using num::SciForm;

using num::testing::same;

long draws() { return num::testing::oracle_draws("IMPED_ORACLE_COUNT", 40000, 5000); }

struct Tally {
  const char* name;
  long n = 0, fallback = 0, differ = 0;
  void fast(bool proved) {
    ++n;
    fallback += !proved;
  }
  void compare(cfloat fast, cfloat ext, const std::string& where) {
    if (same(fast, ext)) return;
    if (++differ <= 10) ADD_FAILURE() << name << ": " << where << " fast " << fast << " extended " << ext;
  }
  double rate() const { return static_cast<double>(fallback) / static_cast<double>(n > 0 ? n : 1); }
  void print() const {
    if (std::getenv("IMPED_ORACLE_COUNT") != nullptr) {
      std::printf("%-40s %10ld draws, %8ld by the extended path (%.2e)\n", name, n, fallback, rate());
    }
  }
};

// 1 to 1000 MHz, half-lengths of a twentieth to half a wavelength and beyond
// (short ones, resonant ones, long ones), radii of 1e-5 to 1e-2 wavelengths.
struct Draw {
  std::mt19937_64 gen{16};
  std::uniform_real_distribution<double> u{0, 1};
  float log_between(double lo, double hi) { return static_cast<float>(lo * std::pow(hi / lo, u(gen))); }
  bool chance(double p) { return u(gen) < p; }
  float lambda = 1, k = 1;
  void wave() {
    lambda = 299.79245f / log_between(1, 1000);
    k = 6.28318548f / lambda;
  }
  float half_length() { return log_between(0.05, 1.2) * lambda; }
  float radius() { return log_between(1e-5, 1e-2) * lambda; }
  // Heights: ordinary, near the 0.1 h switch (a few floats either side),
  // zero (a monopole).  A vertical dipole stands clear of its image (nearer,
  // the extended path reports).
  float height(float h, float p) {
    const double r = u(gen);
    if (r < 0.1) return 0.0f;
    if (p == 0.0f) return h * log_between(1.0001, 20);
    if (r < 0.3) {
      const float at = 0.1f * h;
      return std::bit_cast<float>(std::bit_cast<std::int32_t>(at) + static_cast<std::int32_t>(u(gen) * 9) - 4);
    }
    return log_between(0.02, 3) * lambda;
  }
};

TEST(FreeSpaceFast, GivesTheExtendedFloats) {
  Draw d;
  for (const SciForm form : {SciForm::Direct, SciForm::Blended}) {
    for (const bool tapered : {false, true}) {
      Tally t{tapered ? "free space, tapered" : "free space, uniform"};
      for (long i = 0; i < draws(); ++i) {
        d.wave();
        const float h = d.half_length(), a_feed = d.radius();
        const float a_tip = tapered ? (d.chance(0.1) ? std::nextafter(a_feed, 1.0f) : d.radius()) : a_feed;
        cfloat z;
        const bool proved = num::fast::free_space(d.k, h, d.lambda, a_feed, a_tip, form, z);
        t.fast(proved);
        if (!proved) z = num::free_space_impedance(d.k, h, d.lambda, a_feed, a_tip, form);
        cfloat ext;
        {
          num::fast::ExtendedOnly extended;
          ext = num::free_space_impedance(d.k, h, d.lambda, a_feed, a_tip, form);
        }
        t.compare(z, ext,
                  "k " + std::to_string(d.k) + " h " + std::to_string(h) + " a " + std::to_string(a_feed) + "/" +
                      std::to_string(a_tip));
      }
      EXPECT_EQ(t.differ, 0);
      EXPECT_LT(t.rate(), 0.01) << t.name;
      t.print();
    }
  }
}

TEST(MutualFast, GivesTheExtendedFloats) {
  Draw d;
  for (const float p : {1.0f, 0.0f}) {
    for (const bool close : {false, true}) {
      if (close && p == 0.0f) continue;  // the close spacing is side by side only
      Tally t{p == 1.0f ? (close ? "mutual, side by side at 1e-4 lambda" : "mutual, side by side")
                        : "mutual, collinear"};
      for (long i = 0; i < draws(); ++i) {
        d.wave();
        const float h = d.half_length();
        // Collinear centres at least a full length apart (nearer, the
        // extended path reports).
        const float H = close ? num::f32(num::wide{1.0e-4f} * d.lambda)
                        : p == 1.0f ? d.log_between(0.01, 3) * d.lambda
                                    : h * d.log_between(1.0001, 20);
        const MutualRef ref = d.chance(0.5) ? MutualRef::Loop : MutualRef::Feed;
        const SciForm form = d.chance(0.5) ? SciForm::Direct : SciForm::Blended;
        cfloat z;
        const bool proved = num::fast::mutual(d.k, H, h, p, ref, form, z);
        t.fast(proved);
        if (!proved) z = num::MUTUAL(d.k, H, h, p, ref, form);
        cfloat ext;
        {
          num::fast::ExtendedOnly extended;
          ext = num::MUTUAL(d.k, H, h, p, ref, form);
        }
        t.compare(z, ext,
                  "k " + std::to_string(d.k) + " H " + std::to_string(H) + " h " + std::to_string(h));
      }
      EXPECT_EQ(t.differ, 0);
      EXPECT_LT(t.rate(), 0.02) << t.name;
      t.print();
    }
  }
}

// The side-by-side form keeps the trigonometric parts of the last antenna:
// calls that differ from the one before in the wave number or the
// half-length alone.
TEST(MutualFast, EachCallHasItsOwnAntenna) {
  const float k = 6.28318548f / 10.0f;
  const float row[][3] = {
      {k, 2.0f, 2.5f}, {k * 1.5f, 2.0f, 2.5f}, {k, 2.0f, 2.5f}, {k, 2.0f, 1.5f}, {k, 3.0f, 1.5f}, {k, 3.0f, 2.5f},
  };
  int decided = 0;
  for (const auto& c : row) {
    cfloat z;
    if (!num::fast::mutual(c[0], c[1], c[2], 1.0f, MutualRef::Feed, SciForm::Blended, z)) continue;
    ++decided;
    num::fast::ExtendedOnly extended;
    EXPECT_TRUE(same(z, num::MUTUAL(c[0], c[1], c[2], 1.0f, MutualRef::Feed, SciForm::Blended)))
        << c[0] << " " << c[1] << " " << c[2];
  }
  EXPECT_GE(decided, 5);
}

// Also the form of a scan of heights, the antenna's own parts formed once
// (ImpedScan), which leaves an antenna near the ground to the whole form.
TEST(ImpedFast, PerfectGroundGivesTheExtendedFloats) {
  Draw d;
  for (const float p : {1.0f, 0.0f}) {
    Tally t{p == 1.0f ? "IMPED perfect, horizontal" : "IMPED perfect, vertical"};
    Tally parts{p == 1.0f ? "IMPED perfect in two parts, horizontal" : "IMPED perfect in two parts, vertical"};
    for (long i = 0; i < draws(); ++i) {
      d.wave();
      const float h = d.half_length(), H = d.height(h, p), a1 = d.radius(), a2 = d.chance(0.3) ? d.radius() : a1;
      cfloat z;
      const bool proved = num::fast::imped(H, d.k, h, d.lambda, a1, a2, p, z);
      t.fast(proved);
      if (!proved) z = num::IMPED(H, d.k, h, d.lambda, a1, a2, p);
      cfloat Zf, zp;
      float s2;
      const bool proved_parts = num::fast::imped_antenna(d.k, h, d.lambda, a1, a2, Zf, s2) &&
                                num::fast::imped(H, d.k, h, Zf, s2, p, zp);
      if (static_cast<double>(0.1f) * h < H) parts.fast(proved_parts);
      const cfloat scanned = num::ImpedScan(d.k, h, d.lambda, a1, a2)(H, p);
      cfloat ext;
      {
        num::fast::ExtendedOnly extended;
        ext = num::IMPED(H, d.k, h, d.lambda, a1, a2, p);
      }
      const std::string where = "k " + std::to_string(d.k) + " H " + std::to_string(H) + " h " + std::to_string(h);
      t.compare(z, ext, where);
      if (proved_parts) parts.compare(zp, ext, where);
      parts.compare(scanned, ext, where);
    }
    for (const Tally* r : {&t, &parts}) {
      EXPECT_EQ(r->differ, 0);
      EXPECT_LT(r->rate(), 0.02) << r->name;
      r->print();
    }
  }
}

TEST(ImpedFast, LossyGroundGivesTheExtendedFloats) {
  // Conductivities of 1e-3 mS/m to a perfect ground (1e30), relative
  // permittivities 1 to 80, as the field program forms eps = epsr - j x.
  // A perfect ground given to this form (sigma = 1e30) is left to the
  // extended path: the parts of its reflection coefficients are differences
  // of products 2^50 times larger than they are.
  Draw d;
  for (const float p : {1.0f, 0.0f}) {
    Tally t{p == 1.0f ? "IMPED lossy, horizontal" : "IMPED lossy, vertical"};
    for (long i = 0; i < draws(); ++i) {
      d.wave();
      const float F = 299.79245f / d.lambda;
      const float sigma = d.log_between(1e-3, 1e4);
      const cfloat eps(d.log_between(1, 80), -num::f32(num::wide{sigma} * 17.975f / F));
      const float h = d.half_length(), a1 = d.radius(), a2 = d.chance(0.3) ? d.radius() : a1;
      float H = d.height(h, p);
      while (H == 0) H = d.height(h, p);  // this form has no monopole: the extended path reports
      num::fast::LossyImpedance z;
      const bool proved = num::fast::imped(H, d.k, h, d.lambda, eps, a1, a2, p, z);
      t.fast(proved);
      // The public form prints the image line; its extended path alone
      // (whose inner routines the switch turns to their extended paths) does
      // not.
      if (!proved) z = num::fast::imped_extended(H, d.k, h, d.lambda, eps, a1, a2, p);
      num::fast::LossyImpedance ext;
      {
        num::fast::ExtendedOnly extended;
        ext = num::fast::imped_extended(H, d.k, h, d.lambda, eps, a1, a2, p);
      }
      const std::string where = "k " + std::to_string(d.k) + " H " + std::to_string(H) + " h " +
                                std::to_string(h) + " eps " + std::to_string(eps.real()) + std::to_string(eps.imag());
      t.compare(z.Z, ext.Z, where);
      t.compare(z.Zf, ext.Zf, where);
    }
    EXPECT_EQ(t.differ, 0);
    EXPECT_LT(t.rate(), 0.02) << t.name;
    t.print();
  }
}

TEST(ImpedFast, SiteScansAreDecided) {
  // The receive antenna of a site scan: half-wave dipoles over 3 m by 1 cm,
  // from 1 m (horizontal) or a quarter metre above their tips (vertical),
  // 30 to 1000 MHz.
  for (const float f : {30.0f, 200.0f, 1000.0f}) {
    const float lambda = 299.79245f / f;
    const float k = 6.28318548f / lambda;
    for (const float p : {0.0f, 1.0f}) {
      int decided = 0, differ = 0;
      for (int i = 0; i <= 300; ++i) {
        const float H = (p == 1.0f ? 1.0f : lambda / 4 + 0.25f) + 0.01f * static_cast<float>(i);
        cfloat z;
        if (!num::fast::imped(H, k, lambda / 4, lambda, 0.005f, 0.005f, p, z)) continue;
        ++decided;
        num::fast::ExtendedOnly extended;
        differ += !same(z, num::IMPED(H, k, lambda / 4, lambda, 0.005f, 0.005f, p));
      }
      EXPECT_EQ(differ, 0) << f << " MHz, p " << p;
      EXPECT_GE(decided, 298) << f << " MHz, p " << p;
    }
  }
}

TEST(ImpedFast, ReportsAndUndefinedFlagsAreLeftToTheExtendedPath) {
  // Each of these makes a checked function of the extended path report (or
  // gives NaN): the double path must not claim it.
  const float k = 6.2831855f, inf = std::numeric_limits<float>::infinity();
  cfloat z;
  EXPECT_FALSE(num::fast::mutual(k, 0.25f, 0.25f, 0.0f, MutualRef::Loop, SciForm::Direct, z));  // touching
  EXPECT_FALSE(num::fast::mutual(k, 0.0f, 0.25f, 1.0f, MutualRef::Loop, SciForm::Direct, z));   // no spacing
  EXPECT_FALSE(num::fast::mutual(k, inf, 0.25f, 1.0f, MutualRef::Feed, SciForm::Direct, z));
  EXPECT_FALSE(num::fast::free_space(k, 0.0f, 1.0f, 0.001f, 0.001f, SciForm::Direct, z));      // SCI(0), ln 0
  EXPECT_FALSE(num::fast::free_space(k, 0.25f, 1.0f, 0.001f, -0.001f, SciForm::Direct, z));    // ln of a negative
  EXPECT_FALSE(num::fast::free_space(k, 1e6f, 1.0f, 0.001f, 0.001f, SciForm::Direct, z));      // beyond the sine's range
  EXPECT_FALSE(num::fast::imped(0.5f, k, 0.25f, 1.0f, 0.001f, 0.001f, 2.0f, z));               // no such polarization
  num::fast::LossyImpedance l;
  EXPECT_FALSE(num::fast::imped(0.5f, k, 0.25f, 1.0f, cfloat(inf, 0), 0.001f, 0.001f, 1.0f, l));
}

TEST(ImpedFast, WhereTheBoundReachesAMidpointTheExtendedPathDecides) {
  // Close-spaced substitutes of long dipoles (the small arguments make the
  // integrals' sums lose digits): over 4000 half-lengths near one wavelength
  // a few of the double values lie within their bound of a float midpoint.
  // There the double path refuses, and MUTUAL and IMPED give the extended
  // floats.
  const float k = 6.2831855f;
  int refused_mutual = 0, refused_imped = 0;
  for (int s = -2000; s < 2000; ++s) {
    const float h = std::bit_cast<float>(std::bit_cast<std::int32_t>(1.0f) + s);
    cfloat z;
    if (!num::fast::mutual(k, 1.0e-4f, h, 1.0f, MutualRef::Loop, SciForm::Direct, z)) {
      ++refused_mutual;
      const cfloat got = num::MUTUAL(k, 1.0e-4f, h, 1.0f, MutualRef::Loop, SciForm::Direct);
      num::fast::ExtendedOnly extended;
      EXPECT_TRUE(same(got, num::MUTUAL(k, 1.0e-4f, h, 1.0f, MutualRef::Loop, SciForm::Direct))) << h;
    }
    if (!num::fast::imped(0.05f, k, h, 1.0f, 0.001f, 0.001f, 1.0f, z)) {
      ++refused_imped;
      const cfloat got = num::IMPED(0.05f, k, h, 1.0f, 0.001f, 0.001f, 1.0f);
      num::fast::ExtendedOnly extended;
      EXPECT_TRUE(same(got, num::IMPED(0.05f, k, h, 1.0f, 0.001f, 0.001f, 1.0f))) << h;
    }
  }
  EXPECT_GT(refused_mutual, 0);
  EXPECT_GT(refused_imped, 0);
}

}  // namespace
