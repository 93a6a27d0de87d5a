/*
 * Pins SCI down in two ways: by exact float equality with its own two methods called directly, and
 * by tolerance against a table of high-precision values. The exact checks fix where each form
 * changes method and what the blended form gives between the two ends. Small and non-positive
 * arguments follow, the latter with the report that goes to stderr. The last test runs the table
 * through both forms range by range and fails with the worst error it met.
 */
#include "sci.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>

#include "sci_parts.h"
#include "wide.h"

namespace {

using num::SCI;
using num::SciForm;
using num::SciResult;
namespace parts = num::sci_parts;

// Equality is exact, so a match shows which method SCI took wherever the two differ at that x. A
// NaN never equals itself, so this suits only arguments where Ci is a number.
void expect_same(const SciResult& a, const SciResult& b) {
  EXPECT_EQ(a.Si, b.Si);
  EXPECT_EQ(a.Ci, b.Ci);
  EXPECT_EQ(a.Cin, b.Cin);
}

TEST(Sci, JoinOfSeriesAndApproximation) {
  // x = 1 is series in both forms; the blended form reaches the approximation
  // exactly at x = 2; the direct form switches right after 1.
  expect_same(SCI(1.0f, SciForm::Direct), parts::series(1.0f));
  expect_same(SCI(1.0f, SciForm::Blended), parts::series(1.0f));
  expect_same(SCI(2.0f, SciForm::Blended), parts::rational(2.0f));
  expect_same(SCI(1.5f, SciForm::Direct), parts::rational(1.5f));
  // The next float above 1 is 1 + 2^-23. With the x = 1 check above, this fixes the direct form's
  // switch to a single float.
  expect_same(SCI(std::nextafter(1.0f, 2.0f), SciForm::Direct), parts::rational(std::nextafter(1.0f, 2.0f)));
  // Past the join the approximation must stand alone: a linear weight x - 1 left to grow would be
  // 1.5 here and extrapolate.
  expect_same(SCI(2.5f, SciForm::Blended), parts::rational(2.5f));

  // Halfway the blend is the mean (exact in the extended format, rounded once).
  const SciResult s = parts::series(1.5f);
  const SciResult a = parts::rational(1.5f);
  const SciResult b = SCI(1.5f, SciForm::Blended);
  EXPECT_EQ(b.Si, num::f32((num::wide{s.Si} + a.Si) / 2));
  EXPECT_EQ(b.Ci, num::f32((num::wide{s.Ci} + a.Ci) / 2));
  EXPECT_EQ(b.Cin, num::f32((num::wide{s.Cin} + a.Cin) / 2));
  EXPECT_NE(s.Si, a.Si);  // otherwise the mean proves nothing
}

TEST(Sci, SmallArgument) {
  // Cin keeps full relative accuracy where Ci = ln(x) + gamma - Cin loses it.
  const float x = 1.0e-3f;
  const SciResult r = SCI(x, SciForm::Blended);
  // x^2/4 is the first term of Cin's series; the next is smaller by x^2/24, about 4e-8, and fits
  // the tolerance. The tolerance must scale with the value: Cin is about 2.5e-7 here, so the
  // absolute 1e-6 used for Ci would accept even zero.
  EXPECT_NEAR(r.Cin, x * x / 4, 1.0e-7 * x * x / 4);
  // Ci is about -6.33, where floats lie 4.8e-7 apart, so 1e-6 is some two spacings. The omitted
  // Cin is smaller than one.
  EXPECT_NEAR(r.Ci, std::log(x) + 0.577215672f, 1.0e-6);
  EXPECT_NEAR(r.Si, x, 1.0e-7 * x);
}

TEST(Sci, NonPositiveArgumentReportsLogarithm) {
  struct Case {
    float x;
    float si, cin;  // from the series alone
  };
  const SciResult one = parts::series(1.0f);
  // Si is odd and Cin even, so the expected values at -1 come from the series at +1 with only Si's
  // sign turned.
  const Case cases[] = {{0.0f, 0.0f, 0.0f}, {-1.0f, -one.Si, one.Cin}};
  for (const Case& c : cases) {
    for (SciForm form : {SciForm::Direct, SciForm::Blended}) {
      // Capture starts anew for each call, so err holds the output of one SCI call alone.
      testing::internal::CaptureStderr();
      const SciResult r = SCI(c.x, form);
      const std::string err = testing::internal::GetCapturedStderr();
      SCOPED_TRACE(c.x);
      EXPECT_TRUE(std::isnan(r.Ci));
      EXPECT_EQ(r.Si, c.si);
      EXPECT_EQ(r.Cin, c.cin);
      // Searching backwards from position 0 can match only at the start, so this is a prefix test:
      // nothing may precede the report. The digits after 0x are left open, as they depend on the
      // position of the call.
      EXPECT_EQ(err.rfind("\r\nError in LOG       Error number 1012\r\nCalled at SCI      + 0x", 0), 0u) << err;
    }
  }
}

// Si, Ci and Cin at the single-precision x, from tools/sici_reference.py
// (power series in 60+ digit decimal arithmetic).
struct Ref {
  // The float's own value counts, not the decimal written: 0.0001f is slightly below 1e-4, and so
  // is its Si, 9.99999974e-5.
  float x;
  long double si, ci, cin;
};
constexpr Ref kRef[] = {
    {0.0001f, 9.999999741823196502698e-5L, -8.633124734836774903646e+0L, 2.499999872647710852037e-9L},
    {0.001f, 9.999999919418895002586e-4L, -6.330539816583167346120e+0L, 2.500000133320578024509e-7L},
    {0.01f, 9.999944221097418191539e-3L, -4.027979543333016535052e+0L, 2.499989471598705065062e-5L},
    {0.1f, 9.994446259591078411056e-2L, -1.727868371830579295216e+0L, 2.498958639227554629929e-3L},
    {0.25f, 2.491335703197571640954e-1L, -8.246630625809456530859e-1L, 1.558436636258789485791e-2L},
    {0.5f, 4.931074180430666891616e-1L, -1.777840788066129013358e-1L, 6.185256314820045252509e-2L},
    {0.75f, 7.269542471500869790124e-1L, 1.521636009803302365531e-1L, 1.373699914694216966142e-1L},
    {0.9f, 8.604706899942163247294e-1L, 2.760678140007317957246e-1L, 1.957873087520211792621e-1L},
    {1.0f, 9.460830703671830149414e-1L, 3.374039229009681346626e-1L, 2.398117420005647259439e-1L},
    {1.1f, 1.028685237990132745414e+0L, 3.848733872560816383442e-1L, 2.876524791241921293763e-1L},
    {1.25f, 1.146446415673234426032e+0L, 4.343007240335523888280e-1L, 3.660584921821902275449e-1L},
    {1.5f, 1.324683531172119680370e+0L, 4.703563171953998866751e-1L, 5.123244558142973559094e-1L},
    {1.75f, 1.478233418855844811362e+0L, 4.625199967269357432971e-1L, 6.743114561100198035803e-1L},
    {1.9f, 1.557775301874317223073e+0L, 4.419403537383481598142e-1L, 7.771291847872331295495e-1L},
    {2.0f, 1.605412976802694848577e+0L, 4.229808287748649956986e-1L, 8.473820166866131743252e-1L},
    {2.5f, 1.778520173443826642100e+0L, 2.858711963653834953891e-1L, 1.207635200410304430401e+0L},
    {3.0f, 1.848652527999468256398e+0L, 1.196297860080003276265e-1L, 1.556198167561642224375e+0L},
    {4.0f, 1.758203138949053058106e+0L, -1.409816978869304116391e-1L, 2.104491723908353891080e+0L},
    {5.0f, 1.549931244944674137274e+0L, -1.900297496566438786185e-1L, 2.376683326992277113826e+0L},
    {7.5f, 1.510681530943385878197e+0L, 1.156332032379342704374e-1L, 2.476485482205863346748e+0L},
    {10.0f, 1.658347594218874049331e+0L, -4.545643300445537263453e-2L, 2.925257190900033917259e+0L},
    {15.0f, 1.618194443708368739124e+0L, 4.627867767436043960431e-2L, 3.238987188329382486998e+0L},
    {20.0f, 1.548241701043439840164e+0L, 4.441982084535331653977e-2L, 3.528528117610170537502e+0L},
    {30.0f, 1.566756540030351110984e+0L, -3.303241728207114377923e-2L, 4.011445463845759379799e+0L},
    {50.0f, 1.551617072485935894728e+0L, -5.628386324116305440186e-3L, 4.494867056653795224665e+0L},
    {100.0f, 1.562225466889056293352e+0L, -5.148825142610492144444e-3L, 5.187534676032234720787e+0L},
    {200.0f, 1.568382339339469833359e+0L, -4.378446093027825679166e-3L, 5.879911477542597363739e+0L},
    {500.0f, 1.572565882243168703534e+0L, -9.320008144042902545173e-4L, 6.792755764138128893498e+0L},
    {1000.0f, 1.570233121968771218148e+0L, 8.263155110906822820018e-4L, 7.484144628372579230378e+0L},
};

// Up to x = 1 the series is good to single precision (relative error); the
// approximation has the absolute error of its rational fits, up to about
// 5e-7 in f and 3e-7 in g, which becomes a large relative error where Ci
// oscillates through zero.
struct Range {
  // Open below and closed above, so x = 1 is judged with the series and x = 2 with the blend. A
  // table row outside every range would be skipped silently; widen the last range when adding an x
  // above 1000.
  float lo, hi;  // lo < x <= hi
  SciForm form;
  bool relative;
  double tol;
};

TEST(Sci, AgreesWithReference) {
  const Range ranges[] = {
      {0.0f, 1.0f, SciForm::Direct, true, 2e-7},  {0.0f, 1.0f, SciForm::Blended, true, 2e-7},
      {1.0f, 2.0f, SciForm::Direct, false, 1e-6}, {1.0f, 2.0f, SciForm::Blended, false, 1e-6},
      {2.0f, 1e3f, SciForm::Direct, false, 1e-6}, {2.0f, 1e3f, SciForm::Blended, false, 1e-6},
  };
  const char* names[3] = {"Si", "Ci", "Cin"};
  for (const Range& g : ranges) {
    long double worst = 0;
    std::string where;
    for (const Ref& r : kRef) {
      if (!(r.x > g.lo && r.x <= g.hi)) continue;
      const SciResult v = SCI(r.x, g.form);
      const float got[3] = {v.Si, v.Ci, v.Cin};
      const long double want[3] = {r.si, r.ci, r.cin};
      for (int i = 0; i < 3; ++i) {
        long double e = std::fabs(got[i] - want[i]);
        // Needs reference values well away from zero. Ci changes sign between the rows 0.5 and
        // 0.75, and a row close to that zero would magnify a harmless rounding.
        if (g.relative) e /= std::fabs(want[i]);
        if (e > worst) {
          worst = e;
          where = names[i] + (" at x = " + std::to_string(r.x));
        }
      }
    }
    // One check per range, after all its rows, so a failure names the function and x of the
    // largest error. At x = 1000 Cin is about 7.48, and rounding to float alone may use 2.4e-7 of
    // the 1e-6 allowed.
    EXPECT_LE(worst, g.tol) << "x in (" << g.lo << ", " << g.hi << "], form " << static_cast<int>(g.form)
                            << ": worst " << static_cast<double>(worst) << ", " << where;
  }
}

}  // namespace
