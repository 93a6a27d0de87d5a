// Runs the lobeplot program on pattern files and reads its copy back.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "test_png.h"

namespace {

namespace fs = std::filesystem;
using agraf::testing_png::decode;

struct Row {
  float angle, gain;
};

std::string record(const char* fmt, double a, double b = 0) {
  char buf[64];
  std::snprintf(buf, sizeof buf, fmt, a, b);
  return std::string(buf) + "\r\n";
}

struct Outcome {
  int status = -1;
  std::string out, err;
  agraf::testing_png::Decoded copy;
};

// Writes TAPE50 (header, then one or two blocks) into a fresh directory and
// runs lobeplot there.
Outcome run(float p, const std::vector<Row>& first, const std::vector<Row>& second) {
  const fs::path dir = fs::temp_directory_path() / ("lobeplot_main_test." + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  {
    std::ofstream tape(dir / "TAPE50", std::ios::binary);
    tape << record("%5.0f", static_cast<double>(first.size())) << record("%10.3f", 0.75) << record("%10.3f", p)
         << "0.000E+00\r\n";
    for (const auto* block : {&first, &second})
      for (const Row& r : *block) tape << record("%10.3f%10.3f", r.angle, r.gain);
  }
  const std::string cmd = "cd '" + dir.string() + "' && LOBEPLOT_COPY=copy.png '" LOBEPLOT_PROGRAM
                          "' </dev/null >out 2>err";
  Outcome r;
  const int rc = std::system(cmd.c_str());
  r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  auto slurp = [&](const char* name) {
    std::ifstream f(dir / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  };
  r.out = slurp("out");
  r.err = slurp("err");
  r.copy = decode(dir / "copy.png");
  fs::remove_all(dir);
  return r;
}

// Screen point to copy pixel (the copy is twice the size).
bool dark(const Outcome& r, int x, int y) {
  return r.copy.dark(static_cast<unsigned>(2 * x), static_cast<unsigned>(2 * y));
}

// The window's mapping: -30..10 dB on columns 24..639, 0..100 degrees on rows 335..0.
int column(double gain) { return static_cast<int>(24 + (gain + 30) * 615 / 40 + 0.5); }
int row(double angle) { return static_cast<int>(335 - angle * 335 / 100 + 0.5); }

TEST(Lobeplot, FreeSpaceGainIsAVerticalLine) {
  // Free space: the H-plane gain is the same at every angle.
  std::vector<Row> h, e;
  for (float a : {2.0f, 4.0f, 6.0f, 8.0f, 10.0f, 20.0f, 30.0f, 40.0f, 50.0f, 60.0f, 70.0f, 80.0f, 90.0f}) {
    h.push_back({a, 2.15f});
    e.push_back({a == 90 ? 89.99f : a, -20.0f + a / 5});
  }
  const Outcome r = run(1, h, e);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "\r\n");
  EXPECT_EQ(r.err, "\r\nExecution terminated : 0\r\n");
  ASSERT_EQ(r.copy.width, 1280u);
  ASSERT_EQ(r.copy.height, 700u);
  const int x = column(2.15);
  for (int y = row(90); y <= row(2); ++y) {
    EXPECT_TRUE(dark(r, x, y)) << y;
    EXPECT_FALSE(dark(r, x - 2, y) || dark(r, x + 2, y)) << y;
  }
}

TEST(Lobeplot, EveryRowOfLongBlocksIsPlotted) {
  // 300 rows per block; rows past the 200th hold gains of their own: +5 dB
  // in the first block (solid), -5 dB in the second (dotted), from 50.4 to
  // 90 degrees.
  std::vector<Row> first, second;
  for (int i = 1; i <= 300; ++i) {
    const float a = i <= 100 ? static_cast<float>(i) / 10 : 10 + static_cast<float>(i - 100) * 0.4f;
    first.push_back({a, i <= 200 ? -25.0f : 5.0f});
    second.push_back({i == 300 ? 89.99f : a, i <= 200 ? -28.0f : -5.0f});
  }
  const Outcome r = run(1, first, second);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "\r\nExecution terminated : 0\r\n");
  int solid = 0, dotted = 0;
  for (int y = row(89); y <= row(52); ++y) {
    solid += dark(r, column(5), y);
    dotted += dark(r, column(-5), y);
  }
  const int span = row(52) - row(89) + 1;
  EXPECT_EQ(solid, span);
  EXPECT_NEAR(dotted, span / 3, 2);
}

}  // namespace
