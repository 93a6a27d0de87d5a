// The defining property of each bound of the proved double arithmetic: for
// operands anywhere within their bounds, the value the extended path forms
// by the same operation lies within the bound of the double result (and an
// exact result is that value, sign included).  And the stores: a float only
// where the whole interval rounds to it.
#include "bounded_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "console/checked.h"

namespace {

using num::cwide;
using num::wide;
using num::fast::Bounded;

// An operand: the double form's value and bound, and a value the extended
// path may hold (within the bound).
struct Operand {
  double v, e;
  wide x;
};

// Exact floats and non-float doubles, operands at either edge of their
// bound, values next to powers of two, and near the bottom of the double
// range; with their negatives.
std::vector<Operand> operands() {
  std::vector<Operand> o = {
      {1.5, 0, 1.5L},
      {3.0, 0, 3.0L},
      {0.1, 0, 0.1},                                      // a double, not a float
      {1 + 0x1p-40, 0, 1 + 0x1p-40L},                     // likewise
      {0x1p-60, 0, 0x1p-60L},
      {1.0, 0x1p-30, 1 + 0x1p-30L},                       // at the upper edge
      {1.0, 0x1p-30, 1 - 0x1p-30L},                       // at the lower edge
      {2 - 0x1p-52, 0x1p-52, 2.0L},                       // the bound reaches a power of two
      {1.5 + 0x1p-45, 0x1p-44, 1.5L - 0x1p-44L + 0x1p-45L},
      {1e300, 1e284, 1e300L + 1e284L},
      {0x1.8p-540, 0, 0x1.8p-540L},                       // its square underflows
      {0x1p-1000, 0x1p-1010, 0x1p-1000L - 0x1p-1010L},
      {0x1p-1060, 0, 0x1p-1060L},                         // subnormal
      {0x1p-1052, 0, 0x1p-1052L},                         // over the next two: |q| e_b underflows
      {0x1p-1020, 0x1p-1044, 0x1p-1020L + 0x1p-1044L},    // a tiny divisor with a tiny bound
      {0x1p-1020, 0x1p-1044, 0x1p-1020L - 0x1p-1044L},
      {1e-20, 1e-19, -9e-20L},                            // of uncertain sign
      {0.0, 0, 0.0L},
  };
  const std::size_t n = o.size();
  for (std::size_t i = 0; i < n; ++i) o.push_back({-o[i].v, o[i].e, -o[i].x});
  return o;
}

Bounded bounded(const Operand& o) { return {o.v, o.e}; }

// |r.v - x| <= r.e, and an exact result equal to x with its sign.  A result
// beyond the double range, or without a bound, claims nothing (no store
// takes it).
void expect_holds(const char* op, Bounded r, wide x, const Operand& a, const Operand* b = nullptr) {
  if (std::isnan(x) || !std::isfinite(r.v) || !(r.e < num::fast::kNoBound)) return;
  const wide miss = std::fabs(static_cast<wide>(r.v) - x);
  const bool holds = r.e == 0 ? (r.v == x && std::signbit(r.v) == std::signbit(x)) : miss <= r.e;
  EXPECT_TRUE(holds) << op << " of " << std::hexfloat << a.v << " +- " << a.e << " (extended " << a.x << ")"
                     << (b != nullptr ? " and " : "") << (b != nullptr ? b->v : 0.0) << " +- "
                     << (b != nullptr ? b->e : 0.0) << " (extended " << (b != nullptr ? b->x : 0.0L)
                     << "): " << r.v << " +- " << r.e << ", extended " << x;
}

TEST(Bounded, ArithmeticBoundsHold) {
  const std::vector<Operand> ops = operands();
  for (const Operand& a : ops) {
    for (const Operand& b : ops) {
      expect_holds("sum", bounded(a) + bounded(b), a.x + b.x, a, &b);
      expect_holds("difference", bounded(a) - bounded(b), a.x - b.x, a, &b);
      expect_holds("product", bounded(a) * bounded(b), a.x * b.x, a, &b);
      if (b.x != 0) expect_holds("quotient", bounded(a) / bounded(b), a.x / b.x, a, &b);
    }
    if (a.x >= 0) expect_holds("root", sqrt(bounded(a)), std::sqrt(a.x), a);
  }
}

// The two gaps the relative model had: a product below the double range
// tagged exact, and zero times a value of either sign.
TEST(Bounded, UnderflowAndTheSignOfZeroAreNotExact) {
  const Bounded tiny = Bounded{0x1.8p-540, 0} * Bounded{0x1.8p-540, 0};
  EXPECT_EQ(tiny.v, 0);
  EXPECT_GE(static_cast<wide>(tiny.e), 0x1.2p-1079L);  // the extended product
  const Bounded zero = Bounded{0, 0} * Bounded{1e-20, 1e-19};
  EXPECT_GT(zero.e, 0);
  bool ok = true;
  num::fast::store(zero, ok);
  EXPECT_FALSE(ok);
  // Zero times or over an exact value, or over one of known sign, stays exact.
  EXPECT_EQ((Bounded{0, 0} * Bounded{0.1, 0}).e, 0);
  EXPECT_EQ((Bounded{0, 0} / Bounded{3, 0x1p-40}).e, 0);
}

TEST(Bounded, ElementaryFunctionBoundsHold) {
  // Logarithm: near 1 (cancellation in ln), at the edges of a bound, far out.
  const Operand logs[] = {
      {1 + 0x1p-30, 0, 1 + 0x1p-30L}, {1 - 0x1p-40, 0, 1 - 0x1p-40L}, {0.75, 0x1p-20, 0.75L - 0x1p-20L},
      {2.0, 0x1p-25, 2.0L + 0x1p-25L}, {1e-300, 1e-310, 1e-300L},     {0x1p999, 0, 0x1p999L},
      {0.1, 0, 0.1L},                  {7.389056098930650, 0, 7.389056098930650L},
  };
  for (const Operand& a : logs) {
    const Bounded l = num::fast::ln(bounded(a));
    if (l.e != num::fast::kNoBound) expect_holds("ln", l, con::ln(a.x), a);
  }

  // Sine and cosine of exact angles: random ones over the whole range, and
  // next to the multiples of pi/2, where they are good only to their size.
  std::vector<double> angles = {0.0, 1e-300, 0x1p-30, 0.5, 1.0, 0x1p16, -0x1p16};
  std::mt19937_64 gen(16);
  std::uniform_real_distribution<double> u(-0x1p16, 0x1p16);
  for (int i = 0; i < 4000; ++i) angles.push_back(u(gen));
  for (int m = 1; m <= 4000; m += 37) {
    const double at = static_cast<double>(m * 1.5707963267948966192L);
    angles.push_back(at);
    angles.push_back(std::nextafter(at, 0.0));
    angles.push_back(static_cast<float>(at));  // a float angle, as the routines pass them
  }
  for (const double a : angles) {
    Bounded s, c;
    ASSERT_TRUE(num::fast::sincos_n(&a, 1, &s, &c)) << a;
    const Operand op{a, 0, a};
    expect_holds("sine", s, con::sin(a), op);
    expect_holds("cosine", c, con::cos(a), op);
  }

  // The complex exponential: real parts exact and at the edges of their
  // bound, up to the end of its range, small and large imaginary parts.
  const Operand res[] = {
      {0.0, 0, 0.0L},          {0.5, 0, 0.5L},          {-700, 0, -700.0L},
      {700, 0, 700.0L},        {1e-20, 0, 1e-20L},      {0.5, 0x1p-31, 0.5L + 0x1p-31L},
      {-3, 0x1p-31, -3.0L - 0x1p-31L}, {12.25, 0x1p-40, 12.25L - 0x1p-40L},
  };
  for (const Operand& re : res) {
    for (const double im : {0.0, 1.0, -2.5, 1.5707963267948966, 3.141592653589793, 1e4}) {
      bool ok = true;
      const num::fast::BoundedComplex z = num::fast::cexp(bounded(re), im, ok);
      ASSERT_TRUE(ok) << re.v << " " << im;
      const cwide want = con::cexp(cwide(re.x, im));
      expect_holds("cexp (real part)", z.re, want.real(), re);
      expect_holds("cexp (imaginary part)", z.im, want.imag(), re);
    }
  }
}

// The stores: a float only where the whole interval rounds to it and does
// not reach zero, so that both forms store the same bits.
struct StoreCase {
  double v, e;
  bool decided;
};
constexpr double kMid = 1.0 + 0x1p-24;  // halfway between 1 and the next float
const StoreCase kStores[] = {
    {kMid - 0x1p-50, 0x1p-50, false},            // the bound reaches the midpoint from below
    {kMid + 0x1p-50, 0x1p-50, false},            // ... and from above
    {kMid - 0x1p-50, 0x1p-50 - 0x1p-53, false},  // ... once widened by 2^-52 |v|
    {kMid + 0x1p-50, 0x1p-50 - 0x1p-53, false},
    {kMid - 0x1p-50, 0x1p-51, true},             // clear of it
    {kMid + 0x1p-50, 0x1p-51, true},
    {-kMid - 0x1p-50, 0x1p-50, false},
    {1e-30, 2e-30, false},                       // the interval holds zero
    {1e-50, 2e-50, false},                       // ... and both ends round to a zero float
    {-1e-50, 2e-50, false},
    {1e-50, 1e-51, true},                        // all of it rounds to +0, clear of zero
    {-1e-50, 1e-51, true},                       // ... to -0
    {std::nan(""), 1e-10, false},
};

TEST(Bounded, StoreDecidesOnlyWhereTheIntervalRoundsToOneFloat) {
  for (const StoreCase& c : kStores) {
    bool ok = true;
    const float f = num::fast::store(Bounded{c.v, c.e}, ok);
    EXPECT_EQ(ok, c.decided) << std::hexfloat << c.v << " +- " << c.e;
    if (c.decided) {
      EXPECT_EQ(std::signbit(f), std::signbit(c.v)) << c.v;
    }
  }
}

TEST(Bounded, VectorStoreDecidesOnlyWhereTheIntervalRoundsToOneFloat) {
  // Unqualified: the vector store lives beside the scalar one, in the
  // headers' unnamed namespace.
  using namespace num::fast;
  for (const StoreCase& c : kStores) {
    lv ok = ~lv{};
    const dv f = store(splat(c.v), splat(c.e), ok);
    EXPECT_EQ(ok[0] != 0, c.decided) << std::hexfloat << c.v << " +- " << c.e;
    if (c.decided) {
      EXPECT_EQ(std::signbit(f[0]), std::signbit(c.v)) << c.v;
    }
  }
}

}  // namespace
