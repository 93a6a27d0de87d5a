// Field strength of a dipole over ground: the feed-point quantities, formed
// once per run, and the field components at one horizontal distance.
#pragma once

#include <complex>

#include "console/frame.h"

namespace field {

using cfloat = std::complex<float>;

// Constants of a run, formed once after the dialogue.
struct Constants {
  float lambda = 0;   // wavelength, m
  float k = 0;        // wave number, rad/m
  float x = 0;        // conduction over displacement current of the ground
  cfloat eps_i;       // epsr - j*x, for the impedance
  cfloat eps_f;       // epsr + j*x, for the field terms (outgoing wave exp(+jkR))
  cfloat u;           // csqrt(1/eps_f)
  cfloat u2;          // u*u
  bool free_space = false;  // sigma exactly 1.0E-30 and epsr exactly 1.0
};

Constants run_constants(float f, float sigma, float epsr);

// What the line sees at the feed point, for 1 W incident power.
struct Feed {
  cfloat Zin;        // input impedance, ohm
  cfloat Gamma;      // reflection coefficient on the line
  float vswr = 0;
  float P = 0;       // accepted power, W
  float I0 = 0;      // feed current, A
  cfloat C;          // field constant of the dipole, V
};

// From a known input impedance (no printing).
Feed feed_quantities(cfloat Zin, float z0, float k, float h);

// Calls the lossy-ground IMPED (which prints the image-impedance lines), then
// feed_quantities.
Feed feed_point(const Constants& c, float h, float a1, float a2, float hf, float pol, float z0,
                con::Site at = con::Site::current());

// One table row: mV/m, and the total in dB above 1 microvolt per metre.
struct Row {
  float space = 0;
  float surface = 0;
  float near = 0;
  float total = 0;
  float db = 0;
};

struct Rows {
  Row vertical;
  Row horizontal;
};

// Which row of the step a caller reads.
enum class Form { Both, Vertical, Horizontal };

// Both orientations at horizontal distance d, feed height hf, field point
// height zp.  The step forms both as ever, and a value that cannot be formed
// is reported as ever, in either; but only the rows of `form` are returned,
// the other one NaN.
Rows distance_step(const Constants& c, cfloat C, float hf, float zp, float d, Form form = Form::Both);

// Rows that the distance loop d = d1, d = dd + d while d <= d2 prints, found
// by the same single-precision stepping; 0 when a value is not finite or the
// table would exceed `limit` rows.
inline constexpr int kMaxRows = 100000;
int row_count(float d1, float d2, float dd, int limit = kMaxRows);

}  // namespace field
