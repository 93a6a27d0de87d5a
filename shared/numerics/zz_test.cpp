#include "zz.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using num::cfloat;
using num::ZZ;

constexpr float kLambda = 1.0f;
constexpr float kK = 6.28318548f;  // 2*pi / lambda
constexpr float kQuarter = 0.25f;  // half-length of a half-wave dipole

// The antennas of the site report's worked example: 30 MHz, half-lengths 2.5 m.
constexpr float kLambda30 = 299.79245f / 30.0f;
const float kK30 = 6.28318548f / kLambda30;

void expect_close(cfloat got, cfloat want, float tol, const char* what) {
  EXPECT_NEAR(got.real(), want.real(), tol) << what;
  EXPECT_NEAR(got.imag(), want.imag(), tol) << what;
}

struct Reference {
  const char* name;
  float k, HR, HS, hr, hs, lambda, D, p;
  cfloat Zl;  // expected, to the digits quoted
  float tol;
};

// Published values for two parallel half-wave dipoles and the coupling of the
// site example's antennas (the monopoles before the program halves them).
TEST(ZZ, ReferenceValues) {
  const Reference cases[] = {
      {"half-wave pair, half a wavelength apart, horizontal", kK, 0, 0, kQuarter, kQuarter,
       kLambda, 0.5f, 1.0f, {-12.53f, -29.93f}, 0.006f},
      {"half-wave pair, half a wavelength apart, vertical", kK, 0, 0, kQuarter, kQuarter, kLambda,
       0.5f, 0.0f, {-12.53f, -29.93f}, 0.006f},
      {"half-wave pair almost touching: free-space self impedance", kK, 0, 0, kQuarter, kQuarter,
       kLambda, 1.0e-4f, 1.0f, {73.13f, 42.51f}, 0.006f},
      {"site example, horizontal dipoles 2 m up", kK30, 2, 2, 2.5f, 2.5f, kLambda30, 10, 1.0f,
       {-6.825f, 4.693f}, 0.0006f},
      {"site example, monopoles (twice the printed value)", kK30, 0, 0, 2.5f, 2.5f, kLambda30, 10,
       0.0f, {4.094f, 17.752f}, 0.0015f},
  };
  for (const auto& c : cases) {
    const num::ZZResult m = ZZ(c.k, c.HR, c.HS, c.hr, c.hs, c.lambda, c.D, c.p);
    expect_close(m.Zl, c.Zl, c.tol, c.name);
    // Half-wave (or nearly) antennas: the feed points carry the loop current.
    expect_close(m.Zb, m.Zl, 2e-3f * std::abs(m.Zl), c.name);
  }
}

// Exchanging the two antennas (heights and half-lengths) changes nothing.
TEST(ZZ, Reciprocity) {
  struct Geometry {
    float HR, hr, HS, hs, D, p;
  };
  const Geometry cases[] = {
      {2.0f, 2.5f, 1.0f, 1.2f, 10.0f, 1.0f}, {2.0f, 2.5f, 1.0f, 1.2f, 10.0f, 0.0f},
      {4.0f, 1.0f, 3.0f, 2.0f, 3.0f, 0.0f},  {0.0f, 1.5f, 2.0f, 2.5f, 6.0f, 0.0f},
      {1.5f, 0.7f, 0.0f, 2.5f, 6.0f, 1.0f},  {3.7f, 0.9f, 1.3f, 3.1f, 25.0f, 1.0f},
  };
  for (const auto& g : cases) {
    const num::ZZResult a = ZZ(kK30, g.HR, g.HS, g.hr, g.hs, kLambda30, g.D, g.p);
    const num::ZZResult b = ZZ(kK30, g.HS, g.HR, g.hs, g.hr, kLambda30, g.D, g.p);
    const float tol = 2e-4f * std::abs(a.Zl) + 1e-5f;
    expect_close(b.Zl, a.Zl, tol, "Zl");
    expect_close(b.Zb, a.Zb, 2e-4f * std::abs(a.Zb) + 1e-5f, "Zb");
  }
}

// Both antennas above the ground add the image term, with the sign and the
// geometry of the polarization; a monopole takes the direct term alone.  The
// terms are rebuilt from single-pass calls: a height of 0 with distance D
// gives the direct term of axes D apart.
TEST(ZZ, ImageTermBySignAndGeometry) {
  const float h = 1.7f, hr = 2.5f, hs = 1.9f, D = 6.0f;
  // Horizontal: direct term at D, image term at sqrt((2h)^2 + D^2), subtracted.
  const float d_image = std::sqrt(4 * h * h + D * D);
  const cfloat direct_h = ZZ(kK30, 0, 0, hr, hs, kLambda30, D, 1.0f).Zl;
  const cfloat image_h = ZZ(kK30, 0, 0, hr, hs, kLambda30, d_image, 1.0f).Zl;
  const num::ZZResult two_h = ZZ(kK30, h, h, hr, hs, kLambda30, D, 1.0f);
  expect_close(two_h.Zl, direct_h - image_h, 1e-4f * std::abs(direct_h), "horizontal");

  // Vertical: the image of a source 2h up seen by a receive monopole, added.
  const cfloat direct_v = ZZ(kK30, 0, 0, hr, hs, kLambda30, D, 0.0f).Zl;
  const cfloat image_v = ZZ(kK30, 0, 2 * h, hr, hs, kLambda30, D, 0.0f).Zl;
  const num::ZZResult two_v = ZZ(kK30, h, h, hr, hs, kLambda30, D, 0.0f);
  expect_close(two_v.Zl, direct_v + image_v, 1e-4f * std::abs(direct_v), "vertical");

  // One pass when either antenna stands on the ground: no image at all.
  const cfloat one = ZZ(kK30, 0, h, hr, hs, kLambda30, D, 1.0f).Zl;
  const cfloat direct_offset =
      ZZ(kK30, 0, 0, hr, hs, kLambda30, std::sqrt(h * h + D * D), 1.0f).Zl;
  expect_close(one, direct_offset, 1e-4f * std::abs(one), "monopole receive");

  // Feed-point reference: the loop value over sin(k*hs)*sin(k*hr).
  const double s = std::sin(double(kK30) * hs) * std::sin(double(kK30) * hr);
  expect_close(two_v.Zb, two_v.Zl / float(s), 1e-4f * std::abs(two_v.Zb), "Zb");
}

// Axes that touch (no horizontal distance, equal heights) take the logarithm
// of 0 inside the integrals: the result is not a number, and the run goes on.
TEST(ZZ, TouchingAxesGiveNaN) {
  for (float p : {1.0f, 0.0f}) {
    const num::ZZResult m = ZZ(kK30, 2, 2, 2.5f, 2.5f, kLambda30, 0, p);
    EXPECT_TRUE(std::isnan(m.Zl.real()) && std::isnan(m.Zb.real())) << p;
  }
}

TEST(ZZ, UndefinedPolarizationGivesNaN) {
  for (float p : {0.5f, 2.0f, -1.0f, std::nanf("")}) {
    const num::ZZResult m = ZZ(kK30, 2, 2, 2.5f, 2.5f, kLambda30, 10, p);
    EXPECT_TRUE(std::isnan(m.Zl.real()) && std::isnan(m.Zl.imag())) << p;
    EXPECT_TRUE(std::isnan(m.Zb.real()) && std::isnan(m.Zb.imag())) << p;
  }
}

}  // namespace
