#include "height_search.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace moment {
namespace {

// Lobes of a guide against the losses searched, shifted, deepened or flat
// where the guide leads astray; each must end at the full scan's minimum.
TEST(GridMinimum, FindsTheFullScansMinimum) {
  using Curve = std::function<float(double)>;  // loss at height x (m)
  struct Case {
    const char* what;
    Curve guide, loss;
  } cases[] = {
      {"shifted lobes", [](double x) { return static_cast<float>(30 + 6 * std::cos(9 * x)); },
       [](double x) { return static_cast<float>(31 + 6 * std::cos(9 * (x - 0.06))); }},
      // the guide's second-deepest lobe is the deepest one
      {"lobes swapped", [](double x) { return static_cast<float>(30 + 6 * std::cos(9 * x) - 0.2 * x); },
       [](double x) { return static_cast<float>(30 + 6 * std::cos(9 * x) + 0.2 * x); }},
      {"at the top end", [](double x) { return static_cast<float>(50 - 3 * x); },
       [](double x) { return static_cast<float>(52 - 2.5 * x + 0.2 * std::sin(x)); }},
      {"at the bottom end", [](double x) { return static_cast<float>(40 + x * x); },
       [](double x) { return static_cast<float>(41 + (x - 0.9) * (x - 0.9)); }},
      {"no guide", [](double) { return NAN; }, [](double x) { return static_cast<float>(20 + std::fabs(x - 2.37)); }},
  };
  for (const Case& c : cases) {
    const std::size_t n = 301;
    std::vector<float> guide(n), all(n);
    for (std::size_t i = 0; i < n; ++i) {
      const double x = 1 + 0.01 * static_cast<double>(i);
      guide[i] = c.guide(x);
      all[i] = c.loss(x);
    }
    std::size_t best = 0;
    for (std::size_t i = 0; i < n; ++i)
      if (!(all[i] > all[best])) best = i;
    const GridMinimum m = grid_minimum(guide, [&](const std::vector<std::size_t>& at) {
      std::vector<float> v;
      for (const std::size_t i : at) v.push_back(all[i]);
      return v;
    });
    EXPECT_EQ(m.index, best) << c.what;
    EXPECT_EQ(m.loss, all[best]) << c.what;
    EXPECT_LT(m.evaluations, n / 2) << c.what;
  }
}

}  // namespace
}  // namespace moment
