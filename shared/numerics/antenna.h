// One antenna as the antenna program takes it: its input impedance (free
// space, over a ground with its image, or a monopole), its antenna factor and
// its match to the line.  The dialogue and the sweep both compute through
// these routines.
#pragma once

#include "console/frame.h"
#include "wide.h"

namespace num {

// Every quantity as typed; flags are compared with 0 and 1.
struct Antenna {
  float F = 0;      // frequency, MHz
  float h = 0;      // half-length, m
  float a_f = 0;    // feed-point radius, m
  float a_t = 0;    // tip radius, m
  float D = 0;      // 1 dipole, 0 monopole
  float G = 0;      // 1 ground, 0 free space
  float H = 0;      // feed-point height, m
  float p = 0;      // 1 horizontal, 0 vertical
  float P = 0;      // 1 perfect ground, 0 imperfect
  float sigma = 0;  // conductivity, mS/m (0: free space)
  float eps_r = 0;  // relative permittivity
  float Z_t = 0;    // line (and receiver) impedance, ohm
};

// Wavelength, wave number and the ground's loss term at F MHz.
struct Wave {
  float lambda = 0;  // m
  float k = 0;       // rad/m
  float x = 0;       // loss term of the permittivity
};
Wave wave(float F, float sigma);

struct InputImpedance {
  float kh = 0;
  cfloat Z_d{};   // free space (or the near-ground substitute)
  cfloat Z_in{};  // at the terminals, ground image included
};

// Not routines of their own: they run inside the caller, so their functions
// report with the caller's name and the position of this call.
InputImpedance input_impedance(const Antenna& c, const Wave& w, con::Site at = con::Site::current());

struct AntennaFactor {
  float l_e = 0;    // effective length, m
  float AF = 0;     // 1/m
  float AF_dB = 0;  // dB/m
};
AntennaFactor antenna_factor(const Antenna& c, const Wave& w, const InputImpedance& z,
                             con::Site at = con::Site::current());

// The match on the line of impedance Z_t.  Where the reflection has a
// magnitude of 1 or more, no power reaches the load: `defined` is false and
// the VSWR is not formed.
struct LineMatch {
  cfloat Gamma_L{};
  bool defined = false;
  float VSWR = 0;
};
LineMatch line_match(const Antenna& c, const InputImpedance& z, con::Site at = con::Site::current());
// Mismatch loss in dB of a defined match.
float mismatch_loss(const LineMatch& m, con::Site at = con::Site::current());

}  // namespace num
