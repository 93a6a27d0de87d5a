#include "mutual.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

#include "wide.h"

namespace {

using num::cfloat;
using num::MUTUAL;
using num::MutualRef;
using num::SciForm;

constexpr float kK = 6.2831855f;  // lambda = 1 m

// Half a unit of the last digit of a value quoted to four significant figures.
double half_unit(double quoted) {
  const double e = std::floor(std::log10(std::fabs(quoted)));
  return 0.5 * std::pow(10.0, e - 3);
}

struct MutualCase {
  float H, h, p;
  double loop_r, loop_x, feed_r, feed_x;
  double x_slack;  // extra units of the last quoted digit allowed in X
};

TEST(Mutual, ReferenceTable) {
  // The collinear H = 1.0, h = 0.25 reactance computes as -0.0779947: it sits
  // at the rounding boundary of the quoted -0.07800, so one unit of the last
  // digit is allowed there and nowhere else.
  const MutualCase cases[] = {
      {0.5f, 0.25f, 1.0f, 4.012, 17.74, 4.012, 17.74, 0},
      {0.3f, 0.2f, 1.0f, -11.30, -8.098, -12.49, -8.953, 0},
      {0.6f, 0.25f, 0.0f, -1.231, 2.518, -1.231, 2.518, 0},
      {1.0f, 0.25f, 0.0f, -0.9585, -0.07800, -0.9585, -0.07800, 1},
      {1.0f, 0.35f, 0.0f, -1.196, -0.4313, -1.828, -0.6589, 0},
  };
  for (const MutualCase& c : cases) {
    for (SciForm sci : {SciForm::Direct, SciForm::Blended}) {
      SCOPED_TRACE(testing::Message() << "H = " << c.H << ", h = " << c.h << ", p = " << c.p
                                      << ", form " << static_cast<int>(sci));
      const cfloat loop = MUTUAL(kK, c.H, c.h, c.p, MutualRef::Loop, sci);
      const cfloat feed = MUTUAL(kK, c.H, c.h, c.p, MutualRef::Feed, sci);
      const double slack = c.x_slack * 2 * half_unit(c.loop_x);
      EXPECT_NEAR(loop.real(), c.loop_r, half_unit(c.loop_r));
      EXPECT_NEAR(loop.imag(), c.loop_x, half_unit(c.loop_x) + slack);
      EXPECT_NEAR(feed.real(), c.feed_r, half_unit(c.feed_r));
      EXPECT_NEAR(feed.imag(), c.feed_x, half_unit(c.feed_x) + slack);
    }
  }
}

TEST(Mutual, HalfWaveSideBySideReduces) {
  // With 2kh = pi: R = 30*(2*Ci(kd) - Ci1 - Ci5), X = 30*(Si1 + Si5 - 2*Si(kd)).
  const float h = 0.25f;
  for (float H : {0.05f, 0.5f, 1.3f}) {
    SCOPED_TRACE(H);
    const float d = 2 * H;
    const auto arg = [&](num::wide u) { return num::f32(kK * (std::sqrt(num::wide{d} * d + u * u) + u)); };
    const num::SciResult s1 = num::SCI(arg(-2 * h), SciForm::Blended);
    const num::SciResult s3 = num::SCI(arg(0), SciForm::Blended);
    const num::SciResult s5 = num::SCI(arg(2 * h), SciForm::Blended);
    const cfloat z = MUTUAL(kK, H, h, 1.0f, MutualRef::Loop, SciForm::Blended);
    EXPECT_NEAR(z.real(), 30 * (2 * s3.Ci - s1.Ci - s5.Ci), 2e-5 * std::abs(z));
    EXPECT_NEAR(z.imag(), 30 * (s1.Si + s5.Si - 2 * s3.Si), 2e-5 * std::abs(z));
  }
}

TEST(Mutual, NegativeSpacingSideBySideIsItsMagnitude) {
  for (MutualRef ref : {MutualRef::Loop, MutualRef::Feed}) {
    EXPECT_EQ(MUTUAL(kK, -0.3f, 0.2f, 1.0f, ref, SciForm::Direct), MUTUAL(kK, 0.3f, 0.2f, 1.0f, ref, SciForm::Direct));
  }
}

TEST(Mutual, CloseSpacingKeepsItsDigits) {
  // A horizontal half-wave dipole 0.02 m above a perfect ground, lambda = 1 m:
  // the self term is the side-by-side value at 2e-4 m, and the input
  // impedance is that minus the image term.  Both are near 73 ohm, so the
  // resistance left over (about 0.944) shows any digits lost in forming the
  // arguments of the integrals.
  const float h = 0.25f;
  const cfloat self = MUTUAL(kK, 1.0e-4f, h, 1.0f, MutualRef::Feed, SciForm::Direct);
  const cfloat image = MUTUAL(kK, 0.02f, h, 1.0f, MutualRef::Feed, SciForm::Direct);
  const cfloat zin = self - image;
  EXPECT_NEAR(zin.real(), 0.944, 0.0005);
  EXPECT_NEAR(zin.imag(), 14.65, 0.005);
  // The self term itself: the thin half-wave dipole, 73.13 + j42.47.
  EXPECT_NEAR(self.real(), 73.13, 0.005);
  EXPECT_NEAR(self.imag(), 42.47, 0.005);
}

}  // namespace
