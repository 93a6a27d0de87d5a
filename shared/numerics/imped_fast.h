// The free-space impedance, MUTUAL and IMPED in double with a proof per
// stored float (see fast_math.h); the extended paths in imped.cpp and
// mutual.cpp decide where these cannot.  Each returns true and sets its
// result only where every stored float is proved; nothing is reported and
// nothing is printed.
#pragma once

#include "imped.h"
#include "mutual.h"
#include "sci_fast.h"

namespace num::fast {

bool free_space(float k, float h, float lambda, float a_feed, float a_tip, SciForm sci, cfloat& out);
bool mutual(float k, float H, float h, float p, MutualRef ref, SciForm sci, cfloat& out);
bool imped(float H, float k, float h, float lambda, float a1, float a2, float p, cfloat& out);

// The perfect-ground form in two parts, for a scan of heights: what depends
// only on the antenna (its free-space impedance Zf and the stored sin^2 kh),
// then the image term at height H.  The second leaves an antenna near the
// ground (H <= 0.1 h) to the form above.
bool imped_antenna(float k, float h, float lambda, float a1, float a2, cfloat& Zf, float& s2);
bool imped(float H, float k, float h, cfloat Zf, float s2, float p, cfloat& out);

// The image term of the scan form in two parts, so that its five integrals can
// join another batch (ZZ's): its arguments, false where the form above
// leaves H to the full form; then the impedance from the integrals, once
// `sci` is formed.
struct MutualArgs {
  bool side;
  float d;
  float u[5];
  float x[5];  // the arguments of the integrals
};
struct ImageTerm {
  MutualArgs g;
  SciShare sci;
};
bool image_arguments(float H, float k, float h, float p, ImageTerm& t);
bool imped(const ImageTerm& t, float k, float h, cfloat Zf, float s2, float p, cfloat& out);

// The lossy form's input impedance and its free-space (or near-ground) term:
// the printed image line is their difference.
struct LossyImpedance {
  cfloat Z;
  cfloat Zf;
};
bool imped(float H, float k, float h, float lambda, cfloat eps, float a1, float a2, float p, LossyImpedance& out);

// The extended format alone: the paths that report, and the oracles of the
// ones above.  The lossy one does not print.
cfloat free_space_extended(float k, float h, float lambda, float a_feed, float a_tip, SciForm sci,
                           con::Site at = con::Site::current());
cfloat mutual_extended(float k, float H, float h, float p, MutualRef ref, SciForm sci,
                       con::Site at = con::Site::current());
cfloat imped_extended(float H, float k, float h, float lambda, float a1, float a2, float p,
                      con::Site at = con::Site::current());
LossyImpedance imped_extended(float H, float k, float h, float lambda, cfloat eps, float a1, float a2, float p,
                              con::Site at = con::Site::current());

}  // namespace num::fast
