// lobeplot: draws the gain tables of the pattern file TAPE50 (gain in dB
// across, elevation angle up), the first table solid and the second dotted,
// and makes a copy of the picture.
#include <cstdint>
#include <vector>

#include "agraf.h"
#include "console/console.h"

int main(int argc, char** argv) {
  con::start("lobeplot", argc, argv);
  static const con::Format kCount("(I5)");
  static const con::Format kReal("(F10.3)");
  static const con::Format kConductivity("(E9.3)");
  static const con::Format kRow("(2F10.3)");

  con::File tape("TAPE50");
  std::int32_t n = 0;
  float h = 0, p = 0, sigma = 0;
  con::read(tape, kCount, n);
  con::read(tape, kReal, h);
  con::read(tape, kReal, p);
  con::read(tape, kConductivity, sigma);

  // Every row of a block is plotted, however many the header announces.
  std::vector<float> angle(n > 0 ? static_cast<std::size_t>(n) : 0);
  std::vector<float> gain(angle.size());
  for (std::size_t i = 0; i < angle.size(); ++i) con::read(tape, kRow, angle[i], gain[i]);

  agraf::AGRAF0(0);
  agraf::AGRAF1(1, 2, -30.0f, 10.0f, 0.0f, 100.0f);
  agraf::AGRAF3(1, n, gain, angle);
  if (p != 0) {
    for (std::size_t i = 0; i < angle.size(); ++i) con::read(tape, kRow, angle[i], gain[i]);
    agraf::AGRAF3(2, n, gain, angle);
  }
  agraf::AGRAF4();
  agraf::AGRAF0(1);
  con::stop();
}
