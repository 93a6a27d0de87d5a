/*
 * Finds the grid point of smallest loss by narrowing several brackets side by side. The guide's
 * minima give the brackets; in each round the open searches name the points they need, one call
 * fetches them all, and each search then moves on from the shared table of known losses. A guide
 * with gaps is first replaced by one interpolated from every tenth point, and the function calls
 * itself with it. The answer is the best of all points evaluated, not only of those where a search
 * ended.
 */
#include "height_search.h"

#include <algorithm>
#include <cmath>

namespace moment {
namespace {

// L and R are grid indices, both inside the bracket. Once polishing is set it stays set, and a
// search that is done asks for nothing more.
struct Search {
  long L = 0, R = 0;
  bool polishing = false, done = false;
};

// The interior points that split [L, R] into six.
std::vector<long> splits(long L, long R) {
  // For L = 0 and R = 60 these are 10, 20, 30, 40 and 50. The callers split only brackets wider
  // than 6, where the five points are distinct and lie strictly inside.
  std::vector<long> p;
  for (int j = 1; j <= 5; ++j) p.push_back(L + std::lround(static_cast<double>(j) * static_cast<double>(R - L) / 6));
  return p;
}

}  // namespace

GridMinimum grid_minimum(std::span<const float> guide, const Losses& losses_at, float margin, std::size_t lobes) {
  GridMinimum out;
  const long n = static_cast<long>(guide.size());
  if (n == 0) return out;
  std::vector<float> loss(guide.size(), NAN);
  std::vector<bool> known(guide.size(), false);

  // The lobes: the guide's local minima and the stretch between the
  // maxima on either side of each.
  std::vector<Search> searches;
  const bool guided = std::all_of(guide.begin(), guide.end(), [](float v) { return std::isfinite(v); });
  if (guided) {
    std::vector<long> minima;
    for (long i = 0; i < n; ++i) {
      // Strict on the left and not on the right, so a flat bottom counts once, at its first point.
      const bool left = i == 0 || guide[i] < guide[i - 1];
      const bool right = i == n - 1 || guide[i] <= guide[i + 1];
      if (left && right) minima.push_back(i);
    }
    if (minima.empty()) minima.push_back(0);  // a flat guide
    const float best = *std::min_element(guide.begin(), guide.end());
    // Deepest first, so the limit on lobes drops the shallowest and the loop below can stop at the
    // first one outside the margin.
    std::stable_sort(minima.begin(), minima.end(), [&](long a, long b) { return guide[a] < guide[b]; });
    for (const long m : minima) {
      if (searches.size() >= lobes || !(guide[m] <= best + margin)) break;
      // Both ends climb while the guide does not fall, crossing level stretches, so neighbouring
      // lobes can share the maximum between them.
      long L = m, R = m;
      while (L > 0 && guide[L - 1] >= guide[L]) --L;
      while (R < n - 1 && guide[R + 1] >= guide[R]) ++R;
      searches.push_back({L, R});
    }
  } else {
    // No guide: every tenth point gives one, straight between them.
    std::vector<std::size_t> coarse;
    for (long i = 0; i < n; i += 10) coarse.push_back(static_cast<std::size_t>(i));
    // The last point is added so that the made guide reaches the end: 25 points give 0, 10, 20 and
    // 24.
    if (coarse.back() != static_cast<std::size_t>(n - 1)) coarse.push_back(static_cast<std::size_t>(n - 1));
    const std::vector<float> got = losses_at(coarse);
    std::vector<float> made(guide.size());
    for (std::size_t k = 0; k + 1 < coarse.size() || k == 0; ++k) {
      const std::size_t a = coarse[k], b = coarse[std::min(k + 1, coarse.size() - 1)];
      // A failed point becomes very high but finite, so that the call below takes the guided
      // branch.
      const float fa = k < got.size() && std::isfinite(got[k]) ? got[k] : 1e30f;
      const float fb = k + 1 < got.size() && std::isfinite(got[k + 1]) ? got[k + 1] : fa;
      for (std::size_t i = a; i <= b; ++i)
        made[i] = b == a ? fa : fa + (fb - fa) * static_cast<float>(i - a) / static_cast<float>(b - a);
      if (coarse.size() == 1) break;
    }
    const std::vector<float> known_losses = got;
    // Points of the coarse run are answered from its results and only the rest are asked for; the
    // answers keep the order of the request.
    GridMinimum m = grid_minimum(made, [&](const std::vector<std::size_t>& at) {
      std::vector<float> v(at.size());
      std::vector<std::size_t> missing;
      for (std::size_t k = 0; k < at.size(); ++k) {
        const auto c = std::lower_bound(coarse.begin(), coarse.end(), at[k]);
        if (c != coarse.end() && *c == at[k]) v[k] = known_losses[static_cast<std::size_t>(c - coarse.begin())];
        else missing.push_back(k);
      }
      std::vector<std::size_t> ask;
      for (const std::size_t k : missing) ask.push_back(at[k]);
      if (!ask.empty()) {
        const std::vector<float> more = losses_at(ask);
        for (std::size_t j = 0; j < missing.size(); ++j) v[missing[j]] = j < more.size() ? more[j] : NAN;
      }
      return v;
    }, margin, lobes);
    m.rounds += 1;
    m.evaluations += coarse.size();
    return m;
  }

  // The smallest known loss in [L, R] (of equal ones the last).
  const auto argmin = [&](long L, long R) {
    long b = -1;
    for (long i = std::max(0L, L); i <= std::min(n - 1, R); ++i)
      if (known[i] && (b < 0 || !(loss[i] > loss[b]))) b = i;
    return b;
  };
  const auto request = [&](const Search& s, std::vector<std::size_t>& want) {
    // Points off the grid or already known are left out, so no loss is asked for twice.
    const auto add = [&](long i) {
      if (i >= 0 && i < n && !known[i]) want.push_back(static_cast<std::size_t>(i));
    };
    if (!s.polishing && s.R - s.L > 6) {
      for (const long p : splits(s.L, s.R)) add(p);
      return;
    }
    // Near the end: the best point so far and its two neighbours.
    const long b = argmin(s.L - 1, s.R + 1);
    const long c = b >= 0 ? b : (s.L + s.R) / 2;
    for (long i = c - 1; i <= c + 1; ++i) add(i);
  };

  constexpr std::size_t kMaxRounds = 64;
  while (out.rounds < kMaxRounds) {
    std::vector<std::size_t> want;
    for (const Search& s : searches)
      if (!s.done) request(s, want);
    std::sort(want.begin(), want.end());
    // Two lobes may want the same point; it is evaluated once.
    want.erase(std::unique(want.begin(), want.end()), want.end());
    if (want.empty() && std::all_of(searches.begin(), searches.end(), [](const Search& s) { return s.done; })) break;
    if (!want.empty()) {
      const std::vector<float> got = losses_at(want);
      for (std::size_t k = 0; k < want.size(); ++k) {
        // A failed or missing loss counts as infinite: it can be compared, and it is not asked for
        // again.
        loss[want[k]] = k < got.size() && std::isfinite(got[k]) ? got[k] : INFINITY;
        known[want[k]] = true;
      }
      out.evaluations += want.size();
      ++out.rounds;
    }
    for (Search& s : searches) {
      if (s.done) continue;
      if (!s.polishing && s.R - s.L > 6) {
        const std::vector<long> p = splits(s.L, s.R);
        std::size_t j = 0;
        for (std::size_t k = 1; k < p.size(); ++k)
          if (!(loss[p[k]] > loss[p[j]])) j = k;
        // The bracket shrinks to the neighbours of the best split: [0, 60] with the best at 30
        // becomes [20, 40], then [27, 33] if 30 stays best, which is narrow enough to polish.
        const long L = j == 0 ? s.L : p[j - 1], R = j + 1 == p.size() ? s.R : p[j + 1];
        s.L = L;
        s.R = R;
        continue;
      }
      s.polishing = true;
      const long b = argmin(s.L - 1, s.R + 1);
      if (b < 0) {
        s.done = true;
        continue;
      }
      // The grid's ends count as higher. An equal left neighbour is accepted but an equal right
      // one is not, so a level stretch is walked to its last point. A neighbour not yet known
      // keeps the search open, and the next round asks for it.
      const bool left = b == 0 || (known[b - 1] && !(loss[b - 1] < loss[b]));
      const bool right = b == n - 1 || (known[b + 1] && loss[b + 1] > loss[b]);
      if (left && right) {
        s.done = true;
      } else {
        // Walk on towards the lower side.
        s.L = b - 1;
        s.R = b + 1;
      }
    }
  }
  const long b = argmin(0, n - 1);
  // When every evaluated point failed, the index stays 0 and the loss is NAN, which callers must
  // test for.
  if (b >= 0 && std::isfinite(loss[b])) {
    out.index = static_cast<std::size_t>(b);
    out.loss = loss[b];
  } else {
    out.loss = NAN;
  }
  return out;
}

}  // namespace moment
