// Arguments of DOWN's power series at which a partial sum is exactly zero as
// the routine forms it (the float recurrence of its extended path), for
// erfc_test.cpp.  There the ratio of term to sum is infinite and the series
// goes on; a form that takes a zero sum for its end stops with a wrong sum.
//
// A float sum s + t is zero only where t is exactly -s, so such arguments lie
// where an exact partial sum of the series vanishes: on the imaginary axis
// (every term is imaginary there, and the sums alternate) and near the
// complex roots of the partial sums elsewhere.  The search walks every float
// on the imaginary axis in [lo, hi], and a square of floats around each root
// z with r0 < |z| <= r1 in the first quadrant (the zeros are symmetric under
// z -> -z and z -> conj z, which the recurrence keeps exactly).  UP and ERFC
// run the series for |z| <= 3.5.  Below 0.5 on the axis the terms only
// shrink, so no sum comes near zero.
//
//   g++ -O2 -std=c++20 tools/erfc_zero_sums.cpp -o erfc_zero_sums
//   ./erfc_zero_sums [lo hi [half-width in floats [r0 r1]]]
//   (defaults 0.5 12 400 0 3.5; lo > hi skips the axis)
//
// Prints one line per argument: its parts in hexadecimal, the term at which
// the sum vanishes, and |z|.
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using wide = long double;
using cwide = std::complex<wide>;

constexpr float kTwoRootPiInv = 1.12837923f;
constexpr float kSeriesStop = 1.0e-11f;

float f32(wide x) { return static_cast<float>(x); }

// The step at which the extended recurrence meets a zero sum with a term
// that is not zero, or 0 where it ends without one.
int zero_sum_step(float zr, float zi) {
  float tr = f32(static_cast<wide>(zr) * kTwoRootPiInv), ti = f32(static_cast<wide>(zi) * kTwoRootPiInv);
  float sr = tr, si = ti;
  const wide re = zr, im = zi;
  const float z2r = f32(re * re - im * im), z2i = f32((re * 2) * im);
  float n = 1.5f;
  for (int i = 0; i < 1000; ++i) {
    const wide pr = static_cast<wide>(tr) * z2r - static_cast<wide>(ti) * z2i;
    const wide pi = static_cast<wide>(tr) * z2i + static_cast<wide>(ti) * z2r;
    tr = f32(pr / n);
    ti = f32(pi / n);
    sr = f32(static_cast<wide>(sr) + tr);
    si = f32(static_cast<wide>(si) + ti);
    const wide tt = static_cast<wide>(tr) * tr + static_cast<wide>(ti) * ti;
    const wide ss = static_cast<wide>(sr) * sr + static_cast<wide>(si) * si;
    if (ss == 0 && tt > 0) return i + 1;
    if (!(tt / ss - kSeriesStop > 0)) return 0;
    n = f32(static_cast<wide>(n) + 1);
  }
  return 0;
}

void report(float zr, float zi, int step) {
  std::printf("{%a, %a}  term %3d  |z| %.6f\n", zr, zi, step, std::hypot(static_cast<double>(zr), zi));
}

float step_float(float x, std::int64_t k) {
  std::int32_t b;
  std::memcpy(&b, &x, 4);
  b = static_cast<std::int32_t>(b + k);
  std::memcpy(&x, &b, 4);
  return x;
}

// Roots in w = z^2 of the partial sum sum_{j<=k} w^j / ((3/2)(5/2)...((2j+1)/2))
// (the series is z times that polynomial), by Aberth's iteration.
std::vector<cwide> partial_sum_roots(int k) {
  std::vector<wide> c(k + 1);
  c[0] = 1;
  for (int j = 1; j <= k; ++j) c[j] = c[j - 1] / ((2 * j + 1) / 2.0L);
  auto value = [&](cwide w, cwide& d) {
    cwide p = c[k];
    d = 0;
    for (int j = k - 1; j >= 0; --j) {
      d = d * w + p;
      p = p * w + c[j];
    }
    return p;
  };
  // Start on a circle of the roots' mean radius, slightly turned.
  const wide radius = std::pow(std::fabs(c[0] / c[k]), 1.0L / k);
  std::vector<cwide> r(k);
  for (int j = 0; j < k; ++j) r[j] = std::polar(radius, (2 * M_PIl * j + 0.4L) / k);
  for (int it = 0; it < 500; ++it) {
    wide moved = 0;
    for (int j = 0; j < k; ++j) {
      cwide d;
      const cwide p = value(r[j], d);
      const cwide q = p / d;
      cwide s = 0;
      for (int m = 0; m < k; ++m) {
        if (m != j) s += 1.0L / (r[j] - r[m]);
      }
      const cwide step = q / (1.0L - q * s);
      r[j] -= step;
      moved = std::max(moved, std::abs(step) / std::max(std::abs(r[j]), 1.0L));
    }
    if (moved < 1e-17L) break;
  }
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  const float lo = argc > 2 ? std::strtof(argv[1], nullptr) : 0.5f;
  const float hi = argc > 2 ? std::strtof(argv[2], nullptr) : 12.0f;
  const int half = argc > 3 ? std::atoi(argv[3]) : 400;
  const wide r0 = argc > 5 ? std::strtold(argv[4], nullptr) : 0, r1 = argc > 5 ? std::strtold(argv[5], nullptr) : 3.5L;

  std::printf("imaginary axis, %g to %g:\n", lo, hi);
  for (float y = lo; y <= hi; y = std::nextafter(y, 2 * hi)) {
    if (const int s = zero_sum_step(0.0f, y)) report(0.0f, y, s);
  }

  std::printf("near the roots of the partial sums, %Lg < |z| <= %Lg, first quadrant, +-%d floats:\n", r0, r1, half);
  // The roots of the k-th partial sum lie at |z|^2 >= 0.278 k or so (as
  // those of the exponential's): later sums have none inside r1.
  const int kmax = static_cast<int>(4 * r1 * r1) + 10;
  for (int k = 1; k <= kmax; ++k) {
    for (const cwide w : partial_sum_roots(k)) {
      const cwide z = std::sqrt(w);  // principal root: Re z >= 0
      if (!(std::abs(z) > r0 && std::abs(z) <= r1) || z.imag() < 0) continue;
      // The axes are walked above, or hold no zero (real z: every term is
      // positive).
      if (z.real() < 1e-6L * std::abs(z) || z.imag() < 1e-6L * std::abs(z)) continue;
      const float cr = f32(z.real()), ci = f32(z.imag());
      for (int a = -half; a <= half; ++a) {
        for (int b = -half; b <= half; ++b) {
          const float zr = step_float(cr, a), zi = step_float(ci, b);
          if (const int s = zero_sum_step(zr, zi)) report(zr, zi, s);
        }
      }
    }
  }
}
