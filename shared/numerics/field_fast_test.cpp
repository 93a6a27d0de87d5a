// The distance step in double against the extended step with every double
// form off (ERFC's included): bit-equal floats in the rows it returns,
// wherever it claims the step, for each form.  FIELD_ORACLE_COUNT=<n> sets
// the number of random steps per family (a long run by hand).
#include "field_fast.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include "console/checked.h"
#include "extended_only.h"
#include "constants.h"
#include "oracle_test.h"

namespace field {
namespace {

using num::testing::same;

struct Case {
  float f, sigma, epsr;  // MHz, mS/m
  cfloat C;
  float hf, zp, d;
};

// The reports of the extended step, as "NAME code" lines, in order.
std::string seen_reports;  // the tests run on one thread
void on_report(const char* name, int code) { seen_reports += std::string(name) + " " + std::to_string(code) + "\n"; }

// The floats of the extended step with every double form off; the reports
// of the extended step as the programs run it (ERFC's double form on, which
// reports nothing).
Rows extended(const Case& g, std::string& reports) {
  const Constants c = run_constants(g.f, g.sigma, g.epsr);
  seen_reports.clear();
  const con::ArithmeticHandler previous = con::set_arithmetic_handler(on_report);
  fast::distance_step_extended(c, g.C, g.hf, g.zp, g.d);
  reports = seen_reports;
  Rows r;
  {
    num::fast::ExtendedOnly guard;
    r = distance_step(c, g.C, g.hf, g.zp, g.d);
  }
  con::set_arithmetic_handler(previous);
  return r;
}

bool same(const Row& a, const Row& b) {
  return same(a.space, b.space) && same(a.surface, b.surface) && same(a.near, b.near) && same(a.total, b.total) &&
         same(a.db, b.db);
}

std::string text(const Case& g) {
  char buf[200];
  std::snprintf(buf, sizeof buf, "f %a sigma %a epsr %a C (%a, %a) hf %a zp %a d %a", g.f, g.sigma, g.epsr,
                g.C.real(), g.C.imag(), g.hf, g.zp, g.d);
  return buf;
}

std::string row_text(const Row& r) {
  char buf[200];
  std::snprintf(buf, sizeof buf, "%a %a %a %a %a", r.space, r.surface, r.near, r.total, r.db);
  return buf;
}

// Checks one case in every form; counts the steps the double form leaves
// to the extended one (per form) and the lines it leaves to theirs.
// A step the double form claims is one where the extended step reports
// nothing, in either row; and the public step gives the extended floats and
// reports whichever form it takes.
struct Tallies {
  long steps = 0, refused = 0, lines = 0, differ = 0;
};

void check(const Case& g, Tallies& t) {
  const Constants c = run_constants(g.f, g.sigma, g.epsr);
  std::string reports;
  const Rows want = extended(g, reports);
  for (const Form form : {Form::Both, Form::Vertical, Form::Horizontal}) {
    ++t.steps;
    Rows got;
    const long lines = step_tally.lines;
    seen_reports.clear();
    const con::ArithmeticHandler previous = con::set_arithmetic_handler(on_report);
    const bool claimed = fast::distance_step(c, g.C, g.hf, g.zp, g.d, form, got);
    const long claimed_lines = step_tally.lines - lines;
    const Rows pub = distance_step(c, g.C, g.hf, g.zp, g.d, form);
    con::set_arithmetic_handler(previous);
    const bool v = form != Form::Horizontal, h = form != Form::Vertical;
    if (seen_reports != reports || (v && !same(pub.vertical, want.vertical)) ||
        (h && !same(pub.horizontal, want.horizontal))) {
      if (++t.differ <= 10) {
        ADD_FAILURE() << "public step, form " << static_cast<int>(form) << ": " << text(g) << "\n reports " << seen_reports
                      << " against " << reports << " got " << row_text(pub.vertical) << " / " << row_text(pub.horizontal)
                      << "\nwant " << row_text(want.vertical) << " / " << row_text(want.horizontal);
      }
    }
    if (claimed && !reports.empty()) {
      if (++t.differ <= 10) ADD_FAILURE() << "claimed a step that reports " << reports << text(g);
    }
    if (!claimed) {
      ++t.refused;
      continue;
    }
    t.lines += claimed_lines;
    if ((v && !same(got.vertical, want.vertical)) || (h && !same(got.horizontal, want.horizontal)) ||
        (!v && !std::isnan(got.vertical.total)) || (!h && !std::isnan(got.horizontal.total))) {
      if (++t.differ <= 10) {
        ADD_FAILURE() << "form " << static_cast<int>(form) << ": " << text(g) << "\n got " << row_text(got.vertical)
                      << " / " << row_text(got.horizontal) << "\nwant " << row_text(want.vertical) << " / "
                      << row_text(want.horizontal);
      }
    }
  }
}

float log_uniform(std::mt19937_64& gen, double lo, double hi) {
  return static_cast<float>(lo * std::pow(hi / lo, std::uniform_real_distribution<double>(0, 1)(gen)));
}

Case draw(std::mt19937_64& gen, float sigma, float epsr) {
  std::uniform_real_distribution<double> phase(0, 6.283185307179586);
  const double a = phase(gen);
  const float m = log_uniform(gen, 0.01, 100);
  Case g;
  g.f = log_uniform(gen, 1, 1000);
  g.sigma = sigma;
  g.epsr = epsr;
  g.C = {static_cast<float>(m * std::cos(a)), static_cast<float>(m * std::sin(a))};
  g.hf = log_uniform(gen, 0.05, 30);
  g.zp = std::uniform_real_distribution<double>(0, 1)(gen) < 0.1 ? 0.0f : log_uniform(gen, 0.05, 30);
  g.d = log_uniform(gen, 0.01, 20000);
  return g;
}

void report(const char* family, const Tallies& t) {
  std::printf("%s: %ld steps, %ld to the extended step, %ld lines to the extended form\n", family, t.steps, t.refused,
              t.lines);
}

TEST(FieldFast, RandomGroundsGiveTheExtendedFloats) {
  const long n = num::testing::oracle_draws("FIELD_ORACLE_COUNT", 20000, 2000);
  std::mt19937_64 gen(30);
  Tallies lossy, perfect, free;
  for (long i = 0; i < n; ++i) {
    check(draw(gen, log_uniform(gen, 0.1, 100), log_uniform(gen, 1, 80)), lossy);
    check(draw(gen, num::kPerfectSigma, 1), perfect);
    check(draw(gen, 1.0e-30f, 1), free);
  }
  report("lossy ground", lossy);
  report("perfect ground", perfect);
  report("free space", free);
  EXPECT_EQ(lossy.differ + perfect.differ + free.differ, 0);
  // Most steps are the double form's.
  EXPECT_LT(lossy.refused, lossy.steps / 20);
}

// Near the feed point (d -> 0, the field point at the feed height: R1 = 0
// and the extended step reports IPOW, CABS and LOG10), huge and tiny
// distances (an infinite one: CEXP reports), a field constant of zero or
// tiny (LOG10 of a zero total).
TEST(FieldFast, EdgesOfTheStep) {
  Tallies t;
  const float grounds[][2] = {{5, 15}, {num::kPerfectSigma, 1}, {1.0e-30f, 1}};
  for (const auto& gr : grounds) {
    for (const float d : {0.0f, 1.0e-30f, 1.0e-12f, 1.0e-6f, 1.0e-3f, 1.0f, 1.0e4f, 1.0e5f, 1.0e7f, 3.0e38f}) {
      for (const float zp : {2.0f, std::nextafter(2.0f, 3.0f), 1.5f, 0.0f, 3.0e38f}) {
        for (const cfloat C : {cfloat(0, 4.5f), cfloat(0, 0), cfloat(1.0e-44f, 0), cfloat(3.0e38f, 3.0e38f)}) {
          check({100, gr[0], gr[1], C, 2, zp, d}, t);
          check({1000, gr[0], gr[1], C, 0.5f, zp, d}, t);
        }
      }
    }
  }
  report("edges", t);
  EXPECT_EQ(t.differ, 0);
}

// The attenuation function switches at |p| = 30: the distances of a few
// hundred floats on either side of it, for both orientations (with feed and
// field point on the ground, ph = j k d (eps - 1) / 2 as in field_test.cpp;
// the vertical p is near it).
TEST(FieldFast, AcrossTheSwitchOfTheAttenuationFunction) {
  Tallies t;
  const Constants c = run_constants(100, 5, 15);
  const double eps1 = std::hypot(15.0 - 1, c.x);
  const float near30 = static_cast<float>(2 * 30 / (c.k * eps1));
  for (const float zp : {0.0f, 0.5f}) {
    float d = near30;
    for (int i = 0; i < 300; ++i) d = std::nextafter(d, 0.0f);
    for (int i = 0; i < 600; ++i, d = std::nextafter(d, 1.0e30f)) check({100, 5, 15, {0, 4.5f}, 0, zp, d}, t);
  }
  // The vertical p of a dipole above the ground, 0 to 600 m by 0.25 m:
  // it passes 30 on the way.
  for (float d = 0; d <= 600; d += 0.25f) check({100, 5, 15, {0, 4.5f}, 2, 1.5f, d}, t);
  report("across |p| = 30", t);
  EXPECT_EQ(t.differ, 0);
}

// Distances whose stored lengths R1 and R2 lie on float midpoints: with the
// feed point on the ground and the field point at 8545799 2^-20 m, the
// horizontal distance 15127200 2^-20 m makes both 17374201 2^-20 m, odd in
// its 25th bit.  And the cancellations of a perfect ground (Rv rounds to 1),
// over a scan of distances that ends beyond the sine's reduced range.
TEST(FieldFast, MidpointsAndCancellations) {
  Tallies t;
  const float zp = std::ldexp(8545799.0f, -20), d = std::ldexp(15127200.0f, -20);
  for (const float f : {30.0f, 100.0f, 300.0f}) {
    check({f, 5, 15, {0, 4.5f}, 0, zp, d}, t);
    check({f, num::kPerfectSigma, 1, {0, 4.5f}, 0, zp, d}, t);
  }
  for (float dd = 1; dd < 40000; dd *= 1.01f) {
    check({300, num::kPerfectSigma, 1, {0, 4.5f}, 4.19f, 5.2f, dd}, t);
    check({100, 5, 15, {0, 4.5f}, 2, 1.5f, dd}, t);
  }
  report("midpoints and cancellations", t);
  EXPECT_EQ(t.differ, 0);
}

}  // namespace
}  // namespace field
