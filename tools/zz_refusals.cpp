// Geometries ZZ's double form must leave to the extended path, for
// zz_fast_test.cpp: those where a form with a weakened proof (a smaller bound,
// a check left out) would claim a float the extended path does not store.
// The draws are those of the test's random sites.
//
// Two passes over the same draws, against the library of a build
// (g++ -O2 -std=c++20 -Ishared -Ishared/proved -Ishared/numerics tools/zz_refusals.cpp BUILD/shared/libsuite.a):
//   zz_refusals refused N FILE   with the library as it is: which draws the
//                                double form refuses (a bitmap in FILE)
//   zz_refusals claims N FILE    with the library built from a weakened
//                                zz_fast.cpp: each refused draw it claims
//                                with other floats than the extended path's
//   zz_refusals draws N SEED     N draws from another seed through the double
//                                form alone, for a zz_fast.cpp that prints
//                                what it is meant to find (the test's
//                                quotient-only geometries: one that prints its
//                                arguments where only the last two stores are
//                                undecided, seeds 17 and 18, 6e7 draws each)
// A weakened zz_fast.cpp is compiled on its own and linked before the
// library, whose own object it then replaces.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "extended_only.h"
#include "zz_test_sites.h"
#include "zz_fast.h"

namespace {

using num::testing::Geometry;
using num::testing::draw;

bool same(num::cfloat a, num::cfloat b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: zz_refusals refused|claims N FILE, or draws N SEED\n");
    return 2;
  }
  const bool first = std::strcmp(argv[1], "refused") == 0;
  const long n = std::atol(argv[2]);
  if (std::strcmp(argv[1], "draws") == 0) {
    std::mt19937_64 gen(std::strtoull(argv[3], nullptr, 10));
    for (long i = 0; i < n; ++i) {
      const Geometry g = draw(gen);
      num::ZZResult r;
      num::fast::zz(g.k, g.HR, g.HS, g.hr, g.hs, g.D, g.p, r);
    }
    return 0;
  }
  std::vector<std::uint8_t> bits(static_cast<std::size_t>(n) / 8 + 1);
  if (!first) {
    std::FILE* f = std::fopen(argv[3], "rb");
    if (f == nullptr || std::fread(bits.data(), 1, bits.size(), f) != bits.size()) return 1;
    std::fclose(f);
  }
  std::mt19937_64 gen(16);
  long refused = 0, found = 0;
  for (long i = 0; i < n; ++i) {
    const Geometry g = draw(gen);
    const auto at = static_cast<std::size_t>(i);
    num::ZZResult r;
    const bool proved = num::fast::zz(g.k, g.HR, g.HS, g.hr, g.hs, g.D, g.p, r);
    if (first) {
      if (!proved) {
        bits[at / 8] = static_cast<std::uint8_t>(bits[at / 8] | 1u << (at % 8));
        ++refused;
      }
      continue;
    }
    if ((bits[at / 8] >> (at % 8) & 1u) == 0 || !proved) continue;
    num::ZZResult ext;
    {
      num::fast::ExtendedOnly extended;
      ext = num::ZZ(g.k, g.HR, g.HS, g.hr, g.hs, 0, g.D, g.p);
    }
    if (same(r.Zb, ext.Zb) && same(r.Zl, ext.Zl)) continue;
    ++found;
    std::printf("{%af, %af, %af, %af, %af, %af, %.1ff},  // draw %ld\n", g.k, g.HR, g.HS, g.hr, g.hs, g.D, g.p, i);
  }
  if (first) {
    std::FILE* f = std::fopen(argv[3], "wb");
    if (f == nullptr || std::fwrite(bits.data(), 1, bits.size(), f) != bits.size()) return 1;
    std::fclose(f);
    std::printf("%ld draws, %ld refused\n", n, refused);
  } else {
    std::printf("%ld refused draws claimed with other floats\n", found);
  }
}
