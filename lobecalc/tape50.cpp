#include "tape50.h"

#include <cmath>
#include <string>

#include "console/edit.h"

namespace lobe {

bool AngleSteps::next() {
  theta_ = theta_ + d1_;
  if (theta_ < 10.1f) return true;
  theta_ = theta_ + d2_;
  if (e_plane_ && theta_ == 90.0f) theta_ = 89.99f;
  return !(theta_ > 90.0f);
}

std::int32_t row_count(float d1, float d2, std::int32_t limit) {
  AngleSteps steps(d1, d2, false);
  std::int32_t n = 0;
  while (n <= limit && steps.next()) ++n;
  return n;
}

namespace {

// The polarization as the reader will see it: a value that edits as 0.000
// (or does not fit the field) would make the reader expect the wrong number
// of blocks, so such a value is recorded as 1.000 -- two blocks, as written.
float recorded_polarization(float p) {
  if (p == 0) return p;
  std::string field;
  con::edit::put_F(field, p, 10, 3);
  float back = 0;
  if (con::edit::get_real_field(field, 3, back) != 0 || back == 0) return 1.0f;
  return p;
}

// A gain that is not a number (no power, or a null exactly on a row) is
// recorded as far below any plot range, so the file stays readable.
float recorded_gain(float G) {
  if (std::isnan(G) || G == -INFINITY) return -999.999f;
  if (G == INFINITY) return 999.999f;
  return G;
}

}  // namespace

void FILE(float a1, float a2, float a3, float a4, float a5, float a6, float a7, con::File& tape, con::Site at) {
  con::Frame frame("FILE", at);
  static const con::Format kCount("(I5)");
  static const con::Format kReal("(F10.3)");
  static const con::Format kConductivity("(E9.3)");
  static const con::Format kRow("(2F10.3)");
  if (a1 > 0) {
    const std::int32_t N = row_count(a1, a2, kMaxRows);
    con::write(tape, kCount, N);
    con::write(tape, kReal, a3);
    con::write(tape, kReal, recorded_polarization(a4));
    con::write(tape, kConductivity, a5);
  } else if (a1 < 0) {
    con::write(tape, kRow, a6, recorded_gain(a7));
  }
}

}  // namespace lobe
