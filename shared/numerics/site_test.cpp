// One coupled geometry keeps per thread what the last one shares with it (the
// axial parts and feed divisor of ZZ, the image term's angles, the effective
// length): each result must be the one a fresh thread computes.
#include "site.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <thread>

#include "extended_only.h"
#include "imped_fast.h"
#include "oracle_test.h"
#include "zz_fast.h"
#include "zz_test_sites.h"

namespace {

using num::testing::same;

struct Geometry {
  float k, HR, hr;
  float p;
};

num::ReceiveStep step(const Geometry& g) {
  const float lambda = 6.28318548f / g.k;
  return num::receive_step(g.k, g.HR, 1.5f, g.hr, 2.0f, lambda, 10.0f, g.p, 0.005f, 0.005f, 50.0f, 0.1f);
}

TEST(ReceiveStep, EachCallHasItsOwnAntennas) {
  const float k = 6.28318548f / 10.0f;
  // Each differs from the one before in one quantity.
  const Geometry row[] = {
      {k, 2.0f, 2.5f, 1.0f},        {k * 1.5f, 2.0f, 2.5f, 1.0f}, {k, 2.0f, 2.5f, 1.0f}, {k, 2.0f, 1.7f, 1.0f},
      {k, 3.0f, 1.7f, 1.0f},        {k, 3.0f, 1.7f, 0.0f},        {k, 3.0f, 2.5f, 0.0f}, {k * 1.5f, 3.0f, 2.5f, 0.0f},
      {k * 1.5f, 3.0f, 2.5f, 1.0f},
  };
  for (const Geometry& g : row) {
    const num::ReceiveStep r = step(g);
    num::ReceiveStep fresh;
    std::thread([&] { fresh = step(g); }).join();
    EXPECT_TRUE(same(r.m.Zb, fresh.m.Zb) && same(r.m.Zl, fresh.m.Zl) && same(r.Zr, fresh.Zr) && same(r.E, fresh.E) &&
                same(r.IL, fresh.IL))
        << g.k << " " << g.HR << " " << g.hr << " " << g.p;
  }
}

// A height of a scan forms the image term's integrals in ZZ's batch where
// both double forms run; the extended paths are the oracle.
TEST(ReceiveStep, AScanGivesTheExtendedFloats) {
  std::mt19937_64 gen(20261226);
  const long draws = num::testing::oracle_draws("SITE_ORACLE_DRAWS", 4000, 400);
  long shared = 0;
  for (long i = 0; i < draws; ++i) {
    const num::testing::Geometry g = num::testing::draw(gen);
    const float lambda = 6.28318548f / g.k, a = 0.005f;
    const num::ImpedScan scan(g.k, g.hr, lambda, a, a);
    num::fast::ImageTerm image{};
    scan.image_arguments(g.HR, g.p, image);
    // Arguments the kernel cannot take (a vertical image's zeros) must not
    // turn ZZ to its extended path, which reports.
    num::ZZResult z;
    const bool alone = num::fast::zz(g.k, g.HR, g.HS, g.hr, g.hs, g.D, g.p, z);
    ASSERT_EQ(num::fast::zz(g.k, g.HR, g.HS, g.hr, g.hs, g.D, g.p, z, &image.sci), alone);
    shared += image.sci.formed;
    const num::ReceiveStep r = num::receive_step(scan, g.k, g.HR, g.HS, g.hr, g.hs, lambda, g.D, g.p, 50.0f, 0.1f);
    num::ReceiveStep ext;
    {
      num::fast::ExtendedOnly extended;
      ext = num::receive_step(g.k, g.HR, g.HS, g.hr, g.hs, lambda, g.D, g.p, a, a, 50.0f, 0.1f);
    }
    ASSERT_TRUE(same(r.m.Zb, ext.m.Zb) && same(r.m.Zl, ext.m.Zl) && same(r.Zr, ext.Zr) && same(r.E, ext.E) &&
                same(r.IL, ext.IL))
        << "k " << g.k << " HR " << g.HR << " HS " << g.HS << " hr " << g.hr << " hs " << g.hs << " D " << g.D
        << " p " << g.p;
  }
  EXPECT_GT(shared, draws / 2);
}

}  // namespace
