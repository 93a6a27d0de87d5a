// One coupled geometry keeps per thread what the last one shares with it (the
// axial parts and feed divisor of ZZ, the image term's angles, the effective
// length): each result must be the one a fresh thread computes.
#include "site.h"

#include <gtest/gtest.h>

#include <thread>

#include "oracle_test.h"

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

}  // namespace
