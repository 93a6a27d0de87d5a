// What the rows need from the engine, for any wire model: the input
// impedance in free space or over a ground, the antenna factor from a plane
// wave, the resonant length of a dipole, and the insertion loss of a coupled
// pair over a perfect ground.  Each call is one engine run (several
// structures in one deck where it needs several).  Throws EngineError.
#pragma once

#include <complex>
#include <span>
#include <vector>

#include "engine.h"
#include "wire_model.h"

namespace moment {

// In the antenna's own frame, in free space, with `load` ohms at the feed:
// the input impedance (unloaded) and the antenna factor, 20 log10(E / V) for
// 1 V/m arriving from boresight along the elements, V across the load.
struct FreeSpace {
  cfloat Z_in{};
  float AF_dB = 0;
};
FreeSpace free_space(const Engine& e, const WireModel& model, float F, float load, Kernel kernel = Kernel::Auto);

// The input impedance of the model placed over the ground (the feed at
// `height`, vertical or horizontal).
cfloat input_impedance_over(const Engine& e, const WireModel& model, float F, const Ground& g, float height,
                            bool vertical, Kernel kernel = Kernel::Auto);

// The free-space input reactance of dipoles of the given half-lengths (one
// deck), with `segments` each and that count's kernel.
std::vector<float> dipole_reactances(const Engine& e, std::span<const float> half_lengths, float radius,
                                     const Segmentation& segments, float F);

// The half-length near `guess` whose free-space input reactance is zero to
// within `tolerance` ohms, with `segments` and their kernel fixed; a few runs
// of the secant method kept inside a bracket.  Throws EngineError when it
// finds none.
float resonant_half_length(const Engine& e, float F, float radius, const Segmentation& segments, float guess,
                           float tolerance = 0.05f);

// The coupled pair over a perfect ground: `tx` fed at height HS at y = 0
// through a generator of Z ohms, `rx` facing it at y = D with its feed at each
// of `heights` into a load of Z ohms; the insertion loss 10 log10(P_available
// / P_load) in dB at each height, one deck for all.
std::vector<float> insertion_losses(const Engine& e, const WireModel& tx, const WireModel& rx, float F, float Z,
                                    float HS, float D, bool vertical, std::span<const float> heights,
                                    Kernel kernel = Kernel::Auto);

}  // namespace moment
