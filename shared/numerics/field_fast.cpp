#include "field_fast.h"

#include <limits>

namespace field {
namespace {

Row no_row() {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  return {nan, nan, nan, nan, nan};
}

}  // namespace

Rows distance_step(const Constants& c, cfloat C, float hf, float zp, float d, Form form) {
  Rows r = fast::distance_step_extended(c, C, hf, zp, d);
  if (form == Form::Vertical) r.horizontal = no_row();
  if (form == Form::Horizontal) r.vertical = no_row();
  return r;
}

}  // namespace field
