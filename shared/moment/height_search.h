// The smallest insertion loss over a grid of receive heights without
// evaluating every height: a guide (the closed form's losses on the same
// grid) gives the lobes worth looking at, and each is searched on the grid
// for a minimum whose neighbours are both higher.  The evaluations of a round
// go to the engine together, as one deck.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <vector>

namespace moment {

struct GridMinimum {
  std::size_t index = 0;  // of equal minima the last, as a full scan takes it
  float loss = 0;
  std::size_t evaluations = 0, rounds = 0;
};

// `losses_at(indices)` gives the losses at those grid points.  Lobes whose
// guide minimum is within `margin` dB of the guide's smallest are searched
// (at most `lobes` of them); a guide value that is not finite makes every
// tenth point a start.
using Losses = std::function<std::vector<float>(const std::vector<std::size_t>&)>;
GridMinimum grid_minimum(std::span<const float> guide, const Losses& losses_at, float margin = 1.5f,
                         std::size_t lobes = 6);

}  // namespace moment
