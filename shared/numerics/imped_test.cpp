#include "imped.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>

#include "console/io.h"
#include "constants.h"
#include "wide.h"

namespace {

using num::cfloat;
using num::free_space_impedance;
using num::IMPED;
using num::SciForm;

constexpr float kK = 6.2831855f;  // F = 299.79245 MHz: lambda = 1 m

struct Site30 {  // F = 30 MHz
  float lambda = num::f32(num::kLightMHzMetres / num::wide{30});
  float k = num::f32(num::kTwoPi / num::wide{lambda});
};

// A perfect ground as the lossy form receives it: eps = 1 - j*x.
cfloat perfect_eps(float F) { return {1.0f, -num::f32(num::wide{num::kPerfectSigma} * num::kLossFactor / F)}; }

void expect_ohms(cfloat z, double r, double x, double tol) {
  EXPECT_NEAR(z.real(), r, tol);
  EXPECT_NEAR(z.imag(), x, tol);
}

// What the screen shows of `run`, the console's buffer flushed.
template <class F>
std::string screen_of(F run) {
  con::io::flush(con::io::screen());
  testing::internal::CaptureStdout();
  run();
  con::io::flush(con::io::screen());
  return testing::internal::GetCapturedStdout();
}

TEST(FreeSpaceImpedance, References) {
  // Printed to the second decimal; the direct form, as the dipole program uses.
  struct Case {
    float h, a_feed, a_tip;
    double r, x;
  };
  const Case cases[] = {
      {0.25f, 0.001f, 0.001f, 75.68, 57.54},
      {0.24f, 0.001f, 0.001f, 65.53, 18.81},
      {0.25f, 0.002f, 0.0005f, 75.76, 50.44},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.h);
    expect_ohms(free_space_impedance(kK, c.h, 1.0f, c.a_feed, c.a_tip, SciForm::Direct), c.r, c.x, 0.005);
  }
}

TEST(FreeSpaceImpedance, TaperOfOneUnitIsUniform) {
  // The tapered formula divides by a2 - a1; its limit is the uniform one.
  const float a = 0.001f;
  for (float h : {0.1f, 0.25f, 0.4f}) {
    SCOPED_TRACE(h);
    const cfloat uniform = free_space_impedance(kK, h, 1.0f, a, a, SciForm::Blended);
    const cfloat tapered = free_space_impedance(kK, h, 1.0f, a, std::nextafter(a, 1.0f), SciForm::Blended);
    EXPECT_LT(std::abs(tapered - uniform), 1e-6 * std::abs(uniform));
  }
}

TEST(Imped, PerfectGroundReferences) {
  // Dipole over a perfect ground (the first two as in the dipole program's
  // tables, h = lambda/4); the 30 MHz antenna of the site program, as a
  // horizontal dipole and as a monopole.
  const Site30 s30;
  struct Case {
    float H, k, h, lambda, a, p;
    double r, x;
  };
  const Case cases[] = {
      {0.5f, kK, 0.25f, 1.0f, 0.001f, 1.0f, 71.67, 39.80},
      {0.5f, kK, 0.25f, 1.0f, 0.001f, 0.0f, 71.56, 56.82},
      {2.0f, s30.k, 2.5f, s30.lambda, 0.005f, 1.0f, 69.39, 90.75},
      {0.0f, s30.k, 2.5f, s30.lambda, 0.005f, 1.0f, 37.78, 26.63},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "H = " << c.H << ", p = " << c.p);
    expect_ohms(IMPED(c.H, c.k, c.h, c.lambda, c.a, c.a, c.p), c.r, c.x, 0.005);
  }
}

TEST(Imped, ZeroHeightIsHalfTheDipole) {
  const Site30 s30;
  const cfloat zf = free_space_impedance(s30.k, 2.5f, s30.lambda, 0.005f, 0.002f, SciForm::Blended);
  for (float H : {0.0f, -0.0f}) {
    for (float p : {0.0f, 1.0f}) {
      const cfloat z = IMPED(H, s30.k, 2.5f, s30.lambda, 0.005f, 0.002f, p);
      EXPECT_EQ(z.real(), zf.real() / 2);
      EXPECT_EQ(z.imag(), zf.imag() / 2);
    }
  }
}

