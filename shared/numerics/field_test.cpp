#include "field.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <limits>

namespace field {
namespace {

using dcomplex = std::complex<double>;
constexpr double kPi = 3.14159265358979323846;

TEST(Feed, LineQuantities) {
  struct Case {
    cfloat Zin;
    float z0;
    cfloat Gamma;
    float vswr, P, I0;
  };
  const Case cases[] = {
      {{50, 0}, 50, {0, 0}, 1, 1, 0.141421356f},
      {{100, 0}, 50, {1.0f / 3, 0}, 2, 8.0f / 9, 0.0942809042f},
      {{25, 25}, 50, {-0.2f, 0.4f}, 2.61803399f, 0.8f, 0.178885438f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "Zin = " << c.Zin);
    // k*h/2 = pi/4: the field constant is j*60*I0.
    const Feed f = feed_quantities(c.Zin, c.z0, 1.0f, float(kPi / 2));
    EXPECT_NEAR(f.Gamma.real(), c.Gamma.real(), 1e-6);
    EXPECT_NEAR(f.Gamma.imag(), c.Gamma.imag(), 1e-6);
    EXPECT_FLOAT_EQ(f.vswr, c.vswr);
    EXPECT_FLOAT_EQ(f.P, c.P);
    EXPECT_FLOAT_EQ(f.I0, c.I0);
    EXPECT_FLOAT_EQ(f.C.real(), 0);
    EXPECT_NEAR(f.C.imag(), 60 * c.I0, 1e-5);
  }
  // A negative accepted power over a positive resistance (a line of negative
  // impedance): the square root reports and the current is NaN.
  EXPECT_TRUE(std::isnan(feed_quantities({10, 0}, -50, 1, 1).I0));
}

// The field of the dipole without any ground, in the program's convention
// (outgoing wave exp(+jkR)/R), and its image over a perfect ground.
struct Direct {
  dcomplex e, b;
  double s, c;  // sine and squared cosine of the path
};
Direct ray(double k, double dz, double d) {
  const double R = std::hypot(dz, d);
  const dcomplex e = std::exp(dcomplex(0, k * R)) / R;
  const dcomplex b = 1.0 / dcomplex(0, k * R);
  const double s = dz / R;
  return {e, b, s, 1 - s * s};
}

void expect_rel(float got, double want, double tol, const char* what) {
  EXPECT_NEAR(got, want, tol * std::abs(want) + 5e-7) << what;
}

struct Geometry {
  float f, hf, zp, d;
};
const Geometry kGeometries[] = {
    {300, 4.19f, 5.2f, 20},   // a spurious surface wave of about 5 mV/m came from Rv - 1 here
    {100, 2.0f, 1.5f, 30},
    {100, 2.0f, 1.5f, 10},
    {30, 10.0f, 2.0f, 400},
};

TEST(Distance, PerfectGroundHasNoSurfaceWave) {
  for (const Geometry& g : kGeometries) {
    SCOPED_TRACE(testing::Message() << g.f << " MHz, d = " << g.d);
    const Constants c = run_constants(g.f, 1.0e30f, 1.0f);
    const cfloat C(0, 4.5f);
    const Rows r = distance_step(c, C, g.hf, g.zp, g.d);
    EXPECT_LT(r.vertical.surface, 5e-4f);
    EXPECT_LT(r.horizontal.surface, 5e-4f);
    // Reflection coefficients of 1: the image ray adds (vertical) or
    // subtracts (horizontal).  The path lengths are stored in single
    // precision, which the phase difference of the two rays magnifies.
    const Direct a = ray(c.k, g.zp - g.hf, g.d);
    const Direct i = ray(c.k, g.zp + g.hf, g.d);
    expect_rel(r.vertical.space, 1000 * std::abs(C) * std::abs(i.e * i.c + a.e * a.c), 1e-3, "Sv");
    expect_rel(r.horizontal.space, 1000 * std::abs(C) * std::abs(a.e - i.e), 1e-3, "Sh");
  }
}

TEST(Distance, FreeSpaceSwitch) {
  for (const Geometry& g : kGeometries) {
    SCOPED_TRACE(testing::Message() << g.f << " MHz, d = " << g.d);
    const Constants c = run_constants(g.f, 1.0e-30f, 1.0f);
    ASSERT_TRUE(c.free_space);
    const cfloat C(0, 4.5f);
    const Rows r = distance_step(c, C, g.hf, g.zp, g.d);
    const Direct a = ray(c.k, g.zp - g.hf, g.d);
    const double m = 1000 * std::abs(C);
    const dcomplex Nv = (1 - 3 * a.s * a.s) * a.e * (a.b * a.b - a.b);
    const dcomplex Nh = a.e * a.b * (a.b - 1.0);
    expect_rel(r.vertical.space, m * std::abs(a.e * a.c), 1e-5, "Sv");
    expect_rel(r.vertical.near, m * std::abs(Nv), 1e-5, "Nv");
    expect_rel(r.vertical.total, m * std::abs(a.e * a.c + Nv), 1e-5, "Ev");
    expect_rel(r.horizontal.space, m * std::abs(a.e), 1e-5, "Sh");
    expect_rel(r.horizontal.near, m * std::abs(Nh), 1e-5, "Nh");
    expect_rel(r.horizontal.total, m * std::abs(a.e + Nh), 1e-5, "Eh");
    EXPECT_LT(r.vertical.surface, 5e-4f);
    EXPECT_LT(r.horizontal.surface, 5e-4f);
  }
  // Only the exact single-precision values switch the ground off.
  EXPECT_FALSE(run_constants(100, 1.0e-30f, 1.0001f).free_space);
  EXPECT_FALSE(run_constants(100, 1.1e-30f, 1.0f).free_space);
}

// A field point on the feed point, or a field constant of zero: undefined
// values come out as NaN, the step itself completes.
TEST(Distance, UndefinedPointsGiveNaN) {
  const Constants c = run_constants(100, 5, 15);
  const Rows at_feed = distance_step(c, {0, 4.5f}, 2, 2, 0);
  EXPECT_TRUE(std::isnan(at_feed.vertical.total));
  EXPECT_TRUE(std::isnan(at_feed.horizontal.total));
  const Rows no_field = distance_step(c, {0, 0}, 2, 1.5f, 30);
  EXPECT_EQ(no_field.vertical.total, 0);
  EXPECT_TRUE(std::isnan(no_field.vertical.db));
}

// The attenuation function of the surface wave switches to its leading term
// -1/(2p) at |p| = 30.  With feed and field point on the ground the
// horizontal surface wave is 2*F(ph)/d times the field constant, with
// ph = j*k*d*(eps - 1)/2, so F can be read off the row on both sides.  The
// reference below the switch is the asymptotic series of F, exact to far
// more digits than single precision there; it differs from the leading term
// by about 3/(2|p|), 5 %.
TEST(Distance, SurfaceWaveOnBothSidesOfTheSwitch) {
  const Constants c = run_constants(100, 5, 15);
  const dcomplex eps1(15 - 1, c.x);
  const cfloat C(0, 4.5f);
  for (const double magnitude : {29.5, 30.5}) {
    SCOPED_TRACE(testing::Message() << "|p| = " << magnitude);
    const auto d = static_cast<float>(2 * magnitude / (c.k * std::abs(eps1)));
    const dcomplex p = dcomplex(0, static_cast<double>(c.k) * d / 2) * eps1;
    dcomplex series = 0;
    dcomplex term = 1;
    for (int n = 1; n < 30; ++n) {  // -sum (2n-1)!!/(2p)^n, up to its smallest term
      term *= (2.0 * n - 1) / (2.0 * p);
      series -= term;
    }
    const double want = magnitude < 30 ? std::abs(series) : std::abs(-1.0 / (2.0 * p));
    const Rows r = distance_step(c, C, 0, 0, d);
    expect_rel(r.horizontal.surface * d / (2000 * std::abs(C)), want, 2e-4, "|F|");
  }
}

// A step asked for one row returns that row as the step for both does, the
// other one NaN.
TEST(Distance, OneRowOfTheStep) {
  const Constants c = run_constants(100, 5, 15);
  const cfloat C(0, 4.5f);
  const auto same = [](const Row& a, const Row& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
  };
  for (const float d : {0.0f, 1.0f, 30.0f, 2000.0f}) {
    SCOPED_TRACE(testing::Message() << "d = " << d);
    const Rows both = distance_step(c, C, 2, 1.5f, d);
    const Rows v = distance_step(c, C, 2, 1.5f, d, Form::Vertical);
    const Rows h = distance_step(c, C, 2, 1.5f, d, Form::Horizontal);
    EXPECT_TRUE(same(v.vertical, both.vertical));
    EXPECT_TRUE(same(h.horizontal, both.horizontal));
    EXPECT_TRUE(std::isnan(v.horizontal.space) && std::isnan(v.horizontal.db));
    EXPECT_TRUE(std::isnan(h.vertical.space) && std::isnan(h.vertical.db));
  }
}

TEST(Distance, RowCount) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float d1, d2, dd;
    int rows;
  };
  const Case cases[] = {
      {10, 30, 10, 3},
      {50, 10, 10, 1},    // d1 > d2: the row for d1 only
      {50, 10, -5, 1},
      {50, 10, 0, 1},
      {0, 1, 0.1f, 10},   // ten additions of 0.1 pass 1.0
      {0, 99999, 1, 100000},
      {0, 100000, 1, 0},  // one row too many
      {0, 10, 0, 0},      // never passes d2
      {0, 10, -1, 0},
      {1e8f, 2e8f, 1, 0}, // 1e8 + 1 rounds back to 1e8
      {0, inf, 1, 0},
      {nan, 10, 1, 0},
      {0, 10, nan, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(row_count(c.d1, c.d2, c.dd), c.rows) << c.d1 << " " << c.d2 << " " << c.dd;
  }
}

}  // namespace
}  // namespace field
