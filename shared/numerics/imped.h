// Self-impedance of a (linearly tapered) thin dipole: free space, and over a
// perfect or a lossy ground.
#pragma once

#include "console/frame.h"
#include "mutual.h"
#include "sci.h"
#include "wide.h"

namespace num {

// Free-space input impedance at the feed point of a dipole of half-length h,
// wire radius a_feed at the feed point and a_tip at the tips (transmission-line
// model with radiation terms and a tip admittance).  Shared by lobecalc and
// IMPED.
cfloat free_space_impedance(float k, float h, float lambda, float a_feed, float a_tip,
                            SciForm sci, con::Site at = con::Site::current());

// Perfect-ground form (sitecalc): blended SCI, loop-referred MUTUAL.
// Polarization p must be exactly 1.0 (horizontal) or 0.0 (vertical); any other
// value gives NaN.
cfloat IMPED(float H, float k, float h, float lambda, float a1, float a2, float p,
             con::Site at = con::Site::current());

namespace fast {
struct ImageTerm;
}

// The perfect-ground form of one antenna over a scan of heights: what depends
// only on the antenna and the frequency is formed once.  The same floats and
// the same reports as IMPED(H, k, h, lambda, a1, a2, p, at).
class ImpedScan {
 public:
  ImpedScan(float k, float h, float lambda, float a1, float a2);
  cfloat operator()(float H, float p, con::Site at = con::Site::current()) const;
  // The same in two parts, so that the image term's integrals can join
  // another batch (ZZ's): its arguments into `image` where the double form
  // takes H (none otherwise), then the impedance, from them where the batch
  // formed them and as above otherwise.
  void image_arguments(float H, float p, fast::ImageTerm& image) const;
  cfloat operator()(float H, float p, const fast::ImageTerm& image, con::Site at = con::Site::current()) const;

 private:
  float k_, h_, lambda_, a1_, a2_;
  bool formed_ = false;  // Zf_ and s2_ proved
  cfloat Zf_{};
  float s2_ = 0;
};

// Lossy-ground form (fieldcalc): blended SCI, feed-referred MUTUAL, ground
// permittivity eps (epsr - j*x).  Prints the image-impedance lines.  x is
// carried for the caller's convenience and not used.
cfloat IMPED(float H, float k, float h, float lambda, cfloat eps, float a1, float a2, float x,
             float p, con::Site at = con::Site::current());

}  // namespace num