TEST(Imped, NearGroundThresholdIsInclusive) {
  // At H = 0.1*h the self term becomes the close-spaced mutual impedance;
  // one step higher it is the free-space value.  Across the step the image
  // term hardly changes, so the result jumps by (close term - free space).
  const float h = 0.25f;
  const float H = 0.025f;  // 0.1f * 0.25f exactly
  const cfloat zf = free_space_impedance(kK, h, 1.0f, 0.001f, 0.001f, SciForm::Blended);
  const cfloat close = num::MUTUAL(kK, 1.0e-4f, h, 1.0f, num::MutualRef::Feed, SciForm::Blended);
  const cfloat jump = close - zf;
  ASSERT_GT(std::abs(jump), 10.0f);
  const cfloat at = IMPED(H, kK, h, 1.0f, 0.001f, 0.001f, 1.0f);
  const cfloat above = IMPED(std::nextafter(H, 1.0f), kK, h, 1.0f, 0.001f, 0.001f, 1.0f);
  EXPECT_LT(std::abs((at - above) - jump), 1e-3f);
  cfloat lossy_at;
  screen_of([&] { lossy_at = IMPED(H, kK, h, 1.0f, perfect_eps(299.79245f), 0.001f, 0.001f, 0.0f, 1.0f); });
  EXPECT_LT(std::abs(lossy_at - at), 1e-4f * std::abs(at));
}

TEST(Imped, LossyFormOverPerfectGroundMatchesPerfectForm) {
  const float F = 299.79245f;
  struct Case {
    float H, h, p;
  };
  const Case cases[] = {{0.5f, 0.25f, 1.0f}, {0.5f, 0.25f, 0.0f}, {0.3f, 0.2f, 1.0f}, {0.7f, 0.35f, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "H = " << c.H << ", h = " << c.h << ", p = " << c.p);
    const cfloat perfect = IMPED(c.H, kK, c.h, 1.0f, 0.001f, 0.001f, c.p);
    cfloat lossy;
    const std::string out = screen_of(
        [&] { lossy = IMPED(c.H, kK, c.h, 1.0f, perfect_eps(F), 0.001f, 0.001f, 0.0f, c.p); });
    EXPECT_LT(std::abs(lossy - perfect), 1e-5f * std::abs(perfect));
    EXPECT_EQ(out.rfind("\r\nMUTUAL IMPEDANCE BETWEEN THE DIPOLE AND ITS IMAGE IN\r\nGROUND =", 0), 0u) << out;
  }
  // The image lines show Z - Zf: for the horizontal half-wave dipole 0.5 m up,
  // minus the side-by-side mutual impedance at 1 m.
  const std::string out =
      screen_of([&] { IMPED(0.5f, kK, 0.25f, 1.0f, perfect_eps(F), 0.001f, 0.001f, 0.0f, 1.0f); });
  EXPECT_EQ(out, "\r\nMUTUAL IMPEDANCE BETWEEN THE DIPOLE AND ITS IMAGE IN\r\nGROUND =     -4.0117+J[    -17.7420] OHMS");
}

TEST(Imped, LossyGround) {
  // Horizontal half-wave dipole 0.5 m over sigma = 10 mS/m, eps_r = 15 at
  // lambda = 1 m: the image term is weighted by Rh, not by -1.
  const float F = 299.79245f;
  const float x = num::f32(num::wide{10} * num::kLossFactor / F);
  cfloat z;
  const std::string out =
      screen_of([&] { z = IMPED(0.5f, kK, 0.25f, 1.0f, cfloat(15, -x), 0.001f, 0.001f, x, 1.0f); });
  expect_ohms(z, 73.20, 47.10, 0.005);
  const cfloat image = z - free_space_impedance(kK, 0.25f, 1.0f, 0.001f, 0.001f, SciForm::Blended);
  expect_ohms(image, -2.481, -10.44, 0.005);
  EXPECT_NE(out.find("GROUND =     -2.48"), std::string::npos) << out;
}

TEST(Imped, OtherPolarizationGivesNaN) {
  for (float p : {2.0f, -1.0f, 0.5f}) {
    SCOPED_TRACE(p);
    const cfloat perfect = IMPED(0.5f, kK, 0.25f, 1.0f, 0.001f, 0.001f, p);
    EXPECT_TRUE(std::isnan(perfect.real()) && std::isnan(perfect.imag()));
    cfloat lossy;
    const std::string out = screen_of(
        [&] { lossy = IMPED(0.5f, kK, 0.25f, 1.0f, cfloat(15, -0.6f), 0.001f, 0.001f, 0.6f, p); });
    EXPECT_TRUE(std::isnan(lossy.real()) && std::isnan(lossy.imag()));
    EXPECT_EQ(out, "\r\nMUTUAL IMPEDANCE BETWEEN THE DIPOLE AND ITS IMAGE IN\r\nGROUND =????????????+J[????????????] OHMS");
  }
}

}  // namespace
